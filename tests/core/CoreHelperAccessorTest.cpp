/*
 * Checks the CoreHelper accessors at three stages: no core, a core without a game state, and a
 * core with one or more states on its stack. The death tests call an accessor too early and match
 * the check that ends the process. The other fixture creates a CoreMgr on a recording app, pushes
 * VNState objects and compares addresses, so an accessor has to hand out the very object the last
 * state owns. The dialog script tests add a game folder and a loader before the state is pushed.
 */
#include "core/CoreHelper.h"

#include "core/CoreMgr.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "support/GameFolder.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <functional>

using namespace krw;

namespace {

struct AccessorCase
{
    const char* name;
    bool withCore;
    std::function<void()> access;
    const char* expression; // as a regular expression
};

// gtest finds this overload by argument-dependent lookup and puts the case's name in its messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const AccessorCase& c, std::ostream* out)
{
    *out << c.name;
}

class CoreHelperAccessorDeathTest : public ::testing::TestWithParam<AccessorCase>
{
};

// A failed accessor check is reported and then ends the process with the trace; nothing
// carries on with a null reference.
TEST_P(CoreHelperAccessorDeathTest, AMissingPreconditionEndsTheProcessWithTheTrace)
{
    // In this style the child process starts the test binary again and runs it up to the death
    // statement, instead of going on from a fork of the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AccessorCase& c = GetParam();
    // The app and the core are built inside the statement, so they exist only in the child. The
    // pattern joins the failed expression to the source file and leaves the line number open, so
    // moving code in that file does not break the test.
    EXPECT_DEATH(
        {
            krwtest::RecordingApp app;
            if (c.withCore)
                CoreMgr::CreateInstance(&app);
            c.access();
        },
        std::string(c.expression) + "  file: Kirrow/src/core/CoreHelper.cpp  line: [0-9]+");
}

// The names made by the lambda become part of the test names, so they have to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Accessors, CoreHelperAccessorDeathTest,
    ::testing::Values(AccessorCase{"AppWithoutCore", false, [] { CoreHelper::App(); }, "CoreMgr::Exists\\(\\)"},
                      AccessorCase{"SysVarsWithoutCore", false, [] { CoreHelper::SysVars(); }, "SysVars_Exists\\(\\)"},
                      AccessorCase{"SysVarsWithoutState", true, [] { CoreHelper::SysVars(); }, "SysVars_Exists\\(\\)"},
                      AccessorCase{"CurVNStateWithoutState", true, [] { CoreHelper::CurVNState(); },
                                   "vnstates.empty\\(\\) == false"},
                      AccessorCase{"EntitiesWithoutState", true, [] { CoreHelper::Entities(); },
                                   "vnstates.empty\\(\\) == false"}),
    [](const auto& info) { return std::string(info.param.name); });

class CoreHelperStateTest : public ::testing::Test
{
protected:
    // Runs after the test body but before the fixture's members are destroyed, so the core is gone
    // before the app it was given a pointer to.
    void TearDown() override { CoreMgr::DestroyInstance(); }

    void PushState()
    {
        CoreMgr::CreateInstance(&app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
    }

    krwtest::ScopedCoreVars coreVars;
    krwtest::RecordingApp app;
};

TEST_F(CoreHelperStateTest, TheCurrentStateIsTheLastOfTheStack)
{
    EXPECT_FALSE(CoreHelper::SysVars_Exists());
    CoreMgr::CreateInstance(&app);
    EXPECT_FALSE(CoreHelper::SysVars_Exists());
    EXPECT_EQ(CoreHelper::App(), &app);

    auto first = std::make_shared<VNState>();
    auto second = std::make_shared<VNState>();
    CoreMgr::GetInstance().GetVNStates().push_back(first);
    CoreMgr::GetInstance().GetVNStates().push_back(second);
    EXPECT_TRUE(CoreHelper::SysVars_Exists());
    EXPECT_EQ(&CoreHelper::CurVNState(), second.get());
    EXPECT_EQ(&CoreHelper::SysVars(), second->sysvars.get());
    EXPECT_EQ(&CoreHelper::Entities(), second->entities.get());

    // The state itself stays on the stack: having one is not enough, its sysvars pointer must be
    // set too.
    second->sysvars.reset();
    EXPECT_FALSE(CoreHelper::SysVars_Exists());
}

struct DialogScriptCase
{
    const char* name;
    // Null leaves the script variable at its default, while an empty string is set explicitly.
    const wchar_t* path;
    bool exists;
};

void PrintTo(const DialogScriptCase& c, std::ostream* out)
{
    *out << c.name;
}

// The base is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CoreHelperDialogScriptTest : public CoreHelperStateTest, public ::testing::WithParamInterface<DialogScriptCase>
{
};

TEST_P(CoreHelperDialogScriptTest, TheDialogScriptExistsOnlyWhenSetAndReadable)
{
    krwtest::GameFolder game;
    // The file is written as dialog.txt and the Present case asks for Dialog.txt, so finding it
    // must not depend on letter case.
    game.Settings().Data("Scripts/dialog.txt", "dialog\n");
    krwtest::LoaderSession loader(game);
    EXPECT_FALSE(CoreHelper::DialogScriptExists()); // no game state yet
    PushState();
    if (GetParam().path)
        CoreHelper::SysVars().sysMsgboxScript.setCurVal(NFilepath(GetParam().path));
    EXPECT_EQ(CoreHelper::DialogScriptExists(), GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(Paths, CoreHelperDialogScriptTest,
                         ::testing::Values(DialogScriptCase{"Default", nullptr, false},
                                           DialogScriptCase{"Empty", L"", false},
                                           DialogScriptCase{"Root", L"/", false},
                                           DialogScriptCase{"Missing", L"Scripts/none.txt", false},
                                           DialogScriptCase{"Present", L"Scripts/Dialog.txt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
