/*
 * Applies one step of a tween to its target: an object's colour, position, rotation, scale or
 * volume, or a script variable. applyTween compares the value lists, picks the function for the
 * kind and returns its verdict: go on, end, or end and destroy. Most kinds get their value from
 * start, target and elapsed time through GetTweenedValue; acceleration and jump instead carry a
 * velocity in extra_data from call to call. Apart from tile moves, the kinds that move an object
 * ask position_xyz_after_any_immovable_collision about blocking colliders. That function shifts
 * the transform while testing, so its callers must write the final position afterwards.
 */
#include "tweens/TweenKinds.h"

#include "components/ColourComponent.h"
#include "components/Collider.h"
#include "components/Node.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "components/Volume.h"
#include "core/CoreHelper.h"
#include "expr/Token.h"
#include "expr/VNVar.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "input/Cursor.h"
#include "input/InputMgr.h"
#include "input/InputBackend.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/PathfinderMgr.h"
#include "tweens/Easing.h"
#include "tweens/TweenHelper.h"
#include "tweens/TweenInfo.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

using Vec3 = CoreMath::Vector3<float>;

// These names are private to this file, so a caller of applyTween sees the bare numbers 0, 1 and
// 2. Changing a value here changes what that caller reads.
enum : uint8_t
{
    kGoOn = 0,
    kEnd = 1,
    kEndAndDestroy = 2,
};

// The axis a kind works on: 0 x, 1 y, 2 z.
float& Axis(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float AxisOf(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Whether a push in `direction` opposes a motion of sign `motion` on the axis.
bool Opposes(int32_t direction, int axis, float motion)
{
    // Push directions come in pairs per axis: 1 and 2 for x, 3 and 4 for y, 5 and 6 for z. The odd
    // one opposes positive motion, the even one negative. On y (axis 1), upward-counting motion is
    // opposed by 1 + 2 * 1 = 3.
    if (motion > 0.0f)
        return direction == 1 + 2 * axis;
    if (motion < 0.0f)
        return direction == 2 + 2 * axis;
    // No motion, or a motion that is not a number, is opposed by nothing.
    return false;
}

// Colour channels and volumes take the value truncated towards zero and reduced to its low
// eight bits: 256 becomes 0, 299 43, -1 255. The remainder is taken on the double, which
// is exact for a whole number of any size; a value that is no number (which has no
// integer) becomes 0.
float TruncateToLowByte(double value)
{
    const double whole = std::trunc(value);
    if (!std::isfinite(whole))
        return 0.0f;
    double low = std::fmod(whole, 256.0);
    // fmod keeps the sign of its first argument, so -1 stays -1 and needs 256 added to become 255.
    // An exact multiple such as -256 leaves a zero, which is not below zero and stays as it is.
    if (low < 0.0)
        low += 256.0;
    return static_cast<float>(low);
}

// The object a kind changes; an error line (once per kind) and none for any other target.
NObj* ObjectTarget(const TweenInfo& tweenInfo, const char* function)
{
    // get_if gives null when the target holds another alternative; the second test catches a
    // target that holds an object pointer which is itself null.
    if (NObj* const* obj = std::get_if<NObj*>(&tweenInfo.target); obj != nullptr && *obj != nullptr)
        return *obj;
    ReportFrameDataCheck("std::holds_alternative<NObj*>(tweenInfo.target)", __FILE__, __LINE__, function,
                    fmt::format("{}: target: '{}'", function, NHelper::toUtf8(tweenInfo.GetTargetName())));
    return nullptr;
}

// A value list shorter than the kind reads: the kind's failed check, reported at the kind's
// own line (each check its own cause) in the kind's function, and the tween ends. A tween
// read back from a save, or made with too few values, would otherwise be read past the end
// of its list.
bool HasValues(const std::vector<float>& values, size_t count, const char* expression, const char* function,
               int32_t line)
{
    // Extra values are accepted and ignored here, unlike in HasExactly.
    if (values.size() >= count)
        return true;
    ReportFrameDataCheck(expression, __FILE__, line, function);
    return false;
}

// Lists the kind reads with an exact count: the same.
bool HasExactly(const std::vector<float>& values, size_t count, const char* expression, const char* function,
                int32_t line)
{
    // A longer list fails as well as a shorter one, so kinds using this check end on any list of
    // another shape.
    if (values.size() == count)
        return true;
    ReportFrameDataCheck(expression, __FILE__, line, function);
    return false;
}

// Indexes both lists without a check. Kinds test the length of just one of them, which is enough
// because applyTween has already refused lists of unequal length; calling a kind by another route
// would lose that guarantee.
double Tweened(const TweenInfo& tween, double time, float current, size_t i)
{
    return GetTweenedValue(tween, time, current, tween.initVals[i], tween.destVals[i], tween._duration_ms);
}

// Tweens red, green, blue and alpha independently. The new value is worked out from the start and
// target values, so the fraction cut off when storing a channel does not add up over the steps.
uint8_t applyTween_Colour(TweenInfo& tweenInfo, double time, double)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    CColour* colour = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CColour>();
    if (colour == nullptr)
        return kEnd;
    // Four channels are read: a shorter list would be read past its end.
    if (!HasValues(tweenInfo.initVals, 4, "tweenInfo.initVals.size() >= 4", __func__, __LINE__))
        return kEnd;
    const CoreMath::Colour current = colour->GetColour();
    const float channels[4] = {current.r, current.g, current.b, current.a};
    float next[4];
    // A channel whose start or target is kTweenNoValue gets its present value back, which lets a
    // tween change some channels and leave the others.
    for (size_t i = 0; i < 4; ++i)
        next[i] = TruncateToLowByte(Tweened(tweenInfo, time, channels[i], i));
    colour->SetColour({next[0], next[1], next[2], next[3]});
    return kGoOn;
}

// Converts the present colour to hue, saturation and lightness, tweens those three and converts
// back, so the path runs through HSL and not straight between two RGB colours.
uint8_t applyTween_HSL(TweenInfo& tweenInfo, double time, double)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    CColour* colour = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CColour>();
    if (colour == nullptr)
        return kEnd;
    // Three components are read: a shorter list would be read past its end.
    if (!HasValues(tweenInfo.initVals, 3, "tweenInfo.initVals.size() >= 3", __func__, __LINE__))
        return kEnd;
    const CoreMath::Colour current = colour->GetColour();
    const ColourHSL hsl = RGBToHSL(current);
    const double components[3] = {hsl.h, hsl.s, hsl.l};
    float next[3];
    // Components are cut to whole numbers towards zero before normalising, so 119.8 is used as
    // 119.
    for (size_t i = 0; i < 3; ++i)
        next[i] = static_cast<float>(std::trunc(Tweened(tweenInfo, time, static_cast<float>(components[i]), i)));
    CoreMath::Colour rgb = HSLToRGB(NormaliseHSL(next[0], next[1], next[2]));
    // Alpha is no part of HSL, so the value read before the conversion is put back and the tween
    // leaves transparency alone.
    rgb.a = current.a;
    colour->SetColour(rgb);
    return kGoOn;
}

// Moves the object along one axis by a speed in units per second, starting from wherever it is
// now. Movement made by other tweens or by scripts is therefore kept, not overwritten.
uint8_t applyTween_Speed(TweenInfo& tweenInfo, double time, float step)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::PUSH);
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr)
        return kEnd;
    if (!HasExactly(tweenInfo.destVals, 1, "tweenInfo.destVals.size() == 1", __func__, __LINE__) ||
        !HasExactly(tweenInfo.extra_data, 1, "tweenInfo.extra_data.size() == 1", __func__, __LINE__))
        return kEnd;
    // The axis is the distance from the first enumerator, so speed_x, speed_y and speed_z must
    // stay consecutive and in that order in TweenType. The other kinds that compute an axis this
    // way depend on the same rule for their own enumerators.
    const int axis = static_cast<int>(tweenInfo.tweenType) - static_cast<int>(TweenType::speed_x);
    // The starting speed is passed as the current value, since no present speed is stored. With
    // kTweenNoValue as the target, the object just keeps its starting speed.
    const auto speed = static_cast<float>(Tweened(tweenInfo, time, tweenInfo.initVals[0], 0));
    const Vec3 oldPos = transform->GetPositionAtCreateOrigin();
    Vec3 newPos = oldPos;
    // The step is in milliseconds, so a speed of 200 over a step of 16 moves the object by 3.2.
    Axis(newPos, axis) += step / 1000.0f * speed;
    transform->SetPositionAtCreateOrigin(newPos);
    const ImmovableCorrection corrected = position_xyz_after_any_immovable_collision(state, oldPos, newPos, tweenInfo);
    uint8_t result = kGoOn;
    // Only a push against the motion on this axis ends the tween. A push in any other direction is
    // ignored and the object keeps the full new position, so it can slide along a wall or move
    // away from it.
    if (Opposes(corrected.direction, axis, speed))
    {
        newPos = corrected.position;
        result = kEnd;
    }
    transform->SetPositionAtCreateOrigin(newPos);
    return result;
}

// Integrates velocity over the step. extra_data[0] is the velocity left by the previous call and
// is updated here, so the result depends on how many steps have run and not on elapsed time alone.
uint8_t applyTween_Acceleration(TweenInfo& tweenInfo, double time, float step)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::PUSH);
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr)
        return kEnd;
    if (!HasExactly(tweenInfo.destVals, 1, "tweenInfo.destVals.size() == 1", __func__, __LINE__) ||
        !HasExactly(tweenInfo.extra_data, 3, "tweenInfo.extra_data.size() == 3", __func__, __LINE__))
        return kEnd;
    const int axis = static_cast<int>(tweenInfo.tweenType) - static_cast<int>(TweenType::acceleration_x);
    const auto acceleration = static_cast<float>(Tweened(tweenInfo, time, tweenInfo.initVals[0], 0));
    const float dt = step / 1000.0f;
    const float u = tweenInfo.extra_data[0];
    // Velocity at the end of the step: with acceleration 100, a step of 20 ms and a velocity of
    // 50, w is 100 * 0.02 + 50 = 52. Both u and w go into the distance.
    const float w = acceleration * dt + u;
    tweenInfo.extra_data[0] = w;
    const Vec3 oldPos = transform->GetPositionAtCreateOrigin();
    Vec3 newPos = oldPos;
    Axis(newPos, axis) += CTweenHelper::CalcAcceleratedDistance(u, w, dt);
    transform->SetPositionAtCreateOrigin(newPos);
    const ImmovableCorrection corrected = position_xyz_after_any_immovable_collision(state, oldPos, newPos, tweenInfo);
    // The flags are kept in a float list and turned back into an integer for the bit tests.
    const int flags = static_cast<int>(tweenInfo.extra_data[1]);
    // Either of the two bits for an axis is enough to stop on a push in either direction of that
    // axis. Pushes on z have no flag here, so they never clear the velocity.
    const bool stopX = (corrected.direction == 1 || corrected.direction == 2) && (flags & (1 | 2)) != 0;
    const bool stopY = (corrected.direction == 3 || corrected.direction == 4) && (flags & (4 | 8)) != 0;
    if (stopX || stopY)
        tweenInfo.extra_data[0] = 0.0f;
    // A velocity of zero puts the object back where it began the step; otherwise it takes the
    // corrected position. The tween goes on even when blocked, so the acceleration builds up speed
    // again from zero on the next call.
    transform->SetPositionAtCreateOrigin(tweenInfo.extra_data[0] != 0.0f ? corrected.position : oldPos);
    return kGoOn;
}

// The system pointer follows the mouse-cursor object.
void WarpPointerToCursor(NObj& obj, const CTransform& transform)
{
    // Objects other than the cursor leave here, as does the cursor while the system variables or
    // the input manager do not exist. The existence tests come before the accessors they guard.
    if (!CoreHelper::SysVars_Exists() || CoreHelper::Entities().pMouseCursor.get() != &obj || !CInputMgr::Exists())
        return;
    const CoreMath::Vector2<float> window = CInputMgr::GetInstance().ScreenToWindowPos(transform.GetPositionXY());
    // The backend takes whole pixels, so the fraction of the window position is dropped.
    CInputMgr::GetInstance().GetBackend().WarpMouseInWindow({static_cast<int>(window.x), static_cast<int>(window.y)});
}

// Sets one coordinate to its tweened value, unlike the speed kind, which adds to the position. A
// blocked move ends when the push opposes this step's motion.
uint8_t applyTween_Move(TweenInfo& tweenInfo, double time, double)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    // The axis is computed by subtraction further down, so a kind outside move_x to move_r must be
    // turned away first or it would give a meaningless axis.
    if (tweenInfo.tweenType < TweenType::move_x || tweenInfo.tweenType > TweenType::move_r)
    {
        ReportFrameDataCheck("false", __FILE__, __LINE__, __func__,
                        fmt::format("invalid tween type: '{}'", static_cast<int>(tweenInfo.tweenType)));
        return kEnd;
    }
    NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr)
        return kEnd;
    // The first value is read: an empty list would be read past its end.
    if (!HasValues(tweenInfo.initVals, 1, "tweenInfo.initVals.size() >= 1", __func__, __LINE__))
        return kEnd;
    const Vec3 oldPos = transform->GetPositionAtCreateOrigin();
    Vec3 newPos = oldPos;
    // Stays 2 for move_r, because r is a rescaled z and collisions have to be judged on the z
    // axis.
    int axis = 2;
    if (tweenInfo.tweenType == TweenType::move_r)
    {
        // The start and target values are in r units, so the present z is converted to r, tweened,
        // and converted back before it is stored.
        const double r = Tweened(tweenInfo, time, oldPos.z * CTransform::GetRPerZ(), 0);
        newPos.z = static_cast<float>(r) * CTransform::GetZPerR();
    }
    else
    {
        axis = static_cast<int>(tweenInfo.tweenType) - static_cast<int>(TweenType::move_x);
        Axis(newPos, axis) = static_cast<float>(Tweened(tweenInfo, time, AxisOf(oldPos, axis), 0));
    }
    transform->SetPositionAtCreateOrigin(newPos);
    const ImmovableCorrection corrected = position_xyz_after_any_immovable_collision(state, oldPos, newPos, tweenInfo);
    // The sign of the motion is taken from the distance covered in this step. If the coordinate
    // did not change, no push counts as opposing and the tween goes on.
    const uint8_t result =
        Opposes(corrected.direction, axis, AxisOf(newPos, axis) - AxisOf(oldPos, axis)) ? kEnd : kGoOn;
    // Writes the corrected position whether or not the tween ends. Without a push this is the new
    // position itself.
    transform->SetPositionAtCreateOrigin(corrected.position);
    // Runs after the final position is set, so the pointer lands where the object really ended up
    // and not where the collision test left it.
    WarpPointerToCursor(*obj, *transform);
    return result;
}

// The unit vector of the axis with the sign of `sign`, turned by the rotation in degrees
// as Ry x Rx x Rz.
Vec3 TurnedAxis(int axis, float sign, const Vec3& degrees)
{
    const float toRadians = 3.1415927f / 180.0f;
    Vec3 v{0.0f, 0.0f, 0.0f};
    // A sign of zero counts as positive.
    Axis(v, axis) = sign < 0.0f ? -1.0f : 1.0f;
    const float cz = std::cos(degrees.z * toRadians), sz = std::sin(degrees.z * toRadians);
    // The rotations are applied in the order z, x, y. With 90 degrees on z alone, the x axis (1,
    // 0, 0) becomes (0, 1, 0) here and the two later turns leave it unchanged.
    v = {cz * v.x - sz * v.y, sz * v.x + cz * v.y, v.z};
    const float cx = std::cos(degrees.x * toRadians), sx = std::sin(degrees.x * toRadians);
    v = {v.x, cx * v.y - sx * v.z, sx * v.y + cx * v.z};
    const float cy = std::cos(degrees.y * toRadians), sy = std::sin(degrees.y * toRadians);
    return {cy * v.x + sy * v.z, v.y, -sy * v.x + cy * v.z};
}

// Moves along the object's own axis by a share of the distance per step. Elapsed time is not used,
// so there is no fixed end point to snap to; the steps add up to the distance.
uint8_t applyTween_LocalMove(TweenInfo& tweenInfo, double, float step)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr)
        return kEnd;
    // The distance is read: an empty list would be read past its end.
    if (!HasValues(tweenInfo.destVals, 1, "tweenInfo.destVals.size() >= 1", __func__, __LINE__))
        return kEnd;
    const int axis = static_cast<int>(tweenInfo.tweenType) - static_cast<int>(TweenType::local_move_x);
    const float dest = tweenInfo.destVals[0];
    // Three cases: an endless tween reads the value as units per second; a timed one takes the
    // step's share, so 100 over 500 ms with a step of 10 moves 2; with no positive duration the
    // whole distance is covered in one call.
    float amount = dest;
    if (tweenInfo.duration.type == TweenInfo::endless)
        amount = step / 1000.0f * dest;
    else if (tweenInfo._duration_ms > 0.0)
        amount = static_cast<float>(step / tweenInfo._duration_ms) * dest;
    const Vec3 oldPos = transform->GetPositionAtCreateOrigin();
    Vec3 offset{0.0f, 0.0f, 0.0f};
    Axis(offset, axis) = amount;
    transform->MoveLocal(offset);
    Vec3 newPos = transform->GetPositionAtCreateOrigin();
    // Push directions refer to the x, y and z axes of the position, while the move follows a
    // turned axis. The direction is therefore worked out in those axes before it is compared with
    // a push.
    const Vec3 motion = TurnedAxis(axis, dest, transform->GetRotation());
    const ImmovableCorrection corrected = position_xyz_after_any_immovable_collision(state, oldPos, newPos, tweenInfo);
    uint8_t result = kGoOn;
    // Turns a direction into its axis: 3 and 4 both give 1, 5 and 6 give 2. Direction 0 would also
    // give 0 through integer division, which is why the range is tested before the result is
    // trusted.
    const int pushedAxis = (corrected.direction - 1) / 2;
    if (corrected.direction >= 1 && corrected.direction <= 6 &&
        Opposes(corrected.direction, pushedAxis, AxisOf(motion, pushedAxis)))
    {
        newPos = corrected.position;
        result = kEnd;
    }
    transform->SetPositionAtCreateOrigin(newPos);
    return result;
}

// Moves the object along x or y and, once it is near the next cell of its route, records that cell
// as reached. It does not test for blocking colliders and does not end when the route runs out.
uint8_t applyTween_TileMove(TweenInfo& tweenInfo, double time, double)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
    CTransform* transform = state.FindComponent<CTransform>();
    CTileConfiguration* tiles = state.FindComponent<CTileConfiguration>();
    if (transform == nullptr || tiles == nullptr)
        return kEnd;
    // The first value is read: an empty list would be read past its end.
    if (!HasValues(tweenInfo.initVals, 1, "tweenInfo.initVals.size() >= 1", __func__, __LINE__))
        return kEnd;
    const int axis = tweenInfo.tweenType == TweenType::tile_move_x ? 0 : 1;
    CoreMath::Vector2<float> position = transform->GetPositionXY();
    float& coordinate = axis == 0 ? position.x : position.y;
    coordinate = static_cast<float>(Tweened(tweenInfo, time, coordinate, 0));
    transform->SetPositionXY(position.x, position.y);
    // Without a route or a pathfinder there is no cell to check off, but the move itself has
    // already been made.
    if (tiles->destination_route.empty() || !CPathfinderMgr::Exists())
        return kGoOn;
    const CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    const CoreMath::Vector2<int> cell = tiles->destination_route.front();
    const CoreMath::Vector2<int> centre = pathfinder.CellToPixel(cell.x, cell.y);
    const Vec3 objCentre = transform->GetLocalCenterXYR();
    // The offset is subtracted so that an object placed off-centre in its tile is compared as if
    // it stood in the middle.
    const float place = axis == 0 ? objCentre.x - static_cast<float>(tiles->offset_from_tile_center.x)
                                  : objCentre.y - static_cast<float>(tiles->offset_from_tile_center.y);
    const float target = static_cast<float>(axis == 0 ? centre.x : centre.y);
    const float cellSize = static_cast<float>(axis == 0 ? pathfinder.GetCellWidth() : pathfinder.GetCellHeight());
    // Near means less than a quarter of a cell along the moving axis: under 8 for a cell size of
    // 32. The other axis is not looked at.
    if (std::fabs(place - target) < cellSize / 4.0f)
    {
        tiles->SetCurrentTileXY(cell);
        // At most one cell is taken off per call, so the rest of the route waits for later steps.
        tiles->destination_route.pop_front();
    }
    return kGoOn;
}

// Changes one angle and writes the whole rotation back, leaving the other two angles as read.
uint8_t applyTween_Rotate(TweenInfo& tweenInfo, double time, double)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    CTransform* transform = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CTransform>();
    if (transform == nullptr)
        return kEnd;
    // The first value is read: an empty list would be read past its end.
    if (!HasValues(tweenInfo.initVals, 1, "tweenInfo.initVals.size() >= 1", __func__, __LINE__))
        return kEnd;
    // Must come before the axis is computed. An unexpected kind is reported and leaves the
    // rotation alone, yet the tween goes on.
    if (tweenInfo.tweenType < TweenType::rotate_x || tweenInfo.tweenType > TweenType::rotate_z)
    {
        KRW_FAILED_CHECK("false", "");
        return kGoOn;
    }
    const int axis = static_cast<int>(tweenInfo.tweenType) - static_cast<int>(TweenType::rotate_x);
    Vec3 rotation = transform->GetRotation();
    Axis(rotation, axis) = static_cast<float>(Tweened(tweenInfo, time, AxisOf(rotation, axis), 0));
    transform->SetRotation(rotation);
    return kGoOn;
}

// Same pattern as rotation, on the scale in percent. A kind outside the zoom range does nothing
// and raises no report.
uint8_t applyTween_Zoom(TweenInfo& tweenInfo, double time, double)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    CTransform* transform = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CTransform>();
    if (transform == nullptr)
        return kEnd;
    // The first value is read: an empty list would be read past its end.
    if (!HasValues(tweenInfo.initVals, 1, "tweenInfo.initVals.size() >= 1", __func__, __LINE__))
        return kEnd;
    if (tweenInfo.tweenType < TweenType::zoom_x || tweenInfo.tweenType > TweenType::zoom_z)
        return kGoOn;
    const int axis = static_cast<int>(tweenInfo.tweenType) - static_cast<int>(TweenType::zoom_x);
    Vec3 scale = transform->GetScalePercent();
    Axis(scale, axis) = static_cast<float>(Tweened(tweenInfo, time, AxisOf(scale, axis), 0));
    transform->SetScalePercent(scale);
    return kGoOn;
}

// The volume kind, and the shader kind, which no command makes and which changes the
// volume the same way. The line is the calling kind's, so that each kind's check is a cause
// of its own.
uint8_t ApplyVolume(TweenInfo& tweenInfo, double time, const char* function, int32_t line)
{
    NObj* obj = ObjectTarget(tweenInfo, function);
    if (obj == nullptr)
        return kEnd;
    CVolume* volume = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CVolume>();
    if (volume == nullptr)
        return kEnd;
    if (!HasExactly(tweenInfo.initVals, 1, "initVals.size() == 1", function, line))
        return kEnd;
    // The present volume is handed in as the current value, and the result wraps like a colour
    // channel, so a tweened 256 is stored as 0.
    volume->val = TruncateToLowByte(Tweened(tweenInfo, time, volume->val, 0));
    return kGoOn;
}

uint8_t applyTween_Volume(TweenInfo& tweenInfo, double time, double)
{
    return ApplyVolume(tweenInfo, time, __func__, __LINE__);
}

uint8_t applyTween_Shader(TweenInfo& tweenInfo, double time, double)
{
    return ApplyVolume(tweenInfo, time, __func__, __LINE__);
}

// The variable's value token: the locals of the parser that made the tween (or the
// current one) first, then the game's variables; none when the name is in neither.
std::shared_ptr<Calc::Token> FindVariableValue(const std::wstring& name, int32_t sourceParserId)
{
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
        if (std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueIdOrCur(sourceParserId))
        {
            // Locals are searched first, so a local variable hides a game variable of the same
            // name.
            Parser::Vars& locals = parser->variables.pushCurVal();
            if (auto found = locals.find(name); found != locals.end())
                return found->second.value;
        }
    if (CoreHelper::SysVars_Exists())
    {
        SysVars::UserVars& globals = CoreHelper::SysVars().variables.pushCurVal();
        if (auto found = globals.find(name); found != globals.end())
            return found->second.value;
    }
    return nullptr;
}

// The target here is a variable name and not an object. The lookup is repeated on every call, so a
// variable that disappears during the tween logs an error and ends it.
uint8_t applyTween_VarChange(TweenInfo& tweenInfo, double time, double)
{
    const std::wstring* name = std::get_if<std::wstring>(&tweenInfo.target);
    if (name == nullptr)
    {
        KRW_FRAME_DATA_CHECK_FAILED("std::holds_alternative<tstring>(tweenInfo.target)", "");
        return kEnd;
    }
    const std::shared_ptr<Calc::Token> value = FindVariableValue(*name, tweenInfo.source_script_id);
    // Covers both a name found nowhere and an entry that holds no value.
    if (!value)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"var: '{}' does not exist", *name)));
        return kEnd;
    }
    if (!value->IsNumber())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"var: '{}' type is not a number", *name)));
        return kEnd;
    }
    if (!HasExactly(tweenInfo.initVals, 1, "initVals.size() == 1", __func__, __LINE__))
        return kEnd;
    // The token is shared with the variable, so writing its number changes the variable in place.
    // The fraction is kept, unlike for colours and volumes.
    value->number = Tweened(tweenInfo, time, static_cast<float>(value->number), 0);
    return kGoOn;
}

// Changes nothing while it waits; it only compares elapsed time with the duration and then asks
// for the target to be destroyed. The duration must be a time in milliseconds, since any other
// type could not be compared with it.
uint8_t applyTween_DelayedDestroy(TweenInfo& tweenInfo, double time, double)
{
    if (tweenInfo.duration.type != TweenInfo::total_time_ms)
    {
        KRW_FRAME_DATA_CHECK_FAILED("tweenInfo.duration.type == TweenInfo::DurationType::total_time_ms",
                              fmt::format("duration.type: {}", tweenInfo.duration.type));
        return kEnd;
    }
    return time >= tweenInfo.duration.time ? kEndAndDestroy : kGoOn;
}

// Vertical motion under constant acceleration. initVals[1] is the acceleration and extra_data[0]
// the velocity, which is carried between calls. The signs of extra_data[1] and extra_data[2]
// choose what a block does.
uint8_t applyTween_Jump(TweenInfo& tweenInfo, double, float step)
{
    NObj* obj = ObjectTarget(tweenInfo, __func__);
    if (obj == nullptr)
        return kEnd;
    NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::PUSH);
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr)
        return kEnd;
    if (!HasExactly(tweenInfo.initVals, 2, "tweenInfo.initVals.size() == 2", __func__, __LINE__) ||
        !HasExactly(tweenInfo.extra_data, 3, "tweenInfo.extra_data.size() == 3", __func__, __LINE__))
        return kEnd;
    const float dt = step / 1000.0f;
    const float u = tweenInfo.extra_data[0];
    const float w = tweenInfo.initVals[1] * dt + u;
    tweenInfo.extra_data[0] = w;
    const Vec3 oldPos = transform->GetPositionAtCreateOrigin();
    Vec3 newPos = oldPos;
    // Average velocity times the step. With u at -300, acceleration 1000 and a step of 20 ms, w is
    // -280 and the distance is -6 + 0.2 = -5.8.
    const float distance = u * dt + (w - u) * 0.5f * dt;
    newPos.y += distance;
    transform->SetPositionAtCreateOrigin(newPos);
    const ImmovableCorrection corrected = position_xyz_after_any_immovable_collision(state, oldPos, newPos, tweenInfo);
    if (corrected.direction == 0)
    {
        transform->SetPositionAtCreateOrigin(newPos);
        return kGoOn;
    }
    uint8_t result = kGoOn;
    // A block against motion towards smaller y. A negative extra_data[1] ends the tween; failing
    // that, a negative extra_data[2] clears the velocity so the acceleration starts afresh. With
    // neither, the velocity carries on while the object is held in place.
    if (distance < 0.0f && corrected.direction == 4)
    {
        if (tweenInfo.extra_data[1] < 0.0f)
            result = kEnd;
        else if (tweenInfo.extra_data[2] < 0.0f)
            tweenInfo.extra_data[0] = 0.0f;
    }
    else if (distance > 0.0f && corrected.direction == 3)
    {
        if (tweenInfo.extra_data[1] > 0.0f)
            result = kEnd;
        else if (tweenInfo.extra_data[2] > 0.0f)
            tweenInfo.extra_data[0] = 0.0f;
    }
    // Reached for any push, sideways ones included: the position is corrected although neither
    // branch above changed the velocity or the result.
    transform->SetPositionAtCreateOrigin(corrected.position);
    return result;
}

float Sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

} // namespace

// Entry point for one step. time is the elapsed time given to the easing and step the length of
// this step, both in milliseconds.
uint8_t applyTween(TweenInfo& tween, double time, double step)
{
    // Kinds check one list and then read both, so unequal lengths end the tween before any of them
    // runs.
    if (tween.initVals.size() != tween.destVals.size())
    {
        KRW_FRAME_DATA_CHECK_FAILED("tweenInfo.initVals.size() == tweenInfo.destVals.size()",
                              fmt::format("initVals: {} destVals: {}", tween.initVals.size(), tween.destVals.size()));
        return kEnd;
    }
    // No kind function runs for this method, so the target is untouched and the tween is not ended
    // from here; that includes delayed_destroy.
    if (tween.method == TweenMethod::NoApply)
        return kGoOn;
    const auto stepF = static_cast<float>(step);
    switch (tween.tweenType)
    {
    case TweenType::colour: return applyTween_Colour(tween, time, step);
    case TweenType::hsl: return applyTween_HSL(tween, time, step);
    case TweenType::speed_x:
    case TweenType::speed_y:
    case TweenType::speed_z: return applyTween_Speed(tween, time, stepF);
    case TweenType::acceleration_x:
    case TweenType::acceleration_y:
    case TweenType::acceleration_z: return applyTween_Acceleration(tween, time, stepF);
    case TweenType::move_x:
    case TweenType::move_y:
    case TweenType::move_z:
    case TweenType::move_r: return applyTween_Move(tween, time, step);
    case TweenType::local_move_x:
    case TweenType::local_move_y:
    case TweenType::local_move_z: return applyTween_LocalMove(tween, time, stepF);
    case TweenType::tile_move_x:
    case TweenType::tile_move_y: return applyTween_TileMove(tween, time, step);
    case TweenType::rotate_x:
    case TweenType::rotate_y:
    case TweenType::rotate_z: return applyTween_Rotate(tween, time, step);
    case TweenType::zoom_x:
    case TweenType::zoom_y:
    case TweenType::zoom_z: return applyTween_Zoom(tween, time, step);
    case TweenType::volume: return applyTween_Volume(tween, time, step);
    case TweenType::var_change: return applyTween_VarChange(tween, time, step);
    case TweenType::shader: return applyTween_Shader(tween, time, step);
    case TweenType::delayed_destroy: return applyTween_DelayedDestroy(tween, time, step);
    case TweenType::jump: return applyTween_Jump(tween, time, stepF);
    case TweenType::none: return kGoOn;
    // An unknown kind is reported but not ended, so it changes nothing on each call.
    default:
        KRW_FRAME_DATA_CHECK_FAILED("false", fmt::format("tweenType: {}", static_cast<int>(tween.tweenType)));
        return kGoOn;
    }
}

// Gives the value at a moment between init and dest. current matters in two cases: when an end
// point is missing, and for linear tweens, where it keeps the value from moving backwards.
double GetTweenedValue(const TweenInfo& tween, double time, float current, double init, double dest,
                       double duration)
{
    constexpr double noValue = kTweenNoValue;
    // The marker is compared exactly, so it has to be stored unchanged in the lists; one missing
    // end point is enough to leave the value alone.
    if (init == noValue || dest == noValue)
        return current;
    // Returns the target itself, so a finished tween lands on it without rounding error. It also
    // keeps a zero duration out of the division below.
    if (duration <= 0.0 || time >= duration)
        return dest;
    const double p = time / duration;
    const bool rotation = tween.tweenType >= TweenType::rotate_x && tween.tweenType <= TweenType::rotate_z;
    // Rotations take this path even when linear, so the angle read back from the object plays no
    // part. The result is not clamped here.
    if (tween.method != TweenMethod::Linear || rotation)
        return init + (dest - init) * ApplyEasing(static_cast<uint8_t>(tween.method), p);
    const double v = init + (dest - init) * std::min(p, 1.0);
    // From 0 to 100 over 1000 ms, at 250 ms v is 25. If the value already stands at 40 it stays
    // there until v catches up, and a value of 120 is brought down to 100.
    if (dest > init)
        return std::min(dest, std::max(static_cast<double>(current), v));
    // The same for falling values, and for equal end points, where the result is dest whatever the
    // current value is.
    return std::max(dest, std::min(static_cast<double>(current), v));
}

// Returns where the object should end up and the direction of the push, or newPos and 0 when
// nothing blocks it. It may leave the transform at the probe or at newPos, so the result takes
// effect only when the caller writes it.
ImmovableCorrection position_xyz_after_any_immovable_collision(NState_Abstract& state, const Vec3& oldPos,
                                                               const Vec3& newPos, const TweenInfo& tween)
{
    const Vec3 delta{newPos.x - oldPos.x, newPos.y - oldPos.y, newPos.z - oldPos.z};
    const CNode* node = state.FindComponent<CNode>();
    CTransform* transform = state.FindComponent<CTransform>();
    if (node == nullptr || transform == nullptr || !CColliderMgr::Exists())
        return {newPos, 0};

    NObj* colliderObj = nullptr;
    const CCollider* collider = nullptr;
    // The first living rectangular collider with prevent_entry decides; further ones are not
    // tested. An object without one moves freely.
    for (const std::shared_ptr<NObj>& child_p : node->GetChildren())
    {
        if (!child_p)
        {
            KRW_FAILED_CHECK("child_p", "");
            continue;
        }
        if (!child_p->IsAlive() || child_p->GetNType() != NType::collider_rect)
            continue;
        const CCollider* found = child_p->GetAbstractState(NStateGetMethod::GET).FindComponent<CCollider>();
        if (found != nullptr && found->_data.prevent_entry)
        {
            colliderObj = child_p.get();
            collider = found;
            break;
        }
    }
    if (collider == nullptr)
        return {newPos, 0};

    CColliderMgr& colliders = CColliderMgr::GetInstance();
    // First tests one unit ahead of the old position, to catch an object that already touches a
    // block. Moving from x 100 to 103.2, it looks at 101; a push of -1 there gives 100, so the
    // object stays put.
    if (delta.x != 0.0f || delta.y != 0.0f || delta.z != 0.0f)
    {
        const Vec3 probe{oldPos.x + Sign(delta.x), oldPos.y + Sign(delta.y), oldPos.z + Sign(delta.z)};
        transform->SetPositionAtCreateOrigin(probe);
        const ImmovableBlock block =
            colliders.GetImmovableBlockDirection(colliderObj->GetName(), *collider, tween.screenspace_name);
        // A push that does not oppose the motion comes back with direction 0 and is dropped here,
        // and the full move is tested next.
        if (block.direction != 0)
            if (ImmovableCorrection pushed = ApplyImmovablePush(probe, delta, block.direction, block.amount);
                pushed.direction != 0)
                return pushed;
    }
    transform->SetPositionAtCreateOrigin(newPos);
    const ImmovableBlock block =
        colliders.GetImmovableBlockDirection(colliderObj->GetName(), *collider, tween.screenspace_name);
    // The block's direction is reported even if the push did not oppose the motion and the
    // position is unchanged. Callers therefore compare the direction with their own motion before
    // ending a tween.
    if (block.direction != 0)
        return {ApplyImmovablePush(newPos, delta, block.direction, block.amount).position, block.direction};
    return {newPos, 0};
}

// Adds the push to the position only if it opposes the motion on its axis. One axis is corrected
// per call, and amount is added with the sign it comes with.
ImmovableCorrection ApplyImmovablePush(const Vec3& position, const Vec3& delta, int32_t direction, float amount)
{
    // Without motion nothing can be opposed, so the position stays and the direction is passed
    // through.
    if (delta.x == 0.0f && delta.y == 0.0f && delta.z == 0.0f)
        return {position, direction};
    Vec3 pushed = position;
    if ((direction == 1 && delta.x > 0.0f) || (direction == 2 && delta.x < 0.0f))
        pushed.x += amount;
    else if ((direction == 3 && delta.y > 0.0f) || (direction == 4 && delta.y < 0.0f))
        pushed.y += amount;
    else if ((direction == 5 && delta.z > 0.0f) || (direction == 6 && delta.z < 0.0f))
        pushed.z += amount;
    else
        return {position, 0};
    return {pushed, direction};
}

} // namespace krw
