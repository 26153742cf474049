#pragma once
// The headless script runner with the object manager around it, driven frame by frame in
// the core's order, for the objects that act on time and on values (timers, state loops,
// variable checkers):
//
//   TimedObjectWorld world;                  // a fixture: Start() in SetUp
//   Frame(400);                              // update delta 400 ms: objects update, the
//                                            // script step runs the queued lines (after
//                                            // the script fetches), the dead go
//   Frame(20, kFixedStep);                   // the same with a fixed step after the script step
//
// t_rec (the runner's recording command) is the command the objects hand over.

#include "components/ComponentFixture.h"
#include "components/Playable.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/DataCheck.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "script/TemporaryParseInfo.h"
#include "support/ScriptRunner.h"
#include "tweens/TweenMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace timedtest {

using Texts = std::vector<std::wstring>;

constexpr bool kFixedStep = true;

class TimedObjectWorld : public ::testing::Test
{
protected:
    // Scripts first (run.Script), then Start. The main script waits for ever.
    void Start()
    {
        krw::ForgetReportedDataChecks();
        run.Script("main.txt", "wait\n\n");
        ASSERT_TRUE(run.Start());
        krw::CObjMgr::CreateInstance();
        krw::CTweenMgr::CreateInstance();
        run.log.Clear();
    }

    void TearDown() override
    {
        if (krw::CObjMgr::Exists())
        {
            krw::CObjMgr::GetInstance().RemoveEntities();
            krw::CObjMgr::GetInstance().RemoveDead();
        }
        krw::CTweenMgr::DestroyInstance();
        krw::CObjMgr::DestroyInstance();
        krw::ForgetReportedDataChecks();
    }

    // One tick whose update delta is ms: the object update, then what the parsers do in
    // their step (scriptStep, where the script commands would create objects), the script
    // step itself with the queued lines, the fixed step when asked, and the burial.
    // Answers the lines handed to the temporary queue in this frame.
    Texts Frame(double ms, bool fixedStep = false, const std::function<void()>& scriptStep = {})
    {
        // The lines queued before the frame; temporary ids are given again, so a line is told
        // by its id and its text.
        std::multiset<std::pair<int32_t, std::wstring>> before;
        for (const krw::TemporaryParseInfo& queued : run.Parsers().GetTemporaries())
            before.emplace(queued.unique_id, queued.line);
        run.clock.AdvanceMs(ms);
        krw::CTimeMgr::GetInstance().AddUpdateFrame();
        krw::CObjMgr::GetInstance().Update();
        if (scriptStep)
            scriptStep();
        // Script files come through the loader's worker: a fetch started in the last
        // step has ended before this one, as it would over real frames.
        while (!krw::CStreamLoadMgr::GetInstance().IsFetchIdle())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        run.Tick(ms);
        if (fixedStep)
            krw::CObjMgr::GetInstance().Update_Fixed();
        krw::CObjMgr::GetInstance().RemoveDead();
        // A line that ran stays listed until the next script step drops it.
        Texts handed;
        for (const krw::TemporaryParseInfo& queued : run.Parsers().GetTemporaries())
        {
            const auto old = before.find({queued.unique_id, queued.line});
            if (old != before.end())
                before.erase(old);
            else
                handed.push_back(queued.line);
        }
        return handed;
    }

    // Adds under the root as the script commands do (the object updates once).
    static bool Add(const std::shared_ptr<krw::NObj>& obj)
    {
        return obj && krw::CObjMgr::GetInstance().AddToEntities(obj);
    }

    // An object under the root that carries a play state, for children to follow.
    std::shared_ptr<krwtest::TestObj> Parent(const std::wstring& name)
    {
        auto parent = krwtest::MakeObj(name);
        krwtest::State(*parent).EmplaceComponent(std::make_unique<krw::CPlayable>(krw::PlayState::playing));
        EXPECT_TRUE(Add(parent));
        return parent;
    }
    static void SetPlayState(krw::NObj& obj, krw::PlayState state)
    {
        krwtest::Get<krw::CPlayable>(obj).SetPlayState(state);
    }

    // A screen space above the current ones, and back.
    void PushScreenSpace(const std::wstring& name)
    {
        krw::SysVars::ScreenSpaceInfo entry;
        entry.name = name;
        entry.source_parser_unique_id = run.Main()->unique_id;
        run.Sys().screenSpaceStack.pushCurVal().push_back(entry);
    }
    void PopScreenSpace() { run.Sys().screenSpaceStack.pushCurVal().pop_back(); }

    // The lines waiting in the temporary queue.
    Texts Queued()
    {
        Texts lines;
        for (const krw::TemporaryParseInfo& queued : run.Parsers().GetTemporaries())
            lines.push_back(queued.line);
        return lines;
    }

    size_t ErrorLines() const { return Errors(L""); }
    // The error lines that contain the text.
    size_t Errors(std::wstring_view text) const
    {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : run.log.Lines())
            count += line.type == krw::LogType::Error && line.text.find(text) != std::wstring::npos ? 1 : 0;
        return count;
    }

    krwtest::ScriptRunner run;
};

} // namespace timedtest
