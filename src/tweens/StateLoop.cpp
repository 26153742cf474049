#include "tweens/StateLoop.h"

#include "components/Location.h"
#include "components/Playable.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>

namespace krw {

namespace {

// Each double quote with a backslash before it, so that the text can sit between quotes.
std::wstring EscapeQuotes(const std::wstring& text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text)
    {
        if (c == L'"')
            escaped += L'\\';
        escaped += c;
    }
    return escaped;
}

// What the line handler reads back as one token, and the script call as the text itself.
std::wstring QuotedToken(const std::wstring& text) { return L"\"" + EscapeQuotes(text) + L"\""; }

// Names may hold characters that would split the value, end the line early or open an
// expression; such a value (and an empty one, which would vanish) is written quoted.
std::wstring AsOneToken(const std::wstring& text)
{
    const bool plain = !text.empty() && std::none_of(text.begin(), text.end(), [](wchar_t c) {
        return NHelper::isTrimmableSpace(c) || c == L'\n' || c == L'\r' || c == L'\f' || c == L'"' || c == L'|' || c == L'/' || c == L'{' || c == L'}' ||
               c == L'(' || c == L')';
    });
    return plain ? text : QuotedToken(text);
}

std::shared_ptr<Parser> LoopParser(const std::wstring& parent_name)
{
    if (!CParserMgr::Exists())
        return nullptr;
    return CParserMgr::GetInstance().GetParserByCustomId(parent_name);
}

} // namespace

sStateLoop::sStateLoop()
{
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
}

sStateLoop::~sStateLoop() = default;

NStateLoop::NStateLoop(const std::wstring& name) : StateObj(NType::state_loop, name) {}

NStateLoop::~NStateLoop()
{
    // Released after the dead are removed, and also while a start re-creates the parser
    // manager and at shut-down: the parsers are only touched while they are the game's own.
    if (!CoreHelper::CoreVars().gameplaymode || !CParserMgr::Exists() || CParserMgr::IsBeingRecreated())
        return;
    if (const std::shared_ptr<Parser> parser = LoopParser(GetState().parent_name))
        parser->setParserState(ParserState::PARSE_SCRIPT_FIN);
}

std::shared_ptr<NStateLoop> NStateLoop::Create(const std::wstring& name, const std::wstring& parent_name,
                                               const std::wstring& loop_cmd_filepath,
                                               const std::wstring& loop_cmd_bookmark_prefix,
                                               const std::wstring& state)
{
    auto loop = std::make_shared<NStateLoop>(name);
    sStateLoop& record = loop->GetState();
    record.parent_name = parent_name;
    record.loop_cmd_filepath = loop_cmd_filepath;
    record.loop_cmd_bookmark_prefix = NHelper::unquoteString(loop_cmd_bookmark_prefix);
    record.state = NHelper::unquoteString(state);
    return loop;
}

bool NStateLoop::IsLoopActive() const
{
    const sStateLoop& record = _state.getCurVal();
    return record.GetComponent<CLocation>()->IsInCurrentScreenspace() &&
           record.GetComponent<CPlayable>()->GetPlayState() == PlayState::playing;
}

bool NStateLoop::SetState(const std::wstring& state)
{
    sStateLoop& record = GetState(NStateGetMethod::PUSH);
    if (!IsLoopActive())
        return false;
    const std::wstring wanted = NHelper::unquoteString(state);
    if (wanted == record.state)
        return true;
    record.state = wanted;
    const std::shared_ptr<Parser> parser = LoopParser(record.parent_name);
    if (!parser)
        return true;
    if (!parser->warp_to_bookmark(record.loop_cmd_bookmark_prefix + record.state))
        return false;
    parser->setParserState(ParserState::PARSE_CONT);
    return true;
}

std::wstring NStateLoop::BuildStartLine() const
{
    const sStateLoop& record = _state.getCurVal();
    return fmt::format(L"parallel_script {} {} \"{}\"", AsOneToken(record.parent_name),
                       AsOneToken(record.loop_cmd_filepath) + L" " +
                           AsOneToken(record.loop_cmd_bookmark_prefix + record.state),
                       EscapeQuotes(record.parent_name));
}

void NStateLoop::Update()
{
    if (CoreHelper::CoreVars().gameplaymode)
        UpdateState();
}

void NStateLoop::Update_Fixed()
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return;
    sStateLoop& record = GetState();
    const std::shared_ptr<Parser> parser = LoopParser(record.parent_name);
    const bool active = IsLoopActive();
    if (active)
    {
        if (parser)
        {
            if (!parser->allow_parse.getCurVal())
                parser->allow_parse.setCurVal(true);
        }
        // A loop whose saved file or parent was not restored has no script to start (the
        // line would name none).
        else if (CParserMgr::Exists() && !record.loop_cmd_filepath.empty() && !record.parent_name.empty())
        {
            // Issued again at every active step until a parser carries the id; the script
            // call refuses a second copy once one runs, and tells why a start fails.
            ParseHandler::PushTemporaryParse_Default(ParseHandler::ParseInfo(GetName(), BuildStartLine()));
        }
    }
    else
    {
        if (parser && parser->allow_parse.getCurVal())
            parser->allow_parse.setCurVal(false);
    }
    record.Update_Fixed();
}

} // namespace krw
