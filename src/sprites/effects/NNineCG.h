#pragma once
// NNineCG ("nine_cg"): one image drawn at a larger size without distorting its border.
// Two vertical and two horizontal cuts divide the image into a 3 x 3 grid; the corners
// keep their pixel size, the edges stretch along their length only, and the middle
// stretches or repeats to fill the drawn size (sNineCG::stretch_type).
//
// The drawing is the nine-slice program's (NShader_NineCGImpl): its GL program is shared
// by every nine-slice object, and the object keeps its own values for it, computed from
// the record and the texture by UpdateShaderUniforms, set again before each draw.
//
// Where the members are defined: NNineCG.cpp (making, uniforms, drawing), NNineCG_save.cpp
// (save and the loader).
//
// Core thread only.

#include "foundation/Vector.h"
#include "objects/StateObj.h"
#include "sprites/ReportOnce.h"
#include "sprites/effects/sNineCG.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CSpriteBuffer;
class NShader_NineCGImpl;

class NNineCG : public StateObj<sNineCG>
{
public:
    explicit NNineCG(const std::wstring& name);
    ~NNineCG() override;

    // The image of the path (quotes removed; in the texture cache) cut at cutX (left,
    // right) and cutY (top, bottom) and drawn at startSize. None after "invalid input"
    // (cuts not 0 < first < second, or a second cut beyond the texture), the picture's own
    // error, or "start_size: {} cannot be less than texture_size: {}". Stretch type 1 rounds
    // the size up to whole copies of the middle. Updated once.
    static std::shared_ptr<NNineCG> Create(const std::wstring& name, int32_t stretchType, const std::wstring& path,
                                           const CoreMath::Vector2<int>& cutX, const CoreMath::Vector2<int>& cutY,
                                           const CoreMath::Vector2<int>& startSize);
    // The object saved in an "obj" element. Its values are checked against the restored
    // texture as Create checks them (not rounded again): "invalid input" and none when they
    // do not pass.
    static std::shared_ptr<NNineCG> CreateFromData(const pugi::xml_node& obj_node);

    // Computes the program's values from the record and the current texture; false
    // without a texture.
    bool UpdateShaderUniforms();

    void Update() override;
    void Render() override;
    void SaveToData(pugi::xml_node obj_node) override;

    // Empty before UpdateShaderUniforms.
    const std::shared_ptr<NShader_NineCGImpl>& GetShader() const { return _shader; }

private:
    // "invalid input" or the start-size line, and false, when the values do not fit the
    // texture of that size.
    static bool CutsInOrder(const CoreMath::Vector2<int>& cut) { return 0 < cut.x && cut.x < cut.y; }
    // The error line "invalid input".
    static void LogInvalidInput();
    static bool CheckAgainstTexture(const sNineCG& values, const CoreMath::Vector2<int>& textureSize);

    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
    std::shared_ptr<NShader_NineCGImpl> _shader;
    ReportOnce _reports;
};

} // namespace krw
