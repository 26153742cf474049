#pragma once
// NShader_UserCustomImpl: the program of a game's own fragment file (under "Shaders/") with
// the engine's shared vertex stage. The file is compiled exactly as written: it names its
// own GLSL ES 3.00 version. It may read v_texCoords and v_colour and declare any of the
// uniforms the engine fills (texture_original on unit 0, time_passed_fraction,
// time_passed_ms, time_passed_delta_ms, var0, var1, ...); undeclared ones are skipped.
//
// One program per file, shared by every effect of that file; the var<i> locations are
// cached by name here, so each effect's update costs one look-up per variable.

#include "render/ShaderSpriteImpl.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace krw {

class NShader_UserCustomImpl : public NShader_SpriteImpl
{
public:
    // Builds from the file's bytes; IsLinked() false when it did not compile or link (the
    // driver's message is on the library error output).
    NShader_UserCustomImpl(std::wstring name, const std::string& fragmentSource);
    ~NShader_UserCustomImpl() override;

    NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override;

    // A uniform the file may declare, by name: its location (-1 when not declared) and
    // whether it is a 2D sampler. A name without a location is asked again next time.
    struct VarUniform
    {
        int32_t location = -1;
        bool sampler = false;
    };
    VarUniform GetVarUniform(const std::string& name);

    std::wstring _name;
    int32_t time_passed_fraction = -1;
    int32_t time_passed_ms = -1;
    int32_t time_passed_delta_ms = -1;
    int32_t texture_original = -1;

private:
    std::unordered_map<std::string, VarUniform> _var_locations;
};

} // namespace krw
