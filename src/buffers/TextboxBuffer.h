#pragma once
// CTextboxBuffer: draws a textbox's glyph objects line by line: the whole outline (shadow)
// pass first when the textbox's shadow mode is 1, then the fill pass. While text is being
// revealed each letter fades in over the time the flow strength sets, letters not yet due
// stay hidden, and once the last letter is fully visible the reveal is completed. Outside
// the application run mode, with the debug outline on, it outlines the textbox's box.
//
// The buffer keeps nothing between frames but that outline. Core thread, render pass.

#include "components/Component.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <memory>

namespace krw {

class NTextbox;

// The alpha (0 to 255) of letter i of a text of count letters: letters before the flow
// start, and every letter when step is -1, take the textbox alpha; a letter that is not
// yet due gives 0; a due letter fades in over strength x speed milliseconds.
uint8_t CalcAlphaLetter(int32_t i, int32_t count, uint8_t alpha, int32_t start, int32_t step, int32_t elapsed,
                        int32_t strength, int32_t speed);

class CTextboxBuffer : public CComponent
{
public:
    class BoundingBoxBufferImpl
    {
    public:
        BoundingBoxBufferImpl(int width, int height);
        void Render(const glm::mat4& world, int32_t cameraRelationship);

    private:
        float _width;
        float _height;
    };

    CTextboxBuffer() = default;
    CTextboxBuffer(const CTextboxBuffer&) = default;
    ~CTextboxBuffer() override;

    // A new buffer sharing the bounding-box outline.
    std::unique_ptr<CComponent> Clone() const override;

    // (start, step, elapsed) are (-1, -1, -1) for a complete text, else the reveal's flow
    // start, its count of due letters and the milliseconds since it began.
    void Render(NTextbox& textbox, int32_t start, int32_t step, int32_t elapsed);
    void RenderTextbox(NTextbox& textbox, int32_t start, int32_t step, int32_t elapsed);
    void RenderBoundingBox(NTextbox& textbox);

    const std::shared_ptr<BoundingBoxBufferImpl>& GetImpl() const { return _impl; }

private:
    std::shared_ptr<BoundingBoxBufferImpl> _impl;
};

} // namespace krw
