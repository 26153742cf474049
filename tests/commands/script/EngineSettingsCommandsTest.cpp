// The commands that steer the engine itself (switches, distance filters, frame rate, CPU
// level, voice method, preloading, ending the game), run as script lines on the engine
// started in-process on a temporary game folder.

#include "audio/AudioMgr.h"
#include "buffers/BufferMgr.h"
#include "buffers/ModelBuffer.h"
#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/VNLayerMgr.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "render/NShader.h"
#include "resources/FileLayer.h"
#include "resources/StreamLoadMgr.h"
#include "resources/StreamMemory.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/AudioFiles.h"
#include "support/EngineHarness.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/SourceTree.h"

#include "buffers/SpriteScene.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <string>
#include <vector>

using namespace krw;
using namespace spritetest;

namespace {

// Base of the suites below. A script line goes through Run and its effect is then looked up where
// the command left it: in Vars() or CoreVars(), in settings.xml, or in _log. The engine's starting
// values matter, because refused lines are expected to leave them as they were: a frame rate of
// 120 and a CPU level of 0, for instance.
class EngineSettingsTest : public SpriteScene
{
protected:
    // The line runs once, straight from its text. CMD_WAIT_FETCH is handed back like every other
    // result, so a caller that wants the retry has to do it itself, as PreLoadTest::RunFetched
    // does.
    static CommandResult Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }

    // settings.xml as the commands find it: the write-directory copy, else the game's own.
    std::string SettingsText()
    {
        krwtest::GameFolder& game = _engine.Game();
        // The write-directory copy hides the game's own file as soon as it exists. A test that
        // takes this text before and after a line therefore sees a change even when the line
        // created that copy.
        if (game.WrittenExists("settings.xml"))
            return game.ReadWritten("settings.xml");
        // Binary mode keeps the line ends as they are in the file, so before and after can be
        // compared byte for byte. A file that cannot be opened gives an empty string.
        std::ifstream in(game.ReadPath() / "settings.xml", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // An absent section or key does not crash: pugixml passes empty nodes along the chain and the
    // lookup ends in "(missing)", which equals no value the tests expect.
    std::string SettingsAttribute(const char* section, const char* key)
    {
        pugi::xml_document doc;
        doc.load_string(SettingsText().c_str());
        return doc.child("Wendmark").child(section).attribute(key).as_string("(missing)");
    }
    // Both copies of settings.xml replaced by text that does not parse.
    void BreakSettings()
    {
        // The start tag of Settings is never closed, so the parser meets the end of the text
        // inside a tag.
        const std::string broken = "<Wendmark><Settings";
        // Both folders are needed, since with only one file broken a readable copy would remain in
        // the other. Each stream is a temporary that closes at the end of its statement, so the
        // text is on disk before the next command runs.
        for (const std::filesystem::path& folder : {_engine.Game().ReadPath(), _engine.Game().WritePath()})
            std::ofstream(folder / "settings.xml", std::ios::binary) << broken;
    }
};

// ---- Switches -----------------------------------------------------------------------------

struct SwitchCase
{
    // Becomes part of the test's name, so it must be unique within the suite and made of letters,
    // digits or underscores, as GoogleTest demands.
    const char* name;
    const wchar_t* line;
    CommandResult result;
    // The switch the line sets and its value afterwards; null for commands that store nothing.
    LineTrackVar<bool> SysVars::*member;
    // The value read back after the line, which for a refused line is the one it had before. It
    // need not match the word in the line: errorOnSameLayerObjects true returns CMD_OK and is
    // expected to read back false. Not looked at when member is null.
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SwitchCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SwitchCase& c, std::ostream* out)
{
    *out << c.name;
}

// GoogleTest builds a new fixture for each case, so no case sees a switch that an earlier one
// changed.
class SwitchTest : public EngineSettingsTest, public ::testing::WithParamInterface<SwitchCase>
{
};

TEST_P(SwitchTest, StoresTheSwitch)
{
    const SwitchCase& c = GetParam();
    EXPECT_EQ(Run(c.line), c.result);
    // Applying a null member pointer is undefined behaviour, so the cases that store nothing end
    // with the check of the result.
    if (c.member)
    {
        // The inner parentheses are required: a call binds tighter than .*, so without them
        // getCurVal would be looked up on the member pointer itself.
        EXPECT_EQ((Vars().*c.member).getCurVal(), c.expected);
    }
}

// Only the lower-case words true and false count as booleans here. The refused lines are chosen so
// that a loose reading would show: "no" taken as false would turn errorOnNoCommandMatch off where
// true is expected, and "1" taken as true would turn the camera sort on where false is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchTest,
    ::testing::Values(
        SwitchCase{"ErrorOnNoCommandMatchOff", L"errorOnNoCommandMatch false", CMD_OK, &SysVars::errorOnNoCommandMatch,
                   false},
        SwitchCase{"ErrorOnNoCommandMatchNotABoolean", L"errorOnNoCommandMatch no", CMD_INVALID_TOKENS,
                   &SysVars::errorOnNoCommandMatch, true},
        SwitchCase{"AllowRenderOff", L"allowRender false", CMD_OK, &SysVars::allow_render, false},
        SwitchCase{"AllowRenderCapitalised", L"allowRender False", CMD_INVALID_TOKENS, &SysVars::allow_render, true},
        SwitchCase{"DepthTestOff", L"objectDepthTest false", CMD_OK, &SysVars::use_depth_test, false},
        SwitchCase{"SortByCameraZ", L"objectSortByCameraZ true", CMD_OK, &SysVars::object_sort_by_camera_z, true},
        SwitchCase{"SortByCameraZNotABoolean", L"objectSortByCameraZ 1", CMD_INVALID_TOKENS,
                   &SysVars::object_sort_by_camera_z, false},
        // Breakpoints belong to the editor's run modes.
        SwitchCase{"Breakpoint", L"breakpoint", CMD_FAILED_HANDLED, nullptr, false},
        SwitchCase{"FilepathPrefix", L"filepathPrefix Images/", CMD_NOT_IMPLEMENTED, nullptr, false},
        SwitchCase{"SameLayerObjects", L"errorOnSameLayerObjects true", CMD_OK, &SysVars::errorOnSameLayerObjects,
                   false},
        SwitchCase{"CameraToFront", L"onCameraToFront true", CMD_OK, &SysVars::object_sort_on_camera_to_front, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal depends on the direction of the change as well as on the shader, so both directions
// run while the same automatic shader is set.
TEST_F(EngineSettingsTest, SortingByCameraDistanceIsRefusedUnderAnAutomaticShader)
{
    Vars().shader_auto_applied.setCurVal({1, 2, std::make_shared<NShader>(L"fx")});
    EXPECT_EQ(Run(L"objectSortByCameraZ true"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"cannot use objectSortByCameraZ when shader_auto_applied true"));
    // The refusal has to come before the store; an error returned after the switch was set would
    // fail here.
    EXPECT_FALSE(Vars().object_sort_by_camera_z.getCurVal());
    // Switching it off is always allowed.
    Vars().object_sort_by_camera_z.setCurVal(true);
    // The switch was turned on directly because the command would have refused to do it. Starting
    // from false, this line could not show that it stores anything.
    EXPECT_EQ(Run(L"objectSortByCameraZ false"), CMD_OK);
    EXPECT_FALSE(Vars().object_sort_by_camera_z.getCurVal());
}

// ---- Frame rate and CPU level -----------------------------------------------------------

struct RateCase
{
    const char* name;
    const wchar_t* line;
    CommandResult result;
    // Refused lines and lines about the CPU level expect the starting rate, 120.
    int32_t fps;   // CoreVars render_fps afterwards
    int32_t level; // CoreVars cpu_low_usage_mode afterwards
    // The Settings key the line writes and its stored value; null: settings.xml as before.
    const char* key;
    // Compared as text, so it also fixes how the number is written: 2.9 has to be stored as "2",
    // not as "2.9".
    const char* stored;
    // Text expected in the log; null means that the log is not looked at.
    const wchar_t* logged;
};

void PrintTo(const RateCase& c, std::ostream* out)
{
    *out << c.name;
}

class RateTest : public EngineSettingsTest, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P(RateTest, AppliesAndStoresTheRate)
{
    const RateCase& c = GetParam();
    // Has to be read before the line runs, because the line may create the write-directory copy
    // that SettingsText prefers from then on.
    const std::string before = SettingsText();
    EXPECT_EQ(Run(c.line), c.result);
    EXPECT_EQ(CoreHelper::CoreVars().render_fps, c.fps);
    EXPECT_EQ(CoreHelper::CoreVars().cpu_low_usage_mode, c.level);
    if (c.key)
    {
        EXPECT_EQ(SettingsAttribute("Settings", c.key), c.stored);
    }
    else
    {
        // The whole text is compared and not just one key, so a refused line may not touch other
        // settings either.
        EXPECT_EQ(SettingsText(), before);
    }
    if (c.logged)
    {
        EXPECT_TRUE(_log.Contains(c.logged));
    }
}

// The two commands refuse a negative number in different ways: render_fps takes -1 as a number and
// then rejects it with CMD_ERROR and a message, while cpu_low_usage_mode answers
// CMD_INVALID_TOKENS, the result for a word that is no number. A fraction is cut off and not
// rounded, so 2.9 gives level 2 both in memory and in the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateTest,
    ::testing::Values(RateCase{"RenderFps", L"render_fps 60", CMD_OK, 60, 0, "render_fps", "60", nullptr},
                      // No frame is drawn any more, and the file keeps the rate 0.
                      RateCase{"RenderFpsZero", L"render_fps 0", CMD_OK, 0, 0, "render_fps", "0", nullptr},
                      RateCase{"RenderFpsNegative", L"render_fps -1", CMD_ERROR, 120, 0, nullptr, nullptr,
                               L"render fps: -1 invalid."},
                      RateCase{"RenderFpsNotANumber", L"render_fps fast", CMD_INVALID_TOKENS, 120, 0, nullptr,
                               nullptr, nullptr},
                      RateCase{"CpuLevel", L"cpu_low_usage_mode 3", CMD_OK, 120, 3, "cpu_low_usage_mode", "3",
                               nullptr},
                      RateCase{"CpuLevelFraction", L"cpu_low_usage_mode 2.9", CMD_OK, 120, 2, "cpu_low_usage_mode",
                               "2", nullptr},
                      RateCase{"CpuLevelNegative", L"cpu_low_usage_mode -1", CMD_INVALID_TOKENS, 120, 0, nullptr,
                               nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The commands set the live value even though saving fails, so CMD_ERROR here speaks of the file
// alone and does not mean that nothing changed.
TEST_F(EngineSettingsTest, AnUnreadableSettingsFileIsLeftAsItWas)
{
    BreakSettings();
    const std::string before = SettingsText();
    krwtest::FailedCheckRecorder checks;
    // The new values hold for this run.
    EXPECT_EQ(Run(L"render_fps 30"), CMD_ERROR);
    // 30 is in force in spite of the error above; a caller may not take CMD_ERROR as a sign that
    // the old rate still runs.
    EXPECT_EQ(CoreHelper::CoreVars().render_fps, 30);
    EXPECT_EQ(Run(L"cpu_low_usage_mode 4"), CMD_ERROR);
    EXPECT_EQ(CoreHelper::CoreVars().cpu_low_usage_mode, 4);
    EXPECT_EQ(Run(L"screen 1 800 600"), CMD_ERROR);
    // The voice method does not depend on the file.
    EXPECT_EQ(Run(L"voicePlayType 2"), CMD_OK);
    EXPECT_EQ(Vars().sysVoicePlayConfig.getCurVal().method, 2);
    // A command that answered the parse error by writing a fresh file would lose whatever the
    // player's file held, so the broken text must still be there unchanged.
    EXPECT_EQ(SettingsText(), before);
    EXPECT_EQ(_engine.Game().ReadWritten("settings.xml"), before);
}

// Here the file can be read and only the save fails, which has to be reported as a failed check of
// the command that tried it.
TEST_F(EngineSettingsTest, ASettingsFileThatCannotBeWrittenIsAFailedCheck)
{
    const std::string before = SettingsText();
    krwtest::FailedCheckRecorder checks;
    {
        // The fault lasts until the closing brace, so both saves fall under it and the reads of
        // settings.xml further down do not.
        FileLayer::ScopedWriteFault fault(10);
        EXPECT_EQ(Run(L"render_fps 50"), CMD_ERROR);
        EXPECT_EQ(Run(L"cpu_low_usage_mode 2"), CMD_ERROR);
    }
    // The new values hold for this run.
    EXPECT_EQ(CoreHelper::CoreVars().render_fps, 50);
    EXPECT_EQ(CoreHelper::CoreVars().cpu_low_usage_mode, 2);
    const std::vector<std::wstring> texts = checks.Texts();
    // Stops the test if the count is off, because texts[0] and texts[1] are indexed right after.
    // Two commands give two reports, in the order in which they ran.
    ASSERT_EQ(texts.size(), 2u);
    for (const auto& [text, handler] : {std::pair{texts[0], L"Execute_render_fps"},
                                        std::pair{texts[1], L"Execute_cpu_low_usage_mode"}})
    {
        // The report quotes the checked expression as it is spelled in the source, so rewording
        // that call in the engine also changes this text.
        EXPECT_NE(text.find(L"FAILED CHECK: krw::NHelperXML::SaveConfigFile(doc)"), std::wstring::npos);
        EXPECT_NE(text.find(handler), std::wstring::npos) << NHelper::toUtf8(text);
    }
    // SettingsText prefers the write-directory copy, so an empty or half-written file left there
    // by the failed save would show up here.
    EXPECT_EQ(SettingsText(), before);
}

TEST_F(EngineSettingsTest, PlayModeOnlyCommandsRefuseOutsideIt)
{
    CoreHelper::CoreVars().gameplaymode = false;
    for (const wchar_t* line : {L"render_fps 60", L"cpu_low_usage_mode 1", L"voicePlayType 1", L"open a.txt"})
        EXPECT_EQ(Run(line), CMD_PLAY_MODE_ONLY) << NHelper::toUtf8(line);
    CoreHelper::CoreVars().gameplaymode = true;
    // None of the four lines may act before it checks the mode: render_fps 60 would have left 60
    // here.
    EXPECT_EQ(CoreHelper::CoreVars().render_fps, 120);
}

// ---- Voice method -------------------------------------------------------------------------

TEST_F(EngineSettingsTest, VoicePlayTypeKeepsTheLowByteAndPublishesIt)
{
    // 259 is 256 + 3, so its low byte is 3. The fraction of 1.7 is cut off to 1, and 2 passes
    // through unchanged.
    for (const auto& [line, method] : {std::pair{L"voicePlayType 2", 2}, std::pair{L"voicePlayType 259", 3},
                                       std::pair{L"voicePlayType 1.7", 1}})
    {
        ASSERT_EQ(Run(line), CMD_OK) << NHelper::toUtf8(line);
        // The method is kept in three places that have to agree after the line: the live voice
        // configuration, the script variable vn_sysVoicePlayType and the GameSettings section of
        // settings.xml.
        EXPECT_EQ(Vars().sysVoicePlayConfig.getCurVal().method, method);
        EXPECT_EQ(Vars().variables.getCurVal().at(L"vn_sysVoicePlayType").GetNumber(), method);
        EXPECT_EQ(SettingsAttribute("GameSettings", "vn_sysVoicePlayType"), std::to_string(method));
    }
    EXPECT_EQ(Run(L"voicePlayType loud"), CMD_INVALID_TOKENS);
}

// ---- Distance filters ---------------------------------------------------------------------

struct FilterCase
{
    const char* name;
    const wchar_t* line;
    CommandResult result;
    // True for collision_filter_from_obj, false for render_filter_from_obj. The test expects the
    // filter that was not chosen to stay unset.
    bool collision; // the filter the line writes
    // Empty for refused lines: the written filter must then still have no name and the default
    // distance.
    SysVars::DistanceFilterObj stored;
    const wchar_t* logged;
    // Goes with logged: it names the handler that must have logged that text as an error, and is
    // read only when logged is set.
    const wchar_t* handler;
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.name;
}

class FilterTest : public EngineSettingsTest, public ::testing::WithParamInterface<FilterCase>
{
protected:
    void SetUp() override
    {
        // The base has to run first, since textures and objects can only be made once its scene is
        // up.
        EngineSettingsTest::SetUp();
        auto texture = MakeTexture(2, 2, [](int, int) { return Rgba(255, 255, 255, 255); });
        Add(L"hero", texture, 10, 10);
        // kOmitTransform makes this the object that exists but has no transform, for the
        // NoTransform case; hero is the ordinary one.
        Add(L"flat", texture, 0, 0, {0.f, 0.f, 1.f, 1.f}, NType::cg, kOmitTransform);
    }
};

TEST_P(FilterTest, StoresTheSquaredDistance)
{
    const FilterCase& c = GetParam();
    EXPECT_EQ(Run(c.line), c.result);
    const SysVars::DistanceFilterObj& render = Vars().render_filter_from_obj.getCurVal();
    const SysVars::DistanceFilterObj& collision = Vars().collision_filter_from_obj.getCurVal();
    // The line's own filter and its counterpart are told apart once here, so the same checks serve
    // both commands.
    const SysVars::DistanceFilterObj& written = c.collision ? collision : render;
    const SysVars::DistanceFilterObj& other = c.collision ? render : collision;
    EXPECT_EQ(written.name, c.stored.name);
    EXPECT_EQ(written.distance_squared, c.stored.distance_squared);
    EXPECT_FALSE(written.includes_z);
    // An empty name means that no filter is set. This catches a handler that stores into the wrong
    // one of the two variables.
    EXPECT_TRUE(other.name.empty());
    if (c.logged)
    {
        EXPECT_TRUE(_log.Contains(c.logged));
        EXPECT_TRUE(_log.ErrorsLoggedIn(c.logged, c.handler));
    }
}

// The fraction goes before the squaring: 10.9 becomes 10 and then 100, where squaring first would
// give 118. 46340 squared is 2147395600, the last square that fits a signed 32-bit number, since
// 46341 squared is 2147488281. 50000 squared would be 2500000000 and is held at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTest,
    ::testing::Values(
        FilterCase{"Render", L"renderFilterObj hero 10", CMD_OK, false, {L"hero", 100, false}, nullptr, nullptr},
        FilterCase{"Collision", L"collisionFilterObj hero 10", CMD_OK, true, {L"hero", 100, false}, nullptr, nullptr},
        FilterCase{"FractionCutOff", L"renderFilterObj hero 10.9", CMD_OK, false, {L"hero", 100, false}, nullptr,
                   nullptr},
        FilterCase{"LargestExactSquare", L"renderFilterObj hero 46340", CMD_OK, false, {L"hero", 2147395600, false},
                   nullptr, nullptr},
        // A square past 32 bits keeps the largest value instead of wrapping round.
        FilterCase{"SquareClamped", L"collisionFilterObj hero 50000", CMD_OK, true, {L"hero", 2147483647, false},
                   nullptr, nullptr},
        FilterCase{"MissingObject", L"renderFilterObj ghost 10", CMD_INVALID_TOKENS, false, {}, 
                   L"obj: 'ghost' doesn't exist.", L"Execute_renderFilterObj"},
        FilterCase{"NoTransform", L"collisionFilterObj flat 10", CMD_INVALID_TOKENS, true, {},
                   L"obj: 'flat' doesn't have transform.", L"Execute_collisionFilterObj"},
        FilterCase{"DistanceNotANumber", L"renderFilterObj hero far", CMD_INVALID_TOKENS, false, {}, nullptr,
                   nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterTest, ASecondFilterReplacesTheFirst)
{
    auto texture = MakeTexture(2, 2, [](int, int) { return Rgba(255, 255, 255, 255); });
    Add(L"Guide", texture, 5, 5);
    ASSERT_EQ(Run(L"renderFilterObj hero 10"), CMD_OK);
    ASSERT_EQ(Run(L"renderFilterObj Guide 3"), CMD_OK);
    // Only the spelling is at stake here: the capital letter has to survive in the stored name.
    EXPECT_EQ(Vars().render_filter_from_obj.getCurVal().name, L"Guide") << "the name as written";
    // 3 squared; nothing of the first filter's 100 is left or added in.
    EXPECT_EQ(Vars().render_filter_from_obj.getCurVal().distance_squared, 9);
}

// ---- Preloading ---------------------------------------------------------------------------

class PreLoadTest : public EngineSettingsTest
{
protected:
    void SetUp() override
    {
        EngineSettingsTest::SetUp();
        // The files have to be in the game folder before a preLoad line asks for them, so the
        // tests of this class find all four from the start.
        _engine.Game()
            .Data("Voices/line.ogg", krwtest::Encode(krwtest::Sine(440.0, 0.5, 0.1), krwtest::Container::ogg))
            .Data("Images/room.png", PngOf(4, 4))
            .Data("Images/hall.png", PngOf(4, 4))
            .Data("Models/ship.glb", krwtest::ReadSourceFile("tools/model_fixtures/cube_coloured.glb").value());
    }
    // The line, then (after the fetch it started) the line again.
    CommandResult RunFetched(const std::wstring& line)
    {
        const CommandResult first = Run(line);
        // Covers lines that finish or are refused at once. The caller sees only the final result
        // and cannot tell whether a fetch took place, so tests that care about the wait use Run.
        if (first != CMD_WAIT_FETCH)
            return first;
        // The fetch has to end before the line is repeated, or the second run could find it still
        // under way and return CMD_WAIT_FETCH again.
        EXPECT_TRUE(_engine.DrainWorker());
        return Run(line);
    }
};

TEST_F(PreLoadTest, RoutesByFolderAndExtension)
{
    // An ogg under Voices/ goes to the audio manager by its extension.
    EXPECT_EQ(Run(L"preLoad /Voices/line.ogg"), CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    // The managers keep their entries under lower-case paths, so what was asked for as
    // /Voices/line.ogg is looked up as /voices/line.ogg.
    EXPECT_TRUE(CAudioMgr::GetInstance().IsPooled(L"/voices/line.ogg"));
    EXPECT_EQ(Run(L"preLoad /Voices/line.ogg"), CMD_OK);

    // With cacheLight an image is fetched as bytes only.
    EXPECT_EQ(RunFetched(L"preLoad /Images/room.png cacheLight"), CMD_OK);
    EXPECT_TRUE(_engine.Loader().get_cached_stream(NFilepath(L"/images/room.png")));
    // The other half of the cacheLight check: the bytes are held, yet no texture was made from
    // them.
    EXPECT_FALSE(CTextureMgr::GetInstance().IsPooled(L"/images/room.png"));

    // Without it the texture manager makes the texture.
    EXPECT_EQ(RunFetched(L"preLoad /Images/hall.png"), CMD_OK);
    // CMD_OK does not promise a finished texture, which may take an Update to appear. The limit of
    // three turns a texture that never comes into a failed check instead of an endless loop.
    for (int i = 0; i < 3 && !CTextureMgr::GetInstance().IsPooled(L"/images/hall.png"); ++i)
        CTextureMgr::GetInstance().Update();
    EXPECT_TRUE(CTextureMgr::GetInstance().IsPooled(L"/images/hall.png"));
}

TEST_F(PreLoadTest, ForeverKeepsTheTexturePastAPartialRelease)
{
    ASSERT_EQ(RunFetched(L"preLoad /Images/room.png forever"), CMD_OK);
    ASSERT_EQ(RunFetched(L"preLoad /Images/hall.png"), CMD_OK);
    CTextureMgr& textures = CTextureMgr::GetInstance();
    for (int i = 0; i < 3; ++i)
        textures.Update();
    // Both textures must be present first; otherwise finding one gone after the release would
    // prove nothing.
    ASSERT_TRUE(textures.IsPooled(L"/images/room.png"));
    ASSERT_TRUE(textures.IsPooled(L"/images/hall.png"));
    // The partial release drops hall.png, which was loaded without forever, and keeps room.png.
    // The full release below drops that one too.
    Release_UnusedResources(false);
    EXPECT_TRUE(textures.IsPooled(L"/images/room.png"));
    EXPECT_FALSE(textures.IsPooled(L"/images/hall.png"));
    Release_UnusedResources(true);
    EXPECT_FALSE(textures.IsPooled(L"/images/room.png"));
}

TEST_F(PreLoadTest, AModelLoadsAtOnce)
{
    // Plain Run shows that there is no CMD_WAIT_FETCH in between: a model is ready when its line
    // returns.
    EXPECT_EQ(Run(L"preLoad /Models/ship.glb"), CMD_OK);
    const auto& models = CBufferMgr::GetInstance().ModelBuffers();
    const auto ship = models.find(L"/models/ship.glb");
    // Stops the test before the end iterator could be dereferenced on the next line.
    ASSERT_NE(ship, models.end());
    EXPECT_NE(ship->second, nullptr);
    EXPECT_EQ(Run(L"preLoad /Models/none.glb"), CMD_ERROR);
}

TEST_F(PreLoadTest, RefusesPathsItCannotRoute)
{
    // Three shapes of path are refused before any fetch: one without the leading slash, although
    // that image exists, one without an extension, and an empty one.
    for (const wchar_t* line : {L"preLoad Images/room.png", L"preLoad /Scripts/notes", L"preLoad \"\""})
        EXPECT_EQ(Run(line), CMD_INVALID_TOKENS) << NHelper::toUtf8(line);
    // A file that is not there cannot be fetched.
    EXPECT_EQ(RunFetched(L"preLoad /Images/none.png"), CMD_ERROR);
}

// ---- Ending the game ----------------------------------------------------------------------

TEST(EndGameTest, ClosesAtTheNextUpdateWithoutTheCloseSignal)
{
    krwtest::EngineHarness engine;
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    engine.clock.AdvanceMs(20);
    engine.Core().Update();
    std::vector<std::wstring> queued;
    CVNLayerMgr::GetInstance().SetTemporaryLineQueue(
        [&queued](const std::wstring& label, const std::wstring& line) { queued.push_back(label + L" " + line); });
    // If closing raised the close signal, the ask_close line would go through the queue set above
    // and land in queued, which is how the last check can tell.
    CVNLayerMgr::GetInstance().SetEvent(L"close_signal", 1, L"ask_close");
    const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
    ASSERT_TRUE(main);

    EXPECT_EQ(ExecuteLine(ParseInfo(L"endGame")), CMD_OK);
    EXPECT_TRUE(log.Contains(L"[ExecuteEndGame] APPLICATION MODE) endGame."));
    // endGame only asks for the end and stops the main script from reading on. The application
    // quits in the next Update, so the command itself returns normally.
    EXPECT_TRUE(CoreHelper::CoreVars().closeRequested);
    EXPECT_EQ(main->getParserState(), ParserState::FORBID_READ);

    engine.clock.AdvanceMs(20);
    engine.Core().Update();
    // Exactly one quit: the request has to be acted on, and not twice.
    EXPECT_EQ(engine.app.quitCount, 1);
    EXPECT_TRUE(queued.empty()) << "the close signal's handler ran";
}

} // namespace
