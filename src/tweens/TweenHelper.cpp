/*
 * Turns the words of tween commands into the parts of a tween: the objects, the duration, the
 * method, the skip condition and the start and destination values. Objects are collected name by
 * name, then reduced to one entry each and filtered by KeepAddressed. Options are recognised only
 * as the last token, so functions that take the token view by reference cut off what they have
 * read and expose the word before it. Two file-wide loop settings are shared between
 * SetLoopDefaults and ApplyLoopDefaults, and the last group of functions reads and advances the
 * waiting state of the parser now parsing.
 */
#include "tweens/TweenHelper.h"

#include "components/ColourComponent.h"
#include "components/Location.h"
#include "components/NonDestroyable.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "components/Volume.h"
#include "core/CommandWords.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "tweens/Easing.h"

#include <cmath>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <unordered_set>

namespace krw {

namespace {

// The loop prefix's settings, lent to the tweens of its inner command.
int32_t g_loopPlayType = TweenInfo::once;
int32_t g_loopRepetitions = -1;

// Null when there is no parser manager, no parser, or none that is parsing, so callers test the
// result.
std::shared_ptr<Parser> ParsingParser()
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return nullptr;
    return CParserMgr::GetInstance().CurParser_Parsing_Optional();
}

bool IsLastTokenOption(std::span<const std::wstring> tokens, const std::wstring& key)
{
    return !tokens.empty() && CommandWords::IsOptionAt(tokens, static_cast<int32_t>(tokens.size()) - 1, key);
}

// Without the variable parser manager only the quotes are removed, and braces stay in the name as
// written.
std::wstring UnquoteAndReplaceBraces(const std::wstring& name)
{
    if (CVarParserMgr::Exists())
        return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(name);
    return NHelper::unquoteString(name);
}

bool IsNegatedOnCamera(const std::wstring& name)
{
    if (name.size() < 2 || name.front() != L'!')
        return false;
    // Needs a named local: the span below only points at it.
    const std::wstring rest = name.substr(1);
    return CommandWords::IsOptionAt(std::span<const std::wstring>(&rest, 1), 0, L"on_camera");
}

bool IsDrawnOnCamera(NObj& obj)
{
    // An object without a renderable counts as not drawn on camera, so "!on_camera" matches it
    // too.
    const CRenderable* renderable = obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CRenderable>();
    return renderable != nullptr &&
           renderable->_camera_relationship == static_cast<int32_t>(CameraRelationship::on_camera);
}

// The position of the top screen space in the stack; -1 without one.
int32_t CurrentScreenSpaceDepth()
{
    if (!CoreHelper::SysVars_Exists())
        return -1;
    // A stack of three gives 2, and an empty one gives -1, as a missing one does.
    return static_cast<int32_t>(CoreHelper::SysVars().screenSpaceStack.getCurVal().size()) - 1;
}

// Whether an addressed object stays in the selection.
bool KeepAddressed(const std::shared_ptr<NObj>& obj, CTweenHelper::SearchRange range, bool includeDying)
{
    if (!obj)
        return false;
    if (!includeDying && obj->IsDeadOrDying())
        return false;
    NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
    // An object without a tween control is passed over silently, since a type word or a pattern
    // may well match such objects. A missing location is reported instead.
    if (!state.HasComponent<CTweenCtrl>())
        return false;
    const CLocation* location = state.FindComponent<CLocation>();
    if (location == nullptr)
    {
        ReportFailedCheck("state.HasComponent<CLocation>()", __FILE__, __LINE__, "operator()");
        DebugBreakIfAttached();
        return false;
    }
    switch (range)
    {
    case CTweenHelper::all_screen_spaces:
        return true;
    case CTweenHelper::same_level_screen_spaces:
        // Compares the stored index alone with the top position, without asking whether the
        // object's own screen space is the current one.
        return location->screenspace_index == CurrentScreenSpaceDepth();
    default:
        return location->IsInCurrentScreenspace();
    }
}

} // namespace

// Returns the objects and the index of the last name token, so that the caller can read on behind
// it. For the tokens "cmd", "a,", "b", "500", "allScreenSpaces" the view loses its last token, the
// index is 2 and the duration stands at 3. At most one range option is taken off.
CTweenHelper::ObjSelection CTweenHelper::getTweenObjsFromTokens(TokenView& tokens, bool includeDying)
{
    SearchRange range = current_screen_space;
    if (IsLastTokenOption(tokens, L"allScreenSpaces"))
    {
        tokens = tokens.first(tokens.size() - 1);
        range = all_screen_spaces;
    }
    else if (IsLastTokenOption(tokens, L"sameLevelScreenSpaces"))
    {
        tokens = tokens.first(tokens.size() - 1);
        range = same_level_screen_spaces;
    }
    int32_t index = 0;
    ObjList objs = getTweenObjsFromTokens_Helper(tokens, index, range, includeDying);
    // Counted after the range option is cut off, so a command followed by nothing but that option
    // is also reported. An index of 0 then tells that no name was read.
    if (tokens.size() <= 1)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(L"getTweenObjsFromTokens tokens size insufficient"));
        return {};
    }
    return {index, std::move(objs)};
}

CTweenHelper::ObjList CTweenHelper::getTweenObjsFromTokens_Helper(TokenView tokens, int32_t& index, SearchRange range,
                                                                  bool includeDying)
{
    ObjList found;
    index = 0;
    bool more = true;
    for (size_t i = 1; more && i < tokens.size(); ++i)
    {
        ++index;
        std::wstring name = tokens[i];
        more = false;
        // A trailing comma, plain or ideographic, says that another name follows. It is taken off
        // before the quotes are, so it must stand outside them: a token ending in a quote closes
        // the list even with a comma inside.
        if (!name.empty() && (name.back() == L',' || name.back() == L'\u3001'))
        {
            name.pop_back();
            more = true;
        }
        name = UnquoteAndReplaceBraces(name);

        ObjList matched;
        // The order decides between meanings: a word that names an object type selects by type
        // even if an object bears that name, and only what is neither a type nor "!on_camera" is
        // used as a name pattern.
        if (const uint8_t type = CommandWords::TypeOfWord(name); type != 0)
            matched = CObjHelper::getObjsWithNType(static_cast<NType>(type));
        else if (IsNegatedOnCamera(name))
            matched = CObjHelper::getObjsWithCondition([](NObj& obj) { return !IsDrawnOnCamera(obj); });
        else
            matched = CObjHelper::getObjsWithNameRegex(name, true);
        found.insert(found.end(), std::make_move_iterator(matched.begin()), std::make_move_iterator(matched.end()));
    }

    // Each object once, where it first appeared: the first object named is the one whose
    // tween can hold a waiting script.
    ObjList result;
    result.reserve(found.size());
    std::unordered_set<const NObj*> seen;
    for (std::shared_ptr<NObj>& obj : found)
        if (seen.insert(obj.get()).second && KeepAddressed(obj, range, includeDying))
            result.push_back(std::move(obj));
    return result;
}

CTweenHelper::ObjSelection CTweenHelper::getDestroyableTweenObjsFromTokens(TokenView& tokens, bool includeDying)
{
    ObjSelection selection = getTweenObjsFromTokens(tokens, includeDying);
    // Only the objects shrink; the index still points at the last name token, even when no object
    // is left.
    std::erase_if(selection.objs, [](const std::shared_ptr<NObj>& obj) {
        return obj->GetAbstractState(NStateGetMethod::GET).HasComponent<CNonDestroyable>();
    });
    return selection;
}

CTweenHelper::DurationResult CTweenHelper::getDurationFromToken(TokenView tokens, int32_t index)
{
    DurationResult result;
    // Read before the index is checked, so the flag is set even when no duration is found. The
    // option stays in the tokens, since the view is a copy here.
    result.duration.one_frame_only = IsLastTokenOption(tokens, L"oneFrameOnly");
    if (index < 0 || static_cast<size_t>(index) >= tokens.size())
        return result;
    const std::wstring& token = tokens[static_cast<size_t>(index)];
    double time = 0.0;
    if (NHelper::checkStringIsNumber(token))
    {
        // Whole milliseconds: the fraction is dropped.
        time = std::trunc(std::stod(token));
        result.duration.type = TweenInfo::total_time_ms;
    }
    else if (const size_t ups = token.find(L"ups");
             ups != std::wstring::npos && NHelper::checkStringIsNumber(std::wstring_view(token).substr(0, ups)))
    {
        // The fraction is kept for speeds: "250.5ups" gives 250.5 units per second, while "250.5"
        // alone gives 250 milliseconds. The number test comes first because std::stod throws on
        // text it cannot convert.
        time = std::stod(token.substr(0, ups));
        result.duration.type = TweenInfo::unit_per_sec;
    }
    else
        return result;
    // A negative time is logged but still counts as found: "-300" yields a duration of 0.
    if (time < 0.0)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"duration: {} < 0", time)));
        time = 0.0;
    }
    // -0 from a negative fraction is no negative time, but reads as 0 as well.
    result.duration.time = time + 0.0;
    result.found = true;
    return result;
}

CTweenHelper::MethodResult CTweenHelper::ParseTweenMethodToken(const std::wstring& token)
{
    if (token.size() < 2 || token.front() != L'a' || !NHelper::checkStringIsNumber(std::wstring_view(token).substr(1)))
        return {};
    // The number test bounds the integer part to 8 digits: it fits, and the byte keeps
    // its low eight bits.
    const auto number = static_cast<int32_t>(std::stod(token.substr(1)));
    // For example, "a11" gives method 11, and "a258" wraps to 258 - 256 = 2.
    return {true, static_cast<TweenMethod>(static_cast<uint8_t>(number))};
}

CTweenHelper::MethodResult CTweenHelper::ParseTweenMethodTokenAt(TokenView tokens, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= tokens.size())
        return {};
    return ParseTweenMethodToken(tokens[static_cast<size_t>(index)]);
}

int32_t CTweenHelper::ParseSkipConditionToken(TokenView& tokens)
{
    if (!IsLastTokenOption(tokens, L"skipNone"))
        return 0;
    // Cut off so that an option standing before it becomes the last token and can be recognised in
    // turn.
    tokens = tokens.first(tokens.size() - 1);
    return 2;
}

// Reads the object's present values in the layout of the tween type: four for a colour or HSL
// tween, one for the others. An empty result means that the object lacks the component, so callers
// must check the size before indexing.
std::vector<float> CTweenHelper::getInitVals(NObj& obj, TweenType tweenType)
{
    NState_Abstract& state = obj.GetAbstractState(NStateGetMethod::GET);
    switch (tweenType)
    {
    case TweenType::colour:
    case TweenType::hsl:
    {
        const CColour* colour = state.FindComponent<CColour>();
        if (colour == nullptr)
            return {};
        const CoreMath::Colour world = colour->GetColourWorld();
        if (tweenType == TweenType::colour)
            return {world.r, world.g, world.b, world.a};
        const ColourHSL hsl = RGBToHSL(world);
        // The HSL conversion drops the alpha, so the fourth place holds the marker for the current
        // value instead of a number.
        return {static_cast<float>(hsl.h), static_cast<float>(hsl.s), static_cast<float>(hsl.l), kTweenCurrentValue};
    }
    case TweenType::move_x:
    case TweenType::move_y:
    case TweenType::move_z:
    case TweenType::move_r:
    case TweenType::rotate_x:
    case TweenType::rotate_y:
    case TweenType::rotate_z:
    case TweenType::zoom_x:
    case TweenType::zoom_y:
    case TweenType::zoom_z:
    {
        const CTransform* transform = state.FindComponent<CTransform>();
        if (transform == nullptr)
            return {};
        switch (tweenType)
        {
        case TweenType::move_x: return {transform->GetPositionAtCreateOrigin().x};
        case TweenType::move_y: return {transform->GetPositionAtCreateOrigin().y};
        // Depth has one source: z is computed from r, so move_z and move_r describe the same
        // quantity on two scales.
        case TweenType::move_z: return {transform->GetR() * CTransform::GetZPerR()};
        case TweenType::move_r: return {transform->GetR()};
        case TweenType::rotate_x: return {transform->GetRotation().x};
        case TweenType::rotate_y: return {transform->GetRotation().y};
        case TweenType::rotate_z: return {transform->GetRotation().z};
        case TweenType::zoom_x: return {transform->GetScalePercent().x};
        case TweenType::zoom_y: return {transform->GetScalePercent().y};
        default: return {transform->GetScalePercent().z};
        }
    }
    case TweenType::volume:
    {
        const CVolume* volume = state.FindComponent<CVolume>();
        if (volume == nullptr)
            return {};
        return {volume->val};
    }
    default:
        KRW_FAILED_CHECK("false", "");
        return {};
    }
}

std::vector<float> CTweenHelper::setTweenDestVals(const std::vector<float>& current, const std::vector<float>& given,
                                                  bool relative)
{
    if (current.size() != given.size())
    {
        KRW_FAILED_CHECK("initvals.size() == destvals_origin.size()", "");
        // Falling back to the current values makes a tween with mismatched lists go nowhere.
        return current;
    }
    std::vector<float> dest = given;
    // With current 100 and given 50 the destination is 150 when relative and 50 otherwise. Markers
    // get no special treatment here; setTweenInitDestVals resolves those.
    if (relative)
        for (size_t i = 0; i < dest.size(); ++i)
            dest[i] = current[i] + given[i];
    return dest;
}

// Replaces the current-value markers in both lists and then applies relative destinations. On a
// size mismatch both lists stay as they were.
void CTweenHelper::setTweenInitDestVals(std::vector<float>& init, std::vector<float>& dest, bool relative,
                                        const std::vector<float>& current)
{
    if (init.size() != dest.size() || init.size() != current.size())
    {
        KRW_FAILED_CHECK("initVals.size() == destVals.size() && initVals.size() == curvals.size()", "");
        return;
    }
    // The results go into copies so that the relative step can still see which destinations were
    // markers. With current 100, a marked start and a relative destination of 50 give 100 and 150;
    // a marked destination gives 100, where adding the start to it would give 200. kTweenNoValue
    // passes through unchanged, since a sum would destroy the marker.
    std::vector<float> resolvedInit = init;
    std::vector<float> resolvedDest = dest;
    for (size_t i = 0; i < init.size(); ++i)
        if (init[i] == kTweenCurrentValue)
            resolvedInit[i] = current[i];
    for (size_t i = 0; i < dest.size(); ++i)
        if (dest[i] == kTweenCurrentValue)
            resolvedDest[i] = current[i];
    if (relative)
        for (size_t i = 0; i < dest.size(); ++i)
            if (dest[i] != kTweenCurrentValue && dest[i] != kTweenNoValue)
                resolvedDest[i] = resolvedInit[i] + resolvedDest[i];
    init = std::move(resolvedInit);
    dest = std::move(resolvedDest);
}

void CTweenHelper::SetLoopDefaults(int32_t playType, int32_t repetitions)
{
    // Both settings stay in force for each later ApplyLoopDefaults until this is called again, so
    // a loop's settings must be reset once its inner command is done.
    g_loopPlayType = playType;
    g_loopRepetitions = repetitions;
}

void CTweenHelper::ApplyLoopDefaults(TweenInfo& tween)
{
    tween.tween_play_type = g_loopPlayType;
    tween.SetRepetitions(g_loopRepetitions);
    // The line being parsed is stored with the tween, so this must run while the command that
    // makes the tween is still the current line.
    tween.tween_loop_cmd = ParseHandler::GetCurParseLine();
}

bool CTweenHelper::IsParserWaitingSync()
{
    const std::shared_ptr<Parser> parser = ParsingParser();
    return parser && parser->getParserState() == ParserState::TRY_WAIT_CMDFIN;
}

bool CTweenHelper::finalise_parser_sync_cmd_state()
{
    std::shared_ptr<Parser> parser = ParsingParser();
    // Only a parser still trying to wait is advanced. After that its state differs, so a second
    // call for the same command returns false, and just one caller learns that it holds the wait.
    if (!parser || parser->getParserState() != ParserState::TRY_WAIT_CMDFIN)
        return false;
    Logf(LogType::Verbose, L"finalise_parser_sync_cmd_state done.  source_parser_p: '{}'", parser->unique_id);
    parser->setParserState(ParserState::WAIT_CMDFIN);
    return true;
}

float CTweenHelper::CalcAcceleratedDistance(float startSpeed, float endSpeed, float t)
{
    // The mean speed times the time, for a speed that changes evenly: from 2 to 6 over t = 3 gives
    // 6 + 6 = 12, the same as 4 * 3. Equal speeds leave only the first term.
    return startSpeed * t + (endSpeed - startSpeed) * 0.5f * t;
}

} // namespace krw
