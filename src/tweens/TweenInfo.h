#pragma once
// TweenInfo: one tween: a change of one or more numbers of a target (an object's colour,
// position, rotation, scale or volume, a variable) from start to destination values over
// a duration, shaped by an easing method. A value type: the lists that hold tweens keep
// copies, and a copy copies every field.
//
// The tween links itself to the script that pushed it (SetSourceParser): a script that
// asked to wait for its command is held in WAIT_CMDFIN until the tween lets it go
// (release_parser_sync_cmd_state_if_needed). The parser is always found again by its
// unique id, never by its place on the parser stack.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace pugi {
class xml_node;
}

namespace krw {

class NObj;

// The kind of a tween: which property its steps change.
enum class TweenType : uint8_t
{
    colour = 0,
    hsl = 1,
    speed_x = 2,
    speed_y = 3,
    speed_z = 4,
    acceleration_x = 5,
    acceleration_y = 6,
    acceleration_z = 7,
    move_x = 8,
    move_y = 9,
    move_z = 10,
    move_r = 11,
    local_move_x = 12,
    local_move_y = 13,
    local_move_z = 14,
    tile_move_x = 15,
    tile_move_y = 16,
    rotate_x = 17,
    rotate_y = 18,
    rotate_z = 19,
    zoom_x = 20,
    zoom_y = 21,
    zoom_z = 22,
    volume = 23,
    var_change = 24,
    shader = 25,
    delayed_destroy = 26,
    jump = 27,
    none = 28,
};

// The greatest value of a tween kind; saved kinds above it are refused.
inline constexpr uint8_t kTweenTypeLast = static_cast<uint8_t>(TweenType::none);

// Sentinels in tween value lists: the largest finite float stands for the object's
// current value; the smallest positive normal float marks a component the tween leaves
// alone (never offset by a relative command).
inline constexpr float kTweenCurrentValue = std::numeric_limits<float>::max();
inline constexpr float kTweenNoValue = std::numeric_limits<float>::min();

// The easing curve of a tween.
enum class TweenMethod : uint8_t
{
    Linear = 1,
    QuadIn = 2,
    QuadOut = 3,
    QuadInOut = 4,
    ExpoIn = 5,
    ExpoOut = 6,
    ExpoInOut = 7,
    CircIn = 8,
    CircOut = 9,
    CircInOut = 10,
    BackIn = 11,
    BackOut = 12,
    BackInOut = 13,
    ElasticIn = 14,
    ElasticOut = 15,
    ElasticInOut = 16,
    BounceIn = 17,
    BounceOut = 18,
    BounceInOut = 19,
    NoApply = 21,
    unknown = 22,
};

struct TweenInfo
{
    // How the duration was given; only the first two end by time.
    enum DurationType : int32_t
    {
        total_time_ms = 0,
        unit_per_sec = 1,
        endless = 2,
        endless_timed = 3,
    };

    // What a tween does at the end of a run.
    enum TweenPlayType : int32_t
    {
        once = 0,           // the tween ends
        repeat = 1,         // the clock restarts; tween_reps_dest counts the runs
        back_and_forth = 2, // start and destination swap; tween_reps_dest counts half-runs
        hold = 3,           // the tween never ends and stays at its destination
    };

    struct Duration
    {
        int32_t type = total_time_ms;
        double time = 0.0;
        bool one_frame_only = false;
    };

    // None, an object (not owned), or an object's name (after a load).
    using Target = std::variant<std::monostate, NObj*, std::wstring>;

    // The record the save loader starts from: kind 29, method unknown, no parser.
    TweenInfo() = default;
    // Takes the target over (the caller's is left empty), records the main parser's read
    // line and the current screen space, and derives _duration_ms. Unequal value lists and
    // the method unknown are failed checks; construction goes on with what it has.
    TweenInfo(Target&& target_, TweenType tweenType_, TweenMethod tweenMethod_, const Duration& duration_,
              std::vector<float> initVals_, std::vector<float> destVals_, bool killEntityWhenDone_);

    // Advances in the fixed-step update: not a total time, and not linear.
    bool IsFixedUpdate() const;
    // The end-of-run rule at step time t: whether the tween has ended. A run that ends
    // without ending the tween restarts it (passed_ms and t back to 0): a repeat jumps
    // its target back to the start values (or, for a relative command, continues from
    // where it is), a back-and-forth swaps its start and destination values.
    bool CheckFinished(double& t);
    // The name target, the object's current name, or "_undefined_target_".
    std::wstring GetTargetName() const;
    int32_t GetRepsDest() const { return tween_reps_dest; }
    // Negative: nothing. Otherwise the runs of a repeating tween (half-runs of a
    // back-and-forth one); tween_reps_cur restarts at 0.
    void SetRepetitions(int32_t reps);

    // Records the parser being parsed now (custom id and unique id); when that parser asked
    // to wait for its command, the tween holds it (BeginSyncWait).
    void SetSourceParser();
    // Moves the waiting parser to WAIT_CMDFIN; false (and isSyncCmd cleared) when it was
    // not asking to wait.
    bool BeginSyncWait();
    // Lets the held parser read on when it still waits in WAIT_CMDFIN; true when it did.
    bool release_parser_sync_cmd_state_if_needed() const;

    // Appends one "TweenInfo" element.
    void SaveToData(pugi::xml_node parent) const;
    // A record from a "TweenInfo" element, its target the saved name. A missing attribute
    // takes the argument-less record's value (the method unknown, which eases as linear;
    // ids, trigger line and repetitions -1), except a missing kind, which reads as colour.
    // None (with an error line) for another element or a record the engine cannot step: a
    // kind outside the table, a duration type or play type outside 0 to 3, a negative
    // time, or a number that is not finite.
    static std::unique_ptr<TweenInfo> CreateFromData(const pugi::xml_node& tweeninfo_node);

    // Every saved value; the target, replaced_running_tween and _duration_ms are not
    // compared.
    friend bool operator==(const TweenInfo& a, const TweenInfo& b);

    Target target;
    TweenType tweenType = static_cast<TweenType>(29);
    TweenMethod method = TweenMethod::unknown;
    bool killEntityWhenDone = false;
    std::wstring source_script_custom_id;
    int32_t source_script_id = -1;
    int32_t trigger_line = -1;
    bool isSyncCmd = false;
    std::wstring screenspace_name;
    // 0: text skipping completes the tween at once; any other value keeps its speed.
    int32_t skip_condition = 0;
    double passed_ms = 0.0;
    // Pushing this tween removed a running tween of its kind: its first step takes the
    // whole delta. Not saved.
    bool replaced_running_tween = false;
    Duration duration;
    std::wstring tween_loop_cmd;
    // A TweenPlayType; a loaded record holds one of the four.
    int32_t tween_play_type = once;
    int32_t tween_reps_dest = -1;
    int32_t tween_reps_cur = -1;
    std::vector<float> initVals;
    std::vector<float> destVals;
    std::vector<float> extra_data;
    double _duration_ms = 0.0;
};

using TweenPlayType = TweenInfo::TweenPlayType;

} // namespace krw
