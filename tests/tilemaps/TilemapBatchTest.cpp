// Tile layers drawn with the object pass's quads together: the same pixels as one draw per
// tile, over two tilesets, a half-transparent layer and a turned, scaled map, in fewer
// draw calls.

#include "tilemaps/MapScene.h"

#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/NTilemap.h"

#include <string>
#include <vector>

using namespace krw;
using namespace tilemaptest;

namespace {

class TilemapBatchTest : public MapScene
{
protected:
    // The scene target after one frame and the frame's draw calls.
    std::vector<uint8_t> DrawnTiles(bool batched, int& drawCalls)
    {
        Render().SetDrawBatching(batched);
        Frame();
        drawCalls = Render().GetFrameDrawCallCount();
        const GL::Image2D image = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
        const auto bytes = image.data();
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(TilemapBatchTest, TwoTilesetsAndATurnedHalfTransparentLayerKeepEveryPixel)
{
    // 6 x 4 cells: runs of tiles.png (ids 1 to 4) and tall.png (ids 5 to 10), some empty.
    json map = TinyMap();
    map["width"] = 6;
    map["height"] = 4;
    map["tilesets"] = json::array({Tileset("./tiles.png", 2, 2, 1), Tileset("./tall.png", 2, 3, 5)});
    map["layers"] = json::array({
        Layer("ground", {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 9, 10, 10, 10, 3, 4, 1, 2, 5, 6, 0, 7, 8}),
        Layer("over", {0, 5, 5, 5, 0, 0, 2, 2, 2, 0, 0, 0, 6, 7, 0, 0, 3, 3, 0, 0, 0, 4, 4, 4}),
    });
    MapFile("mixed.json", map);
    const std::shared_ptr<NTilemap> tilemap = Show(L"map", "mixed.json", 200, 150);
    ASSERT_TRUE(tilemap);
    CTransform* transform = tilemap->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTransform>();
    ASSERT_NE(transform, nullptr);
    transform->SetRotation({0.f, 0.f, 17.f});
    transform->SetScalePercent({350.f, 350.f, 100.f});
    const auto& layers = tilemap->GetAbstractState().FindComponent<CNode>()->GetChildren();
    ASSERT_EQ(layers.size(), 2u);
    auto over = std::dynamic_pointer_cast<NTilelayer>(layers[1]);
    ASSERT_TRUE(over);
    over->GetState(NStateGetMethod::PUSH).FindComponent<CColour>()->SetColour({255.f, 200.f, 255.f, 140.f});

    int singleCalls = 0;
    int batchedCalls = 0;
    const std::vector<uint8_t> single = DrawnTiles(false, singleCalls);
    const std::vector<uint8_t> batched = DrawnTiles(true, batchedCalls);
    ASSERT_EQ(single.size(), batched.size());
    int differing = 0;
    for (size_t i = 0; i < single.size(); ++i)
        differing += single[i] != batched[i] ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // Tiles were drawn, and runs of one tileset share their calls.
    EXPECT_GT(Render().GetRenderCallCount(), 30);
    EXPECT_LT(batchedCalls, singleCalls - 20);
}

} // namespace
