// Collisions as a person would try them: a yard map as the walk area, a hero picture with a
// child collider walked by the move command into a wall that prevents entry, a start check
// whose line tints the hero red and an exit check whose line tints it back. The engine runs
// its whole tick (objects, tweens, colliders, the fixed step, the queued lines, the
// script); frames are written as PNG files under <build>/test-output/collisions/ for a
// person to open, and the pixels where the hero and the wall stand are checked.

#include "tilemaps/MapScene.h"

#include "components/Collider.h"
#include "components/ComponentFixture.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/CommandResult.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "render/RenderMgr.h"
#include "script/ParseHandler.h"
#include "support/SceneShot.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/NColliderRect.h"
#include "tilemaps/PathfinderMgr.h"

#include <filesystem>

using namespace krw;
using namespace tilemaptest;

namespace {

constexpr int kShotWidth = 320;
constexpr int kShotHeight = 160;
const Rgba kWhite(255, 255, 255, 255);
const Rgba kRed(255, 64, 64, 255);
const Rgba kWall(90, 90, 100, 255);

class CollisionSceneTest : public MapScene
{
protected:
    void SetUp() override
    {
        MapScene::SetUp();
        json yard = TinyMap();
        yard["width"] = kShotWidth / kTile;
        yard["height"] = kShotHeight / kTile;
        yard["layers"] = json::array({Layer("ground", std::vector<int>(size_t(kShotWidth / kTile * kShotHeight / kTile), 2))});
        MapFile("yard.json", yard);
        ASSERT_TRUE(Show(L"yard", "yard.json", 0, 0));
        ASSERT_TRUE(CPathfinderMgr::GetInstance().setWalkArea(L"yard_ground"));
        _folder = spritetest::BuildFolder() / "test-output" / "collisions";
        std::filesystem::create_directories(_folder);
    }

    // A picture in front of the map, and its collider: a child that follows it, or a free
    // one over it.
    std::shared_ptr<spritetest::NPictureObj> Picture(const std::wstring& name, int w, int h, const Rgba& colour, float x, float y)
    {
        auto obj = Add(name, spritetest::MakeTexture(w, h, [colour](int, int) { return colour; }), x, y);
        obj->GetState().EmplaceComponent(std::make_unique<CTweenCtrl>());
        obj->Transform().SetPositionXYR(x, y, 1);
        return obj;
    }
    std::shared_ptr<NColliderRect> Body(const std::wstring& name, const std::wstring& group, int w, int h)
    {
        auto body = NColliderRect::CreateRect(name, w, h);
        CCollider& collider = *body->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CCollider>();
        collider._data.group_id = uint32_t(CColliderMgr::GetInstance().GetCollisionGroupID(group));
        collider._data.prevent_entry = true;
        // Centred on the picture, whose own origin is its top-left corner.
        body->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTransform>()->SetPositionXY(float(w) / 2, float(h) / 2);
        return body;
    }
    static CoreMath::RectI WorldRect(NObj& body)
    {
        return body.GetAbstractState().FindComponent<CCollider>()->getCollisionRectWorld().rect;
    }

    CommandResult Run(const std::wstring& line)
    {
        const int32_t main = MainParser()->unique_id;
        ParseHandler::ParseInfo info(line, 0);
        return ParseHandler::ParseLine(main, info, CMD_OK);
    }
    static std::shared_ptr<Parser> MainParser() { return CParserMgr::GetInstance().MainParser(); }

    // ms of game time in whole engine ticks of 20 ms, each with a drawn frame.
    void Pass(int ms)
    {
        for (int passed = 0; passed < ms; passed += 20)
        {
            _engine.Harness().clock.AdvanceMs(20);
            _engine.Harness().Core().Update();
            Frame();
        }
    }

    void Shot(const std::string& name)
    {
        Frame();
        EXPECT_TRUE(krwtest::WriteSceneShot(_folder / (name + ".png"), kShotWidth, kShotHeight)) << name;
    }

    std::filesystem::path _folder;
};

TEST_F(CollisionSceneTest, AHeroWalksIntoAWallTurnsRedAndTurnsBackWhenItLeaves)
{
    auto hero = Picture(L"hero", 32, 32, kWhite, 40, 60);
    auto heroBody = Body(L"hero_body", L"heroes", 32, 32);
    ASSERT_TRUE(krwtest::Node(*hero).AddChild(heroBody));
    auto wall = Picture(L"wall", 24, 120, kWall, 200, 20);
    auto wallBody = Body(L"wall_body", L"walls", 24, 120);
    ASSERT_TRUE(krwtest::Node(*wall).AddChild(wallBody));
    CColliderMgr& colliders = CColliderMgr::GetInstance();
    ASSERT_TRUE(colliders.AddCollisionCheck(L"heroes", L"walls", CColliderMgr::CollisionType::start,
                                            L"rgb hero 255 64 64", L""));
    ASSERT_TRUE(colliders.AddCollisionCheck(L"heroes", L"walls", CColliderMgr::CollisionType::exit,
                                            L"rgb hero 255 255 255", L""));
    Pass(40);
    const CoreMath::RectI wallRect = WorldRect(*wallBody);
    const CoreMath::RectI startRect = WorldRect(*heroBody);
    ASSERT_LT(startRect.x + startRect.w, wallRect.x) << "they start apart";
    const int midY = startRect.y + startRect.h / 2;
    Shot("00_start");
    EXPECT_EQ(At(startRect.x + startRect.w / 2, midY), kWhite);

    ASSERT_EQ(Run(L"move hero 300 60 1000"), CMD_OK);
    Pass(1200);
    Shot("01_stopped_at_the_wall");
    const CoreMath::RectI stopped = WorldRect(*heroBody);
    EXPECT_LE(stopped.x + stopped.w, wallRect.x + 1) << "the hero does not enter the wall";
    EXPECT_GT(stopped.x, startRect.x + 100) << "it walked up to it";
    EXPECT_EQ(At(stopped.x + stopped.w / 2, midY), kRed) << "the start check's line tinted it";
    EXPECT_EQ(At(wallRect.x + 1, midY), kWall);
    EXPECT_EQ(At(stopped.x + stopped.w - 2, midY), kRed) << "the picture stands where its collider does";

    ASSERT_EQ(Run(L"move hero 40 60 500"), CMD_OK);
    Pass(700);
    Shot("02_back_and_white");
    const CoreMath::RectI back = WorldRect(*heroBody);
    EXPECT_EQ(back, startRect);
    EXPECT_EQ(At(back.x + back.w / 2, midY), kWhite) << "the exit check's line tinted it back";
}

} // namespace
