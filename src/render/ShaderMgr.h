#pragma once
// CShaderMgr: the GPU programs several buffers share, by name. The engine core creates it
// after the audio manager and initialises it at once: Init checks that the context offers
// OpenGL ES 3.0 (GLSL ES 3.00) and builds the four built-in programs, so a context too old
// or a driver that refuses the fixed sources ends the start with a message rather than
// the first draw. Buffers ask loadShader by name every time they draw; the same name gives
// the same program object for the whole run.
//
// Without a current GL context (headless runs) there is nothing to build: Init decides by
// the version check alone and loadShader answers nothing.

#include "foundation/Singleton.h"
#include "render/gl/Context.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace krw {

class NShader_SpriteImpl;

namespace GL {
class AbstractShaderProgram;
}

class CShaderMgr : public CoreUtility::Singleton<CShaderMgr>
{
public:
    using ProgramPtr = std::shared_ptr<GL::AbstractShaderProgram>;
    // The version text of the shading language, for runs that hand Init a version of their
    // own; empty when there is none.
    using VersionQuery = std::string (*)();

    static constexpr int kRequiredGlslVersion = 300;

    // The programs Init builds: "vn_magnum_flat3d" (FlatGL3D, one colour),
    // "vn_magnum_FlatGL3D_tex" (FlatGL3D textured, with a texture matrix),
    // "vn_NShader_SpriteAnimationImpl" and "vn_NShader_GlyphImpl".
    static const std::array<std::wstring_view, 4>& BuiltinShaderNames();

    CShaderMgr();
    virtual ~CShaderMgr();

    // Checks the version the current context reports (or the version query's) and builds
    // every built-in program. False, with "glsl required version 300 is not supported" on
    // the library error output, for a version below 3.0. A built-in program that fails to
    // build stops the process (KRW_CHECK_PROGRAM_BUILT). Programs built before stay; a
    // second Init builds nothing new.
    bool Init();
    // The same with the version given.
    bool Init(GL::Version contextVersion);

    // The program of a built-in name (exact, case-sensitive), built on first use. Any
    // other name is the failed check "resource" and an empty pointer, every time.
    const ProgramPtr& loadShader(const std::wstring& name);

    size_t ProgramCount() const { return _shaders.size(); }

    // The programs of the shader effects: one per key (an effect program's name, or a game
    // shader file's path), shared by every effect of that key, each effect setting its own
    // values just before its draw. The factory builds the program on the first ask; a
    // null answer is not kept, so a file that failed is tried again by the next effect.
    using EffectProgramPtr = std::shared_ptr<NShader_SpriteImpl>;
    EffectProgramPtr GetEffectProgram(const std::wstring& key, const std::function<EffectProgramPtr()>& make);
    size_t EffectProgramCount() const { return _effect_programs.size(); }

    // The version as a number (an ES "3.00" and a desktop "3.30" give 300 and 330), read
    // from a version text such as "OpenGL ES GLSL ES 3.20 Mesa 22.3"; none when the text
    // holds no version.
    static std::optional<int> ParseGlslVersion(std::string_view versionText);

    // Where Init reads the version; nullptr restores the current context's.
    static void SetVersionQuery(VersionQuery query);

private:
    bool InitWithVersionNumber(int version);

    std::unordered_map<std::wstring, ProgramPtr> _shaders;
    std::unordered_map<std::wstring, EffectProgramPtr> _effect_programs;
};

} // namespace krw
