#include "gamestate/MacroTable.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperRegex.h"
#include "foundation/Log.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <optional>
#include <regex>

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
    std::optional<std::wregex> expression;
};

namespace {

void LogInvalidMacro(const std::wstring& pattern, const std::wstring& replacement)
{
    Log(LogType::Error,
        KRW_WITH_LOCATION(fmt::format(L"invalid macro expression. src:{}, dest:{}", pattern, replacement)));
}

bool IsLiteralMacro(const std::wstring& key, const std::wstring& replacement)
{
    return !key.empty() && key.find_first_of(L"\\^$.|?*+()[]{}") == std::wstring::npos &&
           replacement.find(L'$') == std::wstring::npos;
}

// Every occurrence of the key, left to right and not overlapping, as the expression's
// replace would find them.
void ReplaceLiteral(std::wstring& text, const std::wstring& key, const std::wstring& replacement)
{
    size_t found = text.find(key);
    if (found == std::wstring::npos)
        return;
    std::wstring replaced;
    replaced.reserve(text.size() + replacement.size());
    size_t from = 0;
    for (; found != std::wstring::npos; found = text.find(key, from))
    {
        replaced.append(text, from, found - from);
        replaced += replacement;
        from = found + key.size();
    }
    replaced.append(text, from, std::wstring::npos);
    text = std::move(replaced);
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
            // Compiling recurses once per nested group; a pattern over the bound could
            // exhaust the stack before the library notices.
            if (!compiled.literal && entry.key.size() <= NHelper::kMaxRegexTextLength)
            {
                try
                {
                    NHelper::runWithRegexStack(entry.key.size(), [&] {
                        compiled.expression.emplace(entry.key, std::regex_constants::ECMAScript);
                    });
                }
                catch (const std::exception&)
                {
                    compiled.expression.reset();
                }
            }
            if (!compiled.literal && !compiled.expression)
                LogInvalidMacro(entry.key, entry.res.result);
        }
        if (compiled.literal)
        {
            ReplaceLiteral(text, entry.key, entry.res.result);
            continue;
        }
        if (!compiled.expression)
            continue;

        // The matcher recurses once per character it matches.
        if (text.size() > NHelper::kMaxRegexTextLength)
        {
            LogInvalidMacro(entry.key, entry.res.result);
            continue;
        }
        try
        {
            std::wstring replaced;
            NHelper::runWithRegexStack(text.size(), [&] {
                replaced = std::regex_replace(text, *compiled.expression, entry.res.result);
            });
            text = std::move(replaced);
        }
        catch (const std::exception&)
        {
            // regex_error (complexity, stack) or an allocation failure: this entry is
            // skipped, the text stays as the entries before it left it.
            LogInvalidMacro(entry.key, entry.res.result);
        }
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
