/*
 * Starts the engine on a game folder of generated tones, so that sound commands can be run and
 * their objects examined. The constructor hands the files to the engine, and SetUp then loads
 * those that tests expect to be ready. Run sends a line to the dispatcher, while RunFetched also
 * waits for the loader and tries again. The remaining helpers read an object's state through its
 * components and its player.
 */
#include "commands/media/MediaFixture.h"

#include "audio/AudioData.h"
#include "audio/AudioMgr.h"
#include "commands/Command.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "support/AudioFiles.h"

#include <chrono>
#include <thread>

namespace mediatest {

using namespace krw;
using namespace krwtest;

namespace {

std::string Tone(double hz, double seconds) { return Encode(Sine(hz, 0.5, seconds, kRate), Container::wav16); }

// Each tone has its own pitch. bad.wav begins like a wav file but has no valid content, so it can
// be fetched and not decoded.
soundtest::Files ToneFiles()
{
    return {
        {"BGM/theme.ogg", Encode(Sine(440, 0.5, kMusicSeconds, kRate), Container::ogg)},
        {"BGM/other.ogg", Encode(Sine(660, 0.5, kMusicSeconds, kRate), Container::ogg)},
        {"BGM/my.theme.wav", Tone(550, kMusicSeconds)},
        {"BGM/late.ogg", Encode(Sine(330, 0.5, kMusicSeconds, kRate), Container::ogg)},
        {"SFX/beep.wav", Tone(1000, 2.0)},
        {"SFX/step.wav", Tone(1200, 2.0)},
        {"SFX/bad.wav", "RIFF this is no sound"},
        {"Voices/v1.wav", Tone(800, 3.0)},
        {"Voices/v2.wav", Tone(900, 3.0)},
        {"Voices/v3.wav", Tone(700, 3.0)},
        {"Voices/a b|c.wav", Tone(850, 3.0)},
        {"Voices/line007.wav", Tone(750, 3.0)},
        {"Voices/line008.wav", Tone(760, 3.0)},
        {"Voices/late007.wav", Tone(770, 3.0)},
        {"Voices/murmur.wav", Tone(300, 3.0)},
    };
}

} // namespace

MediaFixture::MediaFixture() : engine(ToneFiles()) {}

// Members go in reverse order of declaration: the held audio first, then the engine, and the
// recorded lines last.
MediaFixture::~MediaFixture() = default;

void MediaFixture::SetUp()
{
    ASSERT_TRUE(engine.Started());
    // The test looks at the whole path, so any new file with "late" or "bad" in it is left out
    // too: SFX/plate.wav would not be loaded.
    for (const auto& [path, bytes] : ToneFiles())
        if (path.find("late") == std::string::npos && path.find("bad") == std::string::npos)
        {
            std::shared_ptr<AudioData> audio =
                CAudioMgr::GetInstance().GetResource(NFilepath(NHelper::fromUtf8(path)), LIFETIME_DEFAULT);
            ASSERT_TRUE(audio) << path;
            _held.push_back(std::move(audio));
        }
    // The command writes into this fixture, so it must not run once the fixture is gone.
    createCommand(
        L"t_rec",
        [this](const ParseInfo& info) {
            recorded.push_back(info.line);
            return CMD_OK;
        },
        {}, -1, -1, 0);
}

CommandResult MediaFixture::Run(std::wstring_view line)
{
    ParseInfo info(line);
    info.parse_type = 1;
    return ExecuteLine(info);
}

void MediaFixture::WaitFetchIdle()
{
    // Gives up after ten seconds without failing; the caller then sees its line still waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!CStreamLoadMgr::GetInstance().IsFetchIdle() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CommandResult MediaFixture::RunFetched(std::wstring_view line)
{
    CommandResult result = Run(line);
    // At most five repeats, six runs in all, after which CMD_WAIT_FETCH itself is returned.
    for (int tries = 0; result == CMD_WAIT_FETCH && tries < 5; ++tries)
    {
        WaitFetchIdle();
        result = Run(line);
    }
    return result;
}

std::shared_ptr<NObj> MediaFixture::Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }

std::vector<std::wstring> MediaFixture::NamesOf(NType type)
{
    std::vector<std::wstring> names;
    // A replaced object can still be listed after it has died, so only living ones count.
    for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNType(type))
        if (obj->IsAlive())
            names.push_back(obj->GetName());
    return names;
}

std::wstring MediaFixture::FileOf(NObj& obj)
{
    SoundPlayer* player = GetObjSoundPlayer(obj);
    if (player == nullptr || !player->getAudioData())
        return {};
    return player->getAudioData()->GetFilepath().filepath_from_krw_top();
}

// The object must have a volume component; the result is not checked for null.
float MediaFixture::VolumeOf(NObj& obj) { return obj.GetAbstractState().FindComponent<CVolume>()->val; }

PlayState MediaFixture::PlayStateOf(NObj& obj)
{
    return obj.GetAbstractState().FindComponent<CPlayable>()->GetPlayState();
}

} // namespace mediatest
