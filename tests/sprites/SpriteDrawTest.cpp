// Picture and empty objects drawn by the render pass into the 1280 x 720 scene and read
// back: a background fitted to the scene, a character at its place, an empty object that
// shows nothing but carries its children, the sprite buffer made once, and a loaded scene
// that looks as it did when saved.

#include "buffers/SpriteScene.h"

#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "objects/ObjMgr.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"

#include <pugixml.hpp>

#include <vector>

using namespace krw;
using namespace spritetest;

namespace {

const Rgba kDrawClear{20, 40, 60, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kYellow{255, 255, 0, 255};

class SpriteDrawTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        SpriteScene::SetUp();
        ASSERT_EQ(CoreHelper::CoreVars().appResolution, (CoreMath::Vector2<int>{kWidth, kHeight}));
        Vars().clear.setCurVal(CoreMath::Colour(float(kDrawClear[0]), float(kDrawClear[1]), float(kDrawClear[2]), 255.f));
        // 640 x 360, a colour a quarter: red top left, green top right, blue bottom left,
        // yellow bottom right.
        Image("quarters.png", 640, 360, [](int x, int y) {
            return y < 180 ? (x < 320 ? kRed : kGreen) : (x < 320 ? kBlue : kYellow);
        });
        Image("red.png", 32, 32, [](int, int) { return kRed; });
    }

    // Images/<name>, a PNG of the picture given top row first.
    void Image(const std::string& name, int width, int height, const std::function<Rgba(int x, int y)>& pixel)
    {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (size_t ch = 0; ch < 4; ++ch)
                    rgba.push_back(uint8_t(pixel(x, y)[ch]));
        _engine.Game().Data("Images/" + name, EncodePng(width, height, 4, rgba.data()));
    }

    // Places the object with its centre at (x, y) of its parent's space, as the commands
    // place objects when the script's create origin is the centre.
    static void PlaceCentre(NObj& obj, float x, float y)
    {
        CTransform& transform = *obj.GetAbstractState().FindComponent<CTransform>();
        transform.SetCreateOrigin({0.5f, 0.5f, 0.f});
        transform.SetPositionAtCreateOriginXY(x, y);
    }

    // A picture object made as the commands make it, its centre at (x, y), in the tree.
    std::shared_ptr<NSprite> AddSprite(NType type, const std::wstring& name, const std::wstring& path, float x, float y)
    {
        std::shared_ptr<NSprite> sprite = NSprite::Create(type, name, path);
        EXPECT_TRUE(sprite);
        if (!sprite)
            return nullptr;
        PlaceCentre(*sprite, x, y);
        EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(sprite));
        return sprite;
    }

    int CountNotClear() { return CountOtherThan({0, 0, kWidth, kHeight}, kDrawClear); }

    std::vector<uint8_t> Scene() { return Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight}).data(); }
};

TEST_F(SpriteDrawTest, ASmallBackgroundCoversTheWholeScene)
{
    AddSprite(NType::bg, L"back", L"quarters.png", kWidth / 2.f, kHeight / 2.f);
    Frame();
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(At(kWidth - 1, 0), kGreen);
    EXPECT_EQ(At(0, kHeight - 1), kBlue);
    EXPECT_EQ(At(kWidth - 1, kHeight - 1), kYellow);
    EXPECT_EQ(CountOtherThan({0, 0, kWidth, kHeight}, kDrawClear), kWidth * kHeight) << "no clear pixel is left";
}

TEST_F(SpriteDrawTest, ACharacterIsDrawnCentredOnItsPlaceUnlessItIsFullyTransparent)
{
    const struct
    {
        const char* what;
        float alpha;
        int drawn;
    } cases[] = {
        {"opaque", 255.f, 32 * 32},
        {"alpha 0", 0.f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NSprite> chara = AddSprite(NType::cg, L"chara", L"red.png", 400.f, 300.f);
        chara->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255.f, 255.f, 255.f, c.alpha));
        Frame();
        EXPECT_EQ(CountNotClear(), c.drawn);
        if (c.drawn)
        {
            EXPECT_EQ(CountOtherThan({384, 284, 32, 32}, kRed), 0);
            EXPECT_EQ(At(400, 300), kRed);
        }
        EXPECT_EQ(At(400 + 16 + 20, 300), kDrawClear);
        chara->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(SpriteDrawTest, AnEmptyObjectDrawsNothingAndCarriesItsChildren)
{
    std::shared_ptr<NEmpty> holder = NEmpty::Create(L"holder");
    holder->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255.f, 255.f, 255.f, 255.f));
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(holder));
    std::shared_ptr<NSprite> child = NSprite::Create(NType::cg, L"child", L"red.png");
    ASSERT_TRUE(child);
    // A child's place is its top-left corner in its parent's space.
    child->GetState().FindComponent<CTransform>()->SetPositionXY(-256.f, -76.f);
    ASSERT_TRUE(holder->GetState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(child));

    const struct
    {
        float holderX;
        int childLeft;
    } steps[] = {{640.f, 384}, {740.f, 484}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.holderX);
        holder->GetState().FindComponent<CTransform>()->SetPositionXY(step.holderX, 360.f);
        // An update tick between the frames, as the main loop runs them.
        CObjMgr::GetInstance().Update();
        Frame();
        EXPECT_EQ(CountNotClear(), 32 * 32) << "the child only";
        EXPECT_EQ(CountOtherThan({step.childLeft, 284, 32, 32}, kRed), 0);
    }
}

TEST_F(SpriteDrawTest, TheSpriteBufferIsMadeOnTheFirstDrawAndKept)
{
    std::shared_ptr<NSprite> drawn = AddSprite(NType::cg, L"drawn", L"red.png", 100.f, 100.f);
    std::shared_ptr<NSprite> never = NSprite::Create(NType::cg, L"never", L"red.png");
    ASSERT_TRUE(never);
    EXPECT_FALSE(drawn->GetSpriteBuffer());
    Frame();
    const std::shared_ptr<CSpriteBuffer> first = drawn->GetSpriteBuffer();
    EXPECT_TRUE(first);
    Frame();
    EXPECT_EQ(drawn->GetSpriteBuffer(), first);
    EXPECT_FALSE(never->GetSpriteBuffer());
    EXPECT_FALSE(drawn->GetState().HasComponent<CSpriteBuffer>()) << "the buffer is no part of the record";
}

TEST_F(SpriteDrawTest, ALoadedSceneLooksAsItDidWhenSaved)
{
    AddSprite(NType::bg, L"back", L"quarters.png", kWidth / 2.f, kHeight / 2.f);
    std::shared_ptr<NSprite> chara = AddSprite(NType::cg, L"chara", L"red.png", 400.f, 300.f);
    chara->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255.f, 255.f, 255.f, 128.f));
    std::shared_ptr<NEmpty> holder = NEmpty::Create(L"holder");
    holder->GetState().FindComponent<CTransform>()->SetPositionXY(900.f, 500.f);
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(holder));
    std::shared_ptr<NSprite> child = NSprite::Create(NType::cg, L"child", L"red.png");
    ASSERT_TRUE(child);
    child->GetState().FindComponent<CTransform>()->SetPositionXY(20.f, 30.f);
    ASSERT_TRUE(holder->GetState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(child));
    Frame();
    const std::vector<uint8_t> before = Scene();

    pugi::xml_document doc;
    ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
    CObjMgr::GetInstance().RemoveEntities();
    CObjMgr::GetInstance().RemoveDead();
    chara.reset();
    holder.reset();
    child.reset();
    Frame();
    ASSERT_EQ(CountNotClear(), 0);
    ASSERT_TRUE(CObjMgr::GetInstance().CreateFromData(doc));
    Frame();
    EXPECT_TRUE(Scene() == before);
}

} // namespace
