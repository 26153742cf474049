#pragma once
// CTextureMgr: the pool of textures by resource path.
//
// Textures are decoded wherever they are loaded (the loader's worker for background
// fetches) but reach the GPU on the core thread only: Update uploads what workers left
// behind, giving way as soon as a render frame or a fixed step is due, and a draw uploads
// its texture itself. A worker never replaces a pooled texture that is already on the GPU.
//
// The engine core creates it after the buffer manager and destroys it at close, after the
// stream loader's worker has stopped.

#include "buffers/Texture.h"
#include "resources/ResourceMgrAbstract.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace krw {

class CTextureMgr : public CResourceMgrAbstract<CTextureMgr, Texture>
{
public:
    CTextureMgr();
    ~CTextureMgr() override;

    // The pooled texture of the path, else one loaded now (pooled unless the lifetime is
    // LIFETIME_NO_CACHE); empty when the image is missing or does not decode.
    std::shared_ptr<Texture> GetResource(const NFilepath& path, StreamLifetime lifetime) override;
    // Whether the path names something GetResource could make a texture of (pooled, made by a
    // script, or a file there); never loads and logs nothing.
    bool MayLoad(const NFilepath& path) const;

    // For command handlers: the name as the script wrote it (a file under "Images/" or an
    // animation, whose frames are fetched one per run). No result when nothing has to be
    // waited for; CMD_WAIT_FETCH while a fetch runs; CMD_ERROR for an empty name or a
    // failed fetch. The flag is carried along for callers and has no effect.
    std::optional<CommandResult> CommandTriggerCreateTexture_IfNeeded(const std::wstring& name,
                                                                      StreamLifetime lifetime, bool flag);

    // Once per tick, first of all managers (core thread): uploads decoded textures of the
    // pool until a render frame or a fixed step is due; the next tick starts again from
    // the pool's start. Also deletes GL textures that other threads let go of.
    void Update();

    // Reads and decodes the image: from the data directory for a path in a resource
    // folder, else from the write directory. Logs and answers empty when it cannot, at every
    // call (a cached file that did not decode is not decoded again). The pool is not touched.
    std::shared_ptr<Texture> CreateKrwTexture(const NFilepath& path, StreamLifetime lifetime);

    // Made on the stack around a draw or an effect update that asks for its pictures every
    // frame: while one lives on the thread, a cached file already known not to decode, and a
    // missing file already logged in such a request, fail without a line (the first failure
    // was logged), so a broken or missing picture is not logged once per frame. A missing
    // file is logged again once it has been found in between.
    class FrameRequest
    {
    public:
        FrameRequest();
        ~FrameRequest();
        FrameRequest(const FrameRequest&) = delete;
        FrameRequest& operator=(const FrameRequest&) = delete;
    };

    // A texture made in memory from script tokens and pooled under the name (a path in
    // Images/, so every later request for that image gets it): a rectangle of one colour
    // when token 0 names the rectangle command, else an overlay of images. Empty, and the
    // pool unchanged, when the tokens do not make a texture or when a previous texture of
    // that name is still held outside the pool. Core thread (the overlay draws).
    std::shared_ptr<Texture> CreateKrwCustomTexture(const NFilepath& name, const std::vector<std::wstring>& tokens,
                                                    StreamLifetime lifetime);
    // Tokens: command, name, width, height, then the colour ("#RRGGBB[AA]" or r g b [a]).
    // Width and height read as integers (a fraction is cut off). A side below 1, or more
    // bytes than a signed 32-bit count holds, gives no texture and no line.
    std::shared_ptr<Texture> CreateKrwCustomTexture_rect(const std::vector<std::wstring>& tokens);
    // Tokens: the base image, then groups of image, x offset, y offset (pixels from the
    // top-left corner). The picture has the base image's size.
    std::shared_ptr<Texture> CreateKrwCustomTexture_overlay(const std::vector<std::wstring>& tokens);

    const ExtensionSet& GetSupportedExtensions() const override;

    // A texture entered the pool since the last complete upload pass.
    bool IsUploadPending() const { return _uploadPending.load(); }

protected:
    // A texture counts its footprint: the GPU part plus the CPU copies.
    uint64_t ResourceBytes(const Texture& texture) const override { return texture.GetFootprint(); }

private:
    // The texture load behind GetResource and the fetch callback (which skips custom
    // textures, so the worker never reads the system variables).
    std::shared_ptr<Texture> LoadTexture(const NFilepath& path, StreamLifetime lifetime, bool skipCustom);
    // The frames of the animation the script name stands for (empty for none, and for an
    // animation that is not cached), and whether the name is an animation at all.
    static std::optional<std::vector<NFilepath>> AnimationFrames(const std::wstring& name);
    static bool IsCustomTexture(const std::wstring& pathText);

    std::atomic<bool> _uploadPending{false};
    // Missing files a FrameRequest has logged; a path leaves when its file loads.
    std::mutex _missingMutex;
    std::unordered_set<std::wstring> _missingLoggedInFrames;
};

// Whether the image loads as a texture (it stays pooled by the usual rules). A name that
// names no file is answered quietly: commands ask this to tell a picture from an object name.
bool CanLoadTextureFromFile(const NFilepath& path);

} // namespace krw
