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
        VertexArrayCommand drawn{command.texture, to_krw_blendmode(static_cast<int32_t>(command.blendMode))};
        drawn.tint = {command.color.r, command.color.g, command.color.b, command.color.a};
        drawn.dark = {command.darkColor.r, command.darkColor.g, command.darkColor.b, command.darkColor.a};
        _vertex_array_buffer->Render(*this, vertices, command.indices, drawn);
    }
}

} // namespace krw
