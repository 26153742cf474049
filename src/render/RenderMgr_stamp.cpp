// What tells an unchanged scene from a changed one without drawing it: a hash of what the
// next frame would draw, and whether anything in it changes by itself.

#include "render/SceneStamp.h"

#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/Cursor.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/Camera.h"
#include "render/RenderMgr.h"
#include "sprites/NSprite.h"
#include "text/NTextbox.h"
#include "tweens/TweenMgr.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace krw {

namespace {

// FNV-1a over the bytes of plain values.
class SceneStampHash
{
public:
    template <typename T>
    void Add(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char byte : bytes)
            _hash = (_hash ^ byte) * 0x100000001b3ULL;
    }
    void AddText(const std::wstring& text)
    {
        Add(text.size());
        for (wchar_t c : text)
            Add(c);
    }
    uint64_t Value() const { return _hash; }

private:
    uint64_t _hash = 0xcbf29ce484222325ULL;
};

// Object types whose picture moves on by itself, frame after frame: their scenes are never
// left undrawn.
bool SceneStampTypeRunsByItself(NType type)
{
    switch (type)
    {
    case NType::model:
    case NType::movie:
    case NType::particle:
    case NType::particle_maker:
    case NType::flow_cg:
    case NType::sound_cg:
    case NType::extern_spine_cg:
    case NType::light:
    case NType::tilemap:
    case NType::tilemap_layer:
    case NType::tilemap_cg:
    case NType::tilemap_char:
    case NType::terrain:
    case NType::state_loop:
    case NType::sysSkybox:
        return true;
    default:
        return false;
    }
}

void AddSpriteAnimationToStamp(CSpriteAnimationCtrl& animation, SceneStampHash& hash)
{
    hash.Add(static_cast<const void*>(animation.GetTexture().get()));
    hash.Add(animation.GetTextureRect());
    hash.Add(animation.GetFrameProgress());
    hash.Add(static_cast<const void*>(animation.GetTransitionTexture().get()));
}

// The object's share of the stamp; true when it changes by itself.
bool AddObjectToStamp(NObj& obj, SceneStampHash& hash)
{
    hash.Add(static_cast<const void*>(&obj));
    hash.Add(obj.IsAlive());
    const NType type = obj.GetNType();
    hash.Add(type);
    if (SceneStampTypeRunsByItself(type))
        return true;
    NState_Abstract& state = obj.GetAbstractState();
    if (CTransform* transform = state.FindComponent<CTransform>())
    {
        // The local values as well: a move may reach the world matrix only as it is drawn.
        hash.Add(transform->GetPosition());
        hash.Add(transform->GetR());
        hash.Add(transform->GetRotation());
        hash.Add(transform->GetScale());
        hash.Add(transform->GetScaleMultiplier());
        hash.Add(transform->GetOrigin());
        hash.Add(transform->GetBounds());
        hash.Add(transform->GetWorldMatrix());
    }
    if (CColour* colour = state.FindComponent<CColour>())
        hash.Add(colour->GetColourWorld());
    if (CRenderable* renderable = state.FindComponent<CRenderable>())
    {
        hash.Add(renderable->IsRenderable());
        hash.Add(renderable->_camera_relationship);
        hash.Add(renderable->blendMode);
    }
    if (CMask* mask = state.FindComponent<CMask>())
    {
        // The mask object need not be drawn itself: where it lies cuts this object.
        hash.Add(static_cast<const void*>(mask->mask_obj.get()));
        hash.Add(mask->apply_type);
        if (mask->mask_obj)
            if (CTransform* maskTransform = mask->mask_obj->GetAbstractState().FindComponent<CTransform>())
                hash.Add(maskTransform->GetWorldMatrix());
    }
    if (CSpriteAnimationCtrl* animation = state.FindComponent<CSpriteAnimationCtrl>())
        AddSpriteAnimationToStamp(*animation, hash);
    if (CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>(); tweens && tweens->HasTweens())
        return true;
    if (CShaderCtrl* shaders = state.FindComponent<CShaderCtrl>(); shaders && !shaders->GetActiveShaders().empty())
        return true;
    if (type == NType::text || type == NType::textbox || type == NType::sysBacklogTextbox)
        if (auto* textbox = dynamic_cast<NTextbox*>(&obj))
        {
            if (textbox->IsRevealingText())
                return true;
            hash.AddText(textbox->GetDisplayedText());
            hash.Add(textbox->GetRevealBase());
            // The wait icon is stepped while it is drawn: an animated one keeps the scene
            // moving.
            for (const WaitIconInfo& icon : textbox->GetState().waitIcons)
                if (icon.icon_sprite)
                    if (CSpriteAnimationCtrl* animation =
                            icon.icon_sprite->GetState().FindComponent<CSpriteAnimationCtrl>();
                        animation && animation->HasFrames() && animation->nextFrameIndexFrom(0) != 0)
                        return true;
        }
    return false;
}

} // namespace

SceneStamp ComputeSceneStamp(CRenderMgr& render)
{
    SceneStamp result;
    SceneStampHash hash;
    hash.Add(render.GetSceneSize());
    if (render.HasActivePostShaders())
        result.live = true;
    if (CTweenMgr::Exists() && !CTweenMgr::GetInstance().GetTweens().empty())
        result.live = true;
    if (!CoreHelper::SysVars_Exists())
    {
        result.stamp = hash.Value();
        return result;
    }
    SysVars& vars = CoreHelper::SysVars();
    hash.Add(vars.allow_render.getCurVal());
    hash.Add(vars.clear.getCurVal());
    hash.Add(vars.windowClearColour.getCurVal());
    hash.Add(vars.imageDefaultQuality.getCurVal());
    if (vars.shader_auto_applied.getCurVal().shader)
        result.live = true;

    Entities& entities = CoreHelper::Entities();
    if (entities.pCamera)
        if (CTransform* transform = entities.pCamera->GetAbstractState().FindComponent<CTransform>())
        {
            hash.Add(transform->GetPosition());
            hash.Add(transform->GetRotation());
            hash.Add(transform->GetWorldMatrix());
        }
    render.CollectRenderList();
    const std::vector<NObj*>& list = render.GetRenderList();
    hash.Add(list.size());
    for (NObj* obj : list)
        if (AddObjectToStamp(*obj, hash))
            result.live = true;
    if (entities.pMouseCursor && AddObjectToStamp(*entities.pMouseCursor, hash))
        result.live = true;
    result.stamp = hash.Value();
    return result;
}

} // namespace krw
