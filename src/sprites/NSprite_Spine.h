#pragma once
// NSprite_Spine ("extern_spine_cg"): a skeletal-animation sprite. A skeleton file (a JSON
// export when its path as written contains "json", else a binary export) with its texture
// atlas under Images/, posed by a named animation that loops; the
// animation is switched by writing the name into the record's CState_Animation
// (command "animationState"), and the next update cross-fades to it over half a second.
// The animation advances on every update while the object lives, whatever its play state.
//
// Drawing asks the skeleton renderer for the pose's render commands and hands each to a
// vertex-array buffer with its page texture, blend mode, slot colour and dark colour; the
// whole skeleton also takes the object's world colour. A page whose colours are
// premultiplied by alpha ("pma: true" in the atlas) and every multiply slot blend the
// colour multiplied by its alpha, so a premultiplied page draws the picture its straight
// twin draws.
//
// Where the members are defined: NSprite_Spine.cpp (making and update),
// NSprite_Spine_draw.cpp (drawing), NSprite_Spine_save.cpp (save and the loader).
//
// Core thread only.

#include "objects/StateObj.h"
#include "render/BlendMode.h"
#include "sprites/skeleton/SkeletonRenderer.h"
#include "sprites/sSprite_Spine.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CVertexArrayBuffer;
class MyTextureLoader;

namespace skeleton {
class AnimationState;
class AnimationStateData;
class Atlas;
class Skeleton;
class SkeletonData;
} // namespace skeleton

class NSprite_Spine : public StateObj<sSprite_Spine>
{
public:
    explicit NSprite_Spine(const std::wstring& name);
    // Releases the skeleton parts in an order that keeps the texture loader alive while
    // the atlas gives its pages back.
    ~NSprite_Spine() override;

    // The sprite of the skeleton and atlas files (script paths under Images/) playing the
    // animation, posed at its start. None, with an error line, when a file does not exist,
    // the data does not load (the line names the file, the element and the cause) or the
    // animation is unknown.
    static std::shared_ptr<NSprite_Spine> Create(const std::wstring& name, const std::wstring& filepath_skeleton,
                                                 const std::wstring& filepath_atlas,
                                                 const std::wstring& animation_name);
    // The sprite saved in an "obj" element, made again from its paths with the animation
    // that played when it was saved, and asking for the animation asked for then (which the
    // next update switches to when it differs); none after an error line naming the failed
    // check.
    static std::shared_ptr<NSprite_Spine> CreateFromData(const pugi::xml_node& obj_node);

    // Switches to a newly asked animation (no time passes on that update), advances the
    // animation by the update delta and poses the skeleton.
    void Update() override;
    void Render() override;
    void SaveToData(pugi::xml_node obj_node) override;

    const std::wstring& GetAnimationStateName() const { return _animation_state_name; }
    const std::shared_ptr<skeleton::Skeleton>& GetSkeleton() const { return _skeleton; }
    const std::shared_ptr<skeleton::AnimationState>& GetAnimationState() const { return _animation_state; }
    const std::shared_ptr<skeleton::Atlas>& GetAtlas() const { return _atlas; }
    const std::shared_ptr<MyTextureLoader>& GetTextureLoader() const { return _texture_loader; }

private:
    std::shared_ptr<skeleton::Atlas> _atlas;
    std::shared_ptr<skeleton::SkeletonData> _skeleton_data;
    std::shared_ptr<skeleton::AnimationStateData> _animation_state_data;
    std::shared_ptr<skeleton::Skeleton> _skeleton;
    std::shared_ptr<skeleton::AnimationState> _animation_state;
    skeleton::SkeletonRenderer _skeleton_renderer;
    std::shared_ptr<MyTextureLoader> _texture_loader;
    std::wstring _filepath_skeleton;
    std::wstring _filepath_atlas;
    std::wstring _animation_state_name;
    std::shared_ptr<CVertexArrayBuffer> _vertex_array_buffer;
    // Slot blends outside the four known ones that a draw has logged.
    std::set<int32_t> _unknown_blends_logged;
};

// The blend mode of a skeleton slot's blend (0 normal, 1 additive, 2 multiply, 3 screen);
// any other value is logged and blends as normal.
BlendMode to_krw_blendmode(int32_t slotBlendMode);
// The same for colours drawn multiplied by their alpha: each draws what the straight mode
// draws from the straight colours, but multiply, which keeps the target where the texture
// is clear (colour times target plus target times one minus alpha; alpha as normal).
BlendMode to_krw_blendmode_premultiplied(int32_t slotBlendMode);

} // namespace krw
