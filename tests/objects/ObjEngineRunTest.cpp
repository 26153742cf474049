/*
 * Drives three engine ticks and compares the recorded manager calls and a probe's phase log with
 * the expected sequences. One probe lives through the whole run; the other is destroyed after the
 * first tick, which gives the burial something to remove. The log file read at the end confirms
 * that burial.
 */
#include "ObjTestSupport.h"

#include "resources/LogMgr.h"
#include "support/EngineHarness.h"

#include <gmock/gmock.h>

using namespace krw;
using namespace objtest;
using ::testing::ElementsAreArray;
using Event = krw::IManagerObserver::Event;

namespace {

// The engine run in-process on a temporary game folder: each tick runs the object phases in
// the core's order, the burial last, and no phase ever meets a held lock.
TEST(ObjEngineRunTest, TicksRunThePhasesInOrderWithoutLockConflicts)
{
    krwtest::EngineHarness engine;
    ASSERT_TRUE(engine.Init());
    auto runner = MakeProbe(L"runner");
    auto doomed = MakeProbe(L"doomed");
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(runner));
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(doomed));
    // Drops the calls recorded during start-up and while adding the probes, so that only the ticks
    // are compared.
    engine.managers.Clear();
    NProbe::s_phaseLog.clear();

    for (int tick = 0; tick < 3; ++tick)
    {
        engine.clock.AdvanceMs(21);
        engine.Core().Update();
        engine.Core().Draw();
        // The first tick is already over at this point, so the burial falls to RemoveDead in the
        // second one.
        if (tick == 0)
            doomed->Destroy();
    }

    std::vector<std::string> objectCalls;
    for (const std::string& call : engine.managers.Names(Event::Called))
        if (call.rfind("CObjMgr::", 0) == 0)
            objectCalls.push_back(call);
    std::vector<std::string> expected;
    // RemoveDead comes between Update_Fixed and Update_Last, so an object buried in a tick gets no
    // last phase in it.
    for (int tick = 0; tick < 3; ++tick)
        expected.insert(expected.end(), {"CObjMgr::Update_First", "CObjMgr::Update", "CObjMgr::Update_Fixed",
                                         "CObjMgr::RemoveDead", "CObjMgr::Update_Last"});
    EXPECT_THAT(objectCalls, ElementsAreArray(expected));

    const std::vector<std::wstring> oneTick = {L"runner:first", L"runner:update", L"runner:fixed", L"runner:last"};
    std::vector<std::wstring> runnerPhases;
    for (const std::wstring& phase : NProbe::s_phaseLog)
        if (phase.rfind(L"runner:", 0) == 0)
            runnerPhases.push_back(phase);
    std::vector<std::wstring> expectedPhases;
    for (int tick = 0; tick < 3; ++tick)
        expectedPhases.insert(expectedPhases.end(), oneTick.begin(), oneTick.end());
    EXPECT_EQ(runnerPhases, expectedPhases);
    EXPECT_THAT(ChildNames(*CoreHelper::Entities().pRoot), ::testing::ElementsAre(L"runner"));

    Log(LogType::Info, L"end of run");
    // The log is closed before the file is read, so that what was logged is complete on disk.
    CLogMgr::GetInstance().Close();
    const std::string debug = engine.game.ReadWritten("debug.txt");
    EXPECT_NE(debug.find("burying: doomed (type: cg)"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("Could not acquire lock"), std::string::npos) << debug;
}

} // namespace
