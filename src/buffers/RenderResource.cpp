#include "buffers/RenderResource.h"

#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"
#include "render/gl/Texture2D.h"

namespace krw {

glm::mat4 CBufferMgr::RenderResource::PixelMatrix(int width, int height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // A camera at depth 0 looking down +z with y pointing down the target: x and y land on
    // the target as pixels from its top-left corner, and z from -100 to 100 stays in clip.
    const glm::mat4 projection = Matrix4::orthographicProjection({w, h}, -100.f, 100.f);
    const glm::mat4 view =
        Matrix4::invertedRigid(Matrix4::lookAt({w / 2, h / 2, 0.f}, {w / 2, h / 2, 1.f}, {0.f, -1.f, 0.f}));
    return projection * view;
}

std::shared_ptr<CBufferMgr::RenderResource> CBufferMgr::RenderResource::Create(int width, int height)
{
    auto resource = std::make_shared<RenderResource>();
    for (size_t i = 0; i < 2; ++i)
    {
        resource->textures[i] = std::make_shared<GL::Texture2D>();
        resource->textures[i]->setStorage(GL::TextureFormat::RGBA8, {width, height});
    }
    for (size_t i = 0; i < 2; ++i)
    {
        resource->framebuffers[i] = std::make_shared<GL::Framebuffer>(CoreMath::RectI{0, 0, width, height});
        resource->framebuffers[i]->attachColorTexture(0, *resource->textures[i]);
    }
    resource->matrix = PixelMatrix(width, height);
    return resource;
}

} // namespace krw
