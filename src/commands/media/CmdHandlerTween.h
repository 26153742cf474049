#pragma once
// What the tween command handlers share: the one way a command's tween reaches an object
// (skip condition, the loop prefix's settings, the object's tween control), the colour
// builder behind alpha, rgb, hsl, the fades and the screen fades, and the sweep that
// destroys every destroyable object of a screen space (fadeout all, screenOut, clear).
//
// Core thread, inside a command handler.

#include "foundation/CommandResult.h"
#include "tweens/TweenInfo.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace krw {

class NObj;
struct ParseInfo;

namespace TweenCommands {

using ObjList = std::vector<std::shared_ptr<NObj>>;

// A number word's value (the caller has checked the word).
float NumberOf(const std::wstring& token);

// Builds the tween on the object with the skip condition and the loop prefix's settings
// and hands it to the object's tween control; false when the object has none or the
// control refused it.
bool PushCommandTween(NObj& obj, TweenType type, TweenMethod method, const TweenInfo::Duration& duration,
                      std::vector<float> initVals, std::vector<float> destVals, bool killWhenDone,
                      int32_t skipCondition, std::vector<float> extraData = {});

// How HandleColour treats its targets.
enum class ColourMode
{
    change = 0,
    // the volume goes to 100 with the colour
    fade_in = 1,
    // the volume goes to 0, every tween destroys its object at its end, and an object that
    // can neither fade nor stay is destroyed at once
    fade_out = 2,
};

// One colour tween (hsl when the command word begins with "hsl") per target with a colour,
// and in the fades one volume tween per target with a volume. The value lists hold four
// values each (r, g, b, a or h, s, l and an untouched fourth) with the keep and
// current-value markers.
void HandleColour(ColourMode mode, TweenMethod method, const std::wstring& commandWord, bool relative,
                  const ObjList& targets, const std::vector<float>& initVals, const std::vector<float>& destVals,
                  const TweenInfo::Duration& duration, int32_t skipCondition);

// Destroys every destroyable object of the screen spaces the command's last word names
// (the current one without such a word), dying ones included. CMD_RETRY when it destroyed
// something: the caller runs again once the dead are buried. CMD_OK when nothing was left,
// after the generated-name counters were emptied.
CommandResult DestroyAllObjects(std::span<const std::wstring> commandTokens);

} // namespace TweenCommands

} // namespace krw
