// Save and load of one parser: the Parser element of a save document's Parsers list. The
// script text is not stored; a restored parser reads its script file again and is placed
// at its saved line, then the saved values are written over what the placement derived.

#include "script/Parser.h"

#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "script/SavedElementReader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace krw {

namespace {

constexpr const wchar_t* kCreateFromData = L"Parser::CreateFromData";

// The text is stored as UTF-8. The temporary string from toUtf8 may die at the end of the
// statement because pugixml copies the value into the document.
void SaveSetText(pugi::xml_node node, const char* name, std::wstring_view text)
{
    node.append_attribute(name).set_value(NHelper::toUtf8(text).c_str());
}

// Sets and the variable table have no order of their own: they are written sorted, so the
// same game state always saves the same bytes.
void SaveIdSet(pugi::xml_node node, const char* name, const Parser::IdSet& ids)
{
    std::vector<int32_t> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    pugi::xml_node setNode = node.append_child(name);
    // Each id becomes one child element with a val attribute. An empty set still writes its parent
    // element, which LoadIdSet reads back as an empty set, just as it does when the element is
    // absent.
    for (int32_t id : sorted)
        setNode.append_child("name").append_attribute("val").set_value(id);
}

// The accepted states are 0 to 29 with gaps at 7, 8 and 27, so 26 and 28 pass while 27 is refused.
// A state added to or removed from ParserState has to be reflected here, because CreateFromData
// turns down the whole element for a value this rejects.
bool IsSavedParserState(int32_t value)
{
    return value >= 0 && value <= 29 && value != 7 && value != 8 && value != 27;
}

// Tells whether a saved integer may be cast back to CommandResult. SaveToData writes the current
// result without asking here, so a new result value must also be listed below, or a save that
// carries it will not load.
bool IsCommandResult(int32_t value)
{
    // 5: a command that chose to do nothing (bgm for the file that already plays).
    if (value == 5)
        return true;
    // There is no default case: a number that matches none of the listed results leaves the switch
    // and reaches the return of false.
    switch (static_cast<CommandResult>(value))
    {
    case CMD_OK:
    case CMD_EMPTY_LINE:
    case CMD_CHAIN_TAKEN:
    case CMD_CHAIN_OPEN:
    case CMD_IN_BLOCK_COMMENT:
    case CMD_FAILED_HANDLED:
    case CMD_PLAY_MODE_ONLY:
    case CMD_APP_MODE_ONLY:
    case CMD_SCRIPT_ONLY:
    case CMD_INVALID_SOURCE:
    case CMD_ERROR:
    case CMD_NOT_IMPLEMENTED:
    case CMD_DEPRECATED:
    case CMD_INVALID_TOKENS:
    case CMD_UNMATCHED_LINE:
    case CMD_BROKEN_CONTINUE_INDEX:
    case CMD_RETRY:
    case CMD_WAIT_FETCH: return true;
    }
    return false;
}

// The ids of a saved set; every entry must hold an id (0 or more).
bool LoadIdSet(pugi::xml_node parserNode, const char* name, Parser::IdSet& ids, SavedElementReader& reader)
{
    // A missing element gives a null node, and its first_child is null too, so the loop does not
    // run and the set stays empty with a result of true.
    for (pugi::xml_node entry = parserNode.child(name).first_child(); entry; entry = entry.next_sibling())
    {
        // Comments and stray text between the entries are nodes as well, and they hold no id.
        if (entry.type() != pugi::node_element)
            continue;
        const char* text = entry.attribute("val").value();
        const std::optional<int32_t> id = SavedElementReader::ParseInt(text);
        // Zero is a valid id; -1 or text that does not parse ends the whole read. Ids inserted
        // before the bad entry stay in the set, so the caller must discard it on failure.
        if (!id || *id < 0)
        {
            reader.Fail(std::string(name) + "/" + entry.name() + "@val", text, L"is not an id");
            return false;
        }
        ids.insert(*id);
    }
    return true;
}

} // namespace

// Appends one Parser element and fills it from the current values. The names and nesting written
// here are the ones CreateFromData looks up, so the two must change together. On failure the new
// element is removed again and the list is left as it was before the call.
bool Parser::SaveToData(pugi::xml_node parsersNode) const
{
    pugi::xml_node node = parsersNode.append_child("Parser");

    SaveSetText(node, "starting_point", starting_point);
    node.append_attribute("allow_parse").set_value(allow_parse.getCurVal());
    node.append_attribute("using_macros").set_value(using_macros.getCurVal());
    node.append_attribute("auto_on_camera").set_value(auto_on_camera.getCurVal());
    obj_create_origin.getCurVal().SaveToData(node.append_child("obj_create_origin"));
    node.append_attribute("last_line_tried_blank_autowait").set_value(last_line_tried_blank_autowait.getCurVal());
    // The resources are written with the Parser element itself as their target, not a child of
    // their own, and UIBasicRes::InitFromData is given that same element on load. Names they use
    // there must not clash with the parser's own.
    ui_basic_res.getCurVal().SaveToData(node);
    SaveSetText(node, "script_custom_id", _custom_id.getCurVal());
    // The path is the one value a load cannot do without: CreateFromData reads it as required and
    // returns null when it is missing.
    SaveSetText(node, "script_filepath", _filepath_from_krw_top.filepath_from_krw_top());
    node.append_attribute("readlineno").set_value(readlineno);
    node.append_attribute("_previous_command_result")
        .set_value(static_cast<int32_t>(_previous_command_result.getCurVal()));
    node.append_attribute("script_type").set_value(static_cast<int32_t>(script_type));
    // The Lua run that an external-script wait is for does not survive the save.
    const ParserState savedState =
        _ParserState == ParserState::WAIT_EXTERNAL_SCRIPT_FINISH ? ParserState::PARSE_CONT : _ParserState;
    node.append_attribute("parser_state").set_value(static_cast<int32_t>(savedState));
    // With an empty history there is no current value to ask for, so false is written, which is
    // also what CreateFromData assumes when the attribute is absent.
    node.append_attribute("parsing_scenario")
        .set_value(parsing_scenario.History().empty() ? false : parsing_scenario.getCurVal());
    SaveSetText(node, "wait_btn_prefix", wait_btn_prefix.getCurVal());

    std::vector<std::wstring> names(_wait_obj_names.getCurVal().begin(), _wait_obj_names.getCurVal().end());
    std::sort(names.begin(), names.end());
    pugi::xml_node namesNode = node.append_child("_wait_obj_names");
    for (const std::wstring& name : names)
        SaveSetText(namesNode.append_child("name"), "val", name);

    node.append_attribute("_script_delay_ms_total").set_value(_script_delay_ms_total);
    node.append_attribute("_script_delay_ms_passed").set_value(_script_delay_ms_passed);
    node.append_attribute("source_script_id").set_value(source_script_id);
    node.append_attribute("unique_id").set_value(unique_id);
    SaveSetText(node, "created_at", created_at);
    SaveIdSet(node, "waiting_for_branch_script_ids", waiting_for_branch_script_ids);
    SaveIdSet(node, "waiting_for_temp_parse_ids", waiting_for_temp_parse_ids);
    // The attribute is written only when an index is set, so that a load can tell no index from
    // index 0.
    if (continue_parsing_command_index)
        node.append_attribute("continue_parsing_command_index").set_value(*continue_parsing_command_index);

    pugi::xml_node varsNode = node.append_child("Variables");
    // Pointers into the table are sorted, which avoids copying the variables. They hold only as
    // long as the table is not changed before the loop below ends.
    std::vector<const Vars::value_type*> vars;
    for (const Vars::value_type& varPair : variables.getCurVal())
        vars.push_back(&varPair);
    std::sort(vars.begin(), vars.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const Vars::value_type* varPair : vars)
    {
        // A save without some of the script's variables would load as a different game:
        // the whole Parser element goes, and the caller fails the save.
        if (varPair->second.range != VNVarRange::TEMP_LOCAL)
        {
            KRW_FAILED_CHECK("varPair.second.range == VNVarRange::TEMP_LOCAL", "");
            parsersNode.remove_child(node);
            return false;
        }
        if (!varPair->second.SaveObjToData(varsNode, varPair->first))
        {
            KRW_FAILED_CHECK("varPair.second.SaveObjToData(varsNode, varPair.first.c_str())", "");
            parsersNode.remove_child(node);
            return false;
        }
    }
    return true;
}

// Builds a parser in three stages: read and check all values into locals, create the parser from
// its script file and place it at the saved line, then copy in the remaining values. Null is
// returned when the element is not acceptable or the parser cannot be created, so a caller never
// receives a half-restored one.
std::shared_ptr<Parser> Parser::CreateFromData(pugi::xml_node node)
{
    // A null node has an empty name and is turned away here as well.
    if (std::string_view(node.name()) != "Parser")
    {
        KRW_DATA_CHECK_FAILED("tstring(node.name()) == L\"Parser\"", "");
        return nullptr;
    }

    // Every value is read and checked before the script file is: a broken element costs
    // no file read, and nothing below has to undo anything.
    SavedElementReader reader(node, kCreateFromData);
    const std::wstring customId = reader.Text("script_custom_id");
    const std::optional<std::wstring> filepath = reader.RequiredText("script_filepath");
    const int32_t savedLine = reader.Int("readlineno", 0, 0, INT32_MAX);
    // The limits 1 and 2 make the narrowing to uint8_t lossless.
    const auto type = static_cast<uint8_t>(reader.Int("script_type", kScriptTypeOrdinary, 1, 2));
    const std::wstring startingPoint = reader.Text("starting_point");
    const bool allowParse = reader.Bool("allow_parse", true);
    const bool usingMacros = reader.Bool("using_macros", true);
    const bool autoOnCamera = reader.Bool("auto_on_camera", false);
    const int32_t blankAutowait = reader.Int("last_line_tried_blank_autowait", kInitialBlankAutowaitLine, INT32_MIN, INT32_MAX);
    const int32_t previousResult = reader.Int("_previous_command_result", CMD_OK, INT32_MIN, INT32_MAX);
    // The full int range is let through above and the list in IsCommandResult decides. The check
    // runs only while nothing has failed, so an earlier failure is not followed by a second report
    // about this value.
    if (reader.Ok() && !IsCommandResult(previousResult))
        reader.Fail("_previous_command_result", node.attribute("_previous_command_result").value(),
                    L"is not a command result");
    const int32_t state = reader.Int("parser_state", static_cast<int32_t>(ParserState::PARSE_FIN), 0, 29);
    // The reader has limited the value to 0 to 29; this drops the gaps inside that range. A saved
    // 8, for example, passes the limits and fails here.
    if (reader.Ok() && !IsSavedParserState(state))
        reader.Fail("parser_state", node.attribute("parser_state").value(), L"is not a parser state");
    const bool scenario = reader.Bool("parsing_scenario", false);
    const std::wstring waitBtnPrefix = reader.Text("wait_btn_prefix");
    const double delayTotal = reader.Double("_script_delay_ms_total", 0.0, 0.0);
    const double delayPassed = reader.Double("_script_delay_ms_passed", 0.0, 0.0);
    // Here and for unique_id, -1 is both the default for a missing attribute and the lowest value
    // accepted.
    const int32_t sourceScriptId = reader.Int("source_script_id", -1, -1, INT32_MAX);
    const int32_t uniqueId = reader.Int("unique_id", -1, -1, INT32_MAX);
    const std::wstring createdAt = reader.Text("created_at");
    const std::optional<int32_t> continueIndex = reader.OptionalInt("continue_parsing_command_index", 0, INT32_MAX);

    NameSet waitObjNames;
    for (pugi::xml_node entry = node.child("_wait_obj_names").first_child(); entry; entry = entry.next_sibling())
        if (entry.type() == pugi::node_element)
            waitObjNames.insert(NHelper::decodeUtf8(entry.attribute("val").value()).text);
    IdSet branchIds;
    IdSet tempIds;
    // The results of both calls can be ignored because a bad id is also recorded in the reader,
    // whose state is tested before the parser is created.
    LoadIdSet(node, "waiting_for_branch_script_ids", branchIds, reader);
    LoadIdSet(node, "waiting_for_temp_parse_ids", tempIds, reader);

    Vars vars;
    for (pugi::xml_node varNode = node.child("Variables").first_child(); varNode; varNode = varNode.next_sibling())
    {
        if (varNode.type() != pugi::node_element)
            continue;
        const std::wstring name = NHelper::decodeUtf8(varNode.attribute("name").value()).text;
        VNVar var = VNVar::CreateFromData(varNode);
        // One variable of another range condemns the whole element through the reader. The loop
        // still goes on, so later variables are checked too.
        if (var.range != VNVarRange::TEMP_LOCAL)
        {
            reader.Fail("Variables/vnvar@range", varNode.attribute("range").value(),
                        L"is not a script-local variable");
            continue;
        }
        // If two elements carry the same name, the later one wins.
        vars[name] = std::move(var);
    }

    const pugi::xml_node originNode = node.child("obj_create_origin");
    CoreMath::Vector3<float> origin{0.0f, 0.0f, 0.0f};
    origin.LoadFromData(originNode);
    // A single NaN or infinite component is enough to refuse the element, before the origin can
    // reach the parser.
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
        reader.Fail("obj_create_origin", "", L"is not finite");

    const std::optional<UIBasicRes> resources = UIBasicRes::InitFromData(node);

    // The failures recorded by all the reads above come together here. The test of filepath also
    // guards its dereference in the call to Create.
    if (!reader.Ok() || !filepath)
        return nullptr;
    if (!resources)
    {
        KRW_DATA_CHECK_FAILED("resources", "");
        return nullptr;
    }

    std::shared_ptr<Parser> parser = Create(customId, NFilepath(*filepath), type);
    if (!parser)
    {
        KRW_DATA_CHECK_FAILED("obj", "");
        return nullptr;
    }

    parser->_script_delay_ms_total = delayTotal;
    parser->_script_delay_ms_passed = delayPassed;
    parser->starting_point = startingPoint;
    parser->allow_parse.setCurVal(allowParse);
    parser->using_macros.setCurVal(usingMacros);
    parser->auto_on_camera.setCurVal(autoOnCamera);
    parser->obj_create_origin.setCurVal(origin);
    parser->last_line_tried_blank_autowait.setCurVal(blankAutowait);
    parser->ui_basic_res.setCurVal(*resources);

    // A script shortened since the save has no saved line: the placement logs it, and the
    // parser starts at line 0 with its other saved values.
    parser->warp_to_line(savedLine);

    // From here on the order matters: these values follow warp_to_line because the placement
    // derives values of its own, such as the parser state, and would otherwise have the last word
    // over the saved ones.
    parser->_previous_command_result.setCurVal(static_cast<CommandResult>(previousResult));
    // The cast relies on IsSavedParserState having accepted the number above.
    parser->setParserState(static_cast<ParserState>(state));
    parser->parsing_scenario.setCurVal(scenario);
    parser->wait_btn_prefix.setCurVal(waitBtnPrefix);
    parser->_wait_obj_names.getCurVal().insert(waitObjNames.begin(), waitObjNames.end());
    parser->source_script_id = sourceScriptId;
    parser->unique_id = uniqueId;
    parser->created_at = createdAt;
    parser->waiting_for_branch_script_ids.insert(branchIds.begin(), branchIds.end());
    parser->waiting_for_temp_parse_ids.insert(tempIds.begin(), tempIds.end());
    // Without a saved index the parser keeps whatever it has after the placement.
    if (continueIndex)
        parser->continue_parsing_command_index = continueIndex;
    Vars& table = parser->variables.getCurVal();
    // A saved variable replaces one of the same name; names the save does not mention are left as
    // they are in the table.
    for (auto& [name, var] : vars)
        table[name] = var;
    return parser;
}

} // namespace krw
