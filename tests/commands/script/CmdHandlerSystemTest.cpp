#include "commands/script/CmdHandlerSystem.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "commands/ParseInfo.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "resources/StreamMemory.h"
#include "support/EngineHarness.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/OffscreenGL.h"

#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <pugixml.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace krw;

// Records the screen modes the handler asks the window for.
class ScreenApp : public krwtest::RecordingApp
{
public:
    void setScreenMode(int mode, CoreMath::Vector2<int> size) override { calls.push_back({mode, size.x, size.y}); }
    struct Call
    {
        int mode;
        int width;
        int height;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
};

// A loader on a game folder, the core with one game state, application mode.
class SystemCommandTest : public ::testing::Test
{
protected:
    void Start(std::string_view settings, std::string_view gameSettings)
    {
        game.Settings(settings, gameSettings);
        loader.emplace(game);
        CoreMgr::CreateInstance(&app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CoreHelper::CoreVars().runMode = 1;
    }
    ~SystemCommandTest() override
    {
        krwtest::DestroyEngineSingletons();
        loader.reset();
    }
    pugi::xml_node WrittenGameSettings()
    {
        written.load_string(game.ReadWritten("settings.xml").c_str());
        return written.child("Wendmark").child("GameSettings");
    }

    krwtest::GameFolder game;
    std::optional<krwtest::LoaderSession> loader;
    ScreenApp app;
    pugi::xml_document written;
    krwtest::LogCapture log;
};

struct ScreenCase
{
    const char* name;
    const char* settings;     // Settings attributes
    const char* gameSettings; // GameSettings attributes
    const wchar_t* line;
    CommandResult result;
    std::optional<ScreenApp::Call> applied;
    // What GameSettings holds afterwards: mode, width, height (null: not written).
    const char* storedMode;
    const char* storedWidth;
    const char* storedHeight;
};

void PrintTo(const ScreenCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScreenTest : public SystemCommandTest, public ::testing::WithParamInterface<ScreenCase>
{
};

TEST_P(ScreenTest, StoresAndAppliesTheWindowMode)
{
    const ScreenCase& c = GetParam();
    Start(c.settings, c.gameSettings);
    EXPECT_EQ(NCommands::Execute_screen(ParseInfo(c.line)), c.result);
    if (c.applied)
    {
        EXPECT_EQ(app.calls, std::vector<ScreenApp::Call>{*c.applied});
        EXPECT_EQ(CoreHelper::CoreVars().windowSize.x, c.applied->width);
        EXPECT_EQ(CoreHelper::CoreVars().windowSize.y, c.applied->height);
    }
    else
    {
        EXPECT_TRUE(app.calls.empty());
        EXPECT_EQ(CoreHelper::CoreVars().windowMode, 1);
    }
    if (c.storedMode)
    {
        const pugi::xml_node stored = WrittenGameSettings();
        EXPECT_STREQ(stored.attribute("vn_sysWindowMode").as_string(), c.storedMode);
        EXPECT_STREQ(stored.attribute("vn_win_width").as_string(), c.storedWidth);
        EXPECT_STREQ(stored.attribute("vn_win_height").as_string(), c.storedHeight);
    }
    else
        EXPECT_FALSE(game.WrittenExists("settings.xml"));
}

constexpr const char* kSize = R"(Width="1280" Height="720")";
constexpr const char* kStored = R"(vn_win_width="800" vn_win_height="600")";

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenTest,
    ::testing::Values(
        ScreenCase{"SettingsSize", kSize, "", L"screen 1", CMD_OK, ScreenApp::Call{1, 1280, 720}, "1", "1280", "720"},
        ScreenCase{"StoredSize", kSize, kStored, L"screen 1", CMD_OK, ScreenApp::Call{1, 800, 600}, "1", "800", "600"},
        ScreenCase{"GivenSize", kSize, kStored, L"screen 2 1024 768", CMD_OK, ScreenApp::Call{3, 1024, 768}, "2",
                   "1024", "768"},
        ScreenCase{"FractionsCutOff", kSize, "", L"screen 2.9 640.5 480", CMD_OK, ScreenApp::Call{3, 640, 480}, "2",
                   "640", "480"},
        ScreenCase{"FullScreenModeZero", kSize, "", L"screen 0", CMD_OK, ScreenApp::Call{4, 1280, 720}, "0", "1280",
                   "720"},
        ScreenCase{"ModeFour", kSize, "", L"screen 4", CMD_OK, ScreenApp::Call{3, 1280, 720}, "4", "1280", "720"},
        // Any two sides other than 0 are written and applied as given, negative ones too (the
        // window refuses them itself).
        ScreenCase{"NegativeSize", kSize, kStored, L"screen 1 -5 -5", CMD_OK, ScreenApp::Call{1, -5, -5}, "1", "-5",
                   "-5"},
        // A side longer than X holds counts as none: the stored size is taken, and it stays
        // stored. Such a size stopped the game and, once stored, every later start.
        ScreenCase{"HugeGivenSize", kSize, kStored, L"screen 1 100000 720", CMD_OK, ScreenApp::Call{1, 800, 600}, "1",
                   "800", "600"},
        ScreenCase{"HugeGivenHeight", kSize, kStored, L"screen 1 1024 32768", CMD_OK, ScreenApp::Call{1, 800, 600},
                   "1", "800", "600"},
        ScreenCase{"LargestXSide", kSize, kStored, L"screen 1 32767 32767", CMD_OK, ScreenApp::Call{1, 32767, 32767},
                   "1", "32767", "32767"},
        // A stored size is taken whenever both its sides are positive and none is longer than
        // X holds; otherwise the settings' size is taken and stored.
        ScreenCase{"LongStoredSize", kSize, R"(vn_win_width="16385" vn_win_height="600")", L"screen 1", CMD_OK,
                   ScreenApp::Call{1, 16385, 600}, "1", "16385", "600"},
        ScreenCase{"HugeStoredSize", kSize, R"(vn_win_width="40000" vn_win_height="40000")", L"screen 1", CMD_OK,
                   ScreenApp::Call{1, 1280, 720}, "1", "1280", "720"},
        ScreenCase{"NegativeStoredSize", kSize, R"(vn_win_width="-800" vn_win_height="600")", L"screen 1", CMD_OK,
                   ScreenApp::Call{1, 1280, 720}, "1", "1280", "720"},
        // Only a settings side of 0 refuses the command.
        ScreenCase{"NegativeSettingsSize", R"(Width="-640" Height="480")", "", L"screen 1", CMD_OK,
                   ScreenApp::Call{1, -640, 480}, "1", "-640", "480"},
        // With one given side of 0 the stored size replaces both.
        ScreenCase{"OneSideZero", kSize, kStored, L"screen 1 1024 0", CMD_OK, ScreenApp::Call{1, 800, 600}, "1", "800",
                   "600"},
        // Modes from 5 on are stored and applied nowhere.
        ScreenCase{"UnknownMode", kSize, "", L"screen 7", CMD_OK, std::nullopt, "7", "1280", "720"},
        // The window mode is applied as its low 8 bits and stored as written.
        ScreenCase{"Mode256", kSize, "", L"screen 256", CMD_OK, ScreenApp::Call{4, 1280, 720}, "256", "1280", "720"},
        ScreenCase{"StoredSizeOverSettings", R"(Width="640" Height="480")",
                   R"(vn_win_width="1280" vn_win_height="720")", L"screen 1", CMD_OK, ScreenApp::Call{1, 1280, 720},
                   "1", "1280", "720"},
        // A width alone, or sides of 0, count as no size.
        ScreenCase{"WidthAlone", kSize, kStored, L"screen 1 1024", CMD_OK, ScreenApp::Call{1, 800, 600}, "1", "800",
                   "600"},
        ScreenCase{"ZeroSize", kSize, kStored, L"screen 1 0 0", CMD_OK, ScreenApp::Call{1, 800, 600}, "1", "800",
                   "600"},
        ScreenCase{"NotANumber", kSize, "", L"screen big", CMD_INVALID_TOKENS, std::nullopt, nullptr, nullptr, nullptr},
        ScreenCase{"NoSizeAnywhere", "", "", L"screen 1", CMD_ERROR, std::nullopt, nullptr, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The longest side the current context draws, as GL reports it.
int LargestSideOfContext()
{
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    return std::min({viewport[0], viewport[1], renderbuffer});
}

// With a GL context, a given side longer than its largest viewport or renderbuffer counts as
// none; the largest one is taken.
TEST_F(SystemCommandTest, ScreenHoldsAGivenSizeToWhatTheContextDraws)
{
    krwtest::OffscreenGL gl;
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    const int largest = LargestSideOfContext();
    ASSERT_LT(largest, 32767) << "the context draws what X holds: nothing to tell apart";
    const std::wstring tooLong = std::to_wstring(largest + 1);

    Start(kSize, kStored);
    EXPECT_EQ(NCommands::Execute_screen(ParseInfo(L"screen 1 " + tooLong + L" 600")), CMD_OK);
    EXPECT_EQ(WrittenGameSettings().attribute("vn_win_width").as_int(), 800);
    EXPECT_EQ(NCommands::Execute_screen(ParseInfo(L"screen 1 640 " + tooLong)), CMD_OK);
    EXPECT_EQ(NCommands::Execute_screen(ParseInfo(L"screen 1 " + std::to_wstring(largest) + L" 600")), CMD_OK);
    const std::vector<ScreenApp::Call> applied{{1, 800, 600}, {1, 800, 600}, {1, largest, 600}};
    EXPECT_EQ(app.calls, applied);
    EXPECT_EQ(WrittenGameSettings().attribute("vn_win_width").as_int(), largest);
}

// A stored side longer than the context draws gives way to the settings' size.
TEST_F(SystemCommandTest, ScreenHoldsAStoredSizeToWhatTheContextDraws)
{
    krwtest::OffscreenGL gl;
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    const std::string tooLong = std::to_string(LargestSideOfContext() + 1);

    Start(kSize, "vn_win_width=\"600\" vn_win_height=\"" + tooLong + "\"");
    EXPECT_EQ(NCommands::Execute_screen(ParseInfo(L"screen 1")), CMD_OK);
    const std::vector<ScreenApp::Call> applied{{1, 1280, 720}};
    EXPECT_EQ(app.calls, applied);
    EXPECT_EQ(WrittenGameSettings().attribute("vn_win_height").as_int(), 720);
}

TEST_F(SystemCommandTest, ScreenNeedsApplicationMode)
{
    Start(kSize, "");
    CoreHelper::CoreVars().runMode = 2;
    EXPECT_EQ(NCommands::Execute_screen(ParseInfo(L"screen 1")), CMD_APP_MODE_ONLY);
    EXPECT_TRUE(app.calls.empty());
}

TEST_F(SystemCommandTest, ScreenWithoutSizeLogsIt)
{
    Start("", "");
    EXPECT_EQ(NCommands::Execute_screen(ParseInfo(L"screen 1")), CMD_ERROR);
    EXPECT_TRUE(log.Contains(L"settings: Width == 0 || Height == 0"));
}

struct BoundCase
{
    const char* name;
    const wchar_t* argument;
    CommandResult result;
    uint64_t bytes; // stored bound afterwards
    const wchar_t* megabytes = nullptr; // logged, when not the argument itself
};

void PrintTo(const BoundCase& c, std::ostream* out)
{
    *out << c.name;
}

class MemoryBoundTest : public SystemCommandTest, public ::testing::WithParamInterface<BoundCase>
{
};

TEST_P(MemoryBoundTest, StoresWholeMegabytes)
{
    const BoundCase& c = GetParam();
    Start(kSize, "");
    SetStreamMemoryBound(0);
    ParseInfo info;
    info.tokens = {L"", c.argument};
    EXPECT_EQ(NCommands::Execute_releaseUnusedMemoryAutoBound(info), c.result);
    EXPECT_EQ(CoreHelper::SysVars().releaseUnusedMemoryAutoBound.getCurVal(), c.bytes);
    // The loader's worker reads the published copy of the bound.
    uint64_t seenByOtherThreads = 1;
    std::thread([&] { seenByOtherThreads = GetStreamMemoryBound(); }).join();
    EXPECT_EQ(seenByOtherThreads, c.bytes);
    if (c.result == CMD_OK)
    {
        EXPECT_TRUE(log.Contains(fmt::format(L"setting releaseUnusedMemoryAutoBound: {} mbs",
                                             c.megabytes ? c.megabytes : c.argument)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryBoundTest,
                         ::testing::Values(BoundCase{"Whole", L"6025", CMD_OK, 6025000000ull},
                                           BoundCase{"HalfAGigabyte", L"512", CMD_OK, 512000000ull},
                                           // The start-up bound of 16,384 MB of memory: past 32 bits.
                                           BoundCase{"QuarterOf16GB", L"4096", CMD_OK, 4096000000ull},
                                           BoundCase{"Zero", L"0", CMD_OK, 0},
                                           BoundCase{"Empty", L"", CMD_INVALID_TOKENS, 0},
                                           BoundCase{"NotANumber", L"abc", CMD_INVALID_TOKENS, 0},
                                           // A signed count of bytes, in the unsigned bound.
                                           BoundCase{"Negative", L"-5", CMD_OK, uint64_t(int64_t(-5000000))},
                                           BoundCase{"Fraction", L"1.5", CMD_OK, 1000000ull, L"1"},
                                           BoundCase{"EightDigits", L"99999999", CMD_OK, 99999999000000ull},
                                           // A number has at most eight digits.
                                           BoundCase{"NineDigits", L"123456789", CMD_INVALID_TOKENS, 0},
                                           BoundCase{"TooLarge", L"99999999999999999", CMD_INVALID_TOKENS, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemCommandTest, SaveSystemVarsMarksThemForTheGlobalSave)
{
    Start(kSize, "");
    CGameStateMgr::CreateInstance();
    CoreHelper::CoreVars().gameplaymode = false;
    EXPECT_EQ(NCommands::Execute_saveSystemVars(ParseInfo()), CMD_PLAY_MODE_ONLY);
    EXPECT_FALSE(CGameStateMgr::GetInstance().IsSystemVarsDirty());
    CoreHelper::CoreVars().gameplaymode = true;
    EXPECT_EQ(NCommands::Execute_saveSystemVars(ParseInfo()), CMD_OK);
    EXPECT_TRUE(CGameStateMgr::GetInstance().IsSystemVarsDirty());
}

} // namespace
