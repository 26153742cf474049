/*
 * Ties a movie object's playable to the video buffer that decodes and draws the file. The
 * constructor installs two callables: one answers state queries from the buffer, the other passes
 * state changes on to it. Loading therefore sets the buffer first and then starts it through the
 * playable. Each frame Update sets the volume and lets waiting scripts go on once the movie counts
 * as finished, while Render draws from the object's current state. The two callables and the
 * methods share the one buffer pointer, so whichever buffer it holds at the moment of a state
 * change receives that change.
 */
#include "audio/video/NMovie.h"

#include "audio/SoundObjectRules.h"
#include "audio/video/VideoBuffer.h"
#include "components/Playable.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "components/Volume.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// The object's own copy of a loaded file, so the cache may let go of its stream.
std::shared_ptr<NStream> CopyStream(const NStream& stream)
{
    return NStream::Create(stream.filepath(), stream.data(), stream.GetSourcePrefix());
}

std::shared_ptr<NStream> FetchStream(const NFilepath& path)
{
    // Without the load manager the result is null, which the callers handle like a file that
    // cannot be had.
    if (!CStreamLoadMgr::Exists())
        return nullptr;
    return CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
}

bool IsMovieWait(ParserState state)
{
    return state == ParserState::WAIT_MOVIEFIN || state == ParserState::WAIT_MOVIEFIN_FREE;
}

} // namespace

NMovie::NMovie(const std::wstring& name) : StateObj(NType::movie, name) { InitConnection(); }

// Defined here because the header only forward-declares VideoBuffer, and the unique_ptr needs the
// complete type to delete it.
NMovie::~NMovie() = default;

std::shared_ptr<NMovie> NMovie::Create(const std::wstring& name) { return std::make_shared<NMovie>(name); }

bool NMovie::InitConnection()
{
    CPlayable* playable = GetState(NStateGetMethod::PUSH).GetComponent<CPlayable>();
    // The component lives in this object's record, so the object outlives both callables.
    playable->SetPlayStateQuery([this]() {
        if (!_movie)
            return PlayState::not_started;
        const PlayState state = _movie->GetPlayState();
        // A buffer in one of these two states is reported as it is only while the object has a
        // single run state entry; otherwise the check fails and the playable sees stopped.
        if ((state == PlayState::unknown || state == PlayState::not_started) && !HasSingleRunStateEntry())
        {
            KRW_FAILED_CHECK("src_status != PlayState::unknown && src_status != PlayState::not_started", "");
            return PlayState::stopped;
        }
        return state;
    });
    // States without a branch, such as ended or not_started, leave the buffer alone. Restoring a
    // saved ended state therefore does not start the movie again.
    playable->SetOnPlayStateChanged([this](const PlayState& state, const PlayState&) {
        if (!_movie)
            return;
        if (state == PlayState::stopped)
            _movie->stop();
        else if (state == PlayState::paused)
            _movie->pause();
        else if (state == PlayState::playing)
            _movie->play();
    });
    playable->SetPlayState(PlayState::not_started);
    return true;
}

bool NMovie::loadMovieFromFile(const NFilepath& path, bool repeat)
{
    return loadMovieFromFile(path, repeat, false, false);
}

bool NMovie::loadMovieFromFile(const NFilepath& path, bool repeat, bool atItsEnd, bool lastPicture)
{
    const int64_t start = NHelper::steadyClockNs();
    sMovie& state = GetState(NStateGetMethod::PUSH);
    CPlayable& playable = *state.GetComponent<CPlayable>();
    // With no buffer yet the query answers not_started, so a first load passes.
    if (playable.GetPlayState() != PlayState::not_started)
    {
        KRW_FAILED_CHECK("playable.GetPlayState() == PlayState::not_started", "");
        return false;
    }
    if (_movie)
    {
        KRW_FAILED_CHECK("!_movie", "");
        return false;
    }
    // Set before the file is fetched and kept when the load fails, so a second load on the same
    // object is refused by the checks above.
    _movie = std::make_unique<VideoBuffer>();
    const std::shared_ptr<NStream> stream = FetchStream(path);
    if (!stream)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[NMovie::loadMovieFromFile] getstream FAILED. filepath: {}",
                                                          path.filepath_from_krw_top())));
        return false;
    }
    const std::shared_ptr<NStream> copy = CopyStream(*stream);
    if (!copy || copy->data().empty() || !_movie->openFromStream(copy, repeat))
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"[NMovie::loadMovieFromFile] openFromStream FAILED. filepath: {}",
                                          path.filepath_from_krw_top())));
        return false;
    }
    // Stored only after the open succeeded, so GetFilepath gives the default path after a failed
    // first load.
    state._stream = copy;
    _repeat = repeat;
    // Silent until the next Update works out the real volume from the object's own volume and the
    // master volume.
    _movie->SetVolume(0.0f);
    const CoreMath::Vector2<uint32_t> size = _movie->GetSize();
    state.GetComponent<CTransform>()->SetBoundsCentered(float(size.x), float(size.y));
    if (atItsEnd)
        _movie->SkipToEnd(lastPicture);
    else
    {
        // Starts the buffer through the change handler, which needs _movie to be set already.
        playable.SetPlayState(PlayState::playing);
        _movie->Render(state);
    }
    NHelper::CalcTimePassed(start, L"");
    return true;
}

// Opens the new file in a separate buffer and touches the current one only when every test has
// passed; on failure the new buffer is dropped on return.
bool NMovie::updateMovieToFile(const NFilepath& path)
{
    const int64_t start = NHelper::steadyClockNs();
    if (_movie && path == _movie->getFilepath())
        return true;
    sMovie& state = GetState(NStateGetMethod::PUSH);
    CPlayable& playable = *state.GetComponent<CPlayable>();
    auto next = std::make_unique<VideoBuffer>();
    bool result = false;
    const std::shared_ptr<NStream> stream = FetchStream(path);
    const std::shared_ptr<NStream> copy = stream ? CopyStream(*stream) : nullptr;
    if (!stream)
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[NMovie::loadMovieFromFile] getstream FAILED. filepath: {}",
                                                          path.filepath_from_krw_top())));
    else if (!copy || copy->data().empty() || !next->openFromStream(copy, _repeat))
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"[NMovie::loadMovieFromFile] openFromStream FAILED. filepath: {}",
                                          path.filepath_from_krw_top())));
    else if (!_movie || !_movie->IsOpen() || next->GetSize() != _movie->GetSize())
        Log(LogType::Error, KRW_WITH_LOCATION(L"new movie size != current movie size."));
    else
    {
        playable.SetPlayState(PlayState::stopped);
        state._stream = copy;
        result = true;
    }
    if (!result)
        return false;
    next->play();
    _movie = std::move(next);
    _movie->SetVolume(0.0f);
    playable.SetPlayState(PlayState::playing);
    _movie->Render(state);
    NHelper::CalcTimePassed(start, L"");
    return true;
}

VideoBuffer* NMovie::GetMovie()
{
    if (!_movie)
        KRW_FAILED_CHECK("_movie", "");
    return _movie.get();
}

NFilepath NMovie::GetFilepath()
{
    const std::shared_ptr<NStream>& stream = GetState()._stream;
    return stream ? stream->filepath() : NFilepath();
}

bool NMovie::IsFinishedForWaits() const
{
    return !_movie || !_movie->IsOpen() || _movie->GetPlayState() == PlayState::ended;
}

void NMovie::ReleaseMovieWaits()
{
    if (!CParserMgr::Exists())
        return;
    for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers())
        if (parser && IsMovieWait(parser->getParserState()))
            parser->setParserState(ParserState::PARSE_CONT);
}

void NMovie::Update()
{
    UpdateState();
    sMovie& state = GetState();
    if (_movie)
    {
        const bool audible = CoreHelper::CoreVars().gameplaymode && MasterVolumeIsOn();
        _movie->SetVolume(audible ? MasterVolumePercent(state.GetComponent<CVolume>()->val) : 0.0f);
    }
    if (IsFinishedForWaits() && !state.GetComponent<CTweenCtrl>()->HasTweens())
        ReleaseMovieWaits();
}

void NMovie::Render()
{
    if (_movie)
        _movie->Render(GetState());
}

void NMovie::Release()
{
    if (GetRunState() != NRunState::terminated && _movie)
        _movie->stop();
    ReleaseMovieWaits();
    StateObj::Release();
}

} // namespace krw
