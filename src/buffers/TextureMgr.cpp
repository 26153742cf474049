#include "buffers/TextureMgr.h"

#include "core/CommandWords.h"
#include "core/CoreHelper.h"
#include "core/ManagerTrace.h"
#include "core/TimeMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "render/gl/Image2D.h"
#include "render/gl/Texture2D.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <unordered_set>

namespace krw {

namespace {

// A number token read as a base-10 integer: the digits before any decimal point. The
// token passed the number check, so it fits.
int32_t ReadInteger(const std::wstring& token)
{
    return static_cast<int32_t>(std::wcstol(token.c_str(), nullptr, 10));
}

// The FrameRequest scopes open on this thread.
thread_local int32_t t_frameRequests = 0;

std::wstring UnquoteAndReplaceBraces(const std::wstring& token)
{
    if (CVarParserMgr::Exists())
        return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token);
    return NHelper::unquoteString(token);
}

} // namespace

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
    std::string reason;
    const std::wstring& pathText = path.filepath_from_krw_top();
    if (!stream || !texture->loadFromStream(stream, &reason))
    {
        // An empty reason: the cached stream failed to decode before and was logged then.
        const bool knownUndecodable = stream && reason.empty();
        // A picture a draw or an effect asks for every frame: a missing file logged at
        // every request wrote hundreds of lines a second, each an error box where the
        // game allows them.
        bool missingLoggedBefore = false;
        if (!stream && t_frameRequests > 0)
        {
            std::lock_guard lock(_missingMutex);
            missingLoggedBefore = !_missingLoggedInFrames.insert(pathText).second;
        }
        if ((!knownUndecodable || t_frameRequests == 0) && !missingLoggedBefore)
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:{}",
                                              pathText)));
        return nullptr;
    }
    {
        std::lock_guard lock(_missingMutex);
        _missingLoggedInFrames.erase(pathText);
    }
    return texture;
}

CTextureMgr::FrameRequest::FrameRequest() { ++t_frameRequests; }

CTextureMgr::FrameRequest::~FrameRequest() { --t_frameRequests; }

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

    // A texture a script made in memory is made again from its record; fetch callbacks
    // skip this, so the worker never reads the system variables nor draws an overlay.
    if (!skipCustom && CoreHelper::SysVars_Exists())
    {
        std::optional<std::vector<std::wstring>> tokens;
        {
            const SysVars::CustomTextures& records = CoreHelper::SysVars().customTextures.getCurVal();
            if (auto found = records.find(pathText); found != records.end())
                tokens = found->second;
        }
        // A record whose images lead back to its own path (a script or a save can write
        // such records) made itself again without end, until the stack ran out: inside
        // its own making the path is read as the picture file of that name.
        thread_local std::unordered_set<std::wstring> s_inProgress;
        if (tokens && s_inProgress.insert(pathText).second)
        {
            std::shared_ptr<Texture> texture = CreateKrwCustomTexture(path, *tokens, lifetime);
            s_inProgress.erase(pathText);
            // A custom texture that was refused falls through to the file of that path.
            if (texture)
                return texture;
        }
    }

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

std::shared_ptr<Texture> CTextureMgr::CreateKrwCustomTexture(const NFilepath& name,
                                                             const std::vector<std::wstring>& tokens,
                                                             StreamLifetime lifetime)
{
    const std::wstring& nameText = name.filepath_from_krw_top();
    {
        std::lock_guard lock(_poolMutex);
        auto found = _pool.entries.find(nameText);
        // Whoever shows the previous texture would keep an image that no longer belongs
        // to the name; only one nobody else holds may be replaced.
        if (found != _pool.entries.end() && found->second.resource.use_count() != 1)
        {
            Logf(LogType::Warning, L"cannot create custom texture: '{}'. previous creation still in use. usages: {}",
                 nameText, found->second.resource.use_count());
            return nullptr;
        }
    }
    if (tokens.empty())
        return nullptr;

    std::shared_ptr<Texture> texture = CommandWords::IsTextureCreateRect(tokens[0])
                                           ? CreateKrwCustomTexture_rect(tokens)
                                           : CreateKrwCustomTexture_overlay(tokens);
    if (!texture)
        return nullptr;

    if (lifetime != LIFETIME_NO_CACHE)
    {
        std::shared_ptr<Texture> replaced;
        std::lock_guard lock(_poolMutex);
        ResourcePool<Texture>::Entry& entry = _pool.entries[nameText];
        replaced = std::move(entry.resource);
        entry = {texture, lifetime};
        _uploadPending.store(true);
    }
    return texture;
}

std::shared_ptr<Texture> CTextureMgr::CreateKrwCustomTexture_rect(const std::vector<std::wstring>& tokens)
{
    if (!NHelper::checkTokensAreNumbers(tokens, {2, 3}))
        return nullptr;
    const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, 4);
    if (colour.failed)
        return nullptr;

    const int32_t width = ReadInteger(tokens[2]);
    const int32_t height = ReadInteger(tokens[3]);
    const int64_t bytes = int64_t(width) * int64_t(height) * 4;
    if (width < 1 || height < 1 || bytes > std::numeric_limits<int32_t>::max())
        return nullptr;

    const uint8_t pixel[4] = {ColourByte(colour.colour.r), ColourByte(colour.colour.g), ColourByte(colour.colour.b),
                              ColourByte(colour.colour.a)};
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    for (size_t i = 0; i < data.size(); i += 4)
        std::copy(std::begin(pixel), std::end(pixel), data.begin() + std::ptrdiff_t(i));

    auto texture = std::make_shared<Texture>();
    texture->loadFromData(GL::Image2D(GL::PixelFormat::RGBA8Unorm, {width, height}, std::move(data)));
    return texture;
}

std::shared_ptr<Texture> CTextureMgr::CreateKrwCustomTexture_overlay(const std::vector<std::wstring>& tokens)
{
    if (tokens.empty())
        return nullptr;
    // Held until the picture is composed, so a release in between cannot drop it.
    const std::shared_ptr<Texture> base = GetResource(NFilepath::EvalKrwPath(L"Images/", tokens[0]), LIFETIME_DEFAULT);
    if (!base)
        return nullptr;

    std::vector<OverlayImage> images;
    images.push_back({UnquoteAndReplaceBraces(tokens[0]), {0, 0}});
    const int32_t count = static_cast<int32_t>(tokens.size());
    for (int32_t i = 1; i < count; i += 3)
    {
        if (!NHelper::checkTokensAreNumbers(tokens, {i + 1, i + 2}))
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"[CreateKrwCustomTexture] no valid offset for indices: {} {}", i + 1,
                                              i + 2)));
            return nullptr;
        }
        images.push_back({UnquoteAndReplaceBraces(tokens[size_t(i)]),
                          {ReadInteger(tokens[size_t(i) + 1]), ReadInteger(tokens[size_t(i) + 2])}});
    }

    auto texture = std::make_shared<Texture>();
    if (!texture->overlayTexture(images))
        return nullptr;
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

bool CTextureMgr::MayLoad(const NFilepath& path) const
{
    if (path.IsEmpty())
        return false;
    const std::wstring& pathText = path.filepath_from_krw_top();
    if (FindPooled(pathText))
        return true;
    if (CoreHelper::SysVars_Exists() && CoreHelper::SysVars().customTextures.getCurVal().contains(pathText))
        return true;
    return CStreamLoadMgr::Exists() &&
           CStreamLoadMgr::GetInstance().resource_exists(
               path, path.IsInResourceFolder() ? CStreamLoadMgr::PATH_DATA_DIR : CStreamLoadMgr::PATH_WRITE_DIR);
}

bool CanLoadTextureFromFile(const NFilepath& path)
{
    return CTextureMgr::Exists() && CTextureMgr::GetInstance().MayLoad(path) &&
           CTextureMgr::GetInstance().GetResource(path, LIFETIME_DEFAULT) != nullptr;
}

} // namespace krw
