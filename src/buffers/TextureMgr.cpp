#include "buffers/TextureMgr.h"

#include "app/CoreHelper.h"
#include "app/ManagerTrace.h"
#include "app/TimeMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "render/gl/Texture2D.h"

namespace krw {

CTextureMgr::CTextureMgr() { ManagerTrace::Created("CTextureMgr"); }

CTextureMgr::~CTextureMgr()
{
    printPool();
    Log(LogType::Info, L"[~CTextureMgr] DESTRUCTION COMPLETE");
    ManagerTrace::Destroyed("CTextureMgr");
}

const ExtensionSet& CTextureMgr::GetSupportedExtensions() const
{
    static const ExtensionSet extensions = MakeExtensionSet({L"png", L"jpg", L"bmp", L"webp"});
    return extensions;
}

uint64_t CTextureMgr::GetMemoryUsage()
{
    std::lock_guard lock(_poolMutex);
    uint64_t bytes = 0;
    for (const auto& [path, entry] : _pool.entries)
        if (entry.resource)
            bytes += entry.resource->GetFootprint();
    return bytes;
}

std::shared_ptr<Texture> CTextureMgr::GetResource(const NFilepath& path, StreamLifetime lifetime)
{
    return LoadTexture(path, lifetime, false);
}

std::shared_ptr<Texture> CTextureMgr::CreateKrwTexture(const NFilepath& path, StreamLifetime lifetime)
{
    std::shared_ptr<NStream> stream;
    if (CStreamLoadMgr::Exists())
        stream = CStreamLoadMgr::GetInstance().get_stream(
            path, lifetime, path.IsInResourceFolder() ? CStreamLoadMgr::PATH_DATA_DIR : CStreamLoadMgr::PATH_WRITE_DIR);
    auto texture = std::make_shared<Texture>();
    if (!stream || !texture->loadFromStream(stream))
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:{}",
                                          path.filepath_from_krw_top())));
        return nullptr;
    }
    return texture;
}

std::shared_ptr<Texture> CTextureMgr::LoadTexture(const NFilepath& path, StreamLifetime lifetime, bool skipCustom)
{
    if (path.IsEmpty())
        return nullptr;
    const std::wstring& pathText = path.filepath_from_krw_top();
    LogClock clock(fmt::format(L"[GetResource] {}", pathText), 0.0f);

    // In gameplay a pooled texture is always the answer; re-reading a changed file that
    // only the pool holds serves the editor alone.
    const bool bypass = !CStreamLoadMgr::Exists() || CStreamLoadMgr::GetInstance().ShouldBypassStreamCache(pathText);
    if (!bypass)
        if (std::shared_ptr<Texture> pooled = FindPooled(pathText))
            return pooled;

    // Textures made in memory from a custom-texture record (skipped by fetch callbacks)
    // come with the texture-creating commands; every other name is an image file.
    (void)skipCustom;
    std::shared_ptr<Texture> texture = CreateKrwTexture(path, LIFETIME_DEFAULT);
    if (!texture || lifetime == LIFETIME_NO_CACHE)
        return texture;

    std::shared_ptr<Texture> replaced;
    std::lock_guard lock(_poolMutex);
    ResourcePool<Texture>::Entry& entry = _pool.entries[pathText];
    // The worker must not swap a texture the core thread already uploaded (and may be
    // drawing) for one that is not on the GPU yet.
    if (entry.resource && entry.resource->IsLoaded() && !CoreHelper::IsCoreThread())
        return entry.resource;
    replaced = std::move(entry.resource);
    entry = {texture, lifetime};
    _uploadPending.store(true);
    return texture;
}

std::optional<std::vector<NFilepath>> CTextureMgr::AnimationFrames(const std::wstring& name)
{
    if (!CoreHelper::SysVars_Exists())
        return std::nullopt;
    const SysVars::AnimResCache& animations = CoreHelper::SysVars().animations.getCurVal();
    const auto found = animations.find(name);
    if (found == animations.end())
        return std::nullopt;
    std::vector<NFilepath> frames;
    // Frames loaded without caching would be read again when drawn: fetching them ahead
    // gains nothing.
    if (found->second.cache_type != LIFETIME_NO_CACHE)
    {
        frames.reserve(found->second.texture_filepaths.size());
        for (const std::wstring& frame : found->second.texture_filepaths)
            frames.push_back(NFilepath::EvalKrwPath(L"Images/", frame));
    }
    return frames;
}

bool CTextureMgr::IsCustomTexture(const std::wstring& pathText)
{
    return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().customTextures.getCurVal().contains(pathText);
}

std::optional<CommandResult> CTextureMgr::CommandTriggerCreateTexture_IfNeeded(const std::wstring& name,
                                                                              StreamLifetime lifetime, bool flag)
{
    (void)flag;
    const std::wstring unquoted = NHelper::unquoteString(name);
    if (unquoted.empty())
        return CMD_ERROR;
    const NFilepath path = NFilepath::EvalKrwPath(L"Images/", unquoted);
    const std::wstring& pathText = path.filepath_from_krw_top();

    std::vector<NFilepath> frames;
    if (std::optional<std::vector<NFilepath>> animation = AnimationFrames(unquoted))
    {
        // An animation that is not cached, or has no frames, prefetches nothing.
        if (animation->empty())
            return std::nullopt;
        frames = std::move(*animation);
    }
    if (IsCustomTexture(pathText))
        return std::nullopt;

    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    if (!loader.ShouldBypassStreamCache(pathText) && IsPooled(pathText))
        return std::nullopt;
    if (frames.empty())
        frames.push_back(path);

    // One fetch per run: the first frame that is not ready makes the command wait, and the
    // frames after it are triggered when the command runs again.
    for (const NFilepath& frame : frames)
    {
        const CStreamLoadMgr::GetPath location =
            frame.IsInResourceFolder() ? CStreamLoadMgr::PATH_DATA_DIR : CStreamLoadMgr::PATH_WRITE_DIR;
        auto callback = [frameText = frame.filepath_from_krw_top(), lifetime]() {
            if (CTextureMgr::Exists())
                CTextureMgr::GetInstance().LoadTexture(NFilepath(frameText), lifetime, true);
        };
        if (std::optional<CommandResult> result = TriggerResultToCommandResult(
                loader.TriggerFetchResource_IfNeeded(frame, std::move(callback), lifetime, location)))
            return result;
    }
    return std::nullopt;
}

void CTextureMgr::Update()
{
    ManagerTrace::Called("CTextureMgr::Update");
    GL::Texture2D::DeletePending();
    if (!_uploadPending.load())
        return;
    std::unique_lock lock(_poolMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const CTimeMgr* time = CTimeMgr::Exists() ? &CTimeMgr::GetInstance() : nullptr;
    for (const auto& [path, entry] : _pool.entries)
    {
        // Rendering and fixed steps come first; the pass resumes from the pool's start.
        if (time && time->IsTimeToRenderOrFixedUpdate())
            return;
        if (entry.resource)
            entry.resource->GetGLTexture();
    }
    _uploadPending.store(false);
}

bool CanLoadTextureFromFile(const NFilepath& path)
{
    return CTextureMgr::Exists() && CTextureMgr::GetInstance().GetResource(path, LIFETIME_DEFAULT) != nullptr;
}

} // namespace krw
