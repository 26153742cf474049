// The nine-slice image: the program values its cuts and size give, the refusals of Create
// and of a save, and the picture read back (corners pixel for pixel, the middle stretched
// or repeated).

#include "sprites/EffectObjectFixture.h"

#include "components/Mask.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"
#include "render/effects/NShader_NineCGImpl.h"
#include "sprites/effects/NMask.h"
#include "sprites/effects/NNineCG.h"
#include "support/LogCapture.h"

#include <glm/vec2.hpp>

#include <string>

using namespace krw;
using namespace effectobjtest;

namespace {

using Size = CoreMath::Vector2<int>;

// Follows a nine-slice image from its cuts and requested size to the program values and on to the
// drawn pixels. Create checks the cuts, may adjust the size, and stores the result in the state,
// the sprite component and the transform, while the shader object receives the cuts as fractions.
// Loading a saved element passes through the same checks, which the last test shows by damaging
// the saved text. The drawing tests use a picture whose pixels all differ, so a wrong source pixel
// is noticed, and one covers the program that nine-slice objects share.
class NineSliceTest : public EffectObjectTest
{
protected:
    // Compares whole lines, where the fixture's Errors accepts a line that merely contains the
    // text. That is how a test can tell that nothing was added to the message.
    size_t ErrorLinesEqualTo(std::wstring_view text) const
    {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.type == LogType::Error && line.text == text)
                ++count;
        return count;
    }

    void SetUp() override
    {
        EffectObjectTest::SetUp();
        // With cuts at 10 and 20 this picture splits into three equal parts of 10 px each way.
        Solid("frame30.png", 30, 30, {255, 255, 255, 255});
        // Every pixel its own: red counts columns, green rows.
        Picture("grid6.png", 6, 6, [](int x, int y) { return Rgba(x * 40 + 10, y * 40 + 10, 0, 255); });
    }
};

TEST_F(NineSliceTest, ProgramValuesForA30PixelImage)
{
    const struct
    {
        const char* what;
        // The middle is what remains after the two 10 px borders: width 100 gives 80 / 10 = 8
        // copies, height 60 gives 4, and the drawn cuts lie at 10 / 100 and 90 / 100. For width 95
        // the middle of 75 px makes 7.5 copies, taken as 8. Type 1 widens the image to 100 to fit
        // them; type 2 keeps 95 and squeezes them in, with cuts at 10 / 95 and 85 / 95.
        int32_t stretchType;
        Size start;
        Size drawn;
        float timesU, timesV;
        glm::vec2 extendedU, extendedV;
    } cases[] = {
        {"stretched", 0, {100, 60}, {100, 60}, 8, 4, {0.1f, 0.9f}, {1.f / 6, 5.f / 6}},
        {"repeated, width rounded to whole copies", 1, {95, 60}, {100, 60}, 8, 4, {0.1f, 0.9f}, {1.f / 6, 5.f / 6}},
        {"repeated and fitted, size kept", 2, {95, 60}, {95, 60}, 8, 4, {10.f / 95, 85.f / 95}, {1.f / 6, 5.f / 6}},
        {"at the texture's own size", 0, {30, 30}, {30, 30}, 1, 1, {1.f / 3, 2.f / 3}, {1.f / 3, 2.f / 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NNineCG> nine = NNineCG::Create(L"nine", c.stretchType, L"frame30.png", {10, 20}, {10, 20}, c.start);
        ASSERT_TRUE(nine);
        const sNineCG& state = nine->GetState();
        // Create writes the adjusted size back, so start_size can differ from the size passed in.
        // The sprite's render size and the transform's bounds must agree with it.
        EXPECT_EQ(state.start_size, c.drawn);
        EXPECT_EQ(state.FindComponent<CSpriteAnimationCtrl>()->_data.texture_render_size_override, c.drawn);
        EXPECT_EQ(state.FindComponent<CTransform>()->GetBounds(),
                  (CoreMath::Vector3<float>{float(c.drawn.x), float(c.drawn.y), 0.f}));
        const NShader_NineCGImpl& shader = *nine->GetShader();
        EXPECT_EQ(shader.stretch_type, c.stretchType);
        EXPECT_EQ(shader.original_times_in_extended_u, c.timesU);
        EXPECT_EQ(shader.original_times_in_extended_v, c.timesV);
        // Cuts in the source picture are fractions of its 30 px and do not depend on the drawn
        // size: 10 / 30 and 20 / 30.
        EXPECT_NEAR(shader.x_cuts_u.x, 1.f / 3, 1e-6f);
        EXPECT_NEAR(shader.x_cuts_u.y, 2.f / 3, 1e-6f);
        // The top cut at 10 px from the top is v = 2/3 from the bottom.
        EXPECT_NEAR(shader.y_cuts_v.x, 1.f / 3, 1e-6f);
        EXPECT_NEAR(shader.y_cuts_v.y, 2.f / 3, 1e-6f);
        EXPECT_NEAR(shader.x_cuts_u_in_extended.x, c.extendedU.x, 1e-6f);
        EXPECT_NEAR(shader.x_cuts_u_in_extended.y, c.extendedU.y, 1e-6f);
        EXPECT_NEAR(shader.y_cuts_v_in_extended.x, c.extendedV.x, 1e-6f);
        EXPECT_NEAR(shader.y_cuts_v_in_extended.y, c.extendedV.y, 1e-6f);
    }
}

TEST_F(NineSliceTest, CreateRefusesCutsAndSizesThatDoNotFit)
{
    const struct
    {
        const char* what;
        // A pair of cuts must satisfy 0 < first < second <= texture size, so 31 is refused and 30,
        // on the edge, is accepted. The size must reach the texture's in both directions: 20 x 30
        // fails on its width alone.
        Size cutX, cutY, start;
        // Null marks the row that Create must accept.
        const wchar_t* error;
    } cases[] = {
        {"a cut at 0", {0, 20}, {10, 20}, {100, 60}, L"invalid input"},
        {"equal cuts", {20, 20}, {10, 20}, {100, 60}, L"invalid input"},
        {"cuts in the wrong order", {10, 20}, {20, 10}, {100, 60}, L"invalid input"},
        {"a second cut past the texture", {10, 31}, {10, 20}, {100, 60}, L"invalid input"},
        {"a size below the texture", {10, 20}, {10, 20}, {20, 30},
         L"start_size: (20, 30) cannot be less than texture_size: (30, 30)"},
        {"a right cut on the texture's edge", {10, 30}, {10, 30}, {30, 30}, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so that the count of 1 below belongs to this call.
        _log.Clear();
        std::shared_ptr<NNineCG> nine = NNineCG::Create(L"nine", 0, L"frame30.png", c.cutX, c.cutY, c.start);
        EXPECT_EQ(nine == nullptr, c.error != nullptr);
        if (c.error)
        {
            EXPECT_EQ(Errors(c.error), 1u);
        }
        if (c.error && std::wstring_view(c.error) == L"invalid input")
        {
            EXPECT_EQ(ErrorLinesEqualTo(L"invalid input"), 1u) << "the text alone, without a location";
        }
    }
    _log.Clear();
    // Unlike the bare "invalid input", the size error is logged with the function it came from.
    ASSERT_FALSE(NNineCG::Create(L"nine", 0, L"frame30.png", {10, 20}, {10, 20}, {20, 30}));
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"start_size: (20, 30)", L"Create"));
}

TEST_F(NineSliceTest, CornersKeepTheirPixelsAndTheMiddleStretchesOrRepeats)
{
    // The 6 x 6 grid cut at 2 and 4 both ways, drawn 10 x 8 with its top-left corner at
    // (300, 200).
    const struct
    {
        int32_t stretchType;
        // The picture's column shown in each drawn column of the top row.
        int columns[10];
    } cases[] = {
        {0, {0, 1, 2, 2, 2, 3, 3, 3, 4, 5}},
        {1, {0, 1, 2, 3, 2, 3, 2, 3, 4, 5}},
        {2, {0, 1, 2, 3, 2, 3, 2, 3, 4, 5}},
    };
    const auto texel = [](int x, int y) { return Rgba(x * 40 + 10, y * 40 + 10, 0, 255); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stretchType);
        std::shared_ptr<NNineCG> nine =
            Added(NNineCG::Create(L"nine", c.stretchType, L"grid6.png", {2, 4}, {2, 4}, {10, 8}));
        ASSERT_TRUE(nine);
        // Half of 10 x 8 is 5 x 4, which puts the top-left pixel at (300, 200).
        PlaceCentre(*nine, 305, 204);
        Frame();
        for (int dy : {0, 1, 6, 7})
            for (int dx : {0, 1, 8, 9})
            {
                // Maps a drawn corner pixel back to the 6 x 6 picture: columns 8 and 9 come from 4
                // and 5, and rows 6 and 7 from 4 and 5.
                const int x = dx < 2 ? dx : dx - 4;
                const int y = dy < 2 ? dy : dy - 2;
                EXPECT_EQ(At(300 + dx, 200 + dy), texel(x, y)) << "corner pixel " << dx << ", " << dy;
            }
        for (int dx = 0; dx < 10; ++dx)
            EXPECT_EQ(At(300 + dx, 200), texel(c.columns[dx], 0)) << "top row, column " << dx;
        ClearTree();
    }
}

TEST_F(NineSliceTest, AMissingMaskLeavesTheObjectDrawnWithoutAnotherObjectsMask)
{
    // "hidden" is masked (multiply) by a mask far away from it, so none of it shows; it is
    // drawn first and leaves its mask values in the program every nine-slice shares.
    Picture("opaque8.png", 8, 8, [](int, int) { return Rgba(255, 255, 255, 255); });
    std::shared_ptr<NMask> mask = Added(NMask::Create(L"m", L"opaque8.png", L""));
    ASSERT_TRUE(mask);
    // The mask covers 8 x 8 pixels around (600, 500). A multiply mask hides what lies outside it,
    // so an object at (100, 100) disappears completely.
    PlaceCentre(*mask, 600, 500);
    std::shared_ptr<NNineCG> hidden = Added(NNineCG::Create(L"hidden", 0, L"frame30.png", {10, 20}, {10, 20}, {30, 30}));
    ASSERT_TRUE(hidden);
    PlaceCentre(*hidden, 100, 100);
    hidden->GetState().FindComponent<CMask>()->mask_name = L"m";
    std::shared_ptr<NNineCG> shown = Added(NNineCG::Create(L"shown", 0, L"frame30.png", {10, 20}, {10, 20}, {30, 30}));
    ASSERT_TRUE(shown);
    PlaceCentre(*shown, 200, 100);
    // No object has this name, so the lookup fails when the object is drawn, after the masked one
    // has used the same program.
    shown->GetState().FindComponent<CMask>()->mask_name = L"absent";
    _log.Clear();
    const Rgba white(255, 255, 255, 255);
    // The second frame starts with the program as the first left it, and also shows that the
    // failed lookup is logged once and not per frame.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        EXPECT_NE(At(100, 100), white) << "masked away";
        EXPECT_EQ(At(200, 100), white) << "drawn although its mask does not exist";
    }
    EXPECT_EQ(Errors(L"result.is_valid_search && result.foundEntity"), 1u);
}

TEST_F(NineSliceTest, ALoadRunsCreatesChecksAgain)
{
    // The requested width 95 has already become 100 when the tree is saved.
    Added(NNineCG::Create(L"nine", 1, L"frame30.png", {10, 20}, {10, 20}, {95, 60}));
    const std::string saved = SaveTree();
    ClearTree();
    ASSERT_TRUE(LoadTree(saved));
    auto loaded = std::dynamic_pointer_cast<NNineCG>(CObjHelper::getObjWithName(L"nine"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetState().start_size, (Size{100, 60})) << "taken as saved";
    ASSERT_TRUE(loaded->GetShader());
    // The program values are not merely defaults after a load: 8 copies again follow from the
    // width 100.
    EXPECT_EQ(loaded->GetShader()->original_times_in_extended_u, 8.f);

    const struct
    {
        const char* what;
        // Literal text as the save writes it, attribute order included; the replacement changes
        // the values and leaves the element well formed.
        std::string from, to;
        const wchar_t* error;
    } broken[] = {
        {"a zero cut", R"(<cut_x x="10" y="20")", R"(<cut_x x="0" y="0")", L"invalid input"},
        {"a size below the texture", R"(<start_size x="100" y="60")", R"(<start_size x="0" y="0")",
         L"start_size: (0, 0) cannot be less than texture_size: (30, 30)"},
    };
    for (const auto& b : broken)
    {
        SCOPED_TRACE(b.what);
        std::string text = saved;
        const size_t at = text.find(b.from);
        // If the saved format changed, the text would stay undamaged and load normally, so the
        // test stops here instead.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, b.from.size(), b.to);
        // Removes the nine-slice of the load before, which the lookup by name would otherwise
        // find.
        ClearTree();
        _log.Clear();
        EXPECT_FALSE(LoadTree(text)) << "the tree's loader reports the object it lost";
        EXPECT_FALSE(CObjHelper::getObjWithName(L"nine")) << "refused";
        EXPECT_EQ(Errors(b.error), 1u);
    }
}

} // namespace
