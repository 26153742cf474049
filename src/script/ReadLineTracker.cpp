#include "script/ReadLineTracker.h"

#include "expr/Token.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"

#include <pugixml.hpp>

#include <algorithm>
#include <iterator>

namespace krw {

namespace {

constexpr const char* kReadTracker = "ReadTracker";
constexpr const char* kScript = "Script";
constexpr const char* kRange = "start-end";

pugi::xml_node GetOrAddReadTracker(pugi::xml_node document)
{
    pugi::xml_node tracker = document.child(kReadTracker);
    if (!tracker)
        tracker = document.append_child(kReadTracker);
    return tracker;
}

pugi::xml_node FindScript(pugi::xml_node tracker, const std::string& name)
{
    for (pugi::xml_node script = tracker.child(kScript); script; script = script.next_sibling(kScript))
        if (name == script.attribute("name").value())
            return script;
    return {};
}

// The flag a script or the settings left in a system variable; a variable of another
// kind counts as false (the variable commands keep these boolean).
bool FlagOf(const SysVars::UserVars& vars, const std::wstring& name)
{
    const auto found = vars.find(name);
    if (found == vars.end() || !found->second.value)
        return false;
    return found->second.value->type == Calc::TokenType::BTRUE;
}

// vn_sysTextReadVersion truncated to an integer and taken as a byte.
uint8_t ReadVersionOf(const SysVars::UserVars& vars, const std::wstring& name)
{
    const auto found = vars.find(name);
    if (found == vars.end() || !found->second.value || !found->second.value->IsNumber())
        return 0;
    return static_cast<uint8_t>(Calc::TruncateToInt32(found->second.value->number));
}

void SetFlag(SysVars::UserVars& vars, const std::wstring& name, bool flag)
{
    auto found = vars.find(name);
    if (found == vars.end())
    {
        vars.emplace(name, VNVar(flag, VNVarRange::SYSTEM));
        return;
    }
    found->second.value = Calc::Token::CreateBool(flag);
}

} // namespace

namespace NReadLineTracker {

// ---- On a document ---------------------------------------------------------------------

bool Load(Ranges& ranges, pugi::xml_node document, std::wstring_view scriptPath)
{
    ranges.clear();
    const pugi::xml_node tracker = GetOrAddReadTracker(document);
    const pugi::xml_node script = FindScript(tracker, NHelper::toUtf8(scriptPath));
    if (!script)
        return false;
    for (pugi::xml_node range = script.first_child(); range; range = range.next_sibling())
    {
        if (range.type() != pugi::node_element)
            continue;
        const int32_t end = range.attribute("end").as_int(0);
        const int32_t start = range.attribute("start").as_int(0);
        // Two ranges with the same start: the first one read is kept.
        ranges.emplace(start, end);
    }
    Logf(LogType::Info, L"\n\n[Parser::LoadCurReadlineTracker] loaded. filename: {}\n\n", scriptPath);
    return true;
}

void Save(const Ranges& ranges, pugi::xml_node document, std::wstring_view scriptPath)
{
    WriteRanges(ranges, document, scriptPath);
    Logf(LogType::Info, L"\n\n[Parser::SaveCurReadlineTracker] saved. filename: {}\n\n", scriptPath);
}

void WriteRanges(const Ranges& ranges, pugi::xml_node document, std::wstring_view scriptPath)
{
    pugi::xml_node tracker = GetOrAddReadTracker(document);
    const std::string name = NHelper::toUtf8(scriptPath);
    if (const pugi::xml_node old = FindScript(tracker, name))
        tracker.remove_child(old);
    pugi::xml_node script = tracker.append_child(kScript);
    script.append_attribute("name").set_value(name.c_str());
    for (const auto& [start, end] : ranges)
    {
        pugi::xml_node range = script.append_child(kRange);
        range.append_attribute("start").set_value(start);
        range.append_attribute("end").set_value(end);
    }
}

// ---- Per line --------------------------------------------------------------------------

LineRead IsLineRead(Ranges& ranges, int32_t line)
{
    // Before the first line there is no line to ask about. The engine's step asks every tick,
    // also at line 0 of a script just jumped to: taken as an unread line, it stopped a skip
    // over text read before at every jump into another file.
    if (line < 1)
        return {};
    if (ranges.empty())
        ranges.emplace(line, line);

    // The range with the greatest first line not above the line; when every range starts
    // above it, the first range.
    auto range = ranges.upper_bound(line);
    if (range != ranges.begin())
        --range;

    LineRead result{range->first, range->second, range->first <= line && line < range->second};
    if (line == range->second)
    {
        // Every first line is 1 or more, so the step back cannot overflow.
        const auto next = std::next(range);
        if (next != ranges.end() && next->first - 1 == line)
        {
            range->second = next->second;
            ranges.erase(next);
            result.end = range->second;
            result.read = true;
        }
    }
    return result;
}

void UpdateSkipMode(Ranges& ranges, SysVars& sysvars, int32_t line, std::wstring_view scriptPath)
{
    static const std::wstring kNormalForce = L"vn_sysTextNormalForce";
    static const std::wstring kReadVersion = L"vn_sysTextReadVersion";
    static const std::wstring kSkipOn = L"vn_sysTextSkipOn";
    static const std::wstring kAutoOn = L"vn_sysTextAutoOn";

    if (line < 1)
        return;

    const LineRead lineRead = IsLineRead(ranges, line);
    const SysVars::UserVars& vars = sysvars.variables.getCurVal();
    TextReadMethod& method = sysvars.sysTextReadMethod;

    if (FlagOf(vars, kNormalForce))
        method = TextReadMethod::normal;
    else if (lineRead.read)
    {
        if (FlagOf(vars, kSkipOn))
            method = TextReadMethod::skip;
        else
            method = FlagOf(vars, kAutoOn) ? TextReadMethod::automatic : TextReadMethod::normal;
    }
    else
    {
        const bool skipOn = FlagOf(vars, kSkipOn);
        // Skipping every line goes on over unread text.
        const bool keepSkipping = skipOn && method == TextReadMethod::skip && sysvars.sysTextSkipMethod == 0;
        if (!keepSkipping)
        {
            if (skipOn && method == TextReadMethod::skip && sysvars.sysTextSkipMethod == 1)
                Logf(LogType::Info, L"\n...skip fin. out of range (skipmode:{}, s:{}, l:{}) (skiprange:{}~{})",
                     static_cast<int>(sysvars.sysTextSkipMethod), scriptPath, line, lineRead.first, lineRead.end);
            if (!skipOn)
                method = TextReadMethod::normal;
            if (ReadVersionOf(vars, kReadVersion) != 1 && FlagOf(vars, kSkipOn))
                SetFlag(sysvars.variables.pushCurVal(), kSkipOn, false);
            method = FlagOf(vars, kAutoOn) ? TextReadMethod::automatic : TextReadMethod::normal;
        }
    }

    // Record the line.
    auto range = ranges.find(lineRead.first);
    if (range == ranges.end())
        return;
    // The line is 1 or more here: the step back cannot overflow, where a step forward from
    // a range's end could.
    if (line - 1 == range->second)
        range->second = line;
    else if (!lineRead.read && range->second != line)
        ranges.emplace(line, line);
}

} // namespace NReadLineTracker

} // namespace krw
