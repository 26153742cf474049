// The save, load and rollback commands as script lines, on the engine started in-process
// on a temporary game folder with its scene drawn offscreen (thumbnails and screenshots
// are real pictures of it).

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/VNLayerMgr.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include "buffers/SpriteScene.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace krw;
using namespace spritetest;

namespace {

// The tests use this colour twice: SetUp makes it the scene's clear colour, and the picture checks
// expect it back at the centre of a thumbnail or screenshot. Channels run from 0 to 255.
const Rgba kClear{30, 60, 90, 255};

// Script lines are run one at a time through Run, and their effect is read from the result, the
// engine's variables, the files in the write directory and the queued lines. A load is only put
// down as pending by its command, so a test that wants it applied has to call Tick afterwards.
class SaveCommandsTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the lines below already work on the engine's
        // variables and its layer manager.
        SpriteScene::SetUp();
        Vars().clear.setCurVal(CoreMath::Colour(float(kClear[0]), float(kClear[1]), float(kClear[2]), 255.f));
        // The callback only stores the text as label, space, line. A test can so compare which
        // event lines were raised, and in which order, without their commands changing the state
        // it checks.
        CVNLayerMgr::GetInstance().SetTemporaryLineQueue(
            [this](const std::wstring& label, const std::wstring& line) { queued.push_back(label + L" " + line); });
    }

    // The line goes straight to ExecuteLine and not through the main parser, so the script's read
    // position stays where it is and the caller sees the command's own result.
    static CommandResult Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }
    static CGameStateMgr& States() { return CGameStateMgr::GetInstance(); }
    // The clock moves 20 ms before the update, so the core sees time pass. Work put off to the
    // tick, such as a pending load, is done in here.
    void Tick()
    {
        _engine.Harness().clock.AdvanceMs(20);
        _engine.Harness().Core().Update();
    }
    bool Written(const std::string& relative) { return _engine.Game().WrittenExists(relative); }
    // The slot's document under its stored name (ciphered, without settings_dev.xml).
    bool SlotWritten(std::string_view id) { return Written("SaveData/saveslot" + std::string(id) + ".mcdat"); }
    bool ThumbnailWritten(std::string_view id) { return Written("SaveData/saveslot" + std::string(id) + ".png"); }

    // A written PNG's size and its pixel at the centre; nothing when it does not decode.
    struct Picture
    {
        int width = 0;
        int height = 0;
        Rgba centre;
    };
    // Decodes the whole file but keeps only the size and one pixel, which is enough for a scene
    // that shows nothing but its clear colour at the centre.
    std::optional<Picture> ReadPng(const std::string& relative)
    {
        const std::string bytes = _engine.Game().ReadWritten(relative);
        Picture picture;
        int channels = 0;
        // The last argument, 4, asks for RGBA whatever the file holds, and the offset below relies
        // on these four bytes per pixel. The file's own channel count lands in channels and is not
        // used.
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                                &picture.width, &picture.height, &channels, 4);
        if (!pixels)
            return std::nullopt;
        // Row times width plus column, times four bytes. For 320 x 180 that is (90 * 320 + 160) *
        // 4 = 115840. The factors are widened to size_t before they are multiplied.
        const stbi_uc* p = pixels + (size_t(picture.height / 2) * size_t(picture.width) + size_t(picture.width / 2)) * 4;
        // The bytes are copied out here, because p points into the buffer that is freed next.
        picture.centre = Rgba(p[0], p[1], p[2], p[3]);
        stbi_image_free(pixels);
        return picture;
    }

    // Event lines in the order they were raised, filled by the callback set in SetUp.
    std::vector<std::wstring> queued;
};

// ---- Saving into slots --------------------------------------------------------------------

struct SaveCase
{
    const char* name;
    const wchar_t* line;
    CommandResult result;
    const char* slot; // the slot written; null: none
    int thumbnailWidth; // 0: no thumbnail
    // Compared only when thumbnailWidth is above 0.
    int thumbnailHeight;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveSlotTest : public SaveCommandsTest, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(SaveSlotTest, WritesTheSlotAndItsThumbnail)
{
    const SaveCase& c = GetParam();
    // A frame is drawn before the save, so the thumbnail has a drawn scene to show.
    Frame();
    EXPECT_EQ(Run(c.line), c.result);
    // Both ids are looked at in every case, so a save into the wrong slot fails too: quickSave has
    // to write 0 and leave 3 alone, and a refused line has to leave both unwritten.
    for (const char* id : {"0", "3"})
    {
        // The null test has to stand first, as a string_view must not be built from a null
        // pointer.
        const bool isSlot = c.slot && std::string_view(c.slot) == id;
        EXPECT_EQ(SlotWritten(id), isSlot) << "slot " << id;
        EXPECT_EQ(ThumbnailWritten(id), isSlot && c.thumbnailWidth > 0) << "slot " << id;
    }
    if (c.slot && c.thumbnailWidth > 0)
    {
        const std::optional<Picture> thumbnail = ReadPng("SaveData/saveslot" + std::string(c.slot) + ".png");
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width, c.thumbnailWidth);
        EXPECT_EQ(thumbnail->height, c.thumbnailHeight);
        EXPECT_TRUE(Near(thumbnail->centre, kClear, 1)) << thumbnail->centre;
    }
}

// The lambda at the end turns each case's name into a part of the test's name, so the names must
// be unique and hold only letters, digits and underscores. In FractionCutOff 3.7 selects slot 3;
// rounding would select 4 and fail the case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveSlotTest,
    ::testing::Values(SaveCase{"NoSize", L"save 3", CMD_OK, "3", 0, 0},
                      SaveCase{"WithSize", L"save 3 320 180", CMD_OK, "3", 320, 180},
                      SaveCase{"FractionCutOff", L"save 3.7 320 180", CMD_OK, "3", 320, 180},
                      // Both sides or no thumbnail.
                      SaveCase{"WidthAlone", L"save 3 320", CMD_OK, "3", 0, 0},
                      SaveCase{"HeightNotANumber", L"save 3 320 tall", CMD_OK, "3", 0, 0},
                      SaveCase{"NegativeSlot", L"save -1", CMD_INVALID_TOKENS, nullptr, 0, 0},
                      SaveCase{"SlotNotANumber", L"save three", CMD_INVALID_TOKENS, nullptr, 0, 0},
                      SaveCase{"QuickSave", L"quickSave 320 180", CMD_OK, "0", 320, 180},
                      SaveCase{"QuickSaveNotNumbers", L"quickSave 320 tall", CMD_INVALID_TOKENS, nullptr, 0, 0},
                      // A side of 0 or below keeps the scene's size, 1280 x 720, for both sides.
                      SaveCase{"QuickSaveNoSize", L"quickSave 0 0", CMD_OK, "0", 1280, 720},
                      SaveCase{"NegativeSide", L"save 3 -5 10", CMD_OK, "3", 1280, 720},
                      SaveCase{"ZeroHeight", L"save 3 160 0", CMD_OK, "3", 1280, 720}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveCommandsTest, QuickSaveWithOneArgumentNeverReachesTheHandler)
{
    // Which error comes back is left open here; what counts is that the line fails and slot 0
    // stays unwritten.
    EXPECT_NE(Run(L"quickSave 320"), CMD_OK);
    EXPECT_FALSE(SlotWritten("0"));
}

TEST_F(SaveCommandsTest, SavesAndLoadsAreRefusedWhileALoadIsPending)
{
    // Slot 2 and the quick save must both exist before the load. Otherwise the loads below could
    // fail for want of a slot, and quickLoad without a quick save would return CMD_OK.
    ASSERT_EQ(Run(L"save 2"), CMD_OK);
    ASSERT_EQ(Run(L"quickSave 16 9"), CMD_OK);
    // CMD_OK means only that the load was accepted: the engine now stands in loadApply until the
    // next tick.
    ASSERT_EQ(Run(L"load 2"), CMD_OK);
    EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::loadApply);
    for (const wchar_t* line : {L"save 4", L"quickSave 16 9", L"load 2", L"quickLoad"})
        EXPECT_EQ(Run(line), CMD_ERROR) << NHelper::toUtf8(line);
    EXPECT_FALSE(SlotWritten("4"));
    Tick();
    EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal);
}

// ---- Loading ------------------------------------------------------------------------------

TEST_F(SaveCommandsTest, LoadingASlotThatIsNotThereQueuesNothing)
{
    // With slot 1 present, the loads below do not fail merely because nothing was ever saved, and
    // "load one" shows that the word is not read as the number 1.
    ASSERT_EQ(Run(L"save 1"), CMD_OK);
    for (const auto& [line, result] : {std::pair{L"load -1", CMD_FAILED_HANDLED}, std::pair{L"load 5", CMD_FAILED_HANDLED},
                                       std::pair{L"load one", CMD_INVALID_TOKENS},
                                       // No quick save yet: nothing to do.
                                       std::pair{L"quickLoad", CMD_OK}})
    {
        EXPECT_EQ(Run(line), result) << NHelper::toUtf8(line);
        EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal) << NHelper::toUtf8(line);
    }
    // A load queued in spite of the checks above would start in this tick and show up in the log.
    Tick();
    EXPECT_FALSE(_log.Contains(L"LOAD STARTED"));
}

TEST_F(SaveCommandsTest, ASavedGameComesBackThroughTheCommands)
{
    // The main script stands still, so that only the load moves it.
    const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
    ASSERT_TRUE(main);
    main->setParserState(ParserState::FORBID_READ);
    const int32_t savedLine = main->readlineno;
    auto& variables = Vars().variables;
    variables.getCurVal().insert_or_assign(L"score", VNVar(10, VNVarRange::DATA));
    // The handler a script of the game sets: a save brings back only what the scripts hold.
    _engine.Game().Data("Scripts/events.txt", "event load after allowRender true\n");
    // The map goes from label to type to line; the entry under "load" and 1 is the one that
    // reaches queued after the load.
    Vars().events.setCurVal({{L"load", {{1, L"allowRender true"}}}});
    Frame();
    ASSERT_EQ(Run(L"save 3 320 180"), CMD_OK);
    ASSERT_TRUE(ThumbnailWritten("3"));

    // Score and read line are both moved away from what was saved, so finding 10 and savedLine
    // again can only come from the load.
    variables.getCurVal().insert_or_assign(L"score", VNVar(99, VNVarRange::DATA));
    ASSERT_TRUE(main->warp_to_line(savedLine == 0 ? 1 : 0));
    ASSERT_NE(main->readlineno, savedLine);

    ASSERT_EQ(Run(L"load 3"), CMD_OK);
    EXPECT_EQ(variables.getCurVal().at(L"score").GetNumber(), 99.0) << "applied only at the end of the tick";
    Tick();
    EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal);
    EXPECT_EQ(Vars().variables.getCurVal().at(L"score").GetNumber(), 10.0);
    // The main parser is fetched again instead of reusing main, so the check reads the parser in
    // force after the load, even if the load put a new one in its place.
    const std::shared_ptr<Parser> loaded = CParserMgr::GetInstance().MainParser();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->readlineno, savedLine);
    // Rendering waits for the script's "load" handler.
    EXPECT_FALSE(Vars().allow_render.getCurVal());
    EXPECT_EQ(queued, (std::vector<std::wstring>{L"event: 'load' type: '1' allowRender true"}));
}

// ---- Deleting -----------------------------------------------------------------------------

TEST_F(SaveCommandsTest, DeletingASlotRemovesItsFiles)
{
    Frame();
    // Slot 3 is saved without a thumbnail and slot 4 with one, so the deletions below cover both
    // kinds.
    ASSERT_EQ(Run(L"save 3"), CMD_OK);
    ASSERT_EQ(Run(L"save 4 32 18"), CMD_OK);
    // The id as written: 03 is not 3; a path out of the write directory is no slot.
    EXPECT_EQ(Run(L"savedelete 03"), CMD_FAILED_HANDLED);
    EXPECT_EQ(Run(L"savedelete 3/../../../saveslot3"), CMD_FAILED_HANDLED);
    EXPECT_EQ(Run(L"savedelete 9"), CMD_FAILED_HANDLED);
    // The refused deletions must not have touched the slot whose id they resemble.
    EXPECT_TRUE(SlotWritten("3"));

    // Without a thumbnail only the document goes.
    EXPECT_EQ(Run(L"savedelete 3"), CMD_OK);
    EXPECT_FALSE(SlotWritten("3"));
    EXPECT_FALSE(CGameStateMgr::SaveSlotExists(L"3"));
    EXPECT_EQ(Run(L"savedelete 4"), CMD_OK);
    EXPECT_FALSE(SlotWritten("4"));
    EXPECT_FALSE(ThumbnailWritten("4"));
    // The files went with the first deletion, so a repeat finds no slot and fails as it did for 9.
    EXPECT_EQ(Run(L"savedelete 4"), CMD_FAILED_HANDLED);
}

TEST_F(SaveCommandsTest, DeleteGlobalInfoRemovesTheGlobalSave)
{
    Vars().variables.getCurVal().insert_or_assign(L"g_cleared", VNVar(1, VNVarRange::GLOBAL));
    // The global variables are recorded before SaveGlobal writes, so the order of these two calls
    // matters.
    ASSERT_TRUE(States().record_global_variables());
    ASSERT_TRUE(States().SaveGlobal(true));
    const NFilepath global = NHelperXML::GetStoredFilepath(NHelperXML::GetGlobalSaveFilepath());
    CStreamLoadMgr& loader = _engine.Loader();
    // The file has to be there first; without this the check after the deletion would pass even if
    // nothing had been written.
    ASSERT_TRUE(loader.file_exists(global, CStreamLoadMgr::PATH_WRITE_DIR));
    EXPECT_EQ(Run(L"deleteglobalinfo"), CMD_OK);
    EXPECT_FALSE(loader.file_exists(global, CStreamLoadMgr::PATH_WRITE_DIR));
    // Nothing held any more: nothing to remove.
    EXPECT_EQ(Run(L"deleteglobalinfo"), CMD_OK);
}

// ---- Rollback points ----------------------------------------------------------------------

TEST_F(SaveCommandsTest, TheMaximumKeepsTheNewestPoints)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Run(L"rollback_point"), CMD_OK);
    // A reference and not a copy: the size and entries checked further down follow what the later
    // commands do to the container.
    const std::deque<CGameStateMgr::RollbackPoint>& points = States().GetRollbackPoints();
    ASSERT_EQ(points.size(), 5u);
    // The newest point is at the front. Both documents are remembered before the trimming, so the
    // checks can tell that the older points at the back were dropped.
    const auto newest = points[0].doc;
    const auto second = points[1].doc;

    // Lowering the maximum trims at once, from five points to two, without waiting for the next
    // rollback_point.
    EXPECT_EQ(Run(L"rollback_points_max 2"), CMD_OK);
    EXPECT_EQ(Vars().rollbackPointsMax.getCurVal(), 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].doc, newest);
    EXPECT_EQ(points[1].doc, second);

    // 0 is no limit: nothing is trimmed any more.
    EXPECT_EQ(Run(L"rollback_points_max 0"), CMD_OK);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Run(L"rollback_point"), CMD_OK);
    // The two points kept above and the four new ones.
    EXPECT_EQ(points.size(), 6u);
    EXPECT_EQ(Run(L"rollback_points_max many"), CMD_INVALID_TOKENS);
    // The refused line left the maximum at the 0 set before it.
    EXPECT_EQ(Vars().rollbackPointsMax.getCurVal(), 0);

    EXPECT_EQ(Run(L"rollback_points_clear"), CMD_OK);
    EXPECT_TRUE(points.empty());
}

TEST_F(SaveCommandsTest, RollbackCommandsOutsideGameplayDoNothing)
{
    CoreHelper::CoreVars().gameplaymode = false;
    // Unlike save or load, which answer CMD_PLAY_MODE_ONLY outside gameplay, these two report
    // success and do nothing.
    EXPECT_EQ(Run(L"rollback_point"), CMD_OK);
    EXPECT_EQ(Run(L"rollback"), CMD_OK);
    CoreHelper::CoreVars().gameplaymode = true;
    EXPECT_TRUE(States().GetRollbackPoints().empty());
    EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal);
}

TEST_F(SaveCommandsTest, ARollbackPointIsRefusedWhileALoadIsPending)
{
    ASSERT_EQ(Run(L"save 1"), CMD_OK);
    ASSERT_EQ(Run(L"load 1"), CMD_OK);
    EXPECT_EQ(Run(L"rollback_point"), CMD_ERROR);
    EXPECT_TRUE(States().GetRollbackPoints().empty());
    // Lets the pending load be applied before the test ends.
    Tick();
}

// ---- Switches of what a save holds ----------------------------------------------------------

struct ByteCase
{
    const char* name;
    const wchar_t* line;
    CommandResult result;
    // Each case states both values, so a command that changed the other one's setting would be
    // noticed.
    int rollbackAutoAdd; // rollbackPointAutoAddMethod afterwards
    int saveTextMethod;  // save_text_method afterwards
};

void PrintTo(const ByteCase& c, std::ostream* out)
{
    *out << c.name;
}

class ByteSwitchTest : public SaveCommandsTest, public ::testing::WithParamInterface<ByteCase>
{
};

// Numbers above 255 wrap: 257 is 0x101 and leaves 1, 256 is 0x100 and leaves 0. A word that is no
// number is refused and the value stays 0.
TEST_P(ByteSwitchTest, KeepsTheLowEightBits)
{
    const ByteCase& c = GetParam();
    EXPECT_EQ(Run(c.line), c.result);
    EXPECT_EQ(static_cast<int>(Vars().rollbackPointAutoAddMethod.getCurVal()), c.rollbackAutoAdd);
    EXPECT_EQ(static_cast<int>(Vars().save_text_method.getCurVal()), c.saveTextMethod);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteSwitchTest,
    ::testing::Values(ByteCase{"AutoAdd", L"rollback_point_AutoAdd 1", CMD_OK, 1, 0},
                      ByteCase{"AutoAdd257", L"rollback_point_AutoAdd 257", CMD_OK, 1, 0},
                      ByteCase{"AutoAddExtraWords", L"rollback_point_AutoAdd 1 ignored", CMD_OK, 1, 0},
                      ByteCase{"AutoAddNotANumber", L"rollback_point_AutoAdd on", CMD_INVALID_TOKENS, 0, 0},
                      ByteCase{"TextMethod", L"saveTextMethod 1", CMD_OK, 0, 1},
                      ByteCase{"TextMethod256", L"saveTextMethod 256", CMD_OK, 0, 0},
                      ByteCase{"TextMethodNotANumber", L"saveTextMethod keep", CMD_INVALID_TOKENS, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveCommandsTest, NameRangesAreStoredOnlyWhenTheyCompile)
{
    struct Step
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* noSave;
        const wchar_t* noScreenshot;
    };
    // The steps build on each other and each states both ranges as they stand after it. The
    // unclosed "(ui" and "[" do not compile, so the range stored by an earlier step has to survive
    // them.
    for (const Step& step : {Step{L"noSaveRange ui_.*", CMD_OK, L"ui_.*", L""},
                             Step{L"noSaveRange \"(ui\"", CMD_INVALID_TOKENS, L"ui_.*", L""},
                             Step{L"noSaveSSRange \"^hud|cursor$\"", CMD_OK, L"ui_.*", L"^hud|cursor$"},
                             Step{L"noSaveSSRange [", CMD_INVALID_TOKENS, L"ui_.*", L"^hud|cursor$"},
                             // An empty range switches it off.
                             Step{L"noSaveRange \"\"", CMD_OK, L"", L"^hud|cursor$"}})
    {
        // Cleared for each step, because the last check also demands that a step which succeeds
        // logs no regex error.
        _log.Clear();
        EXPECT_EQ(Run(step.line), step.result) << NHelper::toUtf8(step.line);
        EXPECT_EQ(Vars().noSaveRange.getCurVal(), step.noSave);
        EXPECT_EQ(Vars().noSaveScreenshotRange.getCurVal(), step.noScreenshot);
        EXPECT_EQ(_log.Contains(L"invalid regex: '"), step.result == CMD_INVALID_TOKENS);
    }
}

TEST_F(SaveCommandsTest, WaitSaveDataFetchHasNothingToWaitFor)
{
    EXPECT_EQ(Run(L"waitSaveDataFetch a b"), CMD_FAILED_HANDLED);
}

TEST_F(SaveCommandsTest, PlayModeOnlyCommandsRefuseOutsideIt)
{
    CoreHelper::CoreVars().gameplaymode = false;
    for (const wchar_t* line : {L"save 1", L"load 1", L"savedelete 1", L"quickSave 16 9", L"quickLoad",
                                L"deleteglobalinfo", L"screenshot"})
        EXPECT_EQ(Run(line), CMD_PLAY_MODE_ONLY) << NHelper::toUtf8(line);
    // Play mode is switched back on before the slot is checked; "save 1" would have written it had
    // the command run.
    CoreHelper::CoreVars().gameplaymode = true;
    EXPECT_FALSE(SlotWritten("1"));
}

// ---- Screenshots --------------------------------------------------------------------------

TEST_F(SaveCommandsTest, AScreenshotIsTheLastDrawnSceneNamedToTheSecond)
{
    Frame();
    const std::filesystem::path folder = _engine.Game().WritePath() / "Screenshots";
    // Two screenshots within one second share their name: the second replaces the first.
    // The pair is taken again when a second boundary fell between them.
    std::wstring second;
    // At most five tries; second stays empty until both screenshots of a pair fall into the same
    // second, and the assertion after the loop reports when none did.
    for (int attempt = 0; attempt < 5 && second.empty(); ++attempt)
    {
        // Pictures of an earlier try would spoil the count of files, so the folder is emptied
        // first. It need not exist before the first screenshot, hence the test.
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                std::filesystem::remove(entry.path());
        const std::wstring before = NHelper::getTime(L"%y%m%d_%H%M%S");
        ASSERT_EQ(Run(L"screenshot"), CMD_OK);
        ASSERT_EQ(Run(L"screenshot"), CMD_OK);
        // The same text before and after the pair means that both pictures were named within that
        // second, so before is also the time in the file's name.
        if (NHelper::getTime(L"%y%m%d_%H%M%S") == before)
            second = before;
    }
    ASSERT_FALSE(second.empty());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    const std::string name = "ss" + NHelper::toUtf8(second) + ".png";
    // Comparing the whole list checks the name and also that the second picture left no file of
    // its own.
    EXPECT_EQ(files, std::vector<std::string>{name});

    const std::optional<Picture> picture = ReadPng("Screenshots/" + name);
    ASSERT_TRUE(picture);
    // The command takes no size here, and the picture has the full size of the scene.
    EXPECT_EQ(picture->width, kWidth);
    EXPECT_EQ(picture->height, kHeight);
    EXPECT_TRUE(Near(picture->centre, kClear, 1)) << picture->centre;
}

} // namespace
