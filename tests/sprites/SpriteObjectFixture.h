#pragma once
// The picture and empty objects without a GL context: the engine started on a temporary
// game folder at an application resolution of 1280 x 720, images written there as PNG
// files, every log line captured.
//
//   Image("bg.png", 640, 360);
//   auto bg = NSprite::Create(NType::bg, L"back", L"bg.png");

#include "buffers/SpriteScene.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "gamestate/SysVars.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spritetest {

class SpriteObjectTest : public ::testing::Test
{
protected:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    void SetUp() override
    {
        ASSERT_TRUE(_engine.Started());
        ASSERT_EQ(krw::CoreHelper::CoreVars().appResolution, (CoreMath::Vector2<int>{kWidth, kHeight}));
        krw::ForgetReportedDataChecks();
    }

    // Images/<name>, a PNG of that size.
    void Image(const std::string& name, int width, int height) { _engine.Game().Data("Images/" + name, PngOf(width, height)); }

    // An animation definition of the system variables (a list of frames: loop type, then
    // picture and duration pairs).
    void DefineAnimation(const std::wstring& name, std::vector<std::wstring> tokens)
    {
        krw::SysVars::AnimRes animation;
        animation.tokens = std::move(tokens);
        krw::CoreHelper::SysVars().animations.pushCurVal()[name] = std::move(animation);
    }

    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

} // namespace spritetest
