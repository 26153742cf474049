// The tween commands on a drawn scene, as a person would try them: a background and two
// sprites are moved, zoomed and tinted, faded out through a rule image while the script
// waits, faded in again and cleared. Frames at fixed moments are written as PNG files
// under <build>/test-output/tweens/ for a person to open; the pixels where the sprites
// stand are checked along the way.

#include "render/EffectScene.h"

#include "components/TweenCtrl.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "foundation/CommandResult.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "script/ParseHandler.h"
#include "support/SceneShot.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "tweens/TweenMgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace krw;
using namespace effecttest;

namespace {

// The drawn area written to the files: the top-left 320 x 180 of the scene.
constexpr int kShotWidth = 320;
constexpr int kShotHeight = 180;

class TweenScenePicturesTest : public EffectScene
{
protected:
    void SetUp() override
    {
        EffectScene::SetUp();
        Picture(L"bg.png", kShotWidth, kShotHeight,
                [](int x, int y) { return Rgba(40 + x / 4, 60 + y / 3, 110, 255); });
        Solid(L"girl.png", 40, 60, Rgba(230, 200, 200, 255));
        Solid(L"boy.png", 40, 60, Rgba(200, 220, 250, 255));
        Picture(L"rule.png", 64, 64, [](int x, int) {
            const int g = x * 4;
            return Rgba(g, g, g, 255);
        });
        Sprite(L"bg", L"bg.png", 0, 0);
        Sprite(L"girl", L"girl.png", 40, 60);
        Sprite(L"boy", L"boy.png", 220, 60);
        _folder = spritetest::BuildFolder() / "test-output" / "tweens";
        std::filesystem::create_directories(_folder);
    }

    // A picture object that tweens can move.
    std::shared_ptr<NPictureObj> Sprite(const std::wstring& name, const std::wstring& image, float x, float y)
    {
        std::shared_ptr<NPictureObj> obj = AddWithShaders(name, Named(image), x, y);
        obj->GetState().EmplaceComponent(std::make_unique<CTweenCtrl>());
        // In front of the background at depth 0.
        if (image != L"bg.png")
            obj->Transform().SetPositionXYR(x, y, 1);
        return obj;
    }

    // A line of the main script, read now.
    CommandResult Run(const std::wstring& line)
    {
        const int32_t main = MainParser()->unique_id;
        CParserMgr::GetInstance().TopMostParserForRead();
        ParseHandler::ParseInfo info(line, 0);
        return ParseHandler::ParseLine(main, info, CMD_OK);
    }

    // ms of game time in steps of 50 ms: objects and their tweens, the burial, a drawn
    // frame and the screen's effects.
    void Pass(int ms)
    {
        for (int passed = 0; passed < ms; passed += 50)
        {
            _engine.Harness().clock.AdvanceMs(50);
            CTimeMgr::GetInstance().AddUpdateFrame();
            CObjMgr::GetInstance().Update();
            CTweenMgr::GetInstance().Update();
            CObjMgr::GetInstance().RemoveDead();
            Frame();
            Render().UpdatePostShaders();
        }
    }

    // The drawn area of the scene as <name>.png (the screen's effects are applied later,
    // on the way to the window, and are not in it).
    void Shot(const std::string& name)
    {
        Frame();
        EXPECT_TRUE(krwtest::WriteSceneShot(_folder / (name + ".png"), kShotWidth, kShotHeight)) << name;
    }

    std::filesystem::path _folder;
};

TEST_F(TweenScenePicturesTest, AScriptOfTweensAndFades)
{
    const Rgba girl(230, 200, 200, 255);
    Shot("00_start");
    EXPECT_EQ(At(60, 90), girl);

    ASSERT_EQ(Run(L"move girl 120 60 1000"), CMD_OK);
    ASSERT_EQ(Run(L"zoom boy 50% 500"), CMD_OK);
    Pass(500);
    Shot("01_moving");
    Pass(550);
    Shot("02_moved");
    EXPECT_EQ(At(140, 90), girl);
    EXPECT_NE(At(60, 90), girl) << "the girl left her first place";

    ASSERT_EQ(Run(L"rgb girl #FF4040 500"), CMD_OK);
    Pass(550);
    Shot("03_tinted");
    EXPECT_TRUE(spritetest::Near(At(140, 90), Rgba(230, 50, 50, 255), 2)) << "the tint multiplies the picture: "
                                                                           << At(140, 90);

    // The screen goes out through the rule image while the script waits for it.
    const std::shared_ptr<Parser> main = MainParser();
    ASSERT_EQ(Run(L"screenOut 600 rule.png 0.2"), CMD_OK);
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    Pass(300);
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    Pass(400);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT) << "the fade's end lets the script read on";
    Pass(50);
    EXPECT_EQ(CObjHelper::getObjWithName(L"girl"), nullptr) << "the screen space was emptied";
    Shot("04_screen_out_done");

    auto again = Sprite(L"girl2", L"girl.png", 100, 60);
    ASSERT_EQ(Run(L"alpha girl2 0"), CMD_OK);
    ASSERT_EQ(Run(L"screenIn 400"), CMD_OK);
    Pass(200);
    Shot("05_screen_in_half");
    Pass(250);
    Shot("06_screen_in_done");
    EXPECT_EQ(At(120, 90), girl);

    EXPECT_EQ(Run(L"clear"), CMD_RETRY);
    Pass(50);
    EXPECT_EQ(Run(L"clear"), CMD_OK);
    Shot("07_cleared");
    EXPECT_EQ(At(120, 90), Rgba(0, 0, 0, 255));
}

// A picture without shader effects met by a fade through a rule image: the line names it,
// with no source position, and the fade goes on by its colour.
TEST_F(TweenScenePicturesTest, AFadeThroughARuleImageNamesAPictureWithoutShaderEffects)
{
    std::shared_ptr<NPictureObj> plain = Add(L"plain", Named(L"girl.png"), 100, 100);
    plain->GetState().EmplaceComponent(std::make_unique<CTweenCtrl>());
    plain->Colour().SetColour({255, 255, 255, 0});
    _log.Clear();
    for (const wchar_t* line : {L"fadein plain 500 rule.png", L"fadeout plain 500 rule.png"})
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        ASSERT_EQ(Run(line), CMD_OK);
        std::vector<std::wstring> errors;
        for (const krwtest::LogCapture::Line& logged : _log.Lines())
            if (logged.type == LogType::Error)
                errors.push_back(logged.text);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], L"obj: 'plain' does not have shader component.");
        _log.Clear();
    }
}

} // namespace
