/*
 * Reads a block of the scene target and writes it as a four-channel PNG, flipping the rows on the
 * way.
 */
#include "support/SceneShot.h"

#include "buffers/PngWriter.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"

#include <fstream>
#include <string>

namespace krwtest {

bool WriteSceneShot(const std::filesystem::path& file, int width, int height)
{
    if (!krw::CRenderMgr::Exists() || !krw::CRenderMgr::GetInstance().GetFrameBuffer())
        return false;
    auto& target = *krw::CRenderMgr::GetInstance().GetFrameBuffer();
    const int sceneHeight = target.viewport().h;
    // Row 0 is at the bottom, so the top 180 rows of a 720-high scene start at 540.
    const krw::GL::Image2D image = target.read({0, sceneHeight - height, width, height});
    std::string png;
    // Output row 0 takes image row height - 1.
    if (!krw::EncodePng(width, height, 4, [&image, height](int row) { return image.PixelAt(0, height - 1 - row); }, png))
        return false;
    std::ofstream(file, std::ios::binary).write(png.data(), std::streamsize(png.size()));
    return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0;
}

} // namespace krwtest
