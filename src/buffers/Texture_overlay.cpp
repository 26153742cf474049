// Texture::overlayTexture: a picture composed of images, drawn on the GPU into a
// temporary target of the canvas size and read back as this texture's content. The first
// image replaces what the target holds (its transparent pixels stay transparent), every
// later one is blended over it with its alpha.

#include "core/CoreHelper.h"
#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "render/BlendMode.h"
#include "render/FlatGL3D.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/ShaderMgr.h"
#include "render/gl/Buffer.h"
#include "render/gl/Context.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "render/gl/Matrix.h"
#include "render/gl/Mesh.h"
#include "render/gl/PendingDraws.h"
#include "render/gl/Texture2D.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>

#include <array>
#include <memory>
#include <optional>

namespace krw {

namespace {

// Position (3 floats) and texture coordinates (2 floats). The unit square's top-left
// corner samples the top of the image (v = 1: rows are stored bottom-up), so images stand
// upright on the y-down canvas.
constexpr std::array<float, 20> kQuadVertices = {
    0.f, 0.f, 0.f, 0.f, 1.f, //
    0.f, 1.f, 0.f, 0.f, 0.f, //
    1.f, 0.f, 0.f, 1.f, 1.f, //
    1.f, 1.f, 0.f, 1.f, 0.f, //
};

GL::Mesh MakeQuad()
{
    GL::Buffer vertices;
    vertices.setData(std::span<const float>(kQuadVertices), GL::BufferUsage::StaticDraw);
    GL::Mesh mesh(GL::MeshPrimitive::TriangleStrip);
    mesh.addVertexBuffer(std::move(vertices), 5 * sizeof(float), {{0, 3, 0}, {1, 2, 3 * sizeof(float)}});
    mesh.setCount(4);
    return mesh;
}

// Canvas pixel (x, y), y downwards, onto the framebuffer of the canvas size.
glm::mat4 CanvasCamera(CoreMath::Vector2<int> canvas)
{
    const float w = float(canvas.x);
    const float h = float(canvas.y);
    const glm::mat4 view =
        Matrix4::invertedRigid(Matrix4::lookAt({w / 2.f, h / 2.f, 0.f}, {w / 2.f, h / 2.f, 1.f}, {0.f, -1.f, 0.f}));
    return Matrix4::orthographicProjection({w, h}, -100.f, 100.f) * view;
}

// Images are drawn 1:1 with the default quality held at nearest sampling, so pixels copy
// exactly. However the composition ends, the scene target is bound again and the quality
// is what it was before.
class QualityHold
{
public:
    QualityHold()
    {
        if (!CoreHelper::SysVars_Exists())
            return;
        LineTrackVar<ImageQuality>& quality = CoreHelper::SysVars().imageDefaultQuality;
        _saved = quality.getCurVal();
        quality.pushCurVal() = ImageQuality::low;
    }
    ~QualityHold() { Release(); }
    QualityHold(const QualityHold&) = delete;
    QualityHold& operator=(const QualityHold&) = delete;

    // Ends the hold early (the read-back comes after it); later calls do nothing.
    void Release()
    {
        if (_released)
            return;
        _released = true;
        if (CRenderMgr::Exists() && CRenderMgr::GetInstance().GetFrameBuffer())
            CRenderMgr::GetInstance().BindForRendering();
        if (_saved && CoreHelper::SysVars_Exists())
            CoreHelper::SysVars().imageDefaultQuality.pushCurVal() = *_saved;
    }

private:
    std::optional<ImageQuality> _saved;
    bool _released = false;
};

std::shared_ptr<Texture> FetchImage(const NFilepath& path)
{
    if (!CTextureMgr::Exists())
        return nullptr;
    return CTextureMgr::GetInstance().GetResource(path, LIFETIME_DEFAULT);
}

void LogCouldNotFetch(const NFilepath& path, const char* function, int line)
{
    Log(LogType::Error,
        AppendSourceLocation(fmt::format(L"[overlayTexture] could not fetch: {}", path.filepath_from_krw_top()),
                             MakeSourceLocation(__FILE__, line, function)));
}

} // namespace

bool Texture::overlayTexture(const std::vector<OverlayImage>& images)
{
    if (images.empty())
        return false;
    // Drawing needs the context, which lives on the core thread; without it (a headless
    // run) the picture cannot be made.
    if (!CoreHelper::IsCoreThread() || !GL::HasCurrentContext() || !CShaderMgr::Exists())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(std::wstring(L"[overlayTexture] no GL context on this thread")));
        return false;
    }

    // Every image is fetched before anything is drawn: an image that is itself a composed
    // texture, made again now from its record, draws with the same GL state this one uses.
    std::vector<NFilepath> paths;
    std::vector<std::shared_ptr<Texture>> fetched;
    paths.reserve(images.size());
    fetched.reserve(images.size());
    for (const OverlayImage& entry : images)
    {
        paths.push_back(NFilepath::EvalKrwPath(L"Images/", entry.path));
        std::shared_ptr<Texture> image = FetchImage(paths.back());
        if (!image)
        {
            LogCouldNotFetch(paths.back(), __func__, __LINE__);
            return false;
        }
        fetched.push_back(std::move(image));
    }
    CoreMath::Vector2<int> canvas = GetSize();
    if (canvas.x <= 0 || canvas.y <= 0)
        canvas = fetched.front()->GetSize();
    if (canvas.x <= 0 || canvas.y <= 0)
        return false;

    auto* program = dynamic_cast<FlatGL3D*>(CShaderMgr::GetInstance().loadShader(L"vn_magnum_FlatGL3D_tex").get());
    if (!program || !(program->flags() & FlatGL3D::Textured))
    {
        KRW_FAILED_CHECK("program", "");
        return false;
    }

    KRW_CHECK_RENDERER_STATUS();
    GL::Texture2D target;
    target.setStorage(GL::TextureFormat::RGBA8, canvas).setWrapping(GL::SamplerWrapping::ClampToEdge);
    GL::Framebuffer framebuffer(CoreMath::RectI(0, 0, canvas.x, canvas.y));
    framebuffer.attachColorTexture(0, target);
    const glm::mat4 camera = CanvasCamera(canvas);

    QualityHold quality;

    GL::SendPendingDraws();
    glDepthMask(GL_FALSE);
    if (CRenderMgr::Exists())
        CRenderMgr::GetInstance().SetDepthTest(false);
    framebuffer.clearColor(0, glm::vec4(0.f)).clearDepth(1.f).bind();
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();

    GL::Mesh quad = MakeQuad();
    CRenderMgr::ApplyBlendMode(BlendModes::BlendAlpha);
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    CRenderMgr::ApplyBlendMode(BlendModes::BlendNone);

    program->setColor(glm::vec4(1.f)).setTextureMatrix(glm::mat3(1.f));
    for (size_t i = 0; i < images.size(); ++i)
    {
        if (i == 1)
            CRenderMgr::ApplyBlendMode(BlendModes::BlendAlpha);
        const std::shared_ptr<Texture>& image = fetched[i];
        GL::Texture2D* gl = image->GetGLTexture();
        if (!gl)
        {
            LogCouldNotFetch(paths[i], __func__, __LINE__);
            return false;
        }
        const CoreMath::Vector2<int> size = image->GetSize();
        const glm::mat4 placement =
            camera * Matrix4::translation({float(images[i].offset.x), float(images[i].offset.y), 0.f}) *
            Matrix4::scaling({float(size.x), float(size.y), 1.f});
        program->setTransformationProjectionMatrix(placement).bindTexture(*gl);
        program->draw(quad);
        KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    }

    quality.Release();
    GL::Image2D picture = framebuffer.read(framebuffer.viewport(), GL::PixelFormat::RGBA8Unorm);
    KRW_CHECK_RENDERER_STATUS();
    if (!loadFromData(std::move(picture)))
        return false;
    GetGLTexture();
    return true;
}

} // namespace krw
