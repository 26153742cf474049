// A skeletal sprite brought back by a load in the animation its script asked for, through
// the game's own save and load: the engine reads a script in which a text block's page is
// reached by way of "animationState hero walk", and the game is saved at that page's stop in
// each way a game saves, played on, and loaded. The line that asks for the animation runs in
// the same script turn as the stop, before the update that switches, so what the stop saves
// still plays "idle". The skeleton is that of SkeletonFixture.h.

#include "buffers/SpriteScene.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/State_Animation.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "gamestate/GameStateMgr.h"
#include "input/InputMgr.h"
#include "objects/ObjHelper.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "foundation/Helper.h"
#include "sprites/NSprite_Spine.h"
#include "sprites/SkeletonFixture.h"
#include "sprites/skeleton/AnimationState.h"
#include "support/TestInputBackend.h"
#include "text/NTextbox.h"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <pugixml.hpp>

using namespace krw;
using namespace spritetest;

namespace {

// Each page shows whole at once. The page stops: the first after "The first page.", the second after "The second page.",
// reached by way of the line that asks for "walk"; the third after a line that asks for
// "idle" again, so that a load that fails to bring "walk" back shows.
constexpr const char* kScene = "textAutoWait 2\n"
                               "systemvar vn_sysTextSpeed = 0\n"
                               "keyDown f5 \"quickSave 320 180\"\n"
                               "{ROLLBACK}\n"
                               "textbox tb 40 500 10 1000 180 DejaVuSans.ttf 28\n"
                               "useTextbox tb\n"
                               "spine_cg0 hero hero/hero.json hero/hero.atlas 640 300 2 idle\n"
                               "\"The first page.\n"
                               "\n"
                               "~animationState hero walk\n"
                               "{SAVE}\n"
                               "\"The second page.\n"
                               "\n"
                               "~animationState hero idle\n"
                               "\"The third page.\n"
                               "\n"
                               "~SystemLog \"the end\"\n";

class SkeletonSaveLoadTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        SpriteScene::SetUp();
        _engine.Game().Data("Images/hero/hero.json", skeletontest::kHeroJson);
        _engine.Game().Data("Images/hero/hero.atlas", skeletontest::kHeroAtlas);
        _engine.Game().Data("Images/hero/hero.png", PngOf(64, 16));
        std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        ASSERT_TRUE(font) << "the system's DejaVu Sans font is missing";
        _engine.Game().Data("Fonts/DejaVuSans.ttf", std::string(std::istreambuf_iterator<char>(font), {}));
        _devices = &krwtest::TestInputBackend::Install(CInputMgr::GetInstance());
        // No fixed step comes due while the script reads either.
        ASSERT_TRUE(CTimeMgr::GetInstance().SetFixedUpdateFPS(1));
    }

    // The scene with the two placeholders replaced, read by the main script from its start.
    void StartScene(const std::string& rollback, const std::string& save)
    {
        std::string scene = kScene;
        scene.replace(scene.find("{ROLLBACK}"), 10, rollback);
        scene.replace(scene.find("{SAVE}"), 6, save);
        _engine.Game().Data("Scripts/scene.txt", scene);
        // Read now, so that the jump finds it at once rather than fetching it.
        CStreamLoadMgr::GetInstance().ReleaseUnusedStreams(true);
        ASSERT_TRUE(CStreamLoadMgr::GetInstance().get_stream(NFilepath(L"Scripts/scene.txt"), LIFETIME_DEFAULT,
                                                             CStreamLoadMgr::PATH_DATA_DIR));
        ASSERT_EQ(ExecuteLine(ParseInfo(L"jump scene.txt")), CMD_OK);
    }

    // One pass of the main loop, 5 ms after the last, with the files fetched meanwhile read:
    // a frame, then the update. The test clock stands still while the script reads, so a
    // frame due then would end the script's turn after one line: drawn first, none is, and
    // the turn reads on to the next stop, as a game's does.
    void Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            ASSERT_TRUE(_engine.DrainWorker());
            _engine.Harness().clock.AdvanceMs(5);
            _engine.Harness().Core().Draw(true);
            _engine.Harness().Core().Update();
        }
    }
    // Ticks until the main script stops at the text of that page (at most 200 ticks).
    void UntilPage(const std::wstring& page)
    {
        for (int i = 0; i < 200 && !StoppedAt(page); ++i)
            Tick();
        ASSERT_TRUE(StoppedAt(page)) << "the script did not stop at: " << NHelper::toUtf8(page);
    }
    static bool StoppedAt(const std::wstring& page)
    {
        const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
        const std::shared_ptr<NObj> textbox = CObjHelper::getObjWithName(L"tb");
        return main && main->getParserState() == ParserState::PARSE_FIN && textbox &&
               std::static_pointer_cast<NTextbox>(textbox)->GetState().text.find(page) != std::wstring::npos;
    }
    // The player's continue: the first one shows the rest of a page still being revealed,
    // the next lets the script read on in the coming tick.
    void Continue()
    {
        for (int i = 0; i < 20; ++i)
        {
            ASSERT_EQ(ExecuteLine(ParseInfo(L"continueRead")), CMD_OK);
            if (CParserMgr::GetInstance().MainParser()->getParserState() != ParserState::PARSE_FIN)
                return;
            Tick();
        }
        FAIL() << "the script does not read on";
    }
    // The key goes down in the coming tick and stays held.
    void Press(const std::wstring& key)
    {
        CInputMgr& input = CInputMgr::GetInstance();
        input.UpdateKrwKeyState(key, false);
        if (const auto* codes = input.ImplCodesOfKey(key))
            _devices->heldKeycodes.insert(codes->begin(), codes->end());
    }
    static std::shared_ptr<NSprite_Spine> Hero()
    {
        return std::dynamic_pointer_cast<NSprite_Spine>(CObjHelper::getObjWithName(L"hero"));
    }

    krwtest::TestInputBackend* _devices = nullptr;
};

TEST_F(SkeletonSaveLoadTest, TheAnimationAskedForBeforeAStopComesBackWithEveryWayOfSaving)
{
    const struct
    {
        const char* name;
        // The scene's line before the textbox, and its line between the asking line and the
        // second page.
        std::string rollback, save;
        // F5 goes down with the continue that reaches the second page: its quick save runs
        // in the tick of the stop, after the script's turn.
        bool quickSaveKey;
        // The slot written (none: the rollback point of the second page), and what brings
        // the saved game back, run at the third page.
        const wchar_t* slot;
        const wchar_t* load;
    } cases[] = {
        {"the key's quick save at the stop", "", "", true, L"0", L"quickLoad"},
        {"a save line before the page", "", "save 3", false, L"3", L"load 3"},
        {"the rollback point of the stop", "rollback_point_AutoAdd 1", "", false, nullptr, L"rollback"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartScene(c.rollback, c.save);
        UntilPage(L"The first page.");
        ASSERT_TRUE(Hero());
        Continue();
        if (c.quickSaveKey)
            Press(L"f5");
        UntilPage(L"The second page.");
        _devices->heldKeycodes.clear();
        Tick(10);
        EXPECT_EQ(Hero()->GetAnimationStateName(), L"walk");
        Continue();
        UntilPage(L"The third page.");
        Tick(10);
        ASSERT_EQ(Hero()->GetAnimationStateName(), L"idle");

        // The save was made before the switch: "idle" plays, "walk" is asked for.
        pugi::xml_document slot;
        pugi::xml_node saved;
        if (c.slot)
        {
            ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(
                slot, NFilepath(std::wstring(L"SaveData/saveslot") + c.slot + L".xml")));
            saved = slot;
        }
        else
            for (const CGameStateMgr::RollbackPoint& point : CGameStateMgr::GetInstance().GetRollbackPoints())
                if (std::string_view(point.doc->child("Info").attribute("text").value()) == "The second page.")
                    saved = *point.doc;
        const pugi::xml_node hero = saved.select_node("//obj[@name='hero']").node();
        ASSERT_TRUE(hero) << "no saved hero";
        EXPECT_STREQ(hero.child("properties").attribute("animation_state_name").value(), "idle");
        EXPECT_STREQ(hero.child("components").child("CState_Animation").attribute("_state_name").value(), "walk");

        ASSERT_EQ(ExecuteLine(ParseInfo(c.load)), CMD_OK);
        Tick(10);
        EXPECT_TRUE(StoppedAt(L"The second page."));
        const std::shared_ptr<NSprite_Spine> loaded = Hero();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetAnimationStateName(), L"walk");
        EXPECT_EQ(loaded->GetAnimationState()->GetCurrent(0)->animation->name, "walk");
        CGameStateMgr::GetInstance().ClearRollbackPoints();
    }
}

} // namespace
