#pragma once
// Stand-ins for the subsystems the behaviour components reach through narrow interfaces:
//
//   krwtest::UpdateClock clock;        // the time manager on a fake clock
//   clock.Next(16);                    // the next update lasts 16 ms
//   krwtest::RecordingStepper stepper; // tweens step by time only, every step recorded

#include "core/TimeMgr.h"
#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "commands/CommandMgr.h"
#include "components/ComponentFixture.h"
#include "expr/VarParserMgr.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/EngineHarness.h"
#include "support/GameFolder.h"
#include "tweens/TweenInfo.h"
#include "tweens/TweenStepper.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace krwtest {

class UpdateClock
{
public:
    UpdateClock() { krw::CTimeMgr::CreateInstance(_clock); }
    ~UpdateClock() { krw::CTimeMgr::DestroyInstance(); }
    UpdateClock(const UpdateClock&) = delete;
    UpdateClock& operator=(const UpdateClock&) = delete;

    // The update delta becomes ms.
    void Next(double ms)
    {
        _clock.AdvanceMs(ms);
        krw::CTimeMgr::GetInstance().AddUpdateFrame();
    }

private:
    FakeClock _clock;
};

// The tween manager's step as the tests need it: passed_ms grows by the delta (at most
// 1 ms on a first step unless the tween replaced a running one); at _duration_ms the tween
// is finished, destroying its target when it says so.
class RecordingStepper : public krw::ITweenStepper
{
public:
    struct Step
    {
        krw::TweenType type;
        double delta;
    };

    RecordingStepper() { krw::SetTweenStepper(this); }
    ~RecordingStepper() override { krw::SetTweenStepper(nullptr); }

    uint8_t execTween(krw::TweenInfo& tween, double deltaMs) override
    {
        steps.push_back({tween.tweenType, deltaMs});
        if (tween.passed_ms == 0.0 && !tween.replaced_running_tween && deltaMs > 0.0)
            tween.passed_ms += std::min(deltaMs, 1.0);
        else
            tween.passed_ms += deltaMs;
        if (tween.passed_ms < tween._duration_ms)
            return krw::TWEEN_RUNNING;
        return tween.killEntityWhenDone ? krw::TWEEN_FINISHED_DESTROY_TARGET : krw::TWEEN_FINISHED;
    }

    std::vector<Step> steps;
};

// A tween of the kind over ms from start to end values.
inline krw::TweenInfo MakeTween(krw::TweenType type, double ms, std::vector<float> from, std::vector<float> to,
                                bool kill = false)
{
    krw::TweenInfo::Duration duration;
    duration.type = krw::TweenInfo::total_time_ms;
    duration.time = ms;
    return krw::TweenInfo(krw::TweenInfo::Target{}, type, krw::TweenMethod::Linear, duration, std::move(from),
                          std::move(to), kill);
}

// Pictures without files: a stream loader on an empty game folder, a game state, the
// texture manager with textures placed in its pool, the expression manager for frame
// durations and a command manager that knows the option "horizontal".
//
//   krwtest::PictureContext pictures;
//   pictures.Place(L"bg.png", {640, 480});               // /images/bg.png
//   pictures.Define(L"walk", 0, {L"1", L"a.png", L"100"}); // an animation definition
class PictureContext
{
public:
    PictureContext()
    {
        _game.Settings().Data("Scripts/p.txt", "first\nsecond\n");
        _loader.emplace(_game);
        _context.emplace();
        krw::CTextureMgr::CreateInstance();
        krw::CVarParserMgr::CreateInstance();
        krw::CCommandMgr::CreateInstance();
        krw::StringConfiguration horizontal;
        horizontal.main_name = L"horizontal";
        horizontal.AddName(L"horizontal");
        krw::CCommandMgr::GetInstance().GetData().cmdOptionMap.emplace(L"horizontal", horizontal);
    }
    ~PictureContext()
    {
        if (krw::CParserMgr::Exists())
            krw::CParserMgr::DestroyInstance();
        krw::CCommandMgr::DestroyInstance();
        krw::CVarParserMgr::DestroyInstance();
        krw::CTextureMgr::DestroyInstance();
        _context.reset();
        _loader.reset();
    }
    PictureContext(const PictureContext&) = delete;
    PictureContext& operator=(const PictureContext&) = delete;

    // The parser manager with its main parser on Scripts/p.txt (unique id 0).
    std::shared_ptr<krw::Parser> StartParsers()
    {
        krw::CParserMgr::CreateInstance();
        krw::CParserMgr::GetInstance().Init(krw::CoreHelper::SysVars(), L"p.txt");
        return krw::CParserMgr::GetInstance().MainParser();
    }

    // A texture of that size pooled under the name resolved in "Images/".
    std::shared_ptr<krw::Texture> Place(const std::wstring& name, CoreMath::Vector2<int> size)
    {
        const krw::NFilepath path = krw::NFilepath::EvalKrwPath(L"Images/", name);
        auto texture = std::make_shared<krw::Texture>(size, path);
        krw::CTextureMgr::GetInstance().AddPooled(path.filepath_from_krw_top(), texture);
        return texture;
    }

    void Define(const std::wstring& name, int32_t type, std::vector<std::wstring> tokens, int32_t cacheType = 0)
    {
        krw::SysVars::AnimRes animation;
        animation.type = type;
        animation.tokens = std::move(tokens);
        animation.cache_type = cacheType;
        krw::CoreHelper::SysVars().animations.pushCurVal()[name] = std::move(animation);
    }

private:
    GameFolder _game;
    std::optional<LoaderSession> _loader;
    std::optional<GameContext> _context;
};

} // namespace krwtest
