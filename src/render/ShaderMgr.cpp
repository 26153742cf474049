#include "render/ShaderMgr.h"

#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"
#include "render/FlatGL3D.h"
#include "render/ShaderGlyphImpl.h"
#include "render/ShaderSpriteImpl.h"
#include "render/ShaderSpriteAnimationImpl.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"

#include <fmt/format.h>

#include <atomic>
#include <cctype>

namespace krw {

namespace {

std::atomic<CShaderMgr::VersionQuery> g_versionQuery{nullptr};

// The pointer loadShader answers for a name it cannot build.
const CShaderMgr::ProgramPtr& EmptyProgram()
{
    static const CShaderMgr::ProgramPtr s_empty;
    return s_empty;
}

CShaderMgr::ProgramPtr BuildBuiltin(std::wstring_view name)
{
    if (name == L"vn_magnum_flat3d")
        return std::make_shared<FlatGL3D>();
    if (name == L"vn_magnum_FlatGL3D_tex")
        return std::make_shared<FlatGL3D>(FlatGL3D::Textured | FlatGL3D::TextureTransformation);
    if (name == L"vn_NShader_SpriteAnimationImpl")
        return std::make_shared<NShader_SpriteAnimationImpl>();
    if (name == L"vn_NShader_GlyphImpl")
        return std::make_shared<NShader_GlyphImpl>();
    return nullptr;
}

} // namespace

const std::array<std::wstring_view, 4>& CShaderMgr::BuiltinShaderNames()
{
    static const std::array<std::wstring_view, 4> s_names{L"vn_magnum_flat3d", L"vn_magnum_FlatGL3D_tex",
                                                          L"vn_NShader_SpriteAnimationImpl", L"vn_NShader_GlyphImpl"};
    return s_names;
}

CShaderMgr::CShaderMgr() { ManagerTrace::Created("CShaderMgr"); }

CShaderMgr::~CShaderMgr() { ManagerTrace::Destroyed("CShaderMgr"); }

bool CShaderMgr::Init()
{
    ManagerTrace::Called("CShaderMgr::Init");
    if (const VersionQuery query = g_versionQuery.load())
        return InitWithVersionNumber(ParseGlslVersion(query()).value_or(0));
    const std::optional<GL::Version> version = GL::CurrentVersion();
    return InitWithVersionNumber(version ? version->AsNumber() : 0);
}

bool CShaderMgr::Init(GL::Version contextVersion)
{
    ManagerTrace::Called("CShaderMgr::Init");
    return InitWithVersionNumber(contextVersion.AsNumber());
}

bool CShaderMgr::InitWithVersionNumber(int version)
{
    if (version < kRequiredGlslVersion)
    {
        LibraryOutput::PrintLine(LibraryOutput::Stream::Error,
                                 fmt::format("glsl required version {} is not supported", kRequiredGlslVersion));
        return false;
    }
    if (!GL::HasCurrentContext())
        return true;
    for (std::wstring_view name : BuiltinShaderNames())
        if (!loadShader(std::wstring(name)))
            return false;
    return true;
}

const CShaderMgr::ProgramPtr& CShaderMgr::loadShader(const std::wstring& name)
{
    // Only the cache question uses the path: the built-in programs have no file.
    const NFilepath path(L"Shaders/" + name);
    const bool bypass = CStreamLoadMgr::Exists() &&
                        CStreamLoadMgr::GetInstance().ShouldBypassStreamCache(path.filepath_from_krw_top());
    if (!bypass)
        if (auto found = _shaders.find(name); found != _shaders.end())
            return found->second;

    ProgramPtr program = BuildBuiltin(name);
    if (!program)
    {
        KRW_FAILED_CHECK("resource", "");
        return EmptyProgram();
    }
    KRW_CHECK_PROGRAM_BUILT(*program);
    ProgramPtr& stored = _shaders[name];
    stored = std::move(program);
    return stored;
}

CShaderMgr::EffectProgramPtr CShaderMgr::GetEffectProgram(const std::wstring& key,
                                                          const std::function<EffectProgramPtr()>& make)
{
    if (auto found = _effect_programs.find(key); found != _effect_programs.end())
        return found->second;
    EffectProgramPtr program = make();
    if (program)
        _effect_programs.emplace(key, program);
    return program;
}

std::optional<int> CShaderMgr::ParseGlslVersion(std::string_view versionText)
{
    // The first "<digit>.<digits>" in the text; the vendor text that may follow it carries
    // its own numbers (the driver version), so only the first match counts.
    for (size_t i = 0; i + 2 < versionText.size(); ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(versionText[i])) || versionText[i + 1] != '.' ||
            !std::isdigit(static_cast<unsigned char>(versionText[i + 2])))
            continue;
        if (i > 0 && std::isdigit(static_cast<unsigned char>(versionText[i - 1])))
            continue;
        const int major = versionText[i] - '0';
        int minor = versionText[i + 2] - '0';
        int digits = 1;
        size_t j = i + 3;
        if (j < versionText.size() && std::isdigit(static_cast<unsigned char>(versionText[j])))
        {
            minor = minor * 10 + (versionText[j] - '0');
            ++digits;
        }
        // "3.3" reads as 3.30, "3.00" and "3.0" as 300.
        if (digits == 1)
            minor *= 10;
        return major * 100 + minor;
    }
    return std::nullopt;
}

void CShaderMgr::SetVersionQuery(VersionQuery query) { g_versionQuery.store(query); }

} // namespace krw
