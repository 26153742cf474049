/*
 * Draws one named layer of a tile map through a buffer shared by the layers of the same file.
 * Create has to fetch that buffer before handing the layer out, since Draw and Buffer only report
 * its absence. On release the layer detaches itself from the path finder before the base class
 * does its part.
 */
#include "tilemaps/NTilelayer.h"

#include "foundation/FailedCheck.h"
#include "tilemaps/PathfinderMgr.h"
#include "tilemaps/TilemapBufferMgr.h"

namespace krw {

NTilelayer::NTilelayer(const std::wstring& name, const std::wstring& layerName)
    : StateObj<sTilelayer>(NType::tilemap_layer, name), _layer_name(layerName)
{
}

NTilelayer::~NTilelayer() = default;

std::shared_ptr<NTilelayer> NTilelayer::Create(const std::wstring& name, const std::wstring& mapFile,
                                               const std::wstring& layerName)
{
    auto layer = std::make_shared<NTilelayer>(name, layerName);
    // The manager hands every layer of one file the same cached buffer.
    layer->_buffer = CTilemapBufferMgr::GetMap(mapFile);
    if (!layer->_buffer)
        return nullptr;
    return layer;
}

void NTilelayer::Update() { UpdateState(); }

void NTilelayer::Draw()
{
    if (!_buffer)
    {
        KRW_FAILED_CHECK("_buffer", "");
        return;
    }
    _buffer->RenderLayer(*this, _layer_name);
}

void NTilelayer::Release()
{
    if (CPathfinderMgr::Exists())
    {
        CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
        // HasWalkAreaObj goes first: it refreshes the held object, and GetWalkAreaObj reports a
        // failed check when there is none.
        if (pathfinder.HasWalkAreaObj() && pathfinder.GetWalkAreaObj().get() == this)
            pathfinder.ClearWalkArea();
    }
    StateObj<sTilelayer>::Release();
}

CTilemapBuffer* NTilelayer::Buffer()
{
    if (!_buffer)
        KRW_FAILED_CHECK("_buffer", "");
    return _buffer.get();
}

} // namespace krw
