#pragma once
// CTweenHelper: what the tween commands share, and what many other object commands use
// to read their tokens: which objects a command addresses, the duration, the easing
// method and the skip keyword at the end of the command, the current values a tween starts
// from, absolute or relative destinations, the loop settings that the loop prefix lends
// to the tweens made inside it, and the handshake that turns a script's request to wait
// for its command into the wait itself.
//
// Token views: token 0 is the command name. The keyword readers that take a trailing
// keyword (ParseSkipConditionToken, getTweenObjsFromTokens) shorten the caller's view in
// place, so later readers see the view without it.

#include "tweens/TweenInfo.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace krw {

class NObj;

class CTweenHelper
{
public:
    using TokenView = std::span<const std::wstring>;
    using ObjList = std::vector<std::shared_ptr<NObj>>;

    // Which screen spaces the addressed objects may belong to.
    enum SearchRange : int32_t
    {
        current_screen_space = 0,
        same_level_screen_spaces = 1,
        all_screen_spaces = 2,
    };

    struct ObjSelection
    {
        // The index of the last name token; 0 when none.
        int32_t index = 0;
        ObjList objs;
    };

    struct DurationResult
    {
        bool found = false;
        TweenInfo::Duration duration;
    };

    struct MethodResult
    {
        bool found = false;
        TweenMethod method = TweenMethod::Linear;
    };

    // ---- Tokens ---------------------------------------------------------------------------
    // Takes a trailing "allScreenSpaces" or "sameLevelScreenSpaces" off the view, then the
    // names from token 1 on (a name ending in "," or U+3001 continues the list): object
    // type words, "!" with the on_camera option (every object not drawn on the camera),
    // or whole-name patterns. Each object once, in the order of its first appearance;
    // without dead or dying ones unless includeDying, without those lacking a tween
    // control, and only those of the range's screen spaces. Too few tokens: an error line
    // and nothing.
    static ObjSelection getTweenObjsFromTokens(TokenView& tokens, bool includeDying);
    // The name loop and the filters of getTweenObjsFromTokens; index is the last name's.
    static ObjList getTweenObjsFromTokens_Helper(TokenView tokens, int32_t& index, SearchRange range,
                                                 bool includeDying);
    // getTweenObjsFromTokens without the objects that cannot be destroyed.
    static ObjSelection getDestroyableTweenObjsFromTokens(TokenView& tokens, bool includeDying);

    // The duration at the index: a number of milliseconds (the integer part), or a speed
    // "<number>ups" in units per second. A negative time is an error line and becomes 0.
    // one_frame_only when the view ends with the "oneFrameOnly" option (left in place).
    static DurationResult getDurationFromToken(TokenView tokens, int32_t index);
    // "a" followed by a number: the method of that number's integer part, as a byte.
    static MethodResult ParseTweenMethodToken(const std::wstring& token);
    static MethodResult ParseTweenMethodTokenAt(TokenView tokens, int32_t index);
    // 2 when the view ends with "skipNone" (taken off the view), else 0.
    static int32_t ParseSkipConditionToken(TokenView& tokens);

    // ---- Values ---------------------------------------------------------------------------
    // The object's current values for a tween kind (colour: the world colour; hsl: its hue,
    // saturation and lightness, then the current-value sentinel; moves: the position at the
    // create origin or the depth; rotations, scales in percent, the volume). Empty when the
    // object lacks the component.
    static std::vector<float> getInitVals(NObj& obj, TweenType tweenType);
    // The given values, each offset by the current one when relative.
    static std::vector<float> setTweenDestVals(const std::vector<float>& current, const std::vector<float>& given,
                                               bool relative);
    // Resolves the current-value sentinels of init and dest, then, when relative, offsets
    // every destination that is neither sentinel by its start value.
    static void setTweenInitDestVals(std::vector<float>& init, std::vector<float>& dest, bool relative,
                                     const std::vector<float>& current);

    // ---- Loop settings --------------------------------------------------------------------
    // What the loop prefix lends to the tweens its inner command makes (core thread only).
    static void SetLoopDefaults(int32_t playType, int32_t repetitions);
    // The loop settings and the text of the line being parsed now, into the tween.
    static void ApplyLoopDefaults(TweenInfo& tween);

    // ---- Script waits ---------------------------------------------------------------------
    // The parser being parsed now asks to wait for its command (TRY_WAIT_CMDFIN).
    static bool IsParserWaitingSync();
    // When the parser being parsed now asks to wait for its command (TRY_WAIT_CMDFIN), it
    // now waits (WAIT_CMDFIN); true when it was asking, also if the parser refused.
    static bool finalise_parser_sync_cmd_state();

    // The distance covered in time t while the speed changes evenly from startSpeed to
    // endSpeed; single precision throughout.
    static float CalcAcceleratedDistance(float startSpeed, float endSpeed, float t);
};

} // namespace krw
