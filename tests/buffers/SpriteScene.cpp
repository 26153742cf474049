/*
 * Builds the pictures, textures and scene objects that sprite tests draw, and reads the drawn
 * result back. A test adds objects under the engine's root, draws with Frame, then samples the
 * scene framebuffer through At or CountOtherThan. Coordinates given by tests count rows from the
 * top, while textures and the framebuffer count from the bottom, so the flip is made here at each
 * crossing.
 */
#include "buffers/SpriteScene.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "buffers/Texture.h"
#include "components/Node.h"
#include "foundation/DataCheck.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Texture2D.h"

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace spritetest {

using namespace krw;

// The limit is inclusive: with tolerance 2, channels 10 and 12 match, 10 and 13 do not. Channels
// are ints, so the difference can go negative without wrapping.
bool Near(const Rgba& a, const Rgba& b, int tolerance)
{
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

std::string EncodePng(int width, int height, int channels, const uint8_t* pixels)
{
    std::string file;
    // Rows are passed tightly packed, width * channels bytes apart. The result of the call is not
    // checked; if encoding fails, the returned string stays empty.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, width, height, channels, pixels, width * channels);
    return file;
}

std::string PngOf(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // The value wraps at 256, so the pixels repeat every 64: pixel 0 and pixel 64 are both (0, 1,
    // 2, 3).
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i);
    return EncodePng(width, height, 4, pixels.data());
}

std::shared_ptr<Texture> MakeTexture(int width, int height, const std::function<Rgba(int x, int y)>& pixel)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(width) * size_t(height) * 4);
    // Textures keep their rows bottom-up.
    for (int row = height - 1; row >= 0; --row)
        for (int x = 0; x < width; ++x)
        {
            // The callback gets y = 0 for the top row, which is stored last: at height 2, row 1 is
            // pushed before row 0.
            const Rgba c = pixel(x, row);
            for (size_t ch = 0; ch < 4; ++ch)
                bytes.push_back(uint8_t(c[ch]));
        }
    auto texture = std::make_shared<Texture>();
    texture->loadFromData(GL::Image2D(GL::PixelFormat::RGBA8Unorm, {width, height}, std::move(bytes), 4));
    return texture;
}

NPictureObj::NPictureObj(NType type, const std::wstring& name, unsigned omit) : StateObj<sPictureObj>(type, name)
{
    sPictureObj& state = GetState();
    if (!(omit & kOmitTransform))
        state.EmplaceComponent(std::make_unique<CTransform>());
    state.EmplaceComponent(std::make_unique<CRenderable>());
    state.EmplaceComponent(std::make_unique<CColour>());
    if (!(omit & kOmitMask))
        state.EmplaceComponent(std::make_unique<CMask>());
    if (!(omit & kOmitAnimation))
        state.EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
    if (!(omit & kOmitBuffer))
        state.EmplaceComponent(std::make_unique<CSpriteBuffer>());
}

namespace {

bool DropStaleTextureNames()
{
    GL::Texture2D::DeletePending();
    return GL::Texture2D::PendingDeletionCount() == 0;
}

} // namespace

// Initialisation follows the declaration order in the class: the GL context must exist before
// names are dropped, and both must precede the engine.
SpriteScene::SpriteScene() : _gl(kWidth, kHeight), _staleNamesDropped(DropStaleTextureNames()) {}

void SpriteScene::SetUp()
{
    // Outcomes of the constructor are asserted here, since ASSERT_ macros return from the function
    // and cannot be used in a constructor.
    ASSERT_TRUE(_gl.Ready()) << _gl.Error();
    ASSERT_TRUE(_staleNamesDropped);
    ASSERT_TRUE(_engine.Started());
    ASSERT_TRUE(CRenderMgr::Exists());
    ASSERT_EQ(Render().GetSceneSize(), (CoreMath::Vector2<int>{kWidth, kHeight}));
    ForgetReportedDataChecks();
    Vars().clear.setCurVal(CoreMath::Colour(0.f, 0.f, 0.f, 255.f));
}

SysVars& SpriteScene::Vars() { return CoreHelper::SysVars(); }

CRenderMgr& SpriteScene::Render() { return CRenderMgr::GetInstance(); }

std::shared_ptr<NPictureObj> SpriteScene::Add(const std::wstring& name, std::shared_ptr<Texture> texture, float x,
                                              float y, const CoreMath::RectF& rect, NType type, unsigned omit)
{
    auto obj = std::make_shared<NPictureObj>(type, name, omit);
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj);
    // The accessors dereference whatever FindComponent returns, so an omitted component must not
    // be touched. Its arguments (texture and rect, or x and y) are then ignored.
    if (!(omit & kOmitAnimation))
        obj->Animation().SetTexture(std::move(texture), rect);
    if (!(omit & kOmitTransform))
        obj->Transform().SetPositionXY(x, y);
    return obj;
}

void SpriteScene::Frame()
{
    // As the main loop draws: world transforms and camera matrices first.
    _engine.Harness().Core().Draw(true);
}

Rgba SpriteScene::At(int x, int y)
{
    const GL::Image2D image = Render().GetFrameBuffer()->read({x, kHeight - 1 - y, 1, 1});
    const uint8_t* p = image.PixelAt(0, 0);
    return {p[0], p[1], p[2], p[3]};
}

int SpriteScene::CountOtherThan(const CoreMath::RectI& rect, const Rgba& colour)
{
    // The rectangle's bottom edge becomes its start: y 470 with height 240 reads from row 720 -
    // 470 - 240 = 10. Rows arrive reversed, which a count does not notice.
    const GL::Image2D image = Render().GetFrameBuffer()->read({rect.x, kHeight - rect.y - rect.h, rect.w, rect.h});
    int count = 0;
    for (int y = 0; y < rect.h; ++y)
        for (int x = 0; x < rect.w; ++x)
        {
            const uint8_t* p = image.PixelAt(x, y);
            count += Rgba(p[0], p[1], p[2], p[3]) == colour ? 0 : 1;
        }
    return count;
}

std::filesystem::path BuildFolder()
{
    std::error_code error;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    // Climbs from the program's own folder and stops before testing the root. The error_code
    // overload keeps an unreadable folder from throwing; it counts as no match.
    for (dir = dir.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
        if (std::filesystem::exists(dir / "CMakeCache.txt", error))
            return dir;
    return {};
}

} // namespace spritetest
