#pragma once
// NFlowCG ("flow_cg"): a picture whose content scrolls endlessly inside its own
// rectangle, along x or along y, wrapping at the picture's edge. The record keeps a pixel
// offset that grows with time at its speed; the draw samples the picture shifted by that
// offset through the flowing-image program (NShader_FlowCGImpl, whose GL program every
// flowing image shares).
//
// Where the members are defined: NFlowCG.cpp (making, update, drawing), NFlowCG_save.cpp
// (save and the loader).
//
// Core thread only.

#include "foundation/Vector.h"
#include "objects/StateObj.h"
#include "sprites/effects/sFlowCG.h"

#include <memory>
#include <optional>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CSpriteBuffer;
class NShader_FlowCGImpl;

class NFlowCG : public StateObj<sFlowCG>
{
public:
    explicit NFlowCG(const std::wstring& name);
    ~NFlowCG() override;

    // The flowing image of the picture (quotes removed; in the texture cache), bounds
    // centred on its size, updated once; none when the picture does not load. Speed,
    // direction and offset start at 0.
    static std::shared_ptr<NFlowCG> Create(const std::wstring& name, const std::wstring& image);
    static std::shared_ptr<NFlowCG> CreateFromData(const pugi::xml_node& obj_node);

    // The program's offset (0 to 1 of the picture) for the pixel offset and picture size:
    // the x offset negated, the y offset not.
    static CoreMath::Vector2<float> UvOffset(const CoreMath::Vector2<float>& offsetPx,
                                             const CoreMath::Vector2<int>& size);

    // Advances the offset by speed x the update's length, unless paused.
    void Update() override;
    void Render() override;
    void SaveToData(pugi::xml_node obj_node) override;

    // Empty before the first draw.
    const std::shared_ptr<NShader_FlowCGImpl>& GetShader() const { return _shader; }

private:

    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
    std::shared_ptr<NShader_FlowCGImpl> _shader;
};

} // namespace krw
