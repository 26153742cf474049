#pragma once
// The script runner of the parser tests with the tween pieces around it: the tween
// manager (the stepper of every tween control), the collider, path-finder and input
// managers, and objects under the root that carry the components a test gives them.
//
//   TweenWorld world;                        // a fixture: run.Start() in SetUp
//   auto box = Obj(L"box");                  // under the root, CTweenCtrl + CTransform
//   Frame(16);                               // the update delta is 16 ms; objects update
//
// The pointer warp records where it was sent; immovable colliders answer through `wall`,
// which a test sets; every call to it is counted.

#include "components/ComponentFixture.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/TimeMgr.h"
#include "gamestate/Entities.h"
#include "input/InputMgr.h"
#include "support/TestInputBackend.h"
#include "objects/NRoot.h"
#include "support/ScriptRunner.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/PathfinderMgr.h"
#include "tweens/TweenMgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tweentest {

using krwtest::Add;
using krwtest::Get;
using krwtest::TestObj;

class TweenWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        krw::ForgetReportedDataChecks();
        run.Script("main.txt", mainScript);
        ASSERT_TRUE(run.Start());
        krw::CTweenMgr::CreateInstance();
        krw::CColliderMgr::CreateInstance().SetImmovableBlockTest(
            [this](const std::wstring& name, const krw::CCollider& collider, const std::wstring& screenspace) {
                ++blockQueries;
                return wall ? wall(name) : krw::ImmovableBlock{};
            });
        krw::CPathfinderMgr::CreateInstance().SetCellSize(32, 32);
        devices = &krwtest::TestInputBackend::Install(krw::CInputMgr::CreateInstance());
        run.log.Clear();
    }

    void TearDown() override
    {
        devices = nullptr;
        objects.clear();
        krw::CInputMgr::DestroyInstance();
        krw::CPathfinderMgr::DestroyInstance();
        krw::CColliderMgr::DestroyInstance();
        krw::CTweenMgr::DestroyInstance();
        krw::ForgetReportedDataChecks();
    }

    // An object under the parent (the root when none) with a tween control and a
    // transform.
    std::shared_ptr<TestObj> Obj(const std::wstring& name, const std::shared_ptr<krw::NObj>& parent = nullptr,
                                 krw::NType type = krw::NType::cg)
    {
        auto obj = krwtest::MakeObj(name, type);
        Add<krw::CTweenCtrl>(*obj);
        Add<krw::CTransform>(*obj);
        krw::NObj& under = parent ? *parent : static_cast<krw::NObj&>(*krw::CoreHelper::Entities().pRoot);
        EXPECT_TRUE(krwtest::Node(under).AddChild(obj));
        objects.push_back(obj);
        return obj;
    }

    static krw::CTweenCtrl& Tweens(krw::NObj& obj) { return Get<krw::CTweenCtrl>(obj); }
    static krw::CTransform& Transform(krw::NObj& obj) { return Get<krw::CTransform>(obj); }

    // The next update lasts ms: every object made here updates (its tween control steps),
    // then the tween manager's queue.
    void Frame(double ms)
    {
        run.clock.AdvanceMs(ms);
        krw::CTimeMgr::GetInstance().AddUpdateFrame();
        for (const auto& obj : objects)
            if (obj->IsAlive())
                if (auto* control = obj->GetAbstractState(krw::NStateGetMethod::GET).FindComponent<krw::CTweenCtrl>())
                    control->Update();
        krw::CTweenMgr::GetInstance().Update();
    }

    static krw::TweenInfo Tween(krw::TweenType type, double ms, std::vector<float> from, std::vector<float> to,
                                krw::TweenMethod method = krw::TweenMethod::Linear)
    {
        krw::TweenInfo::Duration duration;
        duration.time = ms;
        return krw::TweenInfo(krw::TweenInfo::Target{}, type, method, duration, std::move(from), std::move(to),
                              false);
    }

    std::string mainScript = "t_rec start\n";
    krwtest::ScriptRunner run;
    std::vector<std::shared_ptr<TestObj>> objects;
    std::function<krw::ImmovableBlock(const std::wstring& colliderName)> wall;
    int blockQueries = 0;
    // The input devices: the pointer warps land here.
    krwtest::TestInputBackend* devices = nullptr;
};

} // namespace tweentest
