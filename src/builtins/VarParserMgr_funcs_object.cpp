// The object built-ins: free object names and name patterns, and what a named object's
// state tells: its centre, move targets, rotation, tile, speeds, local axes, text, play
// position, animation and state-loop state; the pixel size of an image; the object of a
// pattern closest to another object.
//
// Every reader takes the object's current state and changes nothing; krRandomName alone
// advances a name counter of the object manager, and krTextureW / krTextureH may leave a
// texture in the texture cache.

#include "audio/SoundPlayer.h"
#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "builtins/BuiltinCall.h"
#include "components/Node.h"
#include "components/SoundPlayerComponent.h"
#include "components/SpriteAnimation.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "expr/VarParser.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "render/RenderOrder.h"
#include "resources/NFilepath.h"
#include "text/NTextbox.h"
#include "tweens/StateLoop.h"
#include "tweens/TweenInfo.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace krw {

using Calc::Token;
using Calc::TokenType;
using namespace Builtins;

namespace {

constexpr std::wstring_view kNoObject = L"object does not exist, or does not have needed property";

using Vector3 = CoreMath::Vector3<float>;

Result Float(float value) { return Token::CreateNumberOfType(TokenType::FLOAT, value); }

Result FloatList(const Vector3& v)
{
    auto list = std::make_shared<Calc::ListToken>();
    list->elements.push_back(Float(v.x));
    list->elements.push_back(Float(v.y));
    list->elements.push_back(Float(v.z));
    return list;
}

// The state of the named object when it holds a component of class C (the name of a user
// variable gives the placeholder, which holds none); null otherwise.
template <class C>
NState_Abstract* StateWith(const std::shared_ptr<NObj>& obj)
{
    if (!obj)
        return nullptr;
    NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
    return state.HasComponent<C>() ? &state : nullptr;
}

// The reader shape shared by the object readers: one STRING naming an object whose state
// holds a C; read gets the state and the component.
template <class C, class Read>
Result ReadComponent(const Args& args, Calc::VarParser& parser, Read read)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(TextOf(*args[0]));
    NState_Abstract* state = StateWith<C>(obj);
    if (!state)
        return Fail(parser, std::wstring(kNoObject));
    return read(*state, *state->FindComponent<C>());
}

// ---- Names and patterns ---------------------------------------------------------------

Result process_krRandomName(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    const std::wstring name = CObjHelper::create_random_obj_name_with_prefix(TextOf(*args[0]));
    if (name.empty())
    {
        parser.AddErrorInfo(L"could not create name");
        return Token::CreateUndefined();
    }
    return Token::CreateString(name);
}

Result process_krExistsObj(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    return Token::CreateBool(!CObjHelper::getObjsWithNameRegex(TextOf(*args[0]), true).empty());
}

Result process_krGetNames(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    auto list = std::make_shared<Calc::ListToken>();
    for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNameRegex(TextOf(*args[0]), true))
        list->elements.push_back(Token::CreateString(obj->GetName()));
    return list;
}

// The squared distance of two sort points: differences in single precision, squares and
// their sum in double, the sum back in single.
float SquaredDistance(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return static_cast<float>(double(dx) * double(dx) + double(dy) * double(dy) + double(dz) * double(dz));
}

Result process_krGetClosestObjWithName(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String, String}))
        return InvalidInput(parser);
    const std::shared_ptr<NObj> reference = CObjHelper::getObjWithName(TextOf(*args[0]));
    if (!reference)
        return Fail(parser, fmt::format(L"obj: '{}' does not exist", args[0]->literal));
    const NState_Abstract* referenceState = StateWith<CTransform>(reference);
    if (!referenceState)
        return Fail(parser, fmt::format(L"obj: '{}' does not have transform", args[0]->literal));
    const Vector3 from = obj_sort_point_xyz(*referenceState);

    auto list = std::make_shared<Calc::ListToken>();
    // Only a strictly smaller distance wins: the first of equals stays, and an infinite or
    // NaN distance never beats the largest finite one.
    float best = std::numeric_limits<float>::max();
    for (const std::shared_ptr<NObj>& candidate : CObjHelper::getObjsWithNameRegex(TextOf(*args[1]), true))
    {
        const NState_Abstract* state = StateWith<CTransform>(candidate);
        if (!state)
            continue;
        const float distance = SquaredDistance(from, obj_sort_point_xyz(*state));
        if (distance < best)
        {
            best = distance;
            list->elements.clear();
            list->elements.push_back(Token::CreateString(candidate->GetName()));
        }
    }
    return list;
}

// ---- Centre, rotation, tile -----------------------------------------------------------

using SortPoint = Vector3 (*)(const CComponentContainer&);
using Part = float Vector3::*;

// One coordinate of the sort point: the third is r of obj_sort_point_xyr, z of _xyz.
Result CentrePart(const Args& args, Calc::VarParser& parser, SortPoint point, Part part)
{
    return ReadComponent<CTransform>(
        args, parser, [point, part](NState_Abstract& state, CTransform&) { return Float(point(state).*part); });
}

Result RotationPart(const Args& args, Calc::VarParser& parser, Part part)
{
    return ReadComponent<CTransform>(
        args, parser, [part](NState_Abstract&, CTransform& transform) { return Float(transform.GetRotation().*part); });
}

Result process_krPositionCenter(const Args& args, Calc::VarParser& parser)
{
    return ReadComponent<CTransform>(
        args, parser, [](NState_Abstract& state, CTransform&) { return FloatList(obj_sort_point_xyr(state)); });
}

Result process_krPositionCenterXYZ(const Args& args, Calc::VarParser& parser)
{
    return ReadComponent<CTransform>(
        args, parser, [](NState_Abstract& state, CTransform&) { return FloatList(obj_sort_point_xyz(state)); });
}

Result process_krPositionCenterX(const Args& args, Calc::VarParser& parser)
{
    return CentrePart(args, parser, obj_sort_point_xyr, &Vector3::x);
}

Result process_krPositionCenterY(const Args& args, Calc::VarParser& parser)
{
    return CentrePart(args, parser, obj_sort_point_xyr, &Vector3::y);
}

Result process_krPositionCenterR(const Args& args, Calc::VarParser& parser)
{
    return CentrePart(args, parser, obj_sort_point_xyr, &Vector3::z);
}

Result process_krPositionCenterZ(const Args& args, Calc::VarParser& parser)
{
    return CentrePart(args, parser, obj_sort_point_xyz, &Vector3::z);
}

Result process_krRotationX(const Args& args, Calc::VarParser& parser)
{
    return RotationPart(args, parser, &Vector3::x);
}

Result process_krRotationY(const Args& args, Calc::VarParser& parser)
{
    return RotationPart(args, parser, &Vector3::y);
}

Result process_krRotationZ(const Args& args, Calc::VarParser& parser)
{
    return RotationPart(args, parser, &Vector3::z);
}

Result process_krTileX(const Args& args, Calc::VarParser& parser)
{
    return ReadComponent<CTileConfiguration>(args, parser, [](NState_Abstract&, CTileConfiguration& tile) {
        return Token::CreateNumberOfType(TokenType::INTEGER, tile.GetCurrentTileXY().x);
    });
}

Result process_krTileY(const Args& args, Calc::VarParser& parser)
{
    return ReadComponent<CTileConfiguration>(args, parser, [](NState_Abstract&, CTileConfiguration& tile) {
        return Token::CreateNumberOfType(TokenType::INTEGER, tile.GetCurrentTileXY().y);
    });
}

// ---- Move targets and speeds ----------------------------------------------------------

// The destination of the first running move tween of either kind, cut to a whole number:
// the INTEGER 0 without one. A tween restored from a save may carry another number of
// destinations: that is reported at every call under the built-in's name, and the call
// fails without an error text.
Result MoveTarget(const Args& args, Calc::VarParser& parser, TweenType move, TweenType localMove,
                  std::string_view function)
{
    return ReadComponent<CTweenCtrl>(args, parser, [&](NState_Abstract&, CTweenCtrl& tweens) -> Result {
        for (const TweenInfo& tween : tweens.GetTweenList())
        {
            if (tween.tweenType != move && tween.tweenType != localMove)
                continue;
            if (tween.destVals.size() != 1)
            {
                ReportDataCheck("tween.destVals.size() == 1", __FILE__, __LINE__, function);
                return Token::CreateUndefined();
            }
            return Float(std::trunc(tween.destVals[0]));
        }
        return Token::CreateNumber(0);
    });
}

Result process_krPositionDeltaX(const Args& args, Calc::VarParser& parser)
{
    return MoveTarget(args, parser, TweenType::move_x, TweenType::local_move_x, __func__);
}

Result process_krPositionDeltaY(const Args& args, Calc::VarParser& parser)
{
    return MoveTarget(args, parser, TweenType::move_y, TweenType::local_move_y, __func__);
}

// The target speed of the first running speed tween of the kind, unrounded; the FLOAT 0
// without one, and for one that carries no destination.
Result Speed(const Args& args, Calc::VarParser& parser, TweenType type)
{
    return ReadComponent<CTweenCtrl>(args, parser, [type](NState_Abstract&, CTweenCtrl& tweens) {
        const std::optional<TweenInfo> tween = tweens.GetTweenOfType(type);
        return Float(tween && !tween->destVals.empty() ? tween->destVals[0] : 0.0f);
    });
}

Result process_krSpeedX(const Args& args, Calc::VarParser& parser) { return Speed(args, parser, TweenType::speed_x); }
Result process_krSpeedY(const Args& args, Calc::VarParser& parser) { return Speed(args, parser, TweenType::speed_y); }
Result process_krSpeedZ(const Args& args, Calc::VarParser& parser) { return Speed(args, parser, TweenType::speed_z); }

// ---- Local axes -----------------------------------------------------------------------

// The three number arguments from index first on, in single precision.
Vector3 VectorAt(const Args& args, size_t first)
{
    return {static_cast<float>(args[first]->number), static_cast<float>(args[first + 1]->number),
            static_cast<float>(args[first + 2]->number)};
}

template <class Map>
Result ThroughTransform(const Args& args, Calc::VarParser& parser, size_t numbers, Map map)
{
    if (args.size() != 1 + numbers || !IsKind(*args[0], String))
        return InvalidInput(parser);
    for (size_t i = 1; i < args.size(); ++i)
        if (!IsKind(*args[i], Number))
            return InvalidInput(parser);
    NState_Abstract* state = StateWith<CTransform>(CObjHelper::getObjWithName(TextOf(*args[0])));
    if (!state)
        return Fail(parser, std::wstring(kNoObject));
    return FloatList(map(*state->FindComponent<CTransform>()));
}

Result process_krObjTransformPoint(const Args& args, Calc::VarParser& parser)
{
    return ThroughTransform(args, parser, 3,
                            [&args](CTransform& transform) { return transform.TransformPoint(VectorAt(args, 1)); });
}

Result process_krObjTransformVector(const Args& args, Calc::VarParser& parser)
{
    return ThroughTransform(args, parser, 3, [&args](CTransform& transform) {
        return transform.TransformVector_ExtraRotation(VectorAt(args, 1), {0.0f, 0.0f, 0.0f});
    });
}

Result process_krObjTransformVector_ExtraRotation(const Args& args, Calc::VarParser& parser)
{
    return ThroughTransform(args, parser, 6, [&args](CTransform& transform) {
        return transform.TransformVector_ExtraRotation(VectorAt(args, 4), VectorAt(args, 1));
    });
}

// ---- Textures -------------------------------------------------------------------------

// The texture of an image under Images/, loaded now and cached when it is not yet; the file
// layer refuses a path that leaves the game folder, which then names no texture.
template <class Side>
Result TextureSide(const Args& args, Calc::VarParser& parser, Side side)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    const NFilepath path = NFilepath::EvalKrwPath(L"Images/", TextOf(*args[0]));
    const std::shared_ptr<Texture> texture = CTextureMgr::GetInstance().GetResource(path, LIFETIME_DEFAULT);
    if (!texture)
        return Fail(parser, fmt::format(L"texture does not exist: '{}'", path.filepath_from_krw_top()));
    return Token::CreateNumberOfType(TokenType::INTEGER, side(texture->GetSize()));
}

Result process_krTextureW(const Args& args, Calc::VarParser& parser)
{
    return TextureSide(args, parser, [](CoreMath::Vector2<int> size) { return size.x; });
}

Result process_krTextureH(const Args& args, Calc::VarParser& parser)
{
    return TextureSide(args, parser, [](CoreMath::Vector2<int> size) { return size.y; });
}

// ---- Text -----------------------------------------------------------------------------

// The state of the text or textbox object of that name (after brace substitution); a name
// borne by an object of another type is logged as a mismatch and counts as none.
template <class Read>
Result ReadTextbox(const Args& args, Calc::VarParser& parser, Read read)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    const std::optional<std::shared_ptr<NObj>> obj =
        CObjHelper::getObjWithName_andOfType(TextOf(*args[0]), {NType::text, NType::textbox}, true);
    const sTextbox* state = obj && *obj ? dynamic_cast<const sTextbox*>(&(*obj)->GetAbstractState()) : nullptr;
    if (!state)
        return Fail(parser, std::wstring(kNoObject));
    return read(*state);
}

Result process_krText(const Args& args, Calc::VarParser& parser)
{
    return ReadTextbox(args, parser, [](const sTextbox& state) {
        std::wstring text = state.text;
        NHelper::replaceAllInPlace(text, L"\n", L"");
        return Token::CreateString(text);
    });
}

Result process_krTextBoundsW(const Args& args, Calc::VarParser& parser)
{
    return ReadTextbox(args, parser, [](const sTextbox& state) { return Float(state.text_bounds.w); });
}

Result process_krTextBoundsH(const Args& args, Calc::VarParser& parser)
{
    return ReadTextbox(args, parser, [](const sTextbox& state) { return Float(state.text_bounds.h); });
}

// ---- Media and animation --------------------------------------------------------------

// A player that holds no sound yet (still loading) is at 0, so a script that polls it
// does not fail.
Result process_krMediaOffset(const Args& args, Calc::VarParser& parser)
{
    return ReadComponent<CSoundPlayer>(args, parser, [](NState_Abstract&, CSoundPlayer& component) {
        const std::shared_ptr<SoundPlayer>& player = component.GetPlayer();
        return Float(player ? player->GetPlayingOffsetMs() : 0.0f);
    });
}

Result process_krAnimationIsPlaying(const Args& args, Calc::VarParser& parser)
{
    return ReadComponent<CSpriteAnimationCtrl>(args, parser, [](NState_Abstract&, CSpriteAnimationCtrl& animation) {
        return Token::CreateBool(animation._data.play_animation);
    });
}

// ---- State loops ----------------------------------------------------------------------

// The first direct child that is a state loop; null when there is none (the placeholder of
// a user variable has no children).
std::shared_ptr<NObj> FirstStateLoopChild(NObj& obj)
{
    const CNode* node = obj.GetAbstractState().FindComponent<CNode>();
    if (!node)
        return nullptr;
    for (const std::shared_ptr<NObj>& child : node->GetChildren())
        if (child && child->GetNType() == NType::state_loop)
            return child;
    return nullptr;
}

Result process_krState(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(TextOf(*args[0]));
    if (!obj)
        return Fail(parser, std::wstring(kNoObject));
    const std::shared_ptr<NObj> loop = FirstStateLoopChild(*obj);
    const sStateLoop* state = loop ? dynamic_cast<const sStateLoop*>(&loop->GetAbstractState()) : nullptr;
    if (!state)
        return Fail(parser, fmt::format(L"obj: '{}' does not have a stateLoop child", args[0]->literal));
    return Token::CreateString(state->state);
}

Result process_krHasState(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(TextOf(*args[0]));
    if (!obj)
        return Fail(parser, std::wstring(kNoObject));
    return Token::CreateBool(FirstStateLoopChild(*obj) != nullptr);
}

} // namespace

void CVarParserMgr::RegisterObjectFunctions()
{
    const std::pair<const wchar_t*, Result (*)(const Args&, Calc::VarParser&)> entries[] = {
        {L"krRandomName", process_krRandomName},
        {L"krExistsObj", process_krExistsObj},
        {L"krPositionCenter", process_krPositionCenter},
        {L"krPositionCenterXYZ", process_krPositionCenterXYZ},
        {L"krPositionCenterX", process_krPositionCenterX},
        {L"krPositionCenterY", process_krPositionCenterY},
        {L"krPositionCenterR", process_krPositionCenterR},
        {L"krPositionCenterZ", process_krPositionCenterZ},
        {L"krPositionDeltaX", process_krPositionDeltaX},
        {L"krPositionDeltaY", process_krPositionDeltaY},
        {L"krRotationX", process_krRotationX},
        {L"krRotationY", process_krRotationY},
        {L"krRotationZ", process_krRotationZ},
        {L"krTileX", process_krTileX},
        {L"krTileY", process_krTileY},
        {L"krSpeedX", process_krSpeedX},
        {L"krSpeedY", process_krSpeedY},
        {L"krSpeedZ", process_krSpeedZ},
        {L"krObjTransformPoint", process_krObjTransformPoint},
        {L"krObjTransformVector", process_krObjTransformVector},
        {L"krObjTransformVector_ExtraRotation", process_krObjTransformVector_ExtraRotation},
        {L"krTextureW", process_krTextureW},
        {L"krTextureH", process_krTextureH},
        {L"krText", process_krText},
        {L"krTextBoundsW", process_krTextBoundsW},
        {L"krTextBoundsH", process_krTextBoundsH},
        {L"krMediaOffset", process_krMediaOffset},
        {L"krAnimationIsPlaying", process_krAnimationIsPlaying},
        {L"krState", process_krState},
        {L"krHasState", process_krHasState},
        {L"krGetNames", process_krGetNames},
        {L"krGetClosestObjWithName", process_krGetClosestObjWithName},
    };
    for (const auto& [name, func] : entries)
        AddFunction(name, FunctionEntry{func, false, false});
}

} // namespace krw
