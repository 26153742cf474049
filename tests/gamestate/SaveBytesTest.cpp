// The bytes a save writes, pinned on a scene that reaches the awkward corners of every
// writer: numbers with and without fractions (tiny, huge, negative zero), texts that need
// escaping or are not ASCII, a tree of sprites and empties with tweens, colours, variables
// and key triggers. Stored saves and rollback points are read back by the same loaders, so
// the text must not move by a byte.

#include "gamestate/GameStateMgr.h"

#include "buffers/PngWriter.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjMgr.h"
#include "resources/NFilepath.h"
#include "resources/XmlFile.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"
#include "support/EngineHarness.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"
#include "tweens/TweenInfo.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace krw;

namespace {

// An 8 by 8 RGBA image with red rising by column and green by row. The largest value is 7 * 32 =
// 224, so the casts to a byte lose nothing.
std::string SaveBytesDotPng()
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 32), uint8_t(y * 32), 128, 255});
    std::string png;
    // The encoder asks for one row at a time and gets a pointer into pixels: row 3 starts at byte
    // 3 * 8 * 4 = 96.
    EncodePng(8, 8, 4, [&pixels](int row) { return pixels.data() + row * 8 * 4; }, png);
    return png;
}

// Starts an engine with one image in its folder for each test. The static helpers build a scene
// through the singletons and turn a save into comparable text.
class SaveBytesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Placed before the engine starts; the sprites below refer to it as "dot.png".
        engine.game.Data("Images/dot.png", SaveBytesDotPng());
        ASSERT_TRUE(engine.Init());
        // Runs one frame, 20 ms on, so the scene is built on an engine that has already updated.
        engine.clock.AdvanceMs(20);
        engine.Core().Update();
    }

    // Returns null when creation fails, with the failure recorded; BuildScene checks the pointers
    // before it uses them.
    static std::shared_ptr<NObj> Sprite(NType type, const std::wstring& name, NObj* parent)
    {
        std::shared_ptr<NObj> sprite = NSprite::Create(type, name, L"dot.png");
        EXPECT_TRUE(sprite) << "sprite " << NHelper::toUtf8(name);
        if (sprite)
            Attach(sprite, parent);
        return sprite;
    }
    static std::shared_ptr<NObj> Empty(const std::wstring& name, NObj* parent)
    {
        std::shared_ptr<NObj> empty = NEmpty::Create(name);
        Attach(empty, parent);
        return empty;
    }
    // Without a parent the object becomes a root among the entities; otherwise it goes under the
    // parent's node, through a pushed state so that the change belongs to the current line.
    static void Attach(const std::shared_ptr<NObj>& obj, NObj* parent)
    {
        if (!parent)
            EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(obj));
        else
            EXPECT_TRUE(parent->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj));
    }
    // Asks for the pushed state, so a setter called on the result writes to the current entry. The
    // object must have a transform, as the pointer is not checked.
    static CTransform& TransformOf(NObj& obj) { return *obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTransform>(); }

    // Duration is in milliseconds, and each end of the tween is a single number.
    static TweenInfo Move(TweenType type, float from, float to, double ms)
    {
        TweenInfo::Duration duration;
        duration.time = ms;
        return TweenInfo(TweenInfo::Target{}, type, TweenMethod::Linear, duration, {from}, {to}, false);
    }

    // A load runs one update of the restored objects, which moves running tweens on:
    // withTweens false leaves them out where a scene is saved again after a load.
    static void BuildScene(bool withTweens = true)
    {
        const std::shared_ptr<NObj> hero = Sprite(NType::cg, L"hero", nullptr);
        const std::shared_ptr<NObj> arm = Sprite(NType::cg, L"hero_arm", hero.get());
        // The name mixes an accented letter with a Chinese character, so names must come through
        // as UTF-8. It also sits two levels below the root, which takes the writer through nested
        // children.
        const std::shared_ptr<NObj> hand = Sprite(NType::cg, L"h\u00e9ros_\u6f22", arm.get());
        const std::shared_ptr<NObj> bg = Sprite(NType::bg, L"bg", nullptr);
        const std::shared_ptr<NObj> stage = Empty(L"stage", nullptr);
        const std::shared_ptr<NObj> prop = Sprite(NType::cg, L"prop", stage.get());
        Empty(L"marker \"<&>\"", stage.get());
        ASSERT_TRUE(hero && arm && hand && bg && prop);

        TransformOf(*hero).SetPositionXYR(0.1f, -2.5f, 33.3f);
        TransformOf(*hero).SetRotation({0.f, 12.5f, 1.0f / 3.0f});
        TransformOf(*hero).SetScalePercent({150.f, 50.5f, 100.f});
        // A float cannot hold 123456789; the nearest is 123456792, and it is that number the save
        // has to print.
        TransformOf(*arm).SetPositionXY(1.0f / 3.0f, 123456789.f);
        TransformOf(*arm).SetOrigin(0.25f, 1e-7f);
        // Negative zero equals zero in a comparison, so only the text can show whether its sign is
        // kept.
        TransformOf(*hand).SetPositionXY(1e20f, -0.0f);
        TransformOf(*hand).SetScaleMultiplier(0.7f);
        TransformOf(*bg).SetPositionXY(-1e-30f, 65.536f);
        // 16777217 is 2^24 + 1, the first whole number a float cannot hold, and becomes 16777216.
        TransformOf(*prop).SetPositionXY(16777217.f, -999999.9f);
        // The last number is the largest finite float, the longest whole number a writer can meet.
        hero->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CColour>()->SetColour({127.5f, 0.1f, 255.f, 3.40282347e38f});
        // 1e-45 rounds to the smallest float above zero, about 1.4e-45.
        prop->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CColour>()->SetColour({-0.f, 1e-45f, 99.99f, 0.5f});
        // A command holding quotes, angle brackets and an ampersand, which XML must escape, next
        // to a letter outside ASCII.
        stage->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->_on_destroy = L"print \"gone <&> \u00e9\"";

        if (withTweens)
        {
            // Lasts 1e12 ms, so the duration itself is a very large number, while the next tween
            // has one with a fraction.
            TweenInfo slide = Move(TweenType::move_x, 0.1f, 640.75f, 1e12);
            hero->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTweenCtrl>()->PushTween(slide);
            TweenInfo fall = Move(TweenType::move_y, -3.5f, 1e-3f, 2500.5);
            prop->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTweenCtrl>()->PushTween(fall);
        }

        SysVars& vars = CoreHelper::SysVars();
        auto& variables = vars.variables.getCurVal();
        variables.insert_or_assign(L"score", VNVar(42, VNVarRange::DATA));
        variables.insert_or_assign(L"ratio", VNVar(0.1f, VNVarRange::DATA));
        variables.insert_or_assign(L"debt", VNVar(-7.25f, VNVarRange::DATA));
        variables.insert_or_assign(L"line", VNVar(L"say \"hi\" <&> '\u00e9\u6f22'\ttab", VNVarRange::DATA));
        variables.insert_or_assign(L"seen", VNVar(true, VNVarRange::DATA));
        // An empty text under a Japanese name: the variable must be written although it has no
        // characters.
        variables.insert_or_assign(L"\u540d\u524d", VNVar(L"", VNVarRange::DATA));
        KeyTriggerMap& triggers = vars.keyTriggers.pushCurVal();
        triggers[std::wstring(SysVars::kMainScreenSpace)][L"f5"][TriggerKeyState::up] = {L"jump \"save menu\"", L"/scripts/a.txt:5"};
        triggers[std::wstring(SysVars::kMainScreenSpace)][L"a"][TriggerKeyState::down] = {L"log <a>", L""};
        vars.events.setCurVal({{L"load", {{1, L"allowRender true"}}}});
    }

    // The newest rollback point as the engine prints its files, without the save time.
    static std::string PointText()
    {
        const auto& points = CGameStateMgr::GetInstance().GetRollbackPoints();
        if (points.empty())
            return {};
        pugi::xml_document copy;
        // Works on a copy, so removing the date leaves the stored rollback point whole for a later
        // load.
        copy.reset(*points.front().doc);
        // The save time differs from run to run and would spoil every comparison.
        copy.child("Info").remove_attribute("date");
        return krwtest::XmlFileText(copy);
    }
    // Adds a rollback point, which PointText then reads from the front of the list.
    static bool SaveInMemory()
    {
        CGameStateMgr::SaveOptions options;
        options.in_memory = true;
        return CGameStateMgr::GetInstance().saveSaveData(NFilepath(L"point"), options);
    }

    krwtest::EngineHarness engine;
};

TEST_F(SaveBytesTest, ARichSceneSavesToTheStoredText)
{
    BuildScene();
    ASSERT_TRUE(SaveInMemory());
    // A golden file that cannot be read becomes "missing", so the comparison fails instead of
    // passing on two empty texts.
    const std::string golden = krwtest::ReadSourceFile("tests/gamestate/golden/rich_scene_save.xml").value_or("missing");
    EXPECT_EQ(PointText(), golden);
}

// A slot holds the same document as a rollback point, and a scene restored from a point
// saves to the same bytes again.
TEST_F(SaveBytesTest, ASlotAndARestoredPointGiveThePointsBytes)
{
    // Built without tweens, since the update that runs during a load would move them and change
    // the second save.
    BuildScene(false);
    ASSERT_TRUE(SaveInMemory());
    const std::string point = PointText();
    // PointText gives an empty text when there is no point, and two empty texts would compare
    // equal below.
    ASSERT_NE(point, "");

    CGameStateMgr::SaveOptions slot;
    slot.take_screenshot = false;
    ASSERT_TRUE(CGameStateMgr::GetInstance().saveSaveData(NFilepath(L"SaveData/saveslot1"), slot));
    pugi::xml_document stored;
    // The slot was saved without an extension; the file on disk carries ".xml".
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(stored, NFilepath(L"SaveData/saveslot1.xml")));
    stored.child("Info").remove_attribute("date");
    EXPECT_EQ(krwtest::XmlFileText(stored), point);

    // A shared pointer of its own keeps the document alive during the load, whatever happens to
    // the list of points.
    const std::shared_ptr<pugi::xml_document> doc = CGameStateMgr::GetInstance().GetRollbackPoints().front().doc;
    CGameStateMgr::LoadOptions load;
    load.immediate = true;
    load.is_rollback = true;
    ASSERT_TRUE(CGameStateMgr::GetInstance().execute_load(*doc, load));
    ASSERT_TRUE(SaveInMemory());
    // The front of the list is now the point saved after the load, so this compares the restored
    // scene with the first one.
    EXPECT_EQ(PointText(), point);
}

} // namespace
