/*
 * Puts test movies into the game folder and drives them in two ways. Step moves the fake clock and
 * renders one buffer directly, while Draw runs a whole engine update and frame for objects that
 * AddMovie has placed in the tree. Both depend on SetUp having run, and both move the clock before
 * anything reads it.
 */
#include "audio/MovieScene.h"

#include "audio/MovieFiles.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "resources/NStream.h"

namespace movietest {

using namespace krw;

void MovieScene::SetUp()
{
    SpriteScene::SetUp();
    for (const char* name : {"bars.mpg", "key.mpg", "video_only.mpg", "audio_only.mpg", "small.mpg", "turn.mpg"})
        _engine.Game().Data(std::string("Movies/") + name, Movie(name));
}

std::shared_ptr<NStream> MovieScene::StreamOf(const std::string& name)
{
    return NStream::Create(NFilepath(L"/movies/" + NHelper::fromUtf8(name)), Movie(name), L"");
}

void MovieScene::Step(VideoBuffer& buffer, sMovie& state, double ms)
{
    // The clock has to move before the render frame is added, because the frame's delta is taken
    // from it.
    Clock().AdvanceMs(ms);
    CTimeMgr::GetInstance().AddRenderFrame();
    buffer.Render(state);
}

std::shared_ptr<NMovie> MovieScene::AddMovie(const std::wstring& name, const std::string& file, bool repeat)
{
    std::shared_ptr<NMovie> movie = NMovie::Create(name);
    // A movie that fails to load is returned outside the tree, so it isn't drawn and tests should
    // check that it is open.
    if (!movie->loadMovieFromFile(NFilepath(L"/movies/" + NHelper::fromUtf8(file)), repeat))
        return movie;
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(movie);
    movie->GetState(NStateGetMethod::PUSH).GetComponent<CTransform>()->SetPositionXY(float(kLeft), float(kTop));
    return movie;
}

void MovieScene::Draw(double ms)
{
    Clock().AdvanceMs(ms);
    _engine.Harness().Core().Update();
    Frame();
}

ALint MovieScene::SourceState(const VideoBuffer& buffer)
{
    ALint state = 0;
    alGetSourcei(buffer.GetSource(), AL_SOURCE_STATE, &state);
    return state;
}

ALint MovieScene::QueuedBuffers(const VideoBuffer& buffer)
{
    ALint queued = 0;
    alGetSourcei(buffer.GetSource(), AL_BUFFERS_QUEUED, &queued);
    return queued;
}

} // namespace movietest
