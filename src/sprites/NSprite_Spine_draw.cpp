#include "sprites/NSprite_Spine.h"

#include "buffers/VertexArrayBuffer.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "sprites/skeleton/Skeleton.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <vector>

namespace krw {

BlendMode to_krw_blendmode(int32_t slotBlendMode)
{
    switch (slotBlendMode)
    {
    case 0: return BlendModes::BlendAlpha;
    case 1: return BlendModes::BlendAdd;
    case 2: return BlendModes::BlendMultiply;
    case 3: return BlendModes::BlendScreen;
    default:
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"to_krw_blendmode unhandled: {}", slotBlendMode)));
        return BlendModes::BlendAlpha;
    }
}

BlendMode to_krw_blendmode_premultiplied(int32_t slotBlendMode)
{
    constexpr int32_t one = BlendMode::kOne, add = BlendMode::kFuncAdd, rest = BlendMode::kOneMinusSrcAlpha;
    switch (slotBlendMode)
    {
    case 0: return {one, rest, add, one, rest, add};
    case 1: return {one, one, add, one, one, add};
    case 2: return {BlendMode::kDstColor, rest, add, one, rest, add};
    // The colour adds as the straight screen mode's does.
    case 3: return {one, one, add, BlendMode::kSrcAlpha, rest, add};
    default:
        // The unknown number is said by the mapping of slot blends, as a straight page says it.
        to_krw_blendmode(slotBlendMode);
        return {one, rest, add, one, rest, add};
    }
}

void NSprite_Spine::Render()
{
    if (!_skeleton)
        return;
    if (!_vertex_array_buffer)
        _vertex_array_buffer = std::make_shared<CVertexArrayBuffer>();
    std::vector<VertexArrayVertex> vertices;
    for (const skeleton::RenderCommand& command : _skeleton_renderer.Render(*_skeleton))
    {
        vertices.resize(size_t(command.vertexCount));
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            VertexArrayVertex& vertex = vertices[i];
            vertex.x = command.positions[2 * i];
            vertex.y = command.positions[2 * i + 1];
            vertex.u = command.uvs[2 * i];
            // The page's rows run from the top; the texture's v from the bottom.
            vertex.v = 1.f - command.uvs[2 * i + 1];
        }
        // A premultiplied page blends as such; so does every multiply slot, since multiplying
        // by straight colours would darken the target under the texture's clear texels.
        int32_t slotBlend = static_cast<int32_t>(command.blendMode);
        // A blend the format does not have comes from the file: logged at every draw, it
        // wrote a line per command and frame for as long as the sprite showed. Each sprite
        // says each such number once, and draws it as the normal blend it stands for.
        if ((slotBlend < 0 || slotBlend > 3) && !_unknown_blends_logged.insert(slotBlend).second)
            slotBlend = static_cast<int32_t>(skeleton::SlotBlend::Normal);
        const bool premultiplied = command.pma || command.blendMode == skeleton::SlotBlend::Multiply;
        VertexArrayCommand drawn{command.texture, premultiplied ? to_krw_blendmode_premultiplied(slotBlend)
                                                                : to_krw_blendmode(slotBlend)};
        drawn.texturePremultiplied = command.pma;
        drawn.drawPremultiplied = premultiplied;
        drawn.tint = {command.color.r, command.color.g, command.color.b, command.color.a};
        drawn.dark = {command.darkColor.r, command.darkColor.g, command.darkColor.b, command.darkColor.a};
        _vertex_array_buffer->Render(*this, vertices, command.indices, drawn);
    }
}

} // namespace krw
