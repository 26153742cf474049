#pragma once
// The script runner with a collider manager and collider objects under the root, driven
// frame by frame as the core drives it:
//
//   CollisionWorld world;                       // a fixture: run.Start() in SetUp
//   Rect(L"hero", L"heroes", 0, 0, 10, 10);     // a collider object, its rectangle's corner
//   colliders().AddCollisionCheck(L"heroes", L"walls", start, L"t_rec hit {0} {1}", L"");
//   Frame(true);                                // frame start, pass, fixed pass, the tick's
//                                               // queued events, then a script step
//   EXPECT_EQ(run.Recorded(), ...);
//
// Collision commands reach the main parser as temporary lines; t_rec records them. The
// command t_tokens records the tokens of its line joined by "|".

#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "components/Collider.h"
#include "components/ComponentFixture.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "core/CoreMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "support/ScriptRunner.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/NColliderRect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace collisiontest {

using Check = krw::CColliderMgr::CollisionType;

class CollisionWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        krw::ForgetReportedDataChecks();
        run.Script("main.txt", "t_rec start\n");
        ASSERT_TRUE(run.Start());
        krw::createCommand(
            L"t_tokens",
            [this](const krw::ParseInfo& info) {
                std::wstring joined;
                for (size_t i = 1; i < info.tokens.size(); ++i)
                    joined += (i > 1 ? L" # " : L"") + info.tokens[i];
                tokens.push_back(joined);
                return krw::CMD_OK;
            },
            {}, -1, -1, 0);
        krw::CColliderMgr::CreateInstance();
        run.Tick();
        run.ClearRecorded();
        run.log.Clear();
    }

    void TearDown() override
    {
        objects.clear();
        krw::CColliderMgr::DestroyInstance();
        krw::ForgetReportedDataChecks();
    }

    static krw::CColliderMgr& colliders() { return krw::CColliderMgr::GetInstance(); }

    static void Place(krw::NObj& obj, float x, float y)
    {
        obj.GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CTransform>()->SetPositionXY(x, y);
    }
    static krw::CCollider& Collider(krw::NObj& obj)
    {
        return *obj.GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CCollider>();
    }

    void Attach(const std::shared_ptr<krw::NObj>& obj, const std::shared_ptr<krw::NObj>& parent = nullptr)
    {
        krw::NObj& under = parent ? *parent : static_cast<krw::NObj&>(*krw::CoreHelper::Entities().pRoot);
        EXPECT_TRUE(krwtest::Node(under).AddChild(obj));
        objects.push_back(obj);
    }

    // A rectangle collider of the group whose world rectangle has its corner at (x, y).
    std::shared_ptr<krw::NColliderRect> Rect(const std::wstring& name, const std::wstring& group, float x, float y,
                                             int w, int h, bool preventEntry = false)
    {
        auto obj = krw::NColliderRect::CreateRect(name, w, h);
        Place(*obj, x + static_cast<float>(w) / 2.0f, y + static_cast<float>(h) / 2.0f);
        Collider(*obj)._data.group_id = static_cast<uint32_t>(colliders().GetCollisionGroupID(group));
        Collider(*obj)._data.prevent_entry = preventEntry;
        Attach(obj);
        return obj;
    }

    std::shared_ptr<krw::NColliderRect> Sphere(const std::wstring& name, const std::wstring& group, float x, float y,
                                               float radius, bool preventEntry = false)
    {
        auto obj = krw::NColliderRect::CreateSphere(name, radius);
        Place(*obj, x, y);
        Collider(*obj)._data.group_id = static_cast<uint32_t>(colliders().GetCollisionGroupID(group));
        Collider(*obj)._data.prevent_entry = preventEntry;
        Attach(obj);
        return obj;
    }

    // A tile character of the group on the cell, facing the direction; a well-formed tile
    // collider unless told otherwise.
    std::shared_ptr<krwtest::TestObj> Tile(const std::wstring& name, const std::wstring& group, int x, int y,
                                           int direction = 0, bool tileJudging = true, bool withTiles = true)
    {
        auto obj = krwtest::MakeObj(name, krw::NType::tilemap_char);
        krwtest::Add<krw::CTransform>(*obj);
        auto& collider = krwtest::Add<krw::CCollider>(*obj);
        collider._data.shape = krw::ColliderType::rect_tile;
        collider._data.group_id = static_cast<uint32_t>(colliders().GetCollisionGroupID(group));
        collider._data.accept_collision_type =
            tileJudging ? krw::JudgeCollisionType::tile_overlap : krw::JudgeCollisionType{0};
        if (withTiles)
        {
            auto& tiles = krwtest::Add<krw::CTileConfiguration>(*obj);
            tiles.current_tile_x_y = {x, y};
            tiles.direction = direction;
        }
        Attach(obj);
        return obj;
    }

    static krw::CTileConfiguration& Tiles(krw::NObj& obj) { return krwtest::Get<krw::CTileConfiguration>(obj); }

    // One update tick as the core runs it: the frame start, the update pass, the fixed
    // pass when the tick has fixed steps, the tick's queued events, then a script step
    // (which runs the temporary lines).
    void Frame(bool fixedSteps)
    {
        colliders().StartFrame();
        colliders().Update();
        if (fixedSteps)
            colliders().FixedUpdate();
        EndOfTick();
    }
    void EndOfTick()
    {
        krw::CoreMgr::GetInstance().ProcessEventFunctionQueues();
        run.Tick();
    }

    // The state of the pair, or none.
    static const krw::CColliderMgr::CollisionState* State(const std::wstring& lhs, const std::wstring& rhs)
    {
        const auto& states = colliders()._collision_states.getCurVal();
        const auto outer = states.find(lhs);
        if (outer == states.end())
            return nullptr;
        const auto inner = outer->second.find(rhs);
        return inner == outer->second.end() ? nullptr : &inner->second;
    }

    krwtest::ScriptRunner run;
    std::vector<std::shared_ptr<krw::NObj>> objects;
    std::vector<std::wstring> tokens;
};

} // namespace collisiontest
