#pragma once
// CSpriteBuffer: the component through which an object's picture is drawn: its current
// animation frame with its colour, blend mode and mask, through the built-in sprite
// program, one effect's program or a chain of them (CSpriteBufferImpl). The render
// manager's object pass draws every object that holds one through it.
//
// The quad is the unit sprite quad of CBufferMgr, taken on the first draw and shared with
// clones. The buffer is never saved: an object makes a new one after a load.
//
// Core thread, inside the render pass.

#include "components/Component.h"

#include <memory>
#include <vector>

namespace krw {

class CSpriteBufferImpl;
class NObj;
class NShader;
class NShader_SpriteImpl;

class CSpriteBuffer : public CComponent
{
public:
    CSpriteBuffer() = default;
    ~CSpriteBuffer() override;

    // Shares the quad.
    std::unique_ptr<CComponent> Clone() const override;

    // Draws the object with the programs of its shader effects. The effects are not
    // advanced here: they advance once per update tick with their controller, however
    // often the object is drawn. An effect without a program is one error line per effect
    // name, and the object is not drawn while it is there.
    void Render(NObj& obj);
    // Draws with exactly these programs instead of the object's effects.
    void RenderWithTextures(NObj& obj, std::vector<NShader_SpriteImpl*> programs);
    // The common path: the object's transform, camera space, colour and frame size. An
    // object without a current image draws nothing and says nothing. The effects, when
    // given, set their values just before their programs draw (CSpriteBufferImpl::Render).
    void RenderActual(NObj& obj, const std::vector<NShader_SpriteImpl*>& programs,
                      const std::vector<NShader*>& effects = {});

    // Draws the object through the sprite buffer of its current state, when it has one.
    // Answers whether it had one.
    static bool RenderIfPresent(NObj& obj);

    const std::shared_ptr<CSpriteBufferImpl>& GetImpl() const { return _impl; }

private:
    CSpriteBuffer(const CSpriteBuffer&) = default;

    std::shared_ptr<CSpriteBufferImpl> _impl;
};

} // namespace krw
