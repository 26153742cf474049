#include "gamestate/MacroTable.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/ScriptRegex.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <optional>

namespace krw {

// Made empty with its entry and filled on the entry's first use. The cell is shared by every
// copy of the entry (line-tracked tables copy themselves on write), so a key is compiled,
// and a key that does not compile reported, once.
struct MacroTable::CompiledPattern
{
    bool tried = false;
    // The key has no pattern character and the replacement no '$': every match of the
    // expression is the key itself and is replaced by the result as it stands, so a plain
    // search does the expression's work at a fraction of its cost.
    bool literal = false;
    std::optional<NHelper::ScriptRegex> expression;
};

namespace {

// The longest line the macros may make (characters). Kept for a crash: macros whose results
// hold further keys grow the line tenfold per entry and end the program out of memory. An
// entry that would make the line longer than this (and longer than it came) fails as any
// other replacement does: its error line, and the line keeps the text it had before.
constexpr size_t kMaxMacroLineLength = size_t{1} << 20;

// The error line of a replacement that failed, located as the replacement's own.
void LogInvalidMacro(const std::wstring& pattern, const std::wstring& replacement, int32_t line)
{
    Log(LogType::Error, AppendSourceLocation(fmt::format(L"invalid macro expression. src:{}, dest:{}", pattern,
                                                         replacement),
                                             MakeSourceLocation(__FILE__, line, "regex_replace")));
}

bool IsLiteralMacro(const std::wstring& key, const std::wstring& replacement)
{
    return !key.empty() && key.find_first_of(L"\\^$.|?*+()[]{}") == std::wstring::npos &&
           replacement.find(L'$') == std::wstring::npos;
}

// Every occurrence of the key, left to right and not overlapping, as the expression's
// replace would find them. False, with the text unchanged, once the result would be longer
// than maxLength.
bool ReplaceLiteral(std::wstring& text, const std::wstring& key, const std::wstring& replacement, size_t maxLength)
{
    size_t found = text.find(key);
    if (found == std::wstring::npos)
        return true;
    std::wstring replaced;
    replaced.reserve(std::min(text.size() + replacement.size(), maxLength + 1));
    size_t from = 0;
    for (; found != std::wstring::npos; found = text.find(key, from))
    {
        replaced.append(text, from, found - from);
        replaced += replacement;
        from = found + key.size();
        if (replaced.size() > maxLength)
            return false;
    }
    replaced.append(text, from, std::wstring::npos);
    if (replaced.size() > maxLength)
        return false;
    text = std::move(replaced);
    return true;
}

} // namespace

const MacroRes* MacroTable::Find(const std::wstring& key) const
{
    const auto found = _index.find(key);
    return found == _index.end() ? nullptr : &_entries[found->second].res;
}

void MacroTable::Set(const std::wstring& key, MacroRes res)
{
    const auto found = _index.find(key);
    if (found != _index.end())
    {
        Entry& entry = _entries[found->second];
        // Whether the plain search may stand in for the expression depends on the result.
        if (entry.res.result != res.result)
            entry.compiled = std::make_shared<CompiledPattern>();
        entry.res = std::move(res);
        return;
    }
    _index.emplace(key, _entries.size());
    _entries.push_back(Entry{key, std::move(res), std::make_shared<CompiledPattern>()});
}

bool MacroTable::Erase(const std::wstring& key)
{
    const auto found = _index.find(key);
    if (found == _index.end())
        return false;
    _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(found->second));
    _index.clear();
    for (size_t i = 0; i < _entries.size(); ++i)
        _index.emplace(_entries[i].key, i);
    return true;
}

void MacroTable::Clear()
{
    _entries.clear();
    _index.clear();
}

std::wstring MacroTable::ApplyAsPatterns(std::wstring text) const
{
    for (const Entry& entry : _entries)
    {
        CompiledPattern& compiled = *entry.compiled;
        if (!compiled.tried)
        {
            compiled.tried = true;
            compiled.literal = IsLiteralMacro(entry.key, entry.res.result);
            if (!compiled.literal && entry.key.size() <= NHelper::kMaxRegexTextLength)
                compiled.expression = NHelper::ScriptRegex::Compile(entry.key);
            if (!compiled.literal && !compiled.expression)
                LogInvalidMacro(entry.key, entry.res.result, __LINE__);
        }
        // A line that came longer than the bound is not refused for that; growing it is.
        const size_t maxLength = std::max(text.size(), kMaxMacroLineLength);
        if (compiled.literal)
        {
            if (!ReplaceLiteral(text, entry.key, entry.res.result, maxLength))
                LogInvalidMacro(entry.key, entry.res.result, __LINE__);
            continue;
        }
        if (!compiled.expression)
            continue;
        // A match is tried from every character of the text, each try within the step bound.
        if (text.size() > NHelper::kMaxRegexTextLength)
        {
            LogInvalidMacro(entry.key, entry.res.result, __LINE__);
            continue;
        }
        std::optional<std::wstring> replaced = compiled.expression->ReplaceAll(text, entry.res.result, maxLength);
        // The step bound or the length bound: this entry is skipped, the text stays as the
        // entries before it left it.
        if (!replaced || replaced->size() > maxLength)
        {
            LogInvalidMacro(entry.key, entry.res.result, __LINE__);
            continue;
        }
        text = std::move(*replaced);
    }
    return text;
}

bool MacroTable::operator==(const MacroTable& other) const
{
    if (_entries.size() != other._entries.size())
        return false;
    for (size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].key != other._entries[i].key || !(_entries[i].res == other._entries[i].res))
            return false;
    return true;
}

} // namespace krw
