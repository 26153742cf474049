#include "render/ShaderMgr.h"

#include "app/ManagerTrace.h"
#include "foundation/LibraryOutput.h"
#include "render/DefaultFramebuffer.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <cctype>

namespace krw {

namespace {

std::string ContextVersionText()
{
    if (!HasCurrentGLContext())
        return {};
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    return text ? std::string(text) : std::string();
}

std::atomic<CShaderMgr::VersionQuery> g_versionQuery{nullptr};

} // namespace

CShaderMgr::CShaderMgr() { ManagerTrace::Created("CShaderMgr"); }

CShaderMgr::~CShaderMgr() { ManagerTrace::Destroyed("CShaderMgr"); }

bool CShaderMgr::Init()
{
    ManagerTrace::Called("CShaderMgr::Init");
    const VersionQuery query = g_versionQuery.load();
    const std::string versionText = query ? query() : ContextVersionText();
    const std::optional<int> version = ParseGlslVersion(versionText);
    if (!version || *version < kRequiredGlslVersion)
    {
        LibraryOutput::PrintLine(LibraryOutput::Stream::Error,
                                 fmt::format("glsl required version {} is not supported", kRequiredGlslVersion));
        return false;
    }
    return true;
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

void CShaderMgr::SetVersionQuery(VersionQuery query)
{
    g_versionQuery.store(query);
}

} // namespace krw
