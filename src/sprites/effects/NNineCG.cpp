/*
 * Draws an image enlarged through a 3 x 3 grid whose corners keep their pixel size. Create
 * validates the cuts and size, rounds the size for stretch type 1, and then derives the shader
 * values; CheckAgainstTexture also serves the loader. UpdateShaderUniforms is the step between
 * record and draw: Render uses the values it stored and does not compute them, so a later change
 * to the cuts, size or stretch type needs another call to it.
 */
#include "sprites/effects/NNineCG.h"

#include "buffers/SpriteBuffer.h"
#include "buffers/Texture.h"
#include "components/Mask.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "render/effects/NShader_NineCGImpl.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <climits>
#include <cmath>

namespace krw {

namespace {

enum Cause : uint32_t
{
    kNoShader,
};

// A middle band of m pixels repeats a whole number of times over the size: the size grows
// to the next whole copy. None when that would not fit an int.
std::optional<int> RoundedToWholeCopies(int size, int texture, int m)
{
    // Needs m > 0 and size not below texture, which Create has checked by then. With size 500,
    // texture 300 and m 80, the extra 200 leaves a remainder of 40, so the size becomes 540: 240
    // extra pixels, or three more copies. The 64-bit arithmetic keeps the sum from overflowing
    // before the range test.
    const int64_t r = (int64_t{size} - texture) % m;
    if (r == 0)
        return size;
    const int64_t rounded = int64_t{size} + m - r;
    if (rounded > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(rounded);
}

} // namespace

NNineCG::NNineCG(const std::wstring& name) : StateObj<sNineCG>(NType::nine_cg, name) {}

NNineCG::~NNineCG() = default;

void NNineCG::LogInvalidInput() { Log(LogType::Error, L"invalid input"); }

bool NNineCG::CheckAgainstTexture(const sNineCG& values, const CoreMath::Vector2<int>& textureSize)
{
    // Testing the second cut is enough, since CutsInOrder puts the first one below it. A second
    // cut exactly on the texture's edge passes.
    if (values.cut_x.y > textureSize.x || values.cut_y.y > textureSize.y)
    {
        LogInvalidInput();
        return false;
    }
    // A size equal to the texture passes and means one copy of the middle; a smaller one would
    // make the extra pixels in UpdateShaderUniforms negative.
    if (values.start_size.x < textureSize.x || values.start_size.y < textureSize.y)
    {
        Log(LogType::Error,
            AppendSourceLocation(fmt::format(L"start_size: ({}, {}) cannot be less than texture_size: ({}, {})",
                                             values.start_size.x, values.start_size.y, textureSize.x, textureSize.y),
                                 MakeSourceLocation(__FILE__, __LINE__, "Create")));
        return false;
    }
    return true;
}

std::shared_ptr<NNineCG> NNineCG::Create(const std::wstring& name, int32_t stretchType, const std::wstring& path,
                                         const CoreMath::Vector2<int>& cutX, const CoreMath::Vector2<int>& cutY,
                                         const CoreMath::Vector2<int>& startSize)
{
    auto obj = std::make_shared<NNineCG>(name);
    // Ordered cuts give each middle band at least one pixel, and the rounding and the copy counts
    // both divide by that band.
    if (!CutsInOrder(cutX) || !CutsInOrder(cutY))
    {
        LogInvalidInput();
        obj->Destroy();
        return nullptr;
    }
    sNineCG& state = obj->GetState();
    CSpriteAnimationCtrl& picture = *state.FindComponent<CSpriteAnimationCtrl>();
    std::optional<CoreMath::Vector2<int>> texture;
    if (picture.loadTextureFromFile(NHelper::unquoteString(path)))
        texture = obj->GetState().TextureSize();
    // Covers both a failed load and a picture that reports no texture size.
    if (!texture)
    {
        obj->Destroy();
        return nullptr;
    }
    // The record is filled before the check because CheckAgainstTexture reads its values from
    // there.
    state.stretch_type = stretchType;
    state.start_size = startSize;
    state.cut_x = cutX;
    state.cut_y = cutY;
    if (!CheckAgainstTexture(state, *texture))
    {
        obj->Destroy();
        return nullptr;
    }
    if (stretchType == 1)
    {
        const std::optional<int> width = RoundedToWholeCopies(startSize.x, texture->x, cutX.y - cutX.x);
        const std::optional<int> height = RoundedToWholeCopies(startSize.y, texture->y, cutY.y - cutY.x);
        if (!width || !height)
        {
            LogInvalidInput();
            obj->Destroy();
            return nullptr;
        }
        state.start_size = {*width, *height};
    }
    // The render size and the bounds both take the final size, so they have to follow the rounding
    // above.
    picture._data.texture_render_size_override = state.start_size;
    state.FindComponent<CTransform>()->SetBoundsCentered(static_cast<float>(state.start_size.x),
                                                          static_cast<float>(state.start_size.y));
    obj->UpdateShaderUniforms();
    obj->Update();
    return obj;
}

bool NNineCG::UpdateShaderUniforms()
{
    // On this early return the values from an earlier call stay in _shader.
    const std::optional<CoreMath::Vector2<int>> texture = GetState().TextureSize();
    if (!texture)
        return false;
    const sNineCG& state = GetState();
    const double w = texture->x;
    const double h = texture->y;
    const CoreMath::Vector2<int>& s = state.start_size;
    const CoreMath::Vector2<int>& cx = state.cut_x;
    const CoreMath::Vector2<int>& cy = state.cut_y;
    // The pixels added to the middle band. For a texture 300 wide, cuts 100 and 200 and a drawn
    // width of 500, dx is 200: the 100-pixel band gains two copies and
    // original_times_in_extended_u is 3.
    const double dx = double(s.x) - w;
    const double dy = double(s.y) - h;
    auto shader = std::make_shared<NShader_NineCGImpl>();
    shader->stretch_type = state.stretch_type;
    // std::round takes halves away from zero.
    shader->original_times_in_extended_u = float(std::round(dx / double(cx.y - cx.x)) + 1.0);
    shader->original_times_in_extended_v = float(std::round(dy / double(cy.y - cy.x)) + 1.0);
    // v runs from the image's bottom (0) to its top (1); the cuts count from the top.
    shader->x_cuts_u = glm::vec2(float(cx.x / w), float(cx.y / w));
    // Flipping v swaps the cuts so that the pair still ascends: for height 200 and cuts 50 and 150
    // it is (0.25, 0.75).
    shader->y_cuts_v = glm::vec2(float(1.0 - cy.y / h), float(1.0 - cy.x / h));
    // The same cuts as fractions of the drawn size. The first stays put and the second moves by
    // dx: cuts 100 and 200 with dx 200 in a width of 500 give 0.2 and 0.8, so each side border
    // keeps its 100 pixels.
    shader->x_cuts_u_in_extended = glm::vec2(float(cx.x / double(s.x)), float((cx.y + dx) / double(s.x)));
    // Height 200 drawn at 400 with cuts 50 and 150 gives (0.125, 0.875), which is 50 pixels at the
    // bottom and at the top.
    shader->y_cuts_v_in_extended =
        glm::vec2(float(1.0 - (cy.y + dy) / double(s.y)), float(1.0 - cy.x / double(s.y)));
    _shader = std::move(shader);
    return true;
}

void NNineCG::Update() { UpdateState(); }

void NNineCG::Render()
{
    if (!_sprite_buffer)
        _sprite_buffer = std::make_shared<CSpriteBuffer>();
    // Empty until UpdateShaderUniforms has succeeded once; without the values there is nothing to
    // draw with.
    if (!_shader)
    {
        if (_reports.First(kNoShader))
            ReportOnce::Check("_shader", __FILE__, __LINE__, "Draw");
        return;
    }
    // The program is shared: this object's values go in right before its draw. A mask
    // named but not there yet leaves the mask values as they were, and the object is drawn.
    _shader->set_mask_variables(*this, *GetState().FindComponent<CMask>());
    // Comes after the mask values are set, so that they are applied together with the nine-slice
    // values.
    _shader->ApplyUniforms();
    _sprite_buffer->RenderWithTextures(*this, {&_shader->GetProgram()});
}

} // namespace krw
