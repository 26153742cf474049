#pragma once
// CBufferMgr: the GPU-side objects that many drawable objects share instead of owning a
// copy each: the one glyph quad, the sprite quads (one per requested size; in practice the
// unit quad every sprite scales), loaded models (one per model file) and the off-screen
// render resources a sprite passes through when several programs apply to it (one per
// pixel size).
//
// Every cache is a nest of hash maps whose leaves are shared pointers. A lookup inserts
// the entries it misses on its way down, so a leaf can hold an empty pointer; an empty
// leaf counts as absent and the next request fills that same leaf again. Entries are never
// erased while the manager lives: a release only empties leaves nobody else holds.
//
// The engine core creates it right after the render manager and deletes it at close.
// Core thread only, where all GL work happens.

#include "foundation/Singleton.h"
#include "resources/ResourceCache.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace krw {

class CFaceBufferImpl;
class CModelBuffer;
class NFilepath;
class CSpriteBufferImpl;

class CBufferMgr : public CoreUtility::Singleton<CBufferMgr>, public IResourceCache
{
public:
    // Two RGBA8 targets of one pixel size and the matrix that maps the target's pixels onto
    // it (buffers/RenderResource.h).
    struct RenderResource;

    template <class T>
    using Level2 = std::unordered_map<int, std::unordered_map<int, std::shared_ptr<T>>>;
    template <class T>
    using Level3 = std::unordered_map<int, Level2<T>>;

    CBufferMgr();
    ~CBufferMgr() override;
    CBufferMgr(const CBufferMgr&) = delete;
    CBufferMgr& operator=(const CBufferMgr&) = delete;

    // The glyph quad every character is drawn through, kept under the keys (1, 1, 0).
    std::shared_ptr<CFaceBufferImpl> GetFaceBufferImpl();
    // The sprite quad of that size, neither texture axis mirrored.
    std::shared_ptr<CSpriteBufferImpl> GetSpriteBufferImpl(int width, int height);
    // The render resource of that pixel size.
    std::shared_ptr<RenderResource> GetRenderResource(int width, int height);
    // The model loaded from that file, keyed by the path's text. A load that fails leaves
    // the entry empty and answers nothing; the next request tries again.
    std::shared_ptr<CModelBuffer> GetModelBuffer(const NFilepath& path);

    // Empties, in the order face quads, sprite quads, models, render resources, every leaf
    // whose object only the cache holds; what a component still holds stays the same
    // object. The flag (a full release) changes nothing here.
    void ReleaseUnusedResources(bool all);

    // As a cache of the loaded-data counter: the release above, and no bytes counted.
    void ReleaseUnused(bool all) override { ReleaseUnusedResources(all); }
    uint64_t GetMemoryUsage() const override { return 0; }

    // The model cache, keyed by the model's resource path.
    std::unordered_map<std::wstring, std::shared_ptr<CModelBuffer>>& ModelBuffers() { return _model_buffers; }

private:
    Level3<CFaceBufferImpl> _face_impls;
    Level2<CSpriteBufferImpl> _sprite_impls;
    std::unordered_map<std::wstring, std::shared_ptr<CModelBuffer>> _model_buffers;
    Level2<RenderResource> _render_resources;
};

} // namespace krw
