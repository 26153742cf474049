/*
 * Assembles a tile map object from a map file: the parent holds the loaded buffer, and one child
 * per layer does the drawing. Create fetches the buffer first, because the pixel size and the
 * layer names come from it, then stacks the children by depth. If a layer cannot be made or
 * attached, no map is returned.
 */
#include "tilemaps/NTilemap.h"

#include "components/Node.h"
#include "components/Transform.h"
#include "foundation/FailedCheck.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/TilemapBufferMgr.h"

namespace krw {

NTilemap::NTilemap(const std::wstring& name) : StateObj<sTilemap>(NType::tilemap, name) {}

NTilemap::~NTilemap() = default;

std::shared_ptr<NTilemap> NTilemap::Create(const std::wstring& name, const std::wstring& mapFile, int32_t layerStep)
{
    auto map = std::make_shared<NTilemap>(name);
    map->_buffer = CTilemapBufferMgr::GetMap(mapFile);
    if (!map->_buffer)
        return nullptr;

    const float width = float(map->_buffer->GetPixelWidth());
    const float height = float(map->_buffer->GetPixelHeight());
    sTilemap& state = map->GetState(NStateGetMethod::PUSH);
    float r = 0.0f;
    // With layerStep 10, the layers ground and roof of a map named town become town_ground at
    // depth 0 and town_roof at 10. A file without layers still gives a map, just without children.
    for (const std::wstring& layerName : map->_buffer->_layer_names)
    {
        std::shared_ptr<NTilelayer> layer_obj = NTilelayer::Create(name + L"_" + layerName, mapFile, layerName);
        if (!layer_obj)
            return nullptr;
        sTilelayer& layerState = layer_obj->GetState(NStateGetMethod::PUSH);
        CTransform* layerTransform = layerState.FindComponent<CTransform>();
        layerTransform->SetR(r);
        if (!state.FindComponent<CNode>()->AddChild(layer_obj))
        {
            KRW_FAILED_CHECK("state.GetComponent<CNode>().AddChild(layer_obj)", "");
            return nullptr;
        }
        layerTransform->SetBoundsCentered(width, height);
        r += float(layerStep);
    }
    state.FindComponent<CTransform>()->SetBoundsCentered(width, height);
    return map;
}

void NTilemap::Update() { UpdateState(); }

} // namespace krw
