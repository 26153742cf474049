#include "gamestate/SavedCommandRule.h"

#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "expr/VarParserMgr.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"

#include <algorithm>
#include <cwctype>
#include <cstdint>
#include <functional>
#include <tuple>
#include <unordered_map>

#include <fmt/xchar.h>

namespace krw {

namespace {

// Quoted texts inside quoted texts are followed this deep.
constexpr int kSavedRuleMaxQuoteDepth = 4;
// Longer texts are compared as written only, never against the expression forms.
constexpr size_t kSavedRuleMaxTemplateMatch = 4096;
// How much of a dropped text its warning shows.
constexpr size_t kSavedRuleShownChars = 60;

bool IsSavedRuleSpace(wchar_t c) { return NHelper::isTrimmableSpace(c); }

// A double quote that opens or closes a quoted part (not one written as \").
bool IsSavedRuleQuote(std::wstring_view text, size_t i) { return text[i] == L'"' && (i == 0 || text[i - 1] != L'\\'); }

// What an expression may give in place of itself: one word, which can add no token, segment,
// quoted part, expression or comment to the command around it.
bool IsSavedRuleWordChar(wchar_t c)
{
    if (c < 0x20 || IsSavedRuleSpace(c) || c == L'\n' || c == L'\r' || c == 0x7f)
        return false;
    return std::wstring_view(L"|\"'(){}\\/;`").find(c) == std::wstring_view::npos;
}

// White space outside double quotes made single blanks, and the ends trimmed. Line breaks
// are not white space here: no script line holds one.
std::wstring NormalizeSavedRuleText(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    bool quoted = false;
    bool pendingSpace = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        if (!quoted && IsSavedRuleSpace(c))
        {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out += L' ';
        pendingSpace = false;
        if (IsSavedRuleQuote(text, i))
            quoted = !quoted;
        out += c;
    }
    return out;
}

// Every \" read as ", as an unquoted command text is.
std::wstring UnescapeSavedRuleQuotes(std::wstring_view text)
{
    std::wstring out(text);
    NHelper::replaceAllInPlace(out, L"\\\"", L"\"");
    return out;
}

// The end of the expression that starts at i ("{{" or "("), one past it; npos when it does
// not close. Quotes protect a "}}" inside braces; inside parentheses a quote is ordinary.
size_t SavedRuleGroupEnd(std::wstring_view text, size_t i)
{
    if (text.substr(i, 2) == L"{{")
    {
        bool quoted = false;
        for (size_t j = i + 2; j + 1 < text.size(); ++j)
        {
            if (IsSavedRuleQuote(text, j))
                quoted = !quoted;
            else if (!quoted && text[j] == L'}' && text[j + 1] == L'}')
                return j + 2;
        }
        return std::wstring_view::npos;
    }
    size_t depth = 0;
    for (size_t j = i; j < text.size(); ++j)
    {
        if (text[j] == L'(')
            ++depth;
        else if (text[j] == L')' && --depth == 0)
            return j + 1;
    }
    return std::wstring_view::npos;
}

struct SavedRulePiece
{
    std::wstring_view text;
    bool expression = false;
    // An expression in the place of a command's name: it matches only as written.
    bool commandName = false;
};

// The text cut into literal runs and the expressions outside quotes.
std::vector<SavedRulePiece> SavedRulePieces(std::wstring_view text)
{
    std::vector<SavedRulePiece> pieces;
    size_t literalStart = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size();)
    {
        if (IsSavedRuleQuote(text, i))
            quoted = !quoted;
        const bool opens = !quoted && (text[i] == L'(' || text.substr(i, 2) == L"{{");
        const size_t end = opens ? SavedRuleGroupEnd(text, i) : std::wstring_view::npos;
        if (end == std::wstring_view::npos)
        {
            ++i;
            continue;
        }
        if (i > literalStart)
            pieces.push_back({text.substr(literalStart, i - literalStart)});
        // Where the text or a segment begins, or right after it, a word names the command.
        size_t before = i;
        while (before > 0 && text[before - 1] == L' ')
            --before;
        const bool atWordStart = i == 0 || text[i - 1] == L' ';
        const bool commandName = atWordStart && (before == 0 || text[before - 1] == L'|');
        pieces.push_back({text.substr(i, end - i), true, commandName});
        i = end;
        literalStart = end;
    }
    if (literalStart < text.size())
        pieces.push_back({text.substr(literalStart)});
    return pieces;
}

bool HasSavedRuleExpression(std::wstring_view text)
{
    for (const SavedRulePiece& piece : SavedRulePieces(text))
        if (piece.expression)
            return true;
    return false;
}

// Whether the command equals the template with each expression as written or as one word.
bool MatchesSavedRuleTemplate(std::wstring_view templ, std::wstring_view command)
{
    const std::vector<SavedRulePiece> pieces = SavedRulePieces(templ);
    const size_t width = command.size() + 1;
    // 0 not tried, 1 fails; a success ends the search at once.
    std::vector<uint8_t> tried(pieces.size() * width, 0);
    const std::function<bool(size_t, size_t)> match = [&](size_t piece, size_t at) -> bool {
        if (piece == pieces.size())
            return at == command.size();
        uint8_t& mark = tried[piece * width + at];
        if (mark)
            return false;
        mark = 1;
        const SavedRulePiece& p = pieces[piece];
        if (command.substr(at, p.text.size()) == p.text && match(piece + 1, at + p.text.size()))
            return true;
        if (!p.expression || p.commandName)
            return false;
        for (size_t end = at;; ++end)
        {
            if (match(piece + 1, end))
                return true;
            if (end == command.size() || !IsSavedRuleWordChar(command[end]))
                return false;
        }
    };
    return match(0, 0);
}

// The first word of a normalised text (up to its first blank outside quotes).
std::wstring_view SavedRuleFirstWord(std::wstring_view text)
{
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (IsSavedRuleQuote(text, i))
            quoted = !quoted;
        else if (!quoted && text[i] == L' ')
            return text.substr(0, i);
    }
    return text;
}

uint64_t SavedRuleHash(std::wstring_view text) { return std::hash<std::wstring_view>{}(text); }

} // namespace

struct ScriptTextIndex::Data
{
    struct Span
    {
        uint64_t hash;
        uint32_t text;
        uint32_t begin;
        uint32_t length;
    };

    std::wstring_view View(const Span& span) const
    {
        return std::wstring_view(texts[span.text]).substr(span.begin, span.length);
    }

    void AddSpan(uint32_t text, size_t begin, size_t end)
    {
        const Span span{SavedRuleHash(std::wstring_view(texts[text]).substr(begin, end - begin)), text,
                        static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin)};
        spans.push_back(span);
        sorted = false;
        const std::wstring_view view = View(span);
        if (HasSavedRuleExpression(view))
            templates[std::wstring(SavedRuleFirstWord(view))].push_back(span);
    }

    // One text as a line of a script: its comment cut, its words and segments, and each of
    // its quoted parts as a line of its own.
    void AddText(std::wstring_view raw, int depth)
    {
        if (depth > kSavedRuleMaxQuoteDepth)
            return;
        std::wstring text = NormalizeSavedRuleText(ParseHandler::StripLineComment(raw));
        if (text.empty())
            return;
        const auto index = static_cast<uint32_t>(texts.size());
        texts.push_back(text);

        std::vector<size_t> wordStarts{0};
        std::vector<std::pair<size_t, size_t>> segments;
        std::vector<std::pair<size_t, size_t>> quotedParts;
        size_t segmentStart = 0;
        size_t quoteStart = 0;
        bool quoted = false;
        size_t parentheses = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const wchar_t c = text[i];
            if (IsSavedRuleQuote(text, i))
            {
                quoted = !quoted;
                if (quoted)
                    quoteStart = i + 1;
                else
                    quotedParts.emplace_back(quoteStart, i);
                continue;
            }
            if (quoted)
                continue;
            if (c == L'(')
                ++parentheses;
            else if (c == L')' && parentheses > 0)
                --parentheses;
            else if (c == L' ' && parentheses == 0)
            {
                // " | " (or a bar that ends the text) ends a segment.
                if (i + 1 < text.size() && text[i + 1] == L'|' && (i + 2 == text.size() || text[i + 2] == L' '))
                {
                    segments.emplace_back(segmentStart, i);
                    segmentStart = std::min(text.size(), i + 3);
                    wordStarts.push_back(segmentStart);
                    i += 2;
                    continue;
                }
                wordStarts.push_back(i + 1);
            }
        }
        if (quoted)
            quotedParts.emplace_back(quoteStart, text.size());
        segments.emplace_back(segmentStart, text.size());

        for (const size_t word : wordStarts)
            if (word < text.size())
                AddSpan(index, word, text.size());
        for (const auto& [begin, end] : segments)
        {
            if (end == text.size())
                continue;
            for (const size_t word : wordStarts)
                if (word >= begin && word < end)
                    AddSpan(index, word, end);
        }
        for (const auto& [begin, end] : quotedParts)
        {
            const std::wstring inner = text.substr(begin, end - begin);
            AddText(inner, depth + 1);
            const std::wstring unescaped = UnescapeSavedRuleQuotes(inner);
            if (unescaped != inner)
                AddText(unescaped, depth + 1);
        }
    }

    // The strings of a Lua line ('...' and "..."), each taken as a line of a script.
    void AddLuaStrings(std::wstring_view line)
    {
        for (size_t i = 0; i < line.size(); ++i)
        {
            if (line.substr(i, 2) == L"--")
                return;
            const wchar_t quote = line[i];
            if (quote != L'"' && quote != L'\'')
                continue;
            std::wstring content;
            size_t j = i + 1;
            for (; j < line.size() && line[j] != quote; ++j)
            {
                if (line[j] == L'\\' && j + 1 < line.size())
                {
                    const wchar_t next = line[++j];
                    if (next == L'"' || next == L'\'' || next == L'\\')
                        content += next;
                    else
                    {
                        content += L'\\';
                        content += next;
                    }
                    continue;
                }
                content += line[j];
            }
            AddText(content, 1);
            i = j;
        }
    }

    void Sort() const
    {
        if (sorted)
            return;
        std::sort(spans.begin(), spans.end(), [](const Span& lhs, const Span& rhs) {
            return std::tie(lhs.hash, lhs.text, lhs.begin) < std::tie(rhs.hash, rhs.text, rhs.begin);
        });
        sorted = true;
    }

    std::vector<std::wstring> texts;
    mutable std::vector<Span> spans;
    mutable bool sorted = true;
    std::unordered_map<std::wstring, std::vector<Span>> templates;
};

ScriptTextIndex::ScriptTextIndex() : _data(std::make_unique<Data>()) {}
ScriptTextIndex::~ScriptTextIndex() = default;
ScriptTextIndex::ScriptTextIndex(ScriptTextIndex&&) noexcept = default;
ScriptTextIndex& ScriptTextIndex::operator=(ScriptTextIndex&&) noexcept = default;

ScriptTextIndex ScriptTextIndex::OfGame()
{
    ScriptTextIndex index;
    if (!CStreamLoadMgr::Exists())
        return index;
    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    for (const NFilepath& path : loader.list_data_files(L"Scripts/"))
    {
        const std::wstring name = path.GetRelativePath();
        const bool lua = name.ends_with(L".lua");
        if (!lua && !name.ends_with(L".txt"))
            continue;
        if (const std::shared_ptr<NStream> stream = loader.load_stream(path, CStreamLoadMgr::PATH_DATA_DIR))
            index.AddScript(stream->GetText(), lua);
    }
    index._data->Sort();
    return index;
}

void ScriptTextIndex::AddScript(std::wstring_view text, bool lua)
{
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos)
            end = text.size();
        std::wstring_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.remove_suffix(1);
        if (lua)
            _data->AddLuaStrings(line);
        else
        {
            _data->AddText(line, 0);
            // The Lua a `lua` command runs: its '...' strings are strings as its "..." are.
            for (const std::wstring& segment : ParseHandler::SplitCommandSegments(ParseHandler::StripLineComment(line)))
            {
                const std::vector<std::wstring> tokens = ParseHandler::Tokenize(segment, false, false);
                if (!tokens.empty() && ParseHandler::NamesCommand(tokens.front(), L"lua"))
                    _data->AddLuaStrings(segment);
            }
        }
        start = end + 1;
    }
}

bool ScriptTextIndex::HoldsCommand(std::wstring_view command) const
{
    // A comment runs nothing: the text is compared as the line handler reads it.
    const std::wstring text = NormalizeSavedRuleText(ParseHandler::StripLineComment(command));
    if (text.empty())
        return true;
    _data->Sort();
    const uint64_t hash = SavedRuleHash(text);
    const auto first = std::lower_bound(_data->spans.begin(), _data->spans.end(), hash,
                                        [](const Data::Span& span, uint64_t value) { return span.hash < value; });
    for (auto it = first; it != _data->spans.end() && it->hash == hash; ++it)
        if (_data->View(*it) == text)
            return true;
    if (text.size() > kSavedRuleMaxTemplateMatch)
        return false;
    const auto templates = _data->templates.find(std::wstring(SavedRuleFirstWord(text)));
    if (templates == _data->templates.end())
        return false;
    return std::any_of(templates->second.begin(), templates->second.end(),
                       [&](const Data::Span& span) { return MatchesSavedRuleTemplate(_data->View(span), text); });
}

bool ScriptTextIndex::HoldsMacro(std::wstring_view command, std::wstring_view key, std::wstring_view result) const
{
    // The macro commands refuse an empty key or result: no line makes one.
    if (key.empty() || result.empty())
        return false;
    const bool plainKey = key.find(L'"') == std::wstring_view::npos;
    for (const std::wstring& text : _data->texts)
    {
        if (plainKey && text.find(key) == std::wstring::npos)
            continue;
        // A segment that ends in the command and its two words, unquoted as the command reads
        // them: any two neighbouring words of a line would let a save make a macro of words the
        // game only uses (a button's "" and its sound, "wait" and its time).
        for (const std::wstring& segment : ParseHandler::SplitCommandSegments(text))
        {
            const std::vector<std::wstring> tokens = ParseHandler::Tokenize(segment, false, false);
            if (tokens.size() < 3)
                continue;
            const size_t word = tokens.size() - 3;
            if (!ParseHandler::NamesCommand(tokens[word], command) || NHelper::unquoteString(tokens[word + 1]) != key)
                continue;
            // A result the line makes with an expression may be anything the expression gives.
            if (NHelper::unquoteString(tokens[word + 2]) == result || HasSavedRuleExpression(tokens[word + 2]))
                return true;
        }
    }
    return false;
}

bool ScriptTextIndex::HoldsExpression(std::wstring_view expression) const
{
    if (expression.empty() || HoldsCommand(expression))
        return true;
    for (const std::wstring& text : _data->texts)
    {
        if (text.find(expression) == std::wstring::npos)
            continue;
        for (const std::wstring& token : ParseHandler::Tokenize(text, false, false))
            if (NHelper::unquoteString(token) == expression)
                return true;
    }
    return false;
}

// ---- The check of a load ---------------------------------------------------------------

namespace {

SavedCommandScope* g_activeSavedCommandScope = nullptr;

// The index of the running game, made once for each stream loader.
struct SavedRuleIndexCache
{
    uint64_t loaderSerial = 0;
    std::unique_ptr<ScriptTextIndex> index;
};

SavedRuleIndexCache& SavedRuleCache()
{
    static SavedRuleIndexCache s_cache;
    return s_cache;
}

} // namespace

SavedCommandScope::SavedCommandScope(std::wstring saveName) : _saveName(std::move(saveName)), _outer(g_activeSavedCommandScope)
{
    g_activeSavedCommandScope = this;
}

SavedCommandScope::~SavedCommandScope() { g_activeSavedCommandScope = _outer; }

const ScriptTextIndex& SavedCommandScope::Index()
{
    SavedRuleIndexCache& cache = SavedRuleCache();
    const uint64_t serial = CStreamLoadMgr::Exists() ? CStreamLoadMgr::GetInstance().GetLoaderSerial() : 0;
    if (!cache.index || cache.loaderSerial != serial)
    {
        cache.index = std::make_unique<ScriptTextIndex>(ScriptTextIndex::OfGame());
        cache.loaderSerial = serial;
    }
    return *cache.index;
}

void SavedCommandScope::Drop(std::wstring_view owner, std::wstring_view text, std::wstring_view what, std::wstring_view why)
{
    ++_dropped;
    std::wstring shown(text.substr(0, kSavedRuleShownChars));
    for (wchar_t& c : shown)
        if (c < 0x20)
            c = L' ';
    if (text.size() > kSavedRuleShownChars)
        shown += L"...";
    const std::wstring object = _object.empty() ? std::wstring() : fmt::format(L"object '{}' ", _object);
    Log(LogType::Warning,
        fmt::format(L"load: {}: the {} of {}{} is not restored, {}: '{}'", _saveName, what, object, owner, why, shown));
}

SavedCommandOwner::SavedCommandOwner(std::wstring_view objectName)
{
    if (g_activeSavedCommandScope)
    {
        _previous = std::move(g_activeSavedCommandScope->_object);
        g_activeSavedCommandScope->_object = objectName;
    }
}

SavedCommandOwner::~SavedCommandOwner()
{
    if (g_activeSavedCommandScope)
        g_activeSavedCommandScope->_object = std::move(_previous);
}

bool KeepSavedCommand(std::wstring_view text, std::wstring_view owner)
{
    SavedCommandScope* scope = g_activeSavedCommandScope;
    if (!scope || NormalizeSavedRuleText(text).empty() || scope->Index().HoldsCommand(text))
        return true;
    scope->Drop(owner, text);
    return false;
}

bool KeepSavedMacro(std::wstring_view command, std::wstring_view key, std::wstring_view result, std::wstring_view owner)
{
    SavedCommandScope* scope = g_activeSavedCommandScope;
    if (!scope || scope->Index().HoldsMacro(command, key, result))
        return true;
    scope->Drop(owner, std::wstring(key) + L" -> " + std::wstring(result));
    return false;
}

namespace {

// Whether the expression calls a built-in that changes a variable in place or writes a save:
// each name followed by "(" is looked up in the function table.
bool CallsStateChangingBuiltin(std::wstring_view expression)
{
    if (!CVarParserMgr::Exists())
        return true;
    const CVarParserMgr& functions = CVarParserMgr::GetInstance();
    const auto isNameChar = [](wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) || c == L'_' || c == L':'; };
    for (size_t i = 0; i < expression.size();)
    {
        if (!isNameChar(expression[i]))
        {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < expression.size() && isNameChar(expression[end]))
            ++end;
        size_t open = end;
        while (open < expression.size() && IsSavedRuleSpace(expression[open]))
            ++open;
        if (open < expression.size() && expression[open] == L'(')
            if (const FunctionEntry* entry = functions.FindFunction(std::wstring(expression.substr(i, end - i)));
                entry && (entry->mutatesArgument || entry->writesSaves))
                return true;
        i = end;
    }
    return false;
}

} // namespace

bool KeepSavedScriptName(std::wstring_view name, std::wstring_view owner)
{
    SavedCommandScope* scope = g_activeSavedCommandScope;
    if (!scope || name.empty())
        return true;
    if (CStreamLoadMgr::Exists() &&
        CStreamLoadMgr::GetInstance().resource_exists(NFilepath::EvalKrwPath(L"Scripts/", name), CStreamLoadMgr::PATH_DATA_DIR))
        return true;
    scope->Drop(owner, name, L"script", L"no script file of the game has that name");
    return false;
}

bool KeepSavedLineWord(std::wstring_view name, std::wstring_view owner)
{
    SavedCommandScope* scope = g_activeSavedCommandScope;
    // The line reader takes no escaped quote inside a word, and braces open an expression.
    if (!scope || std::none_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x20 || c == 0x7f || c == L'"' || c == L'{' || c == L'}'; }))
        return true;
    scope->Drop(owner, name, L"name", L"it cannot stand as one word of a line");
    return false;
}

bool KeepSavedExpression(std::wstring_view expression, std::wstring_view owner)
{
    SavedCommandScope* scope = g_activeSavedCommandScope;
    if (!scope || !CallsStateChangingBuiltin(expression) || scope->Index().HoldsExpression(expression))
        return true;
    scope->Drop(owner, expression, L"expression", L"it changes the game's state and no script of the game holds it");
    return false;
}

} // namespace krw
