#pragma once
// The engine started in-process on a game folder with audio files, on OpenAL's silent
// back-end, for the tests of sounds and sound objects:
//
//   SoundTestEngine engine({{"SFX/tone.wav", Encode(Sine(1000, 0.5, 0.2), Container::wav16)}});
//   ASSERT_TRUE(engine.Started());
//   engine.Tick(20);                     // the fake clock moves, one core update runs
//
// The silent back-end mixes in real time: WaitUntilStopped waits (at most two seconds)
// for a source that is about to run out.

#include "audio/AudioMgr.h"
#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "components/Playable.h"
#include "components/Volume.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/VNVar.h"
#include "gamestate/SysVars.h"
#include "support/AudioFiles.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace soundtest {

// How long a test waits for what the real-time mixer does next before it gives up: the
// silent and the wave back-ends play in real time, slower while the machine is busy.
inline constexpr std::chrono::seconds kPatience{20};

// Real time since it was made or restarted. A real-time test checks what it hears or reads
// against the time that passed on this clock, not against the time it asked for.
class Stopwatch
{
public:
    void Restart() { _start = std::chrono::steady_clock::now(); }
    double Ms() const { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _start).count(); }
    double Seconds() const { return Ms() / 1000.0; }
    bool Expired() const { return std::chrono::steady_clock::now() - _start > kPatience; }

private:
    std::chrono::steady_clock::time_point _start = std::chrono::steady_clock::now();
};

// The seconds of sound the current context's device has mixed since it started: the mixer's
// own time. A back-end that mixes in real time falls behind while its thread waits for the
// processor and mixes what it missed at once afterwards, so on a busy machine this clock
// runs unevenly against real time, but a time read on it is a place in what was mixed.
// Negative when there is no device or no clock.
inline double MixedSeconds()
{
    static const auto read =
        reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(nullptr, "alcGetInteger64vSOFT"));
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (!read || !device || !alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
        return -1.0;
    ALCint64SOFT nanoseconds = 0;
    read(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    return double(nanoseconds) / 1e9;
}

// Mixed time since it was made: where in the mixed sound something happened.
class MixedStopwatch
{
public:
    double Seconds() const { return MixedSeconds() - _start; }

private:
    double _start = MixedSeconds();
};

using Files = std::vector<std::pair<std::string, std::string>>;

class SoundTestEngine
{
public:
    explicit SoundTestEngine(const Files& files)
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        for (const auto& [path, bytes] : files)
            _harness.game.Data(path, bytes);
        _started = _harness.Init() && krw::CAudioMgr::GetInstance().IsContextReady();
        if (_started)
            SetGroups(100, 100, 100, 100);
    }

    bool Started() const { return _started; }
    krwtest::EngineHarness& Harness() { return _harness; }
    krw::SysVars& Sys() { return krw::CoreHelper::SysVars(); }

    void SetNumber(const std::wstring& name, double value)
    {
        Sys().variables.pushCurVal()[name] = krw::VNVar(value, krw::VNVarRange::SYSTEM);
    }
    void SetFlag(const std::wstring& name, bool value)
    {
        Sys().variables.pushCurVal()[name] = krw::VNVar(value, krw::VNVarRange::SYSTEM);
    }
    // The four group levels, every flag on.
    void SetGroups(double master, double bgm, double sfx, double voice)
    {
        SetNumber(L"vn_sysMasterVolume", master);
        SetNumber(L"vn_sysBgmVolume", bgm);
        SetNumber(L"vn_sysSfxVolume", sfx);
        SetNumber(L"vn_sysVoiceVolume", voice);
        for (const wchar_t* flag :
             {L"vn_sysMasterVolumeOn", L"vn_sysBgmVolumeOn", L"vn_sysSfxVolumeOn", L"vn_sysVoiceVolumeOn"})
            SetFlag(flag, true);
    }

    // The fake clock moves by ms and one core update runs (objects update, the dead go).
    void Tick(double ms = 20.0)
    {
        _harness.clock.AdvanceMs(ms);
        _harness.Core().Update();
    }

    // Ticks every 10 ms for the time, the fake clock moving as much as real time did (for the
    // captures of what the real-time mixer played); afterTick, when given, runs after each.
    void PlayInRealTime(double ms, const std::function<void()>& afterTick = {})
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = Clock::now() + std::chrono::microseconds(int64_t(ms * 1000.0));
        Clock::time_point last = Clock::now();
        while (Clock::now() < until)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const Clock::time_point now = Clock::now();
            Tick(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            if (afterTick)
                afterTick();
        }
    }

    // Ticks about every 10 ms until the device has mixed ms more, the fake clock moving as
    // far as the mixer did: what the engine does lands where it is heard, however unevenly
    // the machine lets the mixer and the ticks run. afterTick, when given, runs after each.
    // False (with a failure recorded) when the mixer stands still for kPatience.
    bool PlayInMixedTime(double ms, const std::function<void()>& afterTick = {})
    {
        double last = MixedSeconds();
        if (last < 0.0)
        {
            ADD_FAILURE() << "the audio device has no clock";
            return false;
        }
        const double until = last + ms / 1000.0;
        Stopwatch still;
        while (last < until)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const double now = MixedSeconds();
            if (now > last)
                still.Restart();
            else if (still.Expired())
            {
                ADD_FAILURE() << "the mixer stood still";
                return false;
            }
            Tick((now - last) * 1000.0);
            last = now;
            if (afterTick)
                afterTick();
        }
        return true;
    }

    // Adds the object under the root; false when refused.
    bool Add(const std::shared_ptr<krw::NObj>& obj) { return obj && krw::CObjMgr::GetInstance().AddToEntities(obj); }

    // The main parser in the state; false when it refuses the change.
    bool SetMainParserState(krw::ParserState state)
    {
        const std::shared_ptr<krw::Parser> main = krw::CParserMgr::GetInstance().MainParser();
        return main && (main->getParserState() == state || main->setParserState(state)) &&
               main->getParserState() == state;
    }

    krwtest::LogCapture log;

private:
    krwtest::EngineHarness _harness;
    bool _started = false;
};

inline krw::SoundPlayer& PlayerOf(krw::NObj& obj)
{
    krw::SoundPlayer* player = krw::GetObjSoundPlayer(obj);
    EXPECT_NE(player, nullptr) << "no player in " << testing::PrintToString(obj.GetName());
    static krw::SoundPlayer none;
    return player != nullptr ? *player : none;
}

inline krw::CPlayable& PlayableOf(krw::NObj& obj)
{
    return *obj.GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CPlayable>();
}

inline float& VolumeOf(krw::NObj& obj)
{
    return obj.GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CVolume>()->val;
}

inline ALint SourceState(const krw::SoundPlayer& player)
{
    ALint state = 0;
    alGetSourcei(player.GetSource(), AL_SOURCE_STATE, &state);
    return state;
}

inline float Gain(const krw::SoundPlayer& player)
{
    ALfloat gain = -1.0f;
    alGetSourcef(player.GetSource(), AL_GAIN, &gain);
    return gain;
}

// Waits in real time until the source is no longer playing; false after a long while.
inline bool WaitUntilStopped(const krw::SoundPlayer& player)
{
    const Stopwatch waited;
    while (SourceState(player) == AL_PLAYING)
    {
        if (waited.Expired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Moves a playing source near its end and waits until it has run out.
inline bool RunOut(krw::SoundPlayer& player, float lengthMs)
{
    player.SetPlayingOffsetMs(lengthMs - 20.0f);
    return WaitUntilStopped(player);
}

} // namespace soundtest
