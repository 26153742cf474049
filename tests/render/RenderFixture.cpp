/*
 * Gives render tests a GL context, the engine's managers and coloured quads to look at. SetUp
 * makes the core state and the object manager, and StartRender adds the camera and the render
 * manager on top; TearDown takes them down in the opposite order. Quads added under the root draw
 * themselves through the camera's matrices. The read helpers return images whose rows start at the
 * bottom, which PixelFromTop turns round.
 */
#include "render/RenderFixture.h"

#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "render/CameraMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"


namespace rendertest {

Rgba PixelFromTop(const krw::GL::Image2D& image, int x, int rowFromTop)
{
    // In an image 4 rows high, row 1 from the top is 4 - 1 - 1 = 2 counted from the bottom.
    const uint8_t* p = image.PixelAt(x, image.size().y - 1 - rowFromTop);
    return {p[0], p[1], p[2], p[3]};
}

NQuadObj::NQuadObj(const std::wstring& name, float x, float y, float w, float h,
                   const CoreMath::Colour& colour_, const krw::BlendMode& blend)
    : StateObj<sQuadObj>(krw::NType::cg, name), width(w), height(h), colour(colour_)
{
    // Render dereferences both components without a check, so they have to be put in here.
    sQuadObj& state = GetState();
    auto transform = std::make_unique<krw::CTransform>();
    transform->SetPositionXY(x, y);
    state.EmplaceComponent(std::move(transform));
    auto renderable = std::make_unique<krw::CRenderable>();
    renderable->blendMode = blend;
    state.EmplaceComponent(std::move(renderable));
}

void NQuadObj::Render()
{
    if (!_quad)
        _quad = std::make_shared<krw::CSquareColouredImpl>();
    sQuadObj& state = GetState();
    krw::CTransform& transform = *state.FindComponent<krw::CTransform>();
    const krw::CRenderable& renderable = *state.FindComponent<krw::CRenderable>();
    krw::CRenderMgr& render = krw::CRenderMgr::GetInstance();
    krw::CRenderMgr::ApplyBlendMode(renderable.blendMode);
    // The product applies right to left: the square is scaled to width and height first, then
    // placed and projected.
    _quad->Draw(krw::CCameraMgr::GetInstance().GetTransformationProjectionMatrix(transform,
                                                                               renderable._camera_relationship) *
                    krw::Matrix4::scaling({width, height, 1.f}),
                colour);
    render.CountRenderCall(GetName());
    krw::CRenderMgr::ApplyBlendMode(render.GetDefaultBlendMode());
}

RenderFixture::RenderFixture(int windowWidth, int windowHeight)
    : _windowWidth(windowWidth), _windowHeight(windowHeight), _gl(windowWidth, windowHeight)
{
}

void RenderFixture::SetUp()
{
    // The context is made in the constructor, where gtest's fatal assertions cannot be used, so
    // the check waits until here.
    ASSERT_TRUE(_gl.Ready()) << _gl.Error();
    krw::ForgetReportedDataChecks();
    krw::CoreMgr::CreateInstance(&_app);
    krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
    krw::CObjMgr::CreateInstance();
}

void RenderFixture::TearDown()
{
    // gtest calls TearDown even after SetUp stopped at its first check, and a test need not have
    // started rendering, hence the guard.
    if (krw::CRenderMgr::Exists())
        krw::CRenderMgr::DestroyInstance();
    // The camera manager was given the address of a slot in the game state, so it goes before the
    // states are cleared.
    krw::CCameraMgr::DestroyInstance();
    if (krw::CObjMgr::Exists())
        krw::CObjMgr::DestroyInstance();
    if (krw::CoreMgr::Exists())
    {
        krw::CoreMgr::GetInstance().GetVNStates().clear();
        krw::CoreMgr::DestroyInstance();
    }
}

void RenderFixture::StartCamera(int appWidth, int appHeight)
{
    // As the application does it: the camera manager on the game state's camera slot, then
    // the resolution, which computes the matrices. The camera never moves in these tests,
    // so they serve every frame drawn afterwards.
    if (!krw::CCameraMgr::Exists())
        krw::CCameraMgr::CreateInstance(&Entities().pCamera);
    krw::CCameraMgr::GetInstance().setBackbufferSize({appWidth, appHeight});
}

bool RenderFixture::StartRender(int appWidth, int appHeight)
{
    StartCamera(appWidth, appHeight);
    if (!krw::CRenderMgr::Exists())
        krw::CRenderMgr::CreateInstance();
    // The viewport follows the window while Init gets the application size, so a test can make the
    // two differ.
    Render().GetDefaultFramebuffer().setViewport({0, 0, _windowWidth, _windowHeight});
    return Render().Init(appWidth, appHeight);
}

std::shared_ptr<NQuadObj> RenderFixture::AddQuad(const std::wstring& name, float x, float y, float w, float h,
                                                 const CoreMath::Colour& colour, const krw::BlendMode& blend)
{
    auto quad = std::make_shared<NQuadObj>(name, x, y, w, h, colour, blend);
    Entities().pRoot->GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CNode>()->AddChild(quad);
    return quad;
}

krw::GL::Image2D RenderFixture::ReadWindow()
{
    return Render().GetDefaultFramebuffer().read({0, 0, _windowWidth, _windowHeight});
}

krw::GL::Image2D RenderFixture::ReadScene()
{
    krw::GL::Framebuffer& scene = *Render().GetFrameBuffer();
    return scene.read(scene.viewport());
}

} // namespace rendertest
