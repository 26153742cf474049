// Save and load of the parser stack: the CParserMgr element of a save document, with the
// saved parsers, the queued temporary lines and the unique-script lock.
//
// A load never touches the running game until it has succeeded as a whole: the game-state
// load builds a manager aside (CreateAside), fills it with InitFromData, which reads and
// checks every parser and value against the system variables the load is going to
// install, and only then makes it the running one (InstallLoaded). A manager thrown away
// leaves the running game, its stack, ids, temporary lines and screen spaces as they were.

#include "script/ParserMgr.h"

#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SavedCommandRule.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "script/Parser.h"
#include "script/SavedElementReader.h"
#include "script/TemporaryParseInfo.h"

#include <fmt/xchar.h>
#include <pugixml.hpp>

#include <algorithm>
#include <list>
#include <set>
#include <unordered_set>
#include <utility>

namespace krw {

namespace {

constexpr const wchar_t* kInitFromData = L"CParserMgr::InitFromData";

void SetText(pugi::xml_node node, const char* name, std::wstring_view text)
{
    node.append_attribute(name).set_value(NHelper::toUtf8(text).c_str());
}

void SaveTemporary(pugi::xml_node parent, const TemporaryParseInfo& info)
{
    pugi::xml_node node = parent.append_child("info");
    SetText(node, "source", info.source);
    SetText(node, "line", info.line);
    node.append_attribute("parse_type").set_value(static_cast<int32_t>(info.parse_type));
    node.append_attribute("is_skippable_line").set_value(info.is_skippable_line);
    node.append_attribute("suspend_parsers_until_started").set_value(info.suspend_parsers_until_started);
    if (info.continue_parsing_command_index)
        node.append_attribute("continue_parsing_command_index").set_value(*info.continue_parsing_command_index);
    node.append_attribute("source_parser_unique_id").set_value(info.source_parser_unique_id);
    node.append_attribute("unique_id").set_value(info.unique_id);
    node.append_attribute("block_source_parser_until_finished").set_value(info.block_source_parser_until_finished);
}

std::optional<TemporaryParseInfo> LoadTemporary(pugi::xml_node node)
{
    SavedElementReader reader(node, kInitFromData);
    TemporaryParseInfo info;
    info.source = reader.Text("source");
    info.line = reader.Text("line");
    // Missing: what every queued line is, a line of another source than its script.
    info.parse_type = static_cast<decltype(info.parse_type)>(reader.Int("parse_type", 1, 0, 1));
    info.is_skippable_line = reader.Bool("is_skippable_line", false);
    info.suspend_parsers_until_started = reader.Bool("suspend_parsers_until_started", false);
    info.continue_parsing_command_index = reader.OptionalInt("continue_parsing_command_index", 0, INT32_MAX);
    info.source_parser_unique_id = reader.Int("source_parser_unique_id", -1, -1, INT32_MAX);
    info.unique_id = reader.Int("unique_id", -1, -1, INT32_MAX);
    info.block_source_parser_until_finished = reader.Bool("block_source_parser_until_finished", false);
    info.is_save_command = false;
    if (!reader.Ok())
        return std::nullopt;
    return info;
}

} // namespace

// ---- Save ------------------------------------------------------------------------------

bool CParserMgr::SaveToData(pugi::xml_node doc)
{
    pugi::xml_node mgrNode = doc.append_child("CParserMgr");

    // The save line that is running now must not hold its parser: neither in the save,
    // where the line is left out, nor in the running game.
    for (const TemporaryParseInfo& info : _parse_info_temporaries)
        if (info.is_save_command && info.block_source_parser_until_finished)
            if (const ParserPtr source = GetParserByUniqueId(info.source_parser_unique_id))
                source->waiting_for_temp_parse_ids.erase(info.unique_id);

    // The dialog script belongs to the dialog object, which a load opens again.
    std::wstring dialogScript;
    if (CoreHelper::SysVars_Exists())
        dialogScript = CoreHelper::SysVars().sysMsgboxScript.getCurVal().filepath_from_krw_top();

    pugi::xml_node parsersNode = mgrNode.append_child("Parsers");
    for (const ParserPtr& parser : _parserDeque)
    {
        if (parser->GetFilepath().filepath_from_krw_top() == dialogScript)
            continue;
        if (!parser->SaveToData(parsersNode))
        {
            // A save missing part of a script's state would load as a different game.
            doc.remove_child(mgrNode);
            return false;
        }
    }

    pugi::xml_node temporariesNode = mgrNode.append_child("_parse_info_temporaries");
    for (const TemporaryParseInfo& info : _parse_info_temporaries)
        if (!info.is_save_command)
            SaveTemporary(temporariesNode, info);

    if (_unique_script_locked)
        mgrNode.append_attribute("_unique_script_locked").set_value(*_unique_script_locked);
    return true;
}

// ---- Load ------------------------------------------------------------------------------

std::unique_ptr<CParserMgr> CParserMgr::CreateAside()
{
    std::unique_ptr<CParserMgr> aside(new CParserMgr());
    aside->_built_aside = true;
    return aside;
}

bool CParserMgr::InitFromData(pugi::xml_node doc, const SysVars& loaded, const SysVars* running)
{
    const pugi::xml_node mgrNode = doc.child("CParserMgr");
    _parserDeque.clear();
    _parse_info_temporaries.clear();
    _main_parser.reset();
    _next_parser_unique_id = 0;
    _next_temporary_unique_id = 0;
    _read_line_count = 0;
    _suspend_parsers_for_temporaries = 0;
    _unique_script_locked.reset();

    const pugi::xml_node parsersNode = mgrNode.child("Parsers");
    if (!parsersNode)
    {
        KRW_DATA_CHECK_FAILED("parsersNode", "");
        return false;
    }

    std::set<int32_t> parserIds;
    for (pugi::xml_node parserNode = parsersNode.first_child(); parserNode; parserNode = parserNode.next_sibling())
    {
        if (parserNode.type() != pugi::node_element)
            continue;
        ParserPtr parser = Parser::CreateFromData(parserNode);
        if (!parser)
        {
            Log(LogType::Error, L"attempting to push null parser");
            return false;
        }
        // The push's checks. Its screen-space check looks at the stack a manager replaced
        // for the load leaves behind: the running game's starting screen spaces.
        if (!CanLoadScriptWith(running, parser->GetCustomId()))
            return false;
        if (_parserDeque.empty() && (!running || running->screenSpaceStack.Initial().size() != 1))
            Log(LogType::Error, L"attempting to push parser despite invalid screenspace stack state");
        if (parser->unique_id >= 0 && !parserIds.insert(parser->unique_id).second)
        {
            SavedElementReader(parserNode, kInitFromData)
                .Fail("unique_id", parserNode.attribute("unique_id").value(), L"is used by another parser");
            return false;
        }
        // The main parser is never removed from the stack: it cannot have finished.
        if (_parserDeque.empty() && parser->getParserState() == ParserState::PARSE_SCRIPT_FIN)
        {
            SavedElementReader(parserNode, kInitFromData)
                .Fail("parser_state", parserNode.attribute("parser_state").value(), L"cannot be the main parser's");
            return false;
        }
        parser->stack_index = static_cast<int32_t>(_parserDeque.size());
        _parserDeque.push_back(std::move(parser));
    }
    // Kept for a crash: a save with no parser would leave the game without a main parser,
    // which the lines below and every frame's base-parser step read through.
    if (_parserDeque.empty())
    {
        KRW_DATA_CHECK_FAILED("!_parserDeque.empty()", "");
        return false;
    }
    _main_parser = _parserDeque.front();

    std::set<int32_t> temporaryIds;
    for (pugi::xml_node infoNode = mgrNode.child("_parse_info_temporaries").first_child(); infoNode;
         infoNode = infoNode.next_sibling())
    {
        if (infoNode.type() != pugi::node_element)
            continue;
        std::optional<TemporaryParseInfo> info = LoadTemporary(infoNode);
        if (!info)
            return false;
        if (info->unique_id >= 0 && !temporaryIds.insert(info->unique_id).second)
        {
            SavedElementReader(infoNode, kInitFromData)
                .Fail("unique_id", infoNode.attribute("unique_id").value(), L"is used by another temporary line");
            return false;
        }
        // A queued line runs as a command of the game's own: from a save file it comes back
        // only when the game's scripts hold its text, or a crafted save would run any command.
        // A parser's wait for a line left out ends below.
        if (!KeepSavedCommand(info->line, info->source.empty() ? std::wstring(L"queued line")
                                                               : fmt::format(L"queued line of {}", info->source)))
            continue;
        // A queued line that suspends the parsers keeps doing so after the load.
        if (info->suspend_parsers_until_started)
            _suspend_parsers_for_temporaries = 1;
        _parse_info_temporaries.push_back(std::move(*info));
    }

    if (const pugi::xml_attribute lock = mgrNode.attribute("_unique_script_locked"))
    {
        // A lock for a parser that is not there would stop every script for good.
        SavedElementReader reader(mgrNode, kInitFromData);
        const std::optional<int32_t> id = reader.OptionalInt("_unique_script_locked", 0, INT32_MAX);
        if (!id)
            return false;
        if (!parserIds.contains(*id))
        {
            reader.Fail("_unique_script_locked", lock.value(), L"names no saved parser");
            return false;
        }
        _unique_script_locked = id;
    }

    // Records saved without an id get fresh ones above every saved id. The counts stop at the
    // largest int: past a saved id of 2147483647 one more overflowed to a negative id, and a
    // record that finds no id left fails the load as a push or a queued line is refused.
    _next_parser_unique_id = parserIds.empty() ? 0 : IdAfter(*parserIds.rbegin());
    for (const ParserPtr& parser : _parserDeque)
        if (parser->unique_id < 0)
        {
            const std::optional<int32_t> id = TakeId(_next_parser_unique_id);
            if (!id)
            {
                Log(LogType::Error, L"we have reached the maximum possible parsers.");
                return false;
            }
            parser->unique_id = *id;
        }
    _next_temporary_unique_id = temporaryIds.empty() ? 0 : IdAfter(*temporaryIds.rbegin());
    for (TemporaryParseInfo& info : _parse_info_temporaries)
        if (info.unique_id < 0)
        {
            const std::optional<int32_t> id = TakeId(_next_temporary_unique_id);
            if (!id)
            {
                Log(LogType::Error, kNoTemporaryIdLeft);
                return false;
            }
            info.unique_id = *id;
        }

    // A line saved without its parser runs for the base parser of the loaded game's
    // topmost screen space, as a push would have made it.
    int32_t baseParserId = _main_parser->unique_id;
    const std::list<SysVars::ScreenSpaceInfo>& screenSpaces = loaded.screenSpaceStack.getCurVal();
    if (!screenSpaces.empty() && GetParserByUniqueId(screenSpaces.back().source_parser_unique_id))
        baseParserId = screenSpaces.back().source_parser_unique_id;
    for (TemporaryParseInfo& info : _parse_info_temporaries)
        if (info.source_parser_unique_id < 0)
            info.source_parser_unique_id = baseParserId;

    // A wait for a script or a line that the save does not hold (the dialog script and the
    // save line itself are left out) would never end.
    for (const ParserPtr& parser : _parserDeque)
    {
        std::erase_if(parser->waiting_for_branch_script_ids,
                      [this](int32_t id) { return !GetParserByUniqueId(id); });
        std::erase_if(parser->waiting_for_temp_parse_ids, [this](int32_t id) { return !HasParseInfoTemporary(id); });
    }

    _cur_parser_index = static_cast<int32_t>(_parserDeque.size()) - 1;
    _cur_parsing_parser_index.reset();
    _base_parser_index = 0;
    return true;
}

void CParserMgr::InstallLoaded(std::unique_ptr<CParserMgr> loaded)
{
    CParserMgr& live = GetInstance();
    // The running manager takes the loaded state; the loaded object, still marked as built
    // aside, takes the old state away and destroys it without touching the system
    // variables, which the game-state load replaces.
    std::swap(live._parserDeque, loaded->_parserDeque);
    std::swap(live._parse_info_temporaries, loaded->_parse_info_temporaries);
    std::swap(live._main_parser, loaded->_main_parser);
    std::swap(live._read_line_count, loaded->_read_line_count);
    std::swap(live._cur_parser_index, loaded->_cur_parser_index);
    std::swap(live._cur_parsing_parser_index, loaded->_cur_parsing_parser_index);
    std::swap(live._base_parser_index, loaded->_base_parser_index);
    std::swap(live._next_parser_unique_id, loaded->_next_parser_unique_id);
    std::swap(live._next_temporary_unique_id, loaded->_next_temporary_unique_id);
    std::swap(live._suspend_parsers_for_temporaries, loaded->_suspend_parsers_for_temporaries);
    std::swap(live._read_line_limit_logged, loaded->_read_line_limit_logged);
    std::swap(live._unique_script_locked, loaded->_unique_script_locked);
    loaded.reset();
}

} // namespace krw
