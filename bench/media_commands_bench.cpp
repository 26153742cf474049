// Media commands through the dispatcher on OpenAL's silent back-end: a sound effect of a
// pooled one-second file, a voice that fades out 20 sounding voices (play method 2), and
// a volume tween on 100 sounding objects.

#include "audio/AudioData.h"
#include "audio/AudioMgr.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "resources/NFilepath.h"
#include "support/AudioFiles.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The command scene with the audio manager on the silent back-end and two one-second
// files, decoded and pooled: SFX/beep.wav and Voices/line.wav.
class MediaScene : public krwbench::CommandScene
{
public:
    MediaScene() : CommandScene({.name = "media", .timeManager = true})
    {
        if (!Usable())
            return;
        const std::string tone = krwtest::Encode(krwtest::Sine(440, 0.2, 1.0), krwtest::Container::wav16);
        krwbench::WriteFile(GameDir() / "Data/SFX/beep.wav", tone);
        krwbench::WriteFile(GameDir() / "Data/Voices/line.wav", tone);
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!krw::CAudioMgr::CreateInstance().IsContextReady())
            return;
        // Every volume group at 100 and on, as a game's settings leave them.
        krw::SysVars::UserVars& vars = krw::CoreHelper::SysVars().variables.pushCurVal();
        for (const wchar_t* level : {L"vn_sysMasterVolume", L"vn_sysBgmVolume", L"vn_sysSfxVolume", L"vn_sysVoiceVolume"})
            vars[level] = krw::VNVar(100, krw::VNVarRange::SYSTEM);
        for (const wchar_t* flag :
             {L"vn_sysMasterVolumeOn", L"vn_sysBgmVolumeOn", L"vn_sysSfxVolumeOn", L"vn_sysVoiceVolumeOn"})
            vars[flag] = krw::VNVar(true, krw::VNVarRange::SYSTEM);
        for (const wchar_t* path : {L"SFX/beep.wav", L"Voices/line.wav"})
            if (auto audio = krw::CAudioMgr::GetInstance().GetResource(krw::NFilepath(path), krw::LIFETIME_DEFAULT))
                _pooled.push_back(std::move(audio));
        _ready = _pooled.size() == 2;
    }
    ~MediaScene()
    {
        ClearTree();
        _pooled.clear();
        if (krw::CAudioMgr::Exists())
            krw::CAudioMgr::DestroyInstance();
    }

    bool MediaReady() const { return _ready; }

    static krw::CommandResult Run(const std::wstring& line)
    {
        krw::ParseInfo info(line);
        info.parse_type = 1;
        return krw::ExecuteLine(info);
    }
    static void ClearTree()
    {
        if (!krw::CObjMgr::Exists())
            return;
        krw::CObjMgr::GetInstance().RemoveEntities();
        krw::CObjMgr::GetInstance().RemoveDead();
    }
    static void SetPlayMethod(int8_t method)
    {
        krw::CoreHelper::SysVars().sysVoicePlayConfig.setCurVal({method, 500, {}, {}, {}});
    }

private:
    std::vector<std::shared_ptr<krw::AudioData>> _pooled;
    bool _ready = false;
};

// Each line replaces the effect the line before made (the dead one is removed with it).
void BM_SoundEffect(benchmark::State& state)
{
    MediaScene scene;
    if (!scene.MediaReady())
    {
        state.SkipWithError("no audio context");
        return;
    }
    for (auto _ : state)
    {
        if (MediaScene::Run(L"soundEffect s beep.wav") != krw::CMD_OK)
        {
            state.SkipWithError("soundEffect failed");
            return;
        }
        krw::CObjMgr::GetInstance().RemoveDead();
    }
}
BENCHMARK(BM_SoundEffect)->Unit(benchmark::kMicrosecond);

// 20 voices sound (made outside the timing); the line renames them all and runs the fade.
void BM_VoiceOverTwentyVoices(benchmark::State& state)
{
    MediaScene scene;
    if (!scene.MediaReady())
    {
        state.SkipWithError("no audio context");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        MediaScene::ClearTree();
        MediaScene::SetPlayMethod(0);
        for (int i = 0; i < 20; ++i)
            MediaScene::Run(L"voice v" + std::to_wstring(i) + L" line.wav noBacklogAddition");
        MediaScene::SetPlayMethod(2);
        state.ResumeTiming();
        if (MediaScene::Run(L"voice v0 line.wav noBacklogAddition") != krw::CMD_OK)
        {
            state.SkipWithError("voice failed");
            return;
        }
    }
    state.counters["voices"] = double(krw::CObjHelper::getObjsWithNType(krw::NType::sound_voice).size());
}
BENCHMARK(BM_VoiceOverTwentyVoices)->Unit(benchmark::kMicrosecond);

// Each line's tween replaces the running one on each of the 100 objects.
void BM_VolumeOverHundredObjects(benchmark::State& state)
{
    MediaScene scene;
    if (!scene.MediaReady())
    {
        state.SkipWithError("no audio context");
        return;
    }
    for (int i = 0; i < 100; ++i)
        MediaScene::Run(L"soundEffect s" + std::to_wstring(i) + L" beep.wav repeat");
    if (krw::CObjHelper::getObjsWithNType(krw::NType::sound_effect).size() != 100)
    {
        state.SkipWithError("the sounds were not made");
        return;
    }
    for (auto _ : state)
        if (MediaScene::Run(L"volume all 50% 1000") != krw::CMD_OK)
        {
            state.SkipWithError("volume failed");
            return;
        }
}
BENCHMARK(BM_VolumeOverHundredObjects)->Unit(benchmark::kMicrosecond);

} // namespace
