// The mouse cursor drawn into the 1280 x 720 scene and read back: the system arrow or an
// image centred on the pointer, hiding after the pointer stands still, kept out of save
// screenshots, and restored from its save element.

#include "input/Cursor.h"

#include "buffers/SpriteScene.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "tweens/TweenInfo.h"

#include <pugixml.hpp>

#include <vector>

using namespace krw;
using namespace spritetest;

namespace {

// The background that SetUp gives the scene. The tests treat a pixel of any other colour as
// something drawn, so it has to differ from the image's red.
const Rgba kClear{20, 40, 60, 255};
const Rgba kRed{255, 0, 0, 255};

// Moves the pointer, advances a clock the test controls, updates the cursor once and reads the
// frame back. Draw answers which system cursor was asked for, and the image checks tell what was
// drawn into the scene, so a test can tell the system arrow, the image and a hidden cursor apart.
// The order is PointAt, Step, Draw: the cursor takes up a new pointer position in its update.
class CursorTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        SpriteScene::SetUp();
        // The base start comes first because the variables and the cursor used here belong to the
        // running core.
        Vars().clear.setCurVal(CoreMath::Colour(float(kClear[0]), float(kClear[1]), float(kClear[2]), 255.f));
        std::vector<uint8_t> red;
        for (int i = 0; i < 32 * 32; ++i)
            red.insert(red.end(), {255, 0, 0, 255});
        _engine.Game().Data("Images/arrow.png", EncodePng(32, 32, 4, red.data()));
        // This is a second owner beside the engine's own pointer, so a test that wants the cursor
        // gone has to reset both.
        cursor = CoreHelper::Entities().pMouseCursor;
        ASSERT_TRUE(cursor) << "the core's start makes the cursor";
    }

    // The pointer at a point of the game screen (the window is as large as the screen).
    void PointAt(float x, float y)
    {
        CInputMgr& input = CInputMgr::GetInstance();
        input.UpdateMouseKrwPosition(input.ScreenToWindowPos({x, y}));
    }
    // One update of the cursor, ms after the last.
    void Step(double ms)
    {
        // The clock moves before the new update frame is taken, so that the frame measures these
        // ms and the cursor's update can count them.
        _engine.Harness().clock.AdvanceMs(ms);
        CTimeMgr::GetInstance().AddUpdateFrame();
        cursor->Update();
    }
    // Draws a frame; answers what the system cursor was asked to be (true: the arrow).
    bool Draw()
    {
        std::vector<bool>& calls = _engine.Harness().app.cursorCalls;
        // Emptied before the frame, so that only this frame's request counts. Exactly one is
        // expected, and without any the answer is false beside the failed check.
        calls.clear();
        Frame();
        EXPECT_EQ(calls.size(), 1u);
        return !calls.empty() && calls.back();
    }
    // The red image covers exactly the 32 x 32 square centred on (x, y).
    void ExpectImageAt(int x, int y)
    {
        // At (300, 200) the square runs from 284 to 315 across and 184 to 215 down. The four
        // points after it lie one pixel outside each side, such as 283 and 316, and catch an image
        // that is too large or shifted.
        EXPECT_EQ(CountOtherThan({x - 16, y - 16, 32, 32}, kRed), 0) << x << ", " << y;
        EXPECT_EQ(At(x - 17, y), kClear);
        EXPECT_EQ(At(x + 16, y), kClear);
        EXPECT_EQ(At(x, y - 17), kClear);
        EXPECT_EQ(At(x, y + 16), kClear);
    }
    // The cursor's "obj" element as the object manager writes an object: name, type, the
    // components' elements, then what the object writes itself.
    static pugi::xml_node SaveElement(NObj& obj, pugi::xml_node parent, const char* elementName = "obj")
    {
        // The element's name is a parameter so that a test can write an otherwise complete element
        // that the cursor must refuse.
        pugi::xml_node element = parent.append_child(elementName);
        element.append_attribute("name").set_value(NHelper::toUtf8(obj.GetName()).c_str());
        element.append_attribute("nType").set_value(static_cast<int>(obj.GetNType()));
        obj.GetAbstractState().SaveToData(element.append_child("components"));
        obj.SaveToData(element);
        return element;
    }
    void ExpectNoImage() { EXPECT_EQ(CountOtherThan({0, 0, kWidth, kHeight}, kClear), 0); }

    std::shared_ptr<NCursor> cursor;
};

TEST_F(CursorTest, WithoutAnImageTheSystemArrowShows)
{
    PointAt(300, 200);
    Step(16);
    EXPECT_TRUE(Draw());
    ExpectNoImage();
    ASSERT_TRUE(cursor->SetImage(L"arrow.png"));
    // The name "none" takes the image away again, so the arrow must return just as it was before
    // any image was set.
    ASSERT_TRUE(cursor->SetImage(L"none"));
    Step(16);
    EXPECT_TRUE(Draw());
    ExpectNoImage();
}

TEST_F(CursorTest, AnImageHidesTheSystemCursorAndFollowsThePointer)
{
    ASSERT_TRUE(cursor->SetImage(L"arrow.png"));
    const CTransform& transform = *cursor->GetState().FindComponent<CTransform>();
    // An origin of one half in x and y is what puts the middle of the image, and not its corner,
    // on the pointer.
    EXPECT_EQ(transform.GetCreateOrigin(), (CoreMath::Vector3<float>{0.5f, 0.5f, 0.f}));
    PointAt(300, 200);
    Step(16);
    EXPECT_FALSE(Draw());
    ExpectImageAt(300, 200);
    PointAt(900, 500);
    Step(16);
    EXPECT_FALSE(Draw());
    ExpectImageAt(900, 500);
}

TEST_F(CursorTest, AnImageThatDoesNotLoadIsRefused)
{
    EXPECT_FALSE(cursor->SetImage(L"missing.png"));
    EXPECT_FALSE(cursor->GetState().FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo_Optional());
}

TEST_F(CursorTest, TheCursorHidesAfterThePointerStandsStill)
{
    const struct
    {
        const char* name;
        const wchar_t* image;
        int32_t hideMs;
    } cases[] = {
        {"Image", L"arrow.png", 3000},
        {"SystemArrow", L"none", 3000},
        {"NeverWithZero", L"arrow.png", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool image = std::wstring(c.image) != L"none";
        ASSERT_TRUE(cursor->SetImage(c.image));
        Vars().mouseCursorAutoHide_ms.setCurVal(c.hideMs);
        PointAt(300, 200);
        Step(16); // the pointer moved: shown, the timer at 0
        // 29 steps of 100 ms make 2900 ms, still shown. The next step reaches 3000 and hides the
        // cursor, so the limit itself already counts.
        for (int i = 0; i < 29; ++i)
            Step(100);
        EXPECT_TRUE(cursor->IsShown()) << "2900 ms still";
        Step(100);
        if (c.hideMs == 0)
        {
            // A limit of 0 turns hiding off: after another 100 steps the pointer has stood still
            // for about 13 seconds and the cursor still shows.
            for (int i = 0; i < 100; ++i)
                Step(100);
            EXPECT_TRUE(cursor->IsShown());
            EXPECT_EQ(Draw(), !image);
            continue;
        }
        EXPECT_FALSE(cursor->IsShown()) << "3000 ms still";
        // Hidden means neither kind of cursor: the arrow is not asked for and no image is drawn,
        // also in the case that has no image.
        EXPECT_FALSE(Draw());
        ExpectNoImage();

        // A move of a single pixel is enough to bring the cursor back.
        PointAt(301, 200);
        Step(16);
        EXPECT_TRUE(cursor->IsShown());
        EXPECT_EQ(Draw(), !image);
        if (image)
            ExpectImageAt(301, 200);
        PointAt(300, 200);
        Step(16);
    }
}

TEST_F(CursorTest, ARunningTweenFreezesTheTimerWhileTheImageFollows)
{
    ASSERT_TRUE(cursor->SetImage(L"arrow.png"));
    Vars().mouseCursorAutoHide_ms.setCurVal(3000);
    PointAt(300, 200);
    Step(16);
    Step(2000);
    const float still = cursor->GetStillMs();
    // The tween lasts 60000 ms, so it is still running through the 2016 ms stepped below.
    TweenInfo tween(cursor.get(), TweenType::none, TweenMethod::Linear,
                    TweenInfo::Duration{TweenInfo::total_time_ms, 60000.0, false}, {0.f}, {1.f}, false);
    CTweenCtrl& tweens = *cursor->GetState().FindComponent<CTweenCtrl>();
    ASSERT_TRUE(tweens.PushTween(tween));
    ASSERT_TRUE(tweens.HasTweens());
    Step(2000);
    EXPECT_FLOAT_EQ(cursor->GetStillMs(), still) << "no advance while the tween runs";
    // Without a tween this move would set the timer back to 0. Here the timer keeps its value
    // while the image still goes to the new place.
    PointAt(600, 300);
    Step(16);
    EXPECT_FLOAT_EQ(cursor->GetStillMs(), still) << "and no reset";
    EXPECT_FALSE(Draw());
    ExpectImageAt(600, 300);
}

TEST_F(CursorTest, ASaveScreenshotNeverHoldsTheCursor)
{
    ASSERT_TRUE(cursor->SetImage(L"arrow.png"));
    PointAt(300, 200);
    Step(16);
    EXPECT_FALSE(cursor->IsSavedInScreenshot());
    // The state is changed for one frame only. The frame after it shows the image again with no
    // update between, so the cursor was left out of the screenshot and not hidden.
    CoreHelper::CoreVars().engineState = EngineState::saveScreenshot;
    Frame();
    CoreHelper::CoreVars().engineState = EngineState::normal;
    ExpectNoImage();
    Frame();
    ExpectImageAt(300, 200);
}

TEST_F(CursorTest, TheSaveElementRestoresTheCursor)
{
    ASSERT_TRUE(cursor->SetImage(L"arrow.png"));
    PointAt(300, 200);
    Step(16);
    pugi::xml_document doc;
    const pugi::xml_node node = SaveElement(*cursor, doc);
    EXPECT_TRUE(node.child("obj_properties")) << "the cursor writes the base part only";

    std::shared_ptr<NCursor> restored = NCursor::CreateFromData(node);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetName(), NCursor::kName);
    EXPECT_EQ(restored->GetNType(), NType::sysMouseCursor);
    const CTransform& a = *cursor->GetState().FindComponent<CTransform>();
    const CTransform& b = *restored->GetState().FindComponent<CTransform>();
    EXPECT_EQ(b.GetBounds(), a.GetBounds());
    EXPECT_EQ(b.GetCreateOrigin(), a.GetCreateOrigin());
    EXPECT_EQ(b.GetPositionAtCreateOrigin(), a.GetPositionAtCreateOrigin());
    EXPECT_TRUE(restored->GetState().FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo_Optional());

    // The restored cursor draws like the saved one.
    CoreHelper::Entities().pMouseCursor = restored;
    cursor.reset();
    EXPECT_FALSE(Draw());
    ExpectImageAt(300, 200);
}

TEST_F(CursorTest, ABrokenSaveElementIsAnErrorLineAndNoCursor)
{
    pugi::xml_document doc;
    // The node only refers into the document, so doc has to outlive the table that holds it.
    const pugi::xml_node wrongName = SaveElement(*cursor, doc, "object");
    const struct
    {
        const char* name;
        pugi::xml_node node;
        const wchar_t* check;
    } cases[] = {
        {"NoElement", pugi::xml_node(), L"FAILED CHECK: obj_node"},
        {"NotAnObjectElement", wrongName, L"FAILED CHECK: obj->InitFromData(obj_node)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A check already reported would not be logged again, so the reports are forgotten for
        // each case to get its own line.
        ForgetReportedDataChecks();
        _log.Clear();
        EXPECT_FALSE(NCursor::CreateFromData(c.node));
        size_t errors = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.type == LogType::Error && line.text.find(c.check) != std::wstring::npos)
                ++errors;
        EXPECT_EQ(errors, 1u);
    }
    // Both failures stay in the log: a bad save element must not open a fatal error box.
    EXPECT_TRUE(_engine.Harness().app.FatalBoxes().empty());
}

TEST_F(CursorTest, ACursorGoneShowsTheSystemArrowWhileTheCoreExists)
{
    ASSERT_TRUE(cursor->SetImage(L"arrow.png"));
    std::vector<bool>& calls = _engine.Harness().app.cursorCalls;
    // Drops whatever was recorded before, so that the one call expected below comes from the
    // cursor's end.
    calls.clear();
    CoreHelper::Entities().pMouseCursor.reset();
    // The engine's pointer went first, so this reset gives up the last of the two owners and ends
    // the cursor, which asks for the arrow once, without a frame being drawn.
    cursor.reset();
    EXPECT_EQ(calls, std::vector<bool>{true});
}

} // namespace
