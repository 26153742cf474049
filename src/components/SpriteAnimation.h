#pragma once
// CSpriteAnimationCtrl: the picture of an image-like object: one image, or a frame
// animation (played once, repeated, or back and forth, with an optional number of plays,
// a pause point and a total-duration override). It hands the sprite renderer the shown
// frame, the frame it blends towards and the progress through the shown frame, and it
// cross-fades to another picture over a given time (an image transition, optionally with
// a rule image and a script waiting for its end).
//
// Names of pictures come from scripts and saves: an image under "Images/" or the name of
// an animation definition of the system variables. A name that would leave the game
// folder is refused and behaves as a missing image.
//
// Where the members are defined:
//   SpriteAnimation.cpp              texture queries, frame stepping, release, clone
//   SpriteAnimation_update.cpp       the per-frame update and the end of a transition
//   SpriteAnimation_transition.cpp   the start of an image transition
//   SpriteAnimation_texture_load.cpp loading images and animation definitions
//   SpriteAnimation_save.cpp         save and restore
//
// Core thread only.

#include "components/Component.h"
#include "foundation/Rect.h"
#include "foundation/Vector.h"
#include "resources/NFilepath.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace krw {

class Texture;

// The play mode of an animation: what follows its last frame.
enum class AnimLoopType : int32_t
{
    ONCE = 0,                  // stay on the last frame
    REPEAT = 1,                // go on with frame 0
    REPEAT_BACK_AND_FORTH = 2, // run backwards to frame 0, then forwards again
};

struct AnimFrame
{
    NFilepath filepath;
    // The frame's texture once fetched; shared by copies of the frame.
    std::shared_ptr<Texture> texture_cached;
    // The part of the texture the frame shows, in texture coordinates (0 to 1, origin at
    // the bottom-left corner).
    CoreMath::RectF texture_rect{0.0f, 0.0f, 1.0f, 1.0f};
    // Number expression of the frame's base duration in ms; evaluated when the frame starts.
    std::wstring duration;
    // How many base durations the frame lasts.
    int32_t frame_count = 1;
};

struct TextureInfo
{
    std::shared_ptr<Texture> texture;
    CoreMath::RectF texture_rect;
    // The pixel size in which the picture is drawn.
    CoreMath::Vector2<int> render_size;
};

struct ImageTransitionInfo
{
    bool _is_image_transition = false;
    // The new picture: an image name under "Images/" or an animation name.
    std::wstring dest_texture_name_in_images;
    // The rule image under "Images/"; empty for a plain fade.
    std::wstring alpha_texture_name_in_images;
    // A script waits for the end of the transition.
    bool sync_cmd = false;
    // The unique id of the waiting parser (not its place on the parser stack, which a load
    // or a stack change may give to another parser). Saved as "src_script_idx"; read only
    // while sync_cmd is set.
    int32_t src_script_idx = 0;
};

class CSpriteAnimationCtrl : public CComponent
{
public:
    // The animation data, copied as a whole.
    struct Data
    {
        std::wstring anim_name;
        std::optional<CoreMath::Vector2<int>> texture_render_size_override;
        // 0: frames keep their textures; 2: frames fetch them when they start, and Release
        // erases them from the texture manager's pool.
        int32_t cache_type = 0;
        float frame_passed_ms = 0.0f;
        int32_t frame_duration_ms = -1;
        // When above 0, the length of all frames together.
        int32_t frames_total_duration_ms_override = -1;
        std::vector<AnimFrame> anim_vec;
        int32_t frame_idx = -1;
        AnimLoopType anim_type = AnimLoopType::ONCE;
        int32_t play_backwards = 0;
        // Plays to make (-1 unlimited) and plays made.
        int32_t loop_count = -1;
        int32_t loops_played = -1;
        bool invertedVer = false;
        bool invertedHor = false;
        // 0: frames change at once; otherwise the renderer blends into the next frame.
        int32_t transition_type = 0;
        // When set, the filtering of every texture handed out (true linear).
        std::optional<bool> texture_smooth;
        // False asks the animation to stop at pause_animation_at_idx (-1: at once).
        bool play_animation = true;
        int32_t pause_animation_at_idx = -1;
    };

    CSpriteAnimationCtrl() = default;
    // Shares the textures; copies everything else.
    CSpriteAnimationCtrl(const CSpriteAnimationCtrl&) = default;
    ~CSpriteAnimationCtrl() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // The saved picture loaded again, a saved transition resumed where it was. Missing
    // values take the defaults above; none (after a data check) for another element, a
    // picture that cannot be loaded or a missing "ImageTransitionInfo".
    static std::unique_ptr<CSpriteAnimationCtrl> CreateFromData(const pugi::xml_node& component_node);

    // Gives the transform the picture's size while it has none, then steps the animation.
    void Update() override;
    // Owner terminated: a script waiting for a running transition reads on, and with
    // cache_type 2 the frames' textures leave the texture manager's pool.
    void Release() override;

    // ---- Queries (SpriteAnimation.cpp) ----------------------------------------------------
    std::wstring GetAnimName() const { return _data.anim_name; }
    bool HasFrames() const { return !_data.anim_vec.empty(); }
    std::optional<TextureInfo> GetCurrentTextureInfo_Optional();
    // Only while a picture is shown; otherwise a failed check and an empty record.
    TextureInfo GetCurrentTextureInfo();
    // The frame the renderer blends towards (the shown picture when frames change at once).
    std::optional<TextureInfo> GetNextTransitionTextureInfo_Optional();
    TextureInfo GetNextTransitionTextureInfo();
    std::shared_ptr<Texture>& GetTransitionTexture() { return _alpha_transition_texture; }
    const std::shared_ptr<Texture>& GetTexture() const { return _texture; }
    const CoreMath::RectF& GetTextureRect() const { return texture_rect; }
    bool IsCacheReleased() const { return cache_released; }
    // From 0 to 1 through the shown frame; 0 without frames, 1 for a frame of 0 ms or less.
    float GetFrameProgress() const;

    // ---- Frame stepping (SpriteAnimation.cpp, SpriteAnimation_update.cpp) ------------------
    // The frame's texture into the slot; false (slot unchanged) when it cannot be had.
    bool getTextureForFrameIdx(int frame_index, std::shared_ptr<Texture>& slot);
    // The frame that follows the given one; changes nothing.
    int nextFrameIndexFrom(int frame_index) const;
    int nextFrameIndex() const { return nextFrameIndexFrom(_data.frame_idx); }
    // value > 0; otherwise the error "invalid animation time: '{}' evaluates to <= 0".
    static bool token_evalutes_to_valid_frame_time(double value);
    // Shows the frame and restarts its timing; false when it cannot.
    bool UpdateAnimationToIdx(int frame_index) { return ShowFrame(frame_index, false); }
    // One step of frame timing: at most one frame change per call.
    void UpdateAnimation();
    // Back to frame 0; loop counters, direction and pause settings stay.
    void RestartAnimation();

    // ---- Loading (SpriteAnimation_texture_load.cpp) ---------------------------------------
    // Shows the image or animation of that name; true when it is shown.
    bool loadTextureFromFile(const std::wstring& name);
    bool loadAnimationFromInfo(const std::vector<std::wstring>& tokens, int body_start);
    bool loadAnimationFromInfoEx(const std::vector<std::wstring>& tokens, int body_start);
    bool loadAnimationFromSheet(const std::vector<std::wstring>& tokens, int body_start);
    // That part of that texture becomes the only picture; always true.
    bool SetTexture(std::shared_ptr<Texture> texture, const CoreMath::RectF& rect);

    // ---- Image transitions (SpriteAnimation_transition.cpp) -------------------------------
    // Fades from the shown picture to the destination over duration_ms, through the rule
    // image when one is named; sync makes the current parser wait for the end.
    bool StartImageTransition(const std::wstring& destination, const std::wstring& rule_image, int duration_ms,
                              bool sync);

    Data _data;
    ImageTransitionInfo _image_transition_info;

private:
    // The controller's release step: with cache_type 2 erases every frame's path from the
    // texture manager's pool, once per loaded picture.
    void ReleaseCache();
    // A running sync transition that will not reach its end lets its script read on.
    void ReleaseAbandonedTransitionWait();
    void EndImageTransition();
    // UpdateAnimationToIdx. The frame stepping of every update passes onceForTheIndex, so
    // that a refusal it repeats each frame is logged once; a call from a command or a load
    // is logged every time.
    bool ShowFrame(int frame_index, bool onceForTheIndex);
    // getTextureForFrameIdx. The draw and the frame stepping pass everyFrame: a frame image
    // that cannot be had is then logged once for its path until it is had again.
    bool FrameTexture(int frame_index, std::shared_ptr<Texture>& slot, bool everyFrame);
    void SetBoundsFromPicture();

    std::shared_ptr<Texture> _texture;
    CoreMath::RectF texture_rect{0.0f, 0.0f, 0.0f, 0.0f};
    std::shared_ptr<Texture> _alpha_transition_texture;
    bool cache_released = false;
    // The index last refused by the frame stepping, so a refusal repeated every update is
    // logged once.
    std::optional<int> _refused_frame_idx;
    // Frame images the draw or the stepping could not have, each logged once.
    std::unordered_set<std::wstring> _missing_frames_logged;
};

// The frame name pattern formatted with the number; the pattern itself (with the error
// "could not format: '{}'") when it cannot be formatted or would exceed 1,024 characters.
std::wstring formatFrameName(std::wstring_view pattern, int number);

} // namespace krw
