// Sound: decoding and uploading a file per container, OpenAL Soft mixing 32 sources (on a
// loopback device, so only the mixing is timed), the per-frame update of 64 playing sound
// effects, and the amplitude query once the samples are decoded.
//
// "realtime" counters say how many seconds of audio one second of work handles.

#include "audio/AudioContext.h"
#include "audio/AudioData.h"
#include "audio/AudioMgr.h"
#include "audio/Sound.h"
#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "components/Volume.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "support/AudioFiles.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr double kSeconds = 10.0;

// A game folder with one sound file, the loader, the core with one game state (every
// volume group at 100 and on), the time manager and the audio manager on a loopback device.
class AudioEngine
{
public:
    AudioEngine() : _game("audio")
    {
        krwbench::WriteFile(_game.GameDir() / "Data" / "SFX" / "a.wav",
                            krwtest::Encode(krwtest::Sine(440, 0.2, 2.0), krwtest::Container::wav16));
        krw::CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        krw::CoreHelper::CoreVars().runMode = 1;
        krw::CoreMgr::CreateInstance(nullptr);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        krw::CTimeMgr::CreateInstance();
        krw::AudioContext::UseLoopbackDevice(true);
        ready = krw::CAudioMgr::CreateInstance().IsContextReady();
        if (!ready)
            return;
        krw::SysVars::UserVars& vars = krw::CoreHelper::SysVars().variables.pushCurVal();
        for (const wchar_t* level : {L"vn_sysMasterVolume", L"vn_sysBgmVolume", L"vn_sysSfxVolume", L"vn_sysVoiceVolume"})
            vars[level] = krw::VNVar(100, krw::VNVarRange::SYSTEM);
        for (const wchar_t* flag :
             {L"vn_sysMasterVolumeOn", L"vn_sysBgmVolumeOn", L"vn_sysSfxVolumeOn", L"vn_sysVoiceVolumeOn"})
            vars[flag] = krw::VNVar(true, krw::VNVarRange::SYSTEM);
    }
    ~AudioEngine()
    {
        krw::CAudioMgr::DestroyInstance();
        krw::CTimeMgr::DestroyInstance();
        krw::CoreMgr::DestroyInstance();
        krw::CStreamLoadMgr::DestroyInstance();
        krw::CoreHelper::CoreVars(true);
    }

    // Decoded and uploaded from the bytes, outside the manager's pool.
    static std::shared_ptr<krw::AudioData> Load(const std::wstring& path, std::string bytes)
    {
        auto audio = std::make_shared<krw::AudioData>();
        const auto stream = krw::NStream::Create(krw::NFilepath(path), std::move(bytes), L"");
        return audio->loadFromStream(stream) ? audio : nullptr;
    }

    bool ready = false;

private:
    krwbench::BenchGame _game;
};

void BM_DecodeAndUpload(benchmark::State& state, krwtest::Container container, const wchar_t* path)
{
    AudioEngine engine;
    if (!engine.ready)
    {
        state.SkipWithError("no audio context");
        return;
    }
    const std::string bytes = krwtest::Encode(krwtest::Sine(440, 0.5, kSeconds, 44100, 2), container);
    uint64_t decoded = 0;
    for (auto _ : state)
    {
        std::shared_ptr<krw::AudioData> audio = AudioEngine::Load(path, bytes);
        if (!audio)
        {
            state.SkipWithError("the file did not load");
            return;
        }
        benchmark::DoNotOptimize(audio->GetBuffer());
        decoded = audio->GetDataSize();
    }
    // Seconds of 16-bit stereo that came out (the codecs may pad a little).
    state.counters["decoded_s"] = double(decoded) / (44100.0 * 4.0);
    state.counters["realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_DecodeAndUpload, wav, krwtest::Container::wav16, L"/sfx/a.wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndUpload, flac, krwtest::Container::flac, L"/sfx/a.flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndUpload, ogg, krwtest::Container::ogg, L"/sfx/a.ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndUpload, mp3, krwtest::Container::mp3, L"/sfx/a.mp3")->Unit(benchmark::kMillisecond);

// One second of 44.1 kHz stereo mixed from 32 playing sources.
void BM_Mix32Sources(benchmark::State& state)
{
    AudioEngine engine;
    const auto audio = AudioEngine::Load(L"/sfx/a.wav", krwtest::Encode(krwtest::Sine(440, 0.2, 2.0), krwtest::Container::wav16));
    const std::shared_ptr<krw::AudioContext> context = krw::AudioContext::Current();
    if (!engine.ready || !audio || !context)
    {
        state.SkipWithError("no loopback audio");
        return;
    }
    std::vector<std::unique_ptr<krw::SoundPlayer>> players;
    for (int i = 0; i < 32; ++i)
    {
        players.push_back(std::make_unique<krw::SoundPlayer>(audio));
        players.back()->playLooped(true);
        players.back()->SetVolume(3.0f);
    }
    std::vector<float> mixed(size_t(44100) * 2);
    for (auto _ : state)
    {
        if (!context->RenderLoopback(mixed.data(), 44100))
        {
            state.SkipWithError("not a loopback device");
            return;
        }
        benchmark::DoNotOptimize(mixed.data());
    }
    state.counters["realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix32Sources)->Unit(benchmark::kMillisecond);

// The update every frame gives 64 playing, looping sound effects.
void BM_Update64SoundEffects(benchmark::State& state)
{
    AudioEngine engine;
    const auto audio = AudioEngine::Load(L"/sfx/a.wav", krwtest::Encode(krwtest::Sine(440, 0.2, 2.0), krwtest::Container::wav16));
    if (!engine.ready || !audio)
    {
        state.SkipWithError("no loopback audio");
        return;
    }
    std::vector<std::shared_ptr<krw::NSound>> sounds;
    for (int i = 0; i < 64; ++i)
    {
        auto sound = std::make_shared<krw::NSound>(L"sfx" + std::to_wstring(i), krw::NType::sound_effect);
        sound->GetState(krw::NStateGetMethod::PUSH).GetComponent<krw::CVolume>()->val = 80.0f;
        sounds.push_back(sound);
    }
    // Loaded through the manager's pool by path, as the factory does.
    for (auto& sound : sounds)
        if (!sound->loadSoundFromFile(krw::NFilepath(L"/sfx/a.wav"), true, krw::LIFETIME_DEFAULT))
        {
            state.SkipWithError("the file did not load");
            return;
        }
    for (auto _ : state)
        for (auto& sound : sounds)
            sound->Update();
}
BENCHMARK(BM_Update64SoundEffects)->Unit(benchmark::kMicrosecond);

void BM_CurAmplitude(benchmark::State& state)
{
    AudioEngine engine;
    const auto audio = AudioEngine::Load(L"/sfx/a.wav", krwtest::Encode(krwtest::Sine(440, 0.5, 2.0, 44100, 2), krwtest::Container::wav16));
    if (!engine.ready || !audio)
    {
        state.SkipWithError("no loopback audio");
        return;
    }
    krw::SoundPlayer player(audio);
    player.playLooped(true);
    player.SetPlayingOffsetMs(500.0f);
    benchmark::DoNotOptimize(player.getCurAmplitude(0)); // the one decode
    int offset = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(player.getCurAmplitude(offset));
        offset = (offset + 7) & 255;
    }
}
BENCHMARK(BM_CurAmplitude);

} // namespace
