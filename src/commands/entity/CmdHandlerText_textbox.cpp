// The objects that show text: dialogue textboxes and free text labels, the current
// textbox, and emptying and shortening what textboxes show.
//
// textbox and text follow the creation sequence of every object-creating command: numbers
// checked (15), the name checked, the font fetched in the background (19 runs the segment
// again once the loader is idle, so nothing before it may change anything), the object
// made and set up, then put in place of an object of the same name and type
// (EntityCreation).

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/entity/CmdHandlerText.h"
#include "commands/entity/EntityCreation.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "resources/NFilepath.h"
#include "text/Backlog.h"
#include "text/Font.h"
#include "text/FontMgr.h"
#include "text/NTextbox.h"

#include <fmt/xchar.h>

#include <cwchar>

namespace krw {

namespace {

// Creates dialogue textboxes and free labels, selects the current textbox, and clears or shortens
// shown text. Both creating commands read their tokens first, then build a new NTextbox and fill
// its state, and hand it over together with the old object as their last step, so a failure before
// that leaves the old object in place. The current textbox is kept in SysVars as a name and looked
// up at each use. Clearing and shortening reach their textboxes through GetTargetTextboxes, which
// takes either a name pattern or that current textbox.
const CObjHelper::TypeSet kTextboxTypes{NType::textbox, NType::text, NType::sysBacklogTextbox};


// The font under Fonts/: no result when it is cached, else what the handler answers at once.
std::optional<CommandResult> FetchFont(const std::wstring& fontToken)
{
    const NFilepath path = NFilepath::EvalKrwPath(L"Fonts/", EvaluatedToken(fontToken));
    // Answered as an error, since an empty result would tell the caller to go on and load the
    // font.
    if (!CFontMgr::Exists())
        return CMD_ERROR;
    return CFontMgr::GetInstance().CommandTriggerFetchResource_IfNeeded(path, LIFETIME_DEFAULT);
}

// The camera relationship at the token; index moves past a camera keyword.
int32_t TakeCameraRelationship(const std::vector<std::wstring>& tokens, size_t& index)
{
    // Camera keywords are optional, so the index stays put when none matches and the caller reads
    // the same token as its next argument. A parse without a relationship counts as 0.
    const CRenderable::ParsedCameraRelationship parsed =
        CRenderable::ParseCameraRelationship(tokens, static_cast<int32_t>(index));
    if (parsed.matched)
        ++index;
    return parsed.relationship.value_or(0);
}

// Shared by both creating commands, so textboxes and labels start with the same shadow.
void SetPlainShadow(sTextbox& state)
{
    state.SetTextShadow(1, 2, CoreMath::Vector2<int>{0, 0}, CoreMath::Colour(0.f, 0.f, 0.f, 255.f));
}

} // namespace

// An empty list is not an error: the commands loop over nothing and still answer CMD_OK. A pattern
// can match several textboxes, the other way gives one at most.
std::vector<std::shared_ptr<NTextbox>> GetTargetTextboxes(std::span<const std::wstring> tokens, bool tokenOneIsPattern)
{
    std::vector<std::shared_ptr<NTextbox>> targets;
    if (tokenOneIsPattern)
    {
        if (tokens.size() < 2)
            return targets;
        // The static cast rests on kTextboxTypes: a type added to that set must be an NTextbox
        // too.
        for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNameRegex_andOfTypes(tokens[1], kTextboxTypes))
            targets.push_back(std::static_pointer_cast<NTextbox>(obj));
        return targets;
    }
    if (!CoreHelper::SysVars_Exists())
        return targets;
    const std::optional<std::shared_ptr<NObj>> current =
        CObjHelper::getObjWithName_andOfType(CoreHelper::SysVars().GetCurUseTextareaName(), kTextboxTypes, true);
    // The lookup can succeed and still hold a null pointer, for instance when no textbox has the
    // current name, so both are tested.
    if (current && *current)
        targets.push_back(std::static_pointer_cast<NTextbox>(*current));
    return targets;
}

// textbox name x y r width height font size [ignoreOverflow] [camera] ["text"]
CommandResult NCommands::Execute_textbox(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    // Token 7 is left out because it is the font path.
    for (size_t index : {2, 3, 4, 5, 6, 8})
        if (!IsNumberTokenAt(tokens, index))
            return CMD_INVALID_TOKENS;
    const int32_t size = TruncatedIntegerOf(tokens[8]);

    // Used as written, whereas the text command evaluates its name token first.
    const std::wstring& name = tokens[1];
    const std::optional<std::shared_ptr<NObj>> old =
        CObjHelper::getObjWithName_andOfType(name, {NType::textbox, NType::sysBacklogTextbox}, true);
    // Only a lookup without a result fails. A null pointer inside it means there is nothing to
    // replace, and creation goes on.
    if (!old)
        return CMD_ERROR;

    const int32_t width = TruncatedIntegerOf(tokens[5]);
    const int32_t height = TruncatedIntegerOf(tokens[6]);
    // Tested before the font is fetched, so a bad size is answered without starting a load.
    if (width < 1 || height < 1)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"textbox width and height need to be > 0. width: {}, height: {}", width,
                                          height)));
        return CMD_INVALID_TOKENS;
    }

    if (const std::optional<CommandResult> fetch = FetchFont(tokens[7]))
        return *fetch;

    const auto textbox = std::make_shared<NTextbox>(NType::textbox, name, width, height);
    sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
    // The index walks over the optional tokens, so their order is fixed. With ignoreOverflow and
    // no camera keyword, the text is expected at 10; with neither, at 9.
    size_t index = 9;
    if (IsCmdOptionAt(tokens, static_cast<int32_t>(index), L"ignoreOverflow"))
    {
        state.ignoreOverflow = true;
        ++index;
    }
    state.GetComponent<CRenderable>()->_camera_relationship = TakeCameraRelationship(tokens, index);
    CTransform& transform = *state.GetComponent<CTransform>();
    transform.SetBoundsCentered(static_cast<float>(width), static_cast<float>(height));
    transform.SetPositionAtCreateOriginXY(static_cast<float>(NumberOfToken(tokens[2])),
                                          static_cast<float>(NumberOfToken(tokens[3])));
    transform.SetR(static_cast<float>(NumberOfToken(tokens[4])));
    state.GetComponent<CColour>()->SetColour(EntityCreation::StartColour(info));

    // The font, size and shadow are set before the text goes in, so that the text is laid out with
    // them.
    if (!state.loadFontFromFile(EvaluatedToken(tokens[7])))
        return CMD_FAILED_HANDLED;
    state.face_settings.setCharacterSize(size);
    SetPlainShadow(state);

    // The text is optional: a missing or unquoted token leaves the textbox empty. Only the text of
    // the escapes is used, so \w and \c disappear here without causing a stop.
    if (NHelper::checkTokensAreQuoted(tokens, {static_cast<int32_t>(index)}))
        if (!textbox->ReplaceText(ApplyTextEscapes(info, tokens[index]).text, false, info.is_skippable_line))
            return CMD_ERROR;

    return EntityCreation::ReplaceAndAdd(textbox, *old, false);
}

// text name x y r font size [lineSize] [vertical|horizontal] [left|right|middle] [limit]
//      [camera] "text"|other [inBacklog]
CommandResult NCommands::Execute_text(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    // Token 5 is the font path and is not a number.
    for (size_t index : {2, 3, 4, 6})
        if (!IsNumberTokenAt(tokens, index))
            return CMD_INVALID_TOKENS;
    const int32_t size = TruncatedIntegerOf(tokens[6]);

    const std::wstring name = EvaluatedToken(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::text);
    if (!old)
        return CMD_ERROR;

    // Each optional part moves the index only when it is present. For the tokens 24 vertical right
    // 5 "hello world" from here on, the line size is 24, the limit is 5 and the label shows hello.
    size_t index = 7;
    int32_t lineSize = size;
    // A number right after the font size is always taken as the line size. A limit therefore needs
    // a line size or one of the keywords before it: 5 "hello" sets a line size of 5 and no limit.
    if (IsNumberTokenAt(tokens, index))
        lineSize = TruncatedIntegerOf(tokens[index++]);
    // Also refuses a font size below 1 when no line size is given, because the line size then
    // starts from it.
    if (lineSize < 1)
        return CMD_ERROR;

    bool vertical = false;
    // Horizontal is the default, so its keyword is only stepped over.
    if (IsCmdOptionAt(tokens, static_cast<int32_t>(index), L"vertical"))
    {
        vertical = true;
        ++index;
    }
    else if (IsCmdOptionAt(tokens, static_cast<int32_t>(index), L"horizontal"))
        ++index;

    enum class Alignment
    {
        left,
        right,
        middle
    } alignment = Alignment::left;
    if (IsCmdOptionAt(tokens, static_cast<int32_t>(index), L"left"))
        ++index;
    else if (IsCmdOptionAt(tokens, static_cast<int32_t>(index), L"right"))
    {
        alignment = Alignment::right;
        ++index;
    }
    else if (IsCmdOptionAt(tokens, static_cast<int32_t>(index), L"middle"))
    {
        alignment = Alignment::middle;
        ++index;
    }

    // Any negative number means no limit, while 0 gives an empty label.
    int32_t limit = -1;
    if (IsNumberTokenAt(tokens, index))
        limit = TruncatedIntegerOf(tokens[index++]);

    const int32_t camera = TakeCameraRelationship(tokens, index);

    // One more token is required even when it is not quoted; an unquoted one creates the label
    // with empty text.
    if (index >= tokens.size())
        return CMD_INVALID_TOKENS;
    std::wstring text;
    if (NHelper::checkTokensAreQuoted(tokens, {static_cast<int32_t>(index)}))
    {
        // The limit counts characters after the escapes: \n counts as one, but \< counts as two
        // because its backslash is kept for the formatter.
        text = ApplyTextEscapes(info, tokens[index]).text;
        // Characters are code points: a limit never splits one.
        if (limit >= 0 && text.size() > static_cast<size_t>(limit))
            text.resize(static_cast<size_t>(limit));
    }
    const bool inBacklog = IsCmdOptionAt(tokens, static_cast<int32_t>(index + 1), L"inBacklog");

    // Comes after all token checks, so a malformed command is answered before any loading begins.
    if (const std::optional<CommandResult> fetch = FetchFont(tokens[5]))
        return *fetch;

    // A label has no given width or height; ApplySize is called further down, once the text is in.
    const auto label = std::make_shared<NTextbox>(NType::text, name, -1, -1);
    sTextbox& state = label->GetState(NStateGetMethod::PUSH);
    if (!state.loadFontFromFile(EvaluatedToken(tokens[5])))
        return CMD_FAILED_HANDLED;
    const std::shared_ptr<Font>& font = state.face_settings.getFont();
    if (!font)
    {
        KRW_FAILED_CHECK("cur_font", "");
        return CMD_ERROR;
    }
    // The font itself has to be asked, so this check can only come after loading. Horizontal
    // labels skip it.
    if (vertical && !font->getFontSupportsVertical())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"current font:'{}' doesn't support vertical layouts",
                                                          font->GetFilepath().filepath_from_krw_top())));
        return CMD_FAILED_HANDLED;
    }

    state.face_settings.setCharacterSize(size);
    // The line size and the text speed are each stored with a has_ flag; value and flag have to be
    // changed together.
    state.textLineSize = lineSize;
    state.has_text_line_size = true;
    state.textSpeed = 0;
    state.has_text_speed = true;
    state.face_settings.setStyle(0);
    SetPlainShadow(state);
    state.textVertical = vertical;
    state.GetComponent<CRenderable>()->_camera_relationship = camera;
    state.GetComponent<CColour>()->SetColour(EntityCreation::StartColour(info));

    // Must follow the font, line size and direction settings and precede the reading of
    // text_bounds, which the alignment is computed from.
    if (!label->ReplaceText(text, false, info.is_skippable_line))
        return CMD_ERROR;
    // The backlog gets the text as shown, with escapes resolved and the limit applied, as an entry
    // of its own. Without a backlog the option has no effect.
    if (inBacklog)
        if (const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog)
            if (!backlog->pushNewLine(text, true))
                return CMD_ERROR;

    const float w = label->GetState().text_bounds.w;
    const float h = label->GetState().text_bounds.h;
    label->ApplySize();
    float x = static_cast<float>(NumberOfToken(tokens[2]));
    float y = static_cast<float>(NumberOfToken(tokens[3]));
    // The given point becomes the end of the text: a horizontal label 120 wide at x 500 starts at
    // 380. A vertical one runs along y, so its height is taken from y and x stays.
    if (alignment == Alignment::right)
        (vertical ? y : x) -= vertical ? h : w;
    else if (alignment == Alignment::middle)
    {
        // Centres on both axes in either direction: a label of 120 by 40 at 500, 300 is placed at
        // 440, 280.
        x -= w * 0.5f;
        y -= h * 0.5f;
    }
    CTransform& transform = *label->GetState().GetComponent<CTransform>();
    transform.SetPositionXY(x, y);
    transform.SetR(static_cast<float>(NumberOfToken(tokens[4])));

    return EntityCreation::ReplaceAndAdd(label, *old, false);
}

// useTextbox name
CommandResult NCommands::Execute_useTextbox(const ParseInfo& info)
{
    const std::wstring name = EvaluatedToken(info.tokens[1]);
    if (name.empty())
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(std::wstring(L"[Execute_useTextbox] attempting to set empty name. invalid.")));
        return CMD_ERROR;
    }
    const std::optional<std::shared_ptr<NObj>> found =
        CObjHelper::getObjWithName_andOfType(name, kTextboxTypes, true, false);
    // Nothing has been stored yet, so after an unknown name the previous textbox stays current.
    if (!found || !*found)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[useTextbox] textbox: '{}' does not exist. ", name)));
        return CMD_ERROR;
    }
    Log(LogType::Info, fmt::format(L"[ExecuteUseTextbox] assigning textbox:'{}'", name));
    // Storing the name and not the object means that a textbox created again under this name is
    // still the current one.
    CoreHelper::SysVars().curUseTextareaName.setCurVal(name);
    return CMD_OK;
}

// textClear [namePattern]: the text and the text waiting for the next page go; where the
// text came from stays.
CommandResult NCommands::Execute_textClear(const ParseInfo& info)
{
    // With exactly two tokens the second is a pattern; otherwise the current textbox is cleared.
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(info.tokens, info.tokens.size() == 2))
    {
        textbox->GetState(NStateGetMethod::PUSH);
        textbox->ShowText(L"", true, false, info.is_skippable_line);
    }
    return CMD_OK;
}

// textPop [namePattern] count
CommandResult NCommands::Execute_textPop(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    // With two tokens the only argument is the count and the current textbox is meant: textPop 3.
    // With three, the pattern comes first: textPop box.* 3.
    const size_t countIndex = tokens.size() == 2 ? 1 : 2;
    if (!IsNumberTokenAt(tokens, countIndex))
        return CMD_INVALID_TOKENS;
    const int32_t count = TruncatedIntegerOf(tokens[countIndex]);
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, tokens.size() == 3))
    {
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        // A count of zero or below removes nothing and is not an error.
        for (int32_t i = 0; i < count; ++i)
            state.PopLastCharacter();
    }
    return CMD_OK;
}

} // namespace krw
