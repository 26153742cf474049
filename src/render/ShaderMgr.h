#pragma once
// CShaderMgr: the engine's own shader programs. The engine core creates it after the
// audio manager and initialises it at once; a context without GLSL ES 3.00 ends the start.
// The programs arrive with the rendering core.

#include "foundation/Singleton.h"

#include <optional>
#include <string>
#include <string_view>

namespace krw {

class CShaderMgr : public CoreUtility::Singleton<CShaderMgr>
{
public:
    // The version text of the shading language (GL_SHADING_LANGUAGE_VERSION); empty when
    // there is none (no current context).
    using VersionQuery = std::string (*)();

    static constexpr int kRequiredGlslVersion = 300;

    CShaderMgr();
    virtual ~CShaderMgr();

    // Requires GLSL version 300 and builds the built-in programs; false ends the start.
    bool Init();

    // The version as a number (an ES "3.00" and a desktop "3.30" give 300 and 330), read
    // from a version text such as "OpenGL ES GLSL ES 3.20 Mesa 22.3"; none when the text
    // holds no version.
    static std::optional<int> ParseGlslVersion(std::string_view versionText);

    // Where Init reads the version; nullptr restores the current context's. For tests,
    // which run without a GL context.
    static void SetVersionQuery(VersionQuery query);
};

} // namespace krw
