#pragma once
// A picture object as the sprite objects build it, for the drawing benchmarks: a transform,
// an alpha-blended renderable, colour, mask, sprite animation and sprite buffer, showing one
// rectangle of a texture, turned by an angle about the screen's normal.

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "buffers/SpriteBuffer.h"
#include "buffers/Texture.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "objects/StateObj.h"
#include "render/ShaderMgr.h"

#include <memory>
#include <string>

namespace krwbench {

struct sBenchPicture : public krw::NState_Abstract
{
    sBenchPicture() = default;
    sBenchPicture(const sBenchPicture&) = default;
};

class BenchPicture : public krw::StateObj<sBenchPicture>
{
public:
    BenchPicture(const std::wstring& name, float x, float y, std::shared_ptr<krw::Texture> texture,
                 const CoreMath::RectF& rect, float degrees = 0.f)
        : StateObj(krw::NType::cg, name)
    {
        sBenchPicture& state = GetState();
        _transform = state.EmplaceComponent(std::make_unique<krw::CTransform>());
        auto* renderable = state.EmplaceComponent(std::make_unique<krw::CRenderable>());
        renderable->blendMode = krw::BlendModes::BlendAlpha;
        state.EmplaceComponent(std::make_unique<krw::CColour>());
        state.EmplaceComponent(std::make_unique<krw::CMask>());
        auto* animation = state.EmplaceComponent(std::make_unique<krw::CSpriteAnimationCtrl>());
        state.EmplaceComponent(std::make_unique<krw::CSpriteBuffer>());
        animation->SetTexture(std::move(texture), rect);
        if (degrees != 0.f)
            _transform->SetRotation({0.f, 0.f, degrees});
        _transform->SetPositionXY(x, y);
    }

    void MoveTo(float x, float y) { _transform->SetPositionXY(x, y); }

private:
    krw::CTransform* _transform = nullptr;
};

// A GL scene with the buffer and shader managers the pictures draw through. The texture
// the pictures share is held here and let go before the managers, while the context is
// still current.
class PictureScene : public GLScene
{
public:
    PictureScene()
    {
        if (!Ready())
            return;
        krw::CBufferMgr::CreateInstance();
        krw::CShaderMgr::CreateInstance();
        _shadersReady = krw::CShaderMgr::GetInstance().Init();
    }
    ~PictureScene()
    {
        texture.reset();
        if (krw::CShaderMgr::Exists())
            krw::CShaderMgr::DestroyInstance();
        if (krw::CBufferMgr::Exists())
            krw::CBufferMgr::DestroyInstance();
    }
    bool ShadersReady() const { return _shadersReady; }

protected:
    std::shared_ptr<krw::Texture> texture;

private:
    bool _shadersReady = false;
};

} // namespace krwbench
