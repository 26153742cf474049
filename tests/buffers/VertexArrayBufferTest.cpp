// Render commands of a skeleton drawn through a vertex-array buffer into the scene target
// over a grey background, read back. The object sits at the top-left corner on the camera,
// so a command's coordinates are application pixels.

#include "buffers/SpriteScene.h"
#include "buffers/Texture.h"
#include "buffers/VertexArrayBuffer.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "support/FailedCheckRecorder.h"

#include <GLES3/gl3.h>

#include <array>

using namespace krw;
using namespace spritetest;

namespace {

// Sets up one object, one white texture and one vertex-array buffer for each test. The tests call
// Render on the buffer themselves, after the scene has been cleared, so whatever differs from the
// grey comes from their own commands.
class VertexArrayBufferTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        SpriteScene::SetUp();
        // Must be set before Frame clears the scene. The tests recognise this 100 grey as "nothing
        // drawn", and the blending test adds to it.
        Vars().clear.setCurVal(CoreMath::Colour(100.f, 100.f, 100.f, 255.f));
        _skeleton = Add(L"skeleton", nullptr, 0, 0, {0.f, 0.f, 1.f, 1.f}, NType::extern_spine_cg,
                        kOmitAnimation | kOmitBuffer);
        _skeleton->Renderable()._camera_relationship = static_cast<int32_t>(CameraRelationship::on_camera);
        // White leaves the object's colour unchanged when multiplied with it, so a pixel read back
        // shows tint and blending alone. The commands take a raw pointer to the texture, and this
        // member keeps it alive.
        _white = MakeTexture(4, 4, [](int, int) { return Rgba(255, 255, 255, 255); });
        // The camera matrices and a cleared scene, then the commands draw into it.
        Frame();
        Render().BindForRendering();
    }

    // A square of two triangles between the corners.
    static std::vector<VertexArrayVertex> Square(float x0, float y0, float x1, float y1)
    {
        // The corners go round the square from (x0, y0). The last two values are texture
        // coordinates: the vertical one is 1 at y0 and 0 at y1, because y grows downwards on
        // screen while texture rows start at the bottom.
        return {{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x1, y1, 1, 0}, {x0, y1, 0, 0}};
    }
    static const std::vector<uint16_t>& SquareIndices()
    {
        // The two triangles share the diagonal from corner 0 to corner 2. The vector is static so
        // that the returned reference stays valid after the call.
        static const std::vector<uint16_t> s_indices{0, 1, 2, 0, 2, 3};
        return s_indices;
    }
    // The blend mode GL has now.
    static BlendMode CurrentBlend()
    {
        // Asks GL itself, so a mode that was set but not put back is noticed. The order, source,
        // destination and equation for colour and then for alpha, must match the BlendMode
        // constructor.
        GLint v[6];
        glGetIntegerv(GL_BLEND_SRC_RGB, &v[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &v[1]);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &v[2]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &v[3]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &v[4]);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &v[5]);
        return BlendMode(v[0], v[1], v[2], v[3], v[4], v[5]);
    }

    std::shared_ptr<NPictureObj> _skeleton;
    std::shared_ptr<Texture> _white;
    CVertexArrayBuffer _buffer;
};

TEST_F(VertexArrayBufferTest, TwoCommandsOfOneFrameBothAppear)
{
    const VertexArrayCommand command{_white.get(), BlendModes::BlendAlpha};
    _buffer.Render(*_skeleton, Square(100, 100, 200, 200), SquareIndices(), command);
    // Goes through the same buffer object as the first square, whose pixels must survive the
    // second upload. The point at x = 250 lies in the gap between them and shows that the two
    // shapes aren't joined.
    _buffer.Render(*_skeleton, Square(300, 100, 400, 200), SquareIndices(), command);
    EXPECT_EQ(At(150, 150), Rgba(255, 255, 255, 255));
    EXPECT_EQ(At(350, 150), Rgba(255, 255, 255, 255));
    EXPECT_EQ(At(250, 150), Rgba(100, 100, 100, 255));
}

TEST_F(VertexArrayBufferTest, TheObjectColourTintsTheCommand)
{
    const struct
    {
        CoreMath::Colour colour;
        Rgba expected;
    } cases[] = {
        {CoreMath::Colour(255, 0, 0, 255), Rgba(255, 0, 0, 255)},
        {CoreMath::Colour(255, 255, 255, 0), Rgba(100, 100, 100, 255)},
    };
    for (const auto& c : cases)
    {
        // Without this the second row would fail: an object with alpha 0 adds nothing, so the red
        // square of the first row would still be there instead of the grey.
        Render().ClearRender();
        _skeleton->Colour().SetColour(c.colour);
        _buffer.Render(*_skeleton, Square(100, 100, 200, 200), SquareIndices(), {_white.get(), BlendModes::BlendAlpha});
        EXPECT_EQ(At(150, 150), c.expected);
    }
}

TEST_F(VertexArrayBufferTest, EachCommandBlendsItsOwnWayAndTheDefaultComesBack)
{
    const BlendMode defaultMode = Render().GetDefaultBlendMode();
    // Red 100 keeps the sum below the limit of 255: added to the grey it gives 100 + 100 = 200,
    // while green and blue stay at 100 + 0. With alpha 255 the alpha blend replaces the grey
    // completely and leaves (100, 0, 0).
    _skeleton->Colour().SetColour(CoreMath::Colour(100, 0, 0, 255));
    _buffer.Render(*_skeleton, Square(100, 100, 200, 200), SquareIndices(), {_white.get(), BlendModes::BlendAdd});
    EXPECT_EQ(CurrentBlend(), defaultMode);
    _buffer.Render(*_skeleton, Square(300, 100, 400, 200), SquareIndices(), {_white.get(), BlendModes::BlendAlpha});
    EXPECT_EQ(CurrentBlend(), defaultMode);
    EXPECT_EQ(At(150, 150), Rgba(200, 100, 100, 255)) << "added to the grey";
    EXPECT_EQ(At(350, 150), Rgba(100, 0, 0, 255)) << "drawn over the grey";
}

TEST_F(VertexArrayBufferTest, ACommandNamingAMissingVertexIsNotDrawn)
{
    // Four vertices allow indices 0 to 3, so the last index is one too high.
    const std::vector<uint16_t> bad{0, 1, 2, 0, 2, 4};
    for (int frame = 0; frame < 3; ++frame)
        _buffer.Render(*_skeleton, Square(100, 100, 200, 200), bad, {_white.get(), BlendModes::BlendAlpha});
    EXPECT_EQ(At(150, 150), Rgba(100, 100, 100, 255));
    // Three attempts, one message: a bad command repeated frame after frame must not flood the
    // log.
    EXPECT_EQ(_log.Count(L"a render command names a vertex past its 4 vertices"), 1u);
    // A command without a texture draws nothing and says nothing.
    _buffer.Render(*_skeleton, Square(100, 100, 200, 200), SquareIndices(), {nullptr, BlendModes::BlendAlpha});
    EXPECT_EQ(At(150, 150), Rgba(100, 100, 100, 255));
}

TEST_F(VertexArrayBufferTest, WithoutAMaskComponentNothingIsDrawn)
{
    // Collects the failed check so that its text can be examined below. It has to exist before the
    // Render call that triggers it.
    krwtest::FailedCheckRecorder checks;
    auto unmasked = Add(L"unmasked", nullptr, 0, 0, {0.f, 0.f, 1.f, 1.f}, NType::extern_spine_cg,
                        kOmitAnimation | kOmitBuffer | kOmitMask);
    unmasked->Renderable()._camera_relationship = static_cast<int32_t>(CameraRelationship::on_camera);
    _buffer.Render(*unmasked, Square(100, 100, 200, 200), SquareIndices(), {_white.get(), BlendModes::BlendAlpha});
    EXPECT_EQ(At(150, 150), Rgba(100, 100, 100, 255));
    // ASSERT, because the next line reads the first entry and would go past the end of an empty
    // list.
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"state.HasComponent<CMask>()"), std::wstring::npos);
}

TEST_F(VertexArrayBufferTest, WithoutATransformTheComponentAccessorReportsAndNothingIsDrawn)
{
    krwtest::FailedCheckRecorder checks;
    auto unplaced = Add(L"unplaced", nullptr, 0, 0, {0.f, 0.f, 1.f, 1.f}, NType::extern_spine_cg,
                        kOmitAnimation | kOmitBuffer | kOmitTransform);
    _buffer.Render(*unplaced, Square(100, 100, 200, 200), SquareIndices(), {_white.get(), BlendModes::BlendAlpha});
    EXPECT_EQ(At(150, 150), Rgba(100, 100, 100, 255));
    ASSERT_EQ(checks.Texts().size(), 1u);
    // Here the report comes from GetComponent, not from a condition tested in the buffer, so the
    // check's text is a bare "false" and the function name tells where it arose.
    EXPECT_TRUE(checks.Texts()[0].starts_with(L"FAILED CHECK: false \n")) << NHelper::toUtf8(checks.Texts()[0]);
    EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:GetComponent\n"), std::wstring::npos);
}

} // namespace
