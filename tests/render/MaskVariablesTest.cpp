/*
 * Draws a red target through the sprite program after set_mask_variables has turned the target's
 * mask reference into uniforms, and reads the pixels back. A test attaches a mask object or only
 * names one, then calls DrawTarget, which clears the target, asks set_mask_variables and draws
 * only if that agrees. The outcome is judged by that answer, by the mode uniform left in the
 * program and by pixels on either side of the mask's edge. Masks are found among the entities
 * under the root, so objects have to be added there.
 */
#include "buffers/Texture.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "render/CameraMgr.h"
#include "render/MaskVariables.h"
#include "render/RenderFixture.h"
#include "render/ShaderSpriteAnimationImpl.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"

#include <GLES3/gl3.h>

#include <vector>

using namespace krw;
using namespace rendertest;

namespace {

struct sPicture : public NState_Abstract
{
    sPicture() = default;
    sPicture(const sPicture&) = default;
};

// An image object: transform, renderable, colour, mask reference and a picture of one
// colour and size.
class NPicture : public StateObj<sPicture>
{
public:
    // Targets and masks are built alike and differ only in type, name, size and colour. The
    // accessors below rely on these components being added here, as they dereference without a
    // check.
    NPicture(NType type, const std::wstring& name, CoreMath::Vector2<int> size, Rgba colour) : StateObj(type, name)
    {
        sPicture& state = GetState();
        state.EmplaceComponent(std::make_unique<CTransform>());
        state.EmplaceComponent(std::make_unique<CRenderable>());
        state.EmplaceComponent(std::make_unique<CColour>());
        state.EmplaceComponent(std::make_unique<CMask>());
        auto* animation = state.EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
        std::vector<uint8_t> pixels;
        // Four bytes for each pixel in RGBA order, the same colour throughout: a 4 x 8 mask takes
        // 128 bytes.
        for (int i = 0; i < size.x * size.y; ++i)
            for (int ch = 0; ch < 4; ++ch)
                pixels.push_back(uint8_t(colour[size_t(ch)]));
        auto texture = std::make_shared<Texture>();
        texture->loadFromData(GL::Image2D(GL::PixelFormat::RGBA8Unorm, size, std::move(pixels), 4));
        // The rectangle spans the whole picture, so texels and object pixels match one to one at
        // 100 %.
        animation->SetTexture(texture, {0.f, 0.f, 1.f, 1.f});
    }

    CMask& Mask() { return *GetState().FindComponent<CMask>(); }
    CTransform& Transform() { return *GetState().FindComponent<CTransform>(); }
};

// An 8 x 8 scene with an 8 x 8 red target at the origin; mask pictures are 4 x 8 and
// white, so at 100 % a mask covers the target's left half.
class MaskVariablesTest : public RenderFixture
{
protected:
    MaskVariablesTest() : RenderFixture(8, 8) {}

    void SetUp() override
    {
        RenderFixture::SetUp();
        // The camera has the size of the framebuffer, so scene coordinates are pixel coordinates.
        StartCamera(8, 8);
        _target = Add(NType::cg, L"target", {8, 8}, {255, 0, 0, 255});
        _colour.setStorage(GL::TextureFormat::RGBA8, {8, 8});
        _framebuffer.attachColorTexture(0, _colour);
        // The unit square, y downwards, with the top row at v = 1.
        const std::vector<float> strip{0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0};
        GL::Buffer vertices;
        vertices.setData(std::span<const float>(strip));
        // A vertex is five floats, 20 bytes: position in the first three, texture coordinates in
        // the last two, starting at byte 12.
        _quad.addVertexBuffer(std::move(vertices), 20, {{0, 3, 0}, {1, 2, 12}}).setCount(4);
        ASSERT_TRUE(_sprite.IsLinked());
    }

    std::shared_ptr<NPicture> Add(NType type, const std::wstring& name, CoreMath::Vector2<int> size, Rgba colour)
    {
        auto picture = std::make_shared<NPicture>(type, name, size, colour);
        // Being a child of the root is what lets a mask be found by its name.
        Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(picture);
        return picture;
    }
    std::shared_ptr<NPicture> AddMask(const std::wstring& name)
    {
        return Add(NType::mask, name, {4, 8}, {255, 255, 255, 255});
    }

    // set_mask_variables for the target and, when it allows, the target drawn with the
    // sprite program (source replacing destination). Answers set_mask_variables.
    bool DrawTarget()
    {
        // Cleared before the mask is asked for, so a refused drawing leaves zeros and no trace of
        // an earlier round.
        _framebuffer.clearColor(0, {0, 0, 0, 0}).bind();
        glDisable(GL_DEPTH_TEST);
        // With blending on, the colour of a fully masked pixel would be lost. Replacing keeps what
        // the program wrote, so a test can tell {255, 255, 255, 0} from the cleared zeros.
        CRenderMgr::ApplyBlendMode(BlendModes::BlendNone);
        if (!_sprite.set_mask_variables(*_target, _target->Mask()))
            return false;
        GL::Texture2D* texture = GetState().GetTexture()->GetGLTexture();
        // The program samples a current and a next animation frame; giving both the same picture
        // makes the blend between them irrelevant.
        texture->bind(NShader_SpriteAnimationImpl::kUnitFirst);
        texture->bind(NShader_SpriteAnimationImpl::kUnitNext);
        _sprite.setUniform(_sprite._colourUniform, glm::vec4(1.f));
        // The scaling applies first and turns the unit square into the target's 8 x 8; the
        // camera's matrix then places it.
        _sprite.setUniform(_sprite._transformationProjectionMatrixUniform,
                           CCameraMgr::GetInstance().GetTransformationProjectionMatrix(_target->Transform(), 0) *
                               Matrix4::scaling({8.f, 8.f, 1.f}));
        _sprite.setUniform(_sprite.time_passed_fraction, 0.f);
        _sprite.draw(_quad);
        return true;
    }
    // Despite its name this answers the target's animation controller, not a state.
    CSpriteAnimationCtrl& GetState() { return *_target->GetState().FindComponent<CSpriteAnimationCtrl>(); }
    GLint MaskMode()
    {
        // Starts at -1, which is no valid mode, so a query that writes nothing does not pass for
        // "no mask".
        GLint mode = -1;
        glGetUniformiv(_sprite.id(), _sprite.texture_use_alpha_mask, &mode);
        return mode;
    }
    Rgba At(int x, int y) { return PixelFromTop(_framebuffer.read({0, 0, 8, 8}), x, y); }

    std::shared_ptr<NPicture> _target;
    NShader_SpriteAnimationImpl _sprite;
    GL::Texture2D _colour;
    GL::Framebuffer _framebuffer{CoreMath::RectI{0, 0, 8, 8}};
    GL::Mesh _quad{GL::MeshPrimitive::TriangleStrip};
};

// Outside a multiply mask the pixel comes out white with alpha 0, while inside an inverse mask it
// keeps its red and loses only its alpha. Under normal blending neither would show.
TEST_F(MaskVariablesTest, AMaskObjectCutsTheTargetByItsKind)
{
    const struct
    {
        const char* what;
        int32_t applyType;
        float scalePercent;
        bool drawn;
        Rgba inside;
        Rgba outside;
    } cases[] = {
        {"multiply: inside kept, outside gone", CMask::kApplyNormal, 100.f, true, {255, 0, 0, 255}, {255, 255, 255, 0}},
        {"inverse: inside gone, outside kept", CMask::kApplyInverted, 100.f, true, {255, 0, 0, 0}, {255, 0, 0, 255}},
        {"a multiply mask at 0 % hides the target", CMask::kApplyNormal, 0.f, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        std::shared_ptr<NPicture> mask = AddMask(L"mask");
        mask->Transform().SetScalePercent({c.scalePercent, c.scalePercent, 100.f});
        ASSERT_TRUE(_target->Mask().SetMask(mask, c.applyType));
        EXPECT_EQ(DrawTarget(), c.drawn) << c.what;
        if (c.drawn)
        {
            // The uniform is the apply type plus one, because 0 stands for drawing without a mask.
            EXPECT_EQ(MaskMode(), c.applyType + 1) << c.what;
            // The mask is as high as the target, so the top and bottom rows must agree. Column 1
            // lies within its four columns, column 6 beyond them.
            for (int row : {0, 7})
            {
                EXPECT_EQ(At(1, row), c.inside) << c.what << " row " << row;
                EXPECT_EQ(At(6, row), c.outside) << c.what << " row " << row;
            }
        }
        // The next round adds a mask of the same name, so this one must not remain among the
        // entities.
        mask->Destroy();
    }
}

TEST_F(MaskVariablesTest, AnInverseMaskOfNoAreaStillLetsTheTargetDraw)
{
    std::shared_ptr<NPicture> mask = AddMask(L"mask");
    // An inverse mask with no area hides nothing. The refusal that a multiply mask gets at 0 %
    // must therefore not apply here.
    mask->Transform().SetScalePercent({0.f, 0.f, 100.f});
    ASSERT_TRUE(_target->Mask().SetMask(mask, CMask::kApplyInverted));
    EXPECT_TRUE(DrawTarget());
}

TEST_F(MaskVariablesTest, ADeadMaskIsForgottenAndTheTargetDrawsUnmasked)
{
    std::shared_ptr<NPicture> mask = AddMask(L"mask");
    ASSERT_TRUE(_target->Mask().SetMask(mask, CMask::kApplyNormal));
    // The local pointer still holds the object, so the mask has to be recognised as destroyed, not
    // merely as released.
    mask->Destroy();
    EXPECT_TRUE(DrawTarget());
    EXPECT_EQ(_target->Mask().mask_obj, nullptr);
    EXPECT_TRUE(_target->Mask().mask_name.empty());
    EXPECT_EQ(MaskMode(), 0);
    // Column 6 would have been cut away by the mask, so full red here shows that it no longer
    // counts.
    EXPECT_EQ(At(6, 3), Rgba({255, 0, 0, 255}));
}

TEST_F(MaskVariablesTest, ANamedMaskNotYetCreatedIsOneErrorLineAndNoDrawingUntilItExists)
{
    // Only the name is set, as with a reference that comes before its object. The lookup is
    // repeated at each drawing, yet three failed ones must log a single line.
    _target->Mask().mask_name = L"later";
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(DrawTarget()) << frame;
    EXPECT_EQ(_log.Count(L"FAILED CHECK: result.is_valid_search && result.foundEntity"), 1u);
    EXPECT_EQ(_log.Count(L"INFO"), 0u) << "the check carries no information";

    AddMask(L"later");
    // The same lookup now succeeds without the name being set again, and the object found is kept
    // in the mask reference.
    EXPECT_TRUE(DrawTarget());
    EXPECT_NE(_target->Mask().mask_obj, nullptr);
    EXPECT_EQ(At(1, 3), Rgba({255, 0, 0, 255}));
    EXPECT_EQ(At(6, 3), Rgba({255, 255, 255, 0}));
    // Still the one line from before: the successful drawing adds none.
    EXPECT_EQ(_log.Count(L"FAILED CHECK: result.is_valid_search"), 1u);
}

TEST_F(MaskVariablesTest, NoMaskNamedMeansNoMask)
{
    // An empty name is no failed lookup: the target draws whole and the mode stays 0.
    EXPECT_TRUE(DrawTarget());
    EXPECT_EQ(MaskMode(), 0);
    EXPECT_EQ(At(6, 3), Rgba({255, 0, 0, 255}));
}

} // namespace
