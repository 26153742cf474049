/*
 * Turns expression text into tokens and picks the way they are evaluated. Parse and
 * ParseAppendingText ask FindOrCompile for the kept token list of a text; if there is one,
 * EvalCompiled works on it, otherwise ParseUncached lexes and evaluates the text anew. Both ways
 * read through LexAll and LexToken, but kept strings retain their brace expressions while the
 * uncached way substitutes them during lexing. Evaluation errors collect in _errorInfos, which
 * both entry points clear first; a failed evaluation gives an INVALID token and, on request, a log
 * line.
 */
#include "expr/VarParser.h"
#include "expr/VarParser_eval_detail.h"

#include "expr/IVarResolver.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <cfloat>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Calc {

using namespace std::string_view_literals;

namespace {

// These characters also end a word, in LexToken and in IsPlainName, so a character that gains a
// token of its own in LexToken's switch must be added here too; otherwise it would be swallowed
// inside names.
bool IsOperatorChar(wchar_t c)
{
    switch (c)
    {
    case L'!': case L'%': case L'&': case L'(': case L')': case L'*': case L'+': case L',':
    case L'-': case L'/': case L'<': case L'=': case L'>': case L'[': case L']': case L'|':
        return true;
    default:
        return false;
    }
}

// Only ASCII digits: the collected text is converted as ASCII decimal, so any other digit
// character starts an identifier instead.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

TokenPtr MakeOperator(TokenType type, std::wstring_view text)
{
    return std::make_shared<Token>(type, std::wstring(text));
}

// Printable ASCII other than the space is never white space; everything else is decided by
// the one white-space table.
bool IsBlank(wchar_t c)
{
    if (c == L' ')
        return true;
    // Settles ordinary letters, digits and signs without the table lookup; control characters such
    // as tab, and everything from 0x7F up, go to the table.
    return (c > L' ' && c < 0x7F) ? false : NHelper::isTrimmableSpace(c);
}

// A number literal of the given kind; INVALID when its value lies beyond the double range
// or underflows it (a non-zero literal that is no normal double).
TokenPtr MakeNumberLiteral(std::wstring_view digits, TokenType type)
{
    // Literals of up to 64 characters are converted on the stack; only longer ones allocate.
    char buffer[64];
    std::string heap;
    char* text = buffer;
    if (digits.size() > sizeof(buffer))
    {
        heap.resize(digits.size());
        text = heap.data();
    }
    bool nonZeroDigit = false;
    for (size_t i = 0; i < digits.size(); ++i)
    {
        // The narrowing loses nothing, because LexToken collects only ASCII digits and at most one
        // point.
        text[i] = static_cast<char>(digits[i]);
        nonZeroDigit = nonZeroDigit || (digits[i] >= L'1' && digits[i] <= L'9');
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text, text + digits.size(), value);
    // The whole text must be consumed. "0.000" passes because it has no non-zero digit, while a
    // point followed by 400 zeros and a 1 is refused instead of quietly becoming 0; 400 nines are
    // refused as too large.
    if (error != std::errc{} || end != text + digits.size() || !std::isfinite(value) ||
        (nonZeroDigit && !(value >= DBL_MIN)))
        return Token::CreateInvalid();
    return Token::CreateNumberOfType(type, value);
}

} // namespace

VarParser::VarParser(IVarResolver* resolver) : _resolver(resolver) {}

void VarParser::AddErrorInfo(std::wstring text) { _errorInfos.push_back(std::move(text)); }

void VarParser::AddInvalidInputError() { AddErrorInfo(L"invalid input"); }

TokenType VarParser::GetKeywordType(std::wstring_view word)
{
    // Most words are variable names: rule them out by length before comparing texts.
    if (word.size() < 3 || word.size() > 9)
        return TokenType::IDENTIFIER;
    if (word == L"let")
        return TokenType::LET;
    if (word == L"true")
        return TokenType::BTRUE;
    if (word == L"false")
        return TokenType::BFALSE;
    if (word == L"undefined")
        return TokenType::UNDEFINED;
    return TokenType::IDENTIFIER;
}

// True when LexToken would read the whole text as one IDENTIFIER token: "a.b" passes, while "a b",
// "a-b", "2a" and "true" do not.
bool VarParser::IsPlainName(std::wstring_view text)
{
    // LexToken reads a word from any character that starts no other token up to a blank or
    // an operator character.
    if (text.empty() || IsDigit(text.front()) || text.front() == L'"')
        return false;
    for (const wchar_t c : text)
        if (IsBlank(c) || IsOperatorChar(c))
            return false;
    return GetKeywordType(text) == TokenType::IDENTIFIER;
}

bool VarParser::IsBinaryOperator(TokenType type)
{
    // Works on the numeric values of TokenType, so inserting or moving an enumerator there means
    // adjusting these ranges and the one in IsPrefixOperator.
    const auto t = static_cast<int32_t>(type);
    return (t >= 11 && t <= 17) || (t >= 25 && t <= 37);
}

bool VarParser::IsPrefixOperator(TokenType type)
{
    const auto t = static_cast<int32_t>(type);
    return t >= 18 && t <= 20;
}

bool VarParser::CanBePrefixOperator(TokenType type)
{
    return type == TokenType::PLUS || type == TokenType::MINUS || type == TokenType::NOT;
}

// Tells a sign from a binary operator by what stands before it. In "a * -b" the minus follows a
// binary operator and is a prefix; in "a - b" it follows a value and, with both group flags false,
// is binary. The last token is never a prefix, since no operand follows it.
bool VarParser::ReadsAsPrefix(TokenType type, size_t index, size_t count, bool groupHasNoValue,
                              bool groupHoldsAFunctionAlone, TokenType previousType)
{
    return CanBePrefixOperator(type) && index + 1 < count &&
           (groupHasNoValue || groupHoldsAFunctionAlone ||
            (index > 0 && (IsBinaryOperator(previousType) || previousType == TokenType::COMMA)));
}

// Hands each token to add in text order. The loop ends because LexToken moves position forward by
// at least one character. Positions are 32-bit, so the caller must keep longer texts out.
template <class Add>
void VarParser::LexAll(std::wstring_view text, bool substituteBraces, Add&& add)
{
    const auto size = static_cast<int32_t>(text.size());
    int32_t position = 0;
    while (position < size)
    {
        if (IsBlank(text[size_t(position)]))
        {
            ++position;
            continue;
        }
        add(LexToken(text, position, substituteBraces));
    }
}

bool VarParser::IsContainer(const Token& token)
{
    return token.type == TokenType::LIST || token.type == TokenType::HASH_MAP;
}

bool VarParser::IsStringOrNumber(const Token& token)
{
    return token.type == TokenType::STRING || token.IsNumber();
}

// A bound of 0 turns keeping off, as FindOrCompile then returns null. Lowering the bound below the
// current count drops all kept texts, not just the surplus.
void VarParser::SetCompiledBound(size_t bound)
{
    _compiledBound = bound;
    if (_compiled.size() > bound)
        _compiled.clear();
}

// Gives the kept token list of a text, lexing it on first use, or null when keeping is off or the
// text is too long. The result is shared, so a caller's list survives even if the table is cleared
// while it is being evaluated.
std::shared_ptr<const VarParser::Compiled> VarParser::FindOrCompile(std::wstring_view text)
{
    if (_compiledBound == 0 || text.size() > MaxCompiledTextLength)
        return nullptr;
    if (const auto found = _compiled.find(text); found != _compiled.end())
        return found->second;

    auto compiled = std::make_shared<Compiled>();
    // Strings are lexed without substitution because the list is reused: a substituted text would
    // freeze the variable values of the first evaluation.
    LexAll(text, false, [&compiled](TokenPtr token) { compiled->tokens.push_back(*token); });
    const std::vector<Token>& tokens = compiled->tokens;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const TokenType type = tokens[i].type;
        if (type == TokenType::STRING)
        {
            compiled->hasStrings = true;
            compiled->bracedStrings = compiled->bracedStrings || tokens[i].literal.find(L"{{") != std::wstring::npos;
        }
        const bool value = type == TokenType::INTEGER || type == TokenType::FLOAT || type == TokenType::STRING ||
                           type == TokenType::BTRUE || type == TokenType::BFALSE;
        // A name right before "(" names a function.
        const bool name = type == TokenType::IDENTIFIER &&
                          !(i + 1 < tokens.size() && tokens[i + 1].type == TokenType::PAREN_OPEN);
        const bool operation = type != TokenType::COMMA && (IsBinaryOperator(type) || CanBePrefixOperator(type) ||
                                                            type == TokenType::PAREN_OPEN ||
                                                            type == TokenType::PAREN_CLOSE);
        // One token outside these three groups makes the whole text not plain, for instance the
        // comma in "f(a, b)" or the name f before its parenthesis.
        compiled->plain = compiled->plain && (value || name || operation);
    }
    if (compiled->plain)
    {
        // Strips parentheses around the whole text. "((a+b))" has 7 tokens and open is 2, so inner
        // is 7 - 4 = 3 and the last two tokens must both close.
        size_t open = 0;
        while (open < tokens.size() && tokens[open].type == TokenType::PAREN_OPEN)
            ++open;
        // The min keeps the unsigned subtraction from wrapping: "((a" has 3 tokens and 2 opening
        // ones, so inner becomes 3 - 2 = 1, and the sum 2 + 1 + 2 then fails to match 3.
        const size_t inner = tokens.size() - 2 * std::min(open, tokens.size() / 2);
        bool closed = inner > 0 && open + inner + open == tokens.size();
        for (size_t i = open + inner; closed && i < tokens.size(); ++i)
            closed = tokens[i].type == TokenType::PAREN_CLOSE;
        const auto isValue = [&tokens](size_t i) {
            const TokenType type = tokens[i].type;
            return !IsBinaryOperator(type) && !CanBePrefixOperator(type) && type != TokenType::PAREN_OPEN &&
                   type != TokenType::PAREN_CLOSE;
        };
        compiled->first = open;
        if (closed && inner == 1 && isValue(open))
            compiled->shape = Compiled::Shape::Single;
        else if (closed && inner >= 3 && inner % 2 == 1)
        {
            bool chain = true;
            // Values must stand at even offsets and binary operators at odd ones, as in "a+b*c".
            // This also rejects "(a)+(b)", which passes the count above although its outer
            // parentheses are no pair: offset 1 holds ")".
            for (size_t i = open; chain && i < open + inner; ++i)
                chain = (i - open) % 2 == 0 ? isValue(i) : IsBinaryOperator(tokens[i].type);
            if (chain)
                compiled->shape = Compiled::Shape::Chain;
        }
    }

    // A full table is emptied as a whole, so no order of use has to be tracked; texts still in use
    // are compiled again at their next parse.
    if (_compiled.size() >= _compiledBound)
        _compiled.clear();
    _compiled.emplace(std::wstring(text), compiled);
    return compiled;
}

// Shortcut for a text that is one number or one word between blanks; null means the text needs the
// full route. "12.5" and "speed" are taken, while "-5", "12a", "1.2.3" and quoted strings are not.
TokenPtr VarParser::ParseSingleValue(std::wstring_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    if (begin == end)
        return nullptr;
    // Decided on the characters alone, before any token is read: reading a token may
    // substitute expressions, which must happen once.
    const bool number = IsDigit(text[begin]);
    bool point = false;
    for (size_t i = begin; i < end; ++i)
    {
        const wchar_t c = text[i];
        if (IsBlank(c) || IsOperatorChar(c) || c == L'"')
            return nullptr;
        if (number && !IsDigit(c))
        {
            // A second point, or any other character after a leading digit, would make the lexer
            // read more than one token.
            if (c != L'.' || point)
                return nullptr;
            point = true;
        }
    }
    // Only the tail is cut off; the leading blanks stay in the view and are skipped by starting at
    // begin.
    int32_t position = static_cast<int32_t>(begin);
    return ResolveIdentifier(NextToken(text.substr(0, end), position));
}

TokenPtr VarParser::Parse(std::wstring_view text, bool logErrors)
{
    _errorInfos.clear();
    // The temporary shared pointer lives until the full return expression ends, so the raw pointer
    // stays valid throughout ParseKept.
    return ParseKept(FindOrCompile(text).get(), text, logErrors);
}

// Does not clear _errorInfos, so a caller that wants only this parse's errors in the log must do
// it first, as Parse does.
TokenPtr VarParser::ParseKept(const Compiled* compiled, std::wstring_view text, bool logErrors)
{
    if (compiled)
    {
        TokenPtr value;
        if (EvalCompiled(*compiled, &value, nullptr, false))
            return value;
        if (logErrors)
            LogInvalidExpression(text);
        return Token::CreateInvalid();
    }
    return ParseUncached(text, logErrors);
}

// Like Parse, but the result is appended to output as text. With a kept list EvalCompiled writes
// into output directly and no result token is handed back; on failure the text of an INVALID token
// is added instead.
void VarParser::ParseAppendingText(std::wstring_view text, bool logErrors, bool quoted, std::wstring& output)
{
    _errorInfos.clear();
    if (const std::shared_ptr<const Compiled> compiled = FindOrCompile(text))
    {
        if (EvalCompiled(*compiled, nullptr, &output, quoted))
            return;
        if (logErrors)
            LogInvalidExpression(text);
        output += Token::CreateInvalid()->ToString();
        return;
    }
    const TokenPtr value = ParseUncached(text, logErrors);
    output += quoted ? value->ToQuotedString() : value->ToString();
}

void VarParser::LogInvalidExpression(std::wstring_view text)
{
    std::wstring infos;
    for (const std::wstring& info : _errorInfos)
    {
        infos += L'\n';
        infos += info;
    }
    // Named after Parse, the entry point the failure is reported for.
    krw::Log(krw::LogType::Error,
             krw::AppendSourceLocation(fmt::format(L"invalid calc expression: {} \nerror info: {}", text, infos),
                                       krw::MakeSourceLocation(__FILE__, __LINE__, "Parse")));
}

TokenPtr VarParser::ParseUncached(std::wstring_view text, bool logErrors)
{
    // One value alone: the operator queues would hand back that token (a name resolved).
    if (text.size() <= size_t(INT32_MAX))
        if (TokenPtr single = ParseSingleValue(text))
            return single;

    ScratchLease scratch(*this);
    // A reference into the leased scratch, so the lease has to stay alive until EvalWith has
    // finished.
    TokenList& tokens = scratch->tokens;
    if (text.size() > size_t(INT32_MAX))
    {
        tokens.push_back(Token::CreateInvalid()); // positions are 32-bit
    }
    else
    {
        LexAll(text, true, [&tokens](TokenPtr token) { tokens.push_back(std::move(token)); });
    }
    // Blank text is no error: it gives a BLANK token and logs nothing.
    if (tokens.empty())
        return Token::CreateBlank();

    TokenPtr result;
    if (EvalWith(*scratch, result))
        return result;

    if (logErrors)
        LogInvalidExpression(text);
    return Token::CreateInvalid();
}

TokenPtr VarParser::NextToken(std::wstring_view text, int32_t& position)
{
    return LexToken(text, position, true);
}

// Reads one token starting at position and moves position just past it. The caller must skip
// blanks first and keep position inside the text, because the first character is read without a
// test and a blank there would become part of a word.
TokenPtr VarParser::LexToken(std::wstring_view text, int32_t& position, bool substituteBraces)
{
    const size_t size = text.size();
    size_t pos = size_t(position);
    const wchar_t c = text[pos++];
    const bool hasNext = pos < size;
    const wchar_t n = hasNext ? text[pos] : L'\0';

    // The two-character operators: the second character is taken only when it fits.
    auto pair = [&](wchar_t second, TokenType pairType, std::wstring_view pairText, TokenType singleType,
                    std::wstring_view singleText) {
        if (hasNext && n == second)
        {
            ++pos;
            return MakeOperator(pairType, pairText);
        }
        return MakeOperator(singleType, singleText);
    };

    TokenPtr token;
    switch (c)
    {
    case L'!': token = pair(L'=', TokenType::NOT_EQUAL, L"!="sv, TokenType::NOT, L"!"sv); break;
    case L'=': token = pair(L'=', TokenType::EQUAL, L"=="sv, TokenType::ASSIGN, L"="sv); break;
    case L'<':
        // pair can try only one second character, so the shift is tested before "<=". "a<<=b"
        // therefore reads as "<<" followed by "=".
        if (hasNext && n == L'<')
            token = pair(L'<', TokenType::SHIFT_LEFT, L"<<"sv, TokenType::LESS, L"<"sv);
        else
            token = pair(L'=', TokenType::LESS_EQUAL, L"<="sv, TokenType::LESS, L"<"sv);
        break;
    case L'>':
        if (hasNext && n == L'>')
            token = pair(L'>', TokenType::SHIFT_RIGHT, L">>"sv, TokenType::GREATER, L">"sv);
        else
            token = pair(L'=', TokenType::GREATER_EQUAL, L">="sv, TokenType::GREATER, L">"sv);
        break;
    case L'&': token = pair(L'&', TokenType::AND, L"&&"sv, TokenType::BIT_AND, L"&"sv); break;
    case L'*': token = pair(L'*', TokenType::POWER, L"**"sv, TokenType::MULTIPLY, L"*"sv); break;
    case L'|': token = pair(L'|', TokenType::OR, L"||"sv, TokenType::BIT_OR, L"|"sv); break;
    case L'+': token = MakeOperator(TokenType::PLUS, L"+"sv); break;
    case L'-': token = MakeOperator(TokenType::MINUS, L"-"sv); break;
    case L'/': token = MakeOperator(TokenType::DIVIDE, L"/"sv); break;
    case L'%': token = MakeOperator(TokenType::MODULO, L"%"sv); break;
    case L',': token = MakeOperator(TokenType::COMMA, L","sv); break;
    case L'(': token = MakeOperator(TokenType::PAREN_OPEN, L"("sv); break;
    case L')': token = MakeOperator(TokenType::PAREN_CLOSE, L")"sv); break;
    case L'[': token = MakeOperator(TokenType::BRACKET_OPEN, L"["sv); break;
    case L']': token = MakeOperator(TokenType::BRACKET_CLOSE, L"]"sv); break;
    default: break;
    }
    if (token)
    {
        position = static_cast<int32_t>(pos);
        return token;
    }

    const size_t start = pos - 1;
    // A sign is never part of the literal, and reading stops at the second point: "1.2.3" gives
    // the FLOAT 1.2 and then the word ".3".
    if (IsDigit(c))
    {
        while (pos < size && IsDigit(text[pos]))
            ++pos;
        TokenType type = TokenType::INTEGER;
        if (pos < size && text[pos] == L'.')
        {
            type = TokenType::FLOAT;
            ++pos;
            while (pos < size && IsDigit(text[pos]))
                ++pos;
        }
        position = static_cast<int32_t>(pos);
        return MakeNumberLiteral(text.substr(start, pos - start), type);
    }

    if (c == L'"')
    {
        // Ends at the first quote not directly preceded by a backslash; the backslash stays.
        size_t close = pos;
        // At the first step close - 1 is the opening quote itself, so the look back never leaves
        // the text.
        while (close < size && !(text[close] == L'"' && text[close - 1] != L'\\'))
            ++close;
        if (close >= size)
        {
            // An unclosed string uses up the rest of the text, so the lexer ends with this one
            // INVALID token and does not read the remainder as words.
            position = static_cast<int32_t>(size);
            return Token::CreateInvalid();
        }
        std::wstring content(text.substr(pos, close - pos));
        // Substitution happens on the bare content, before quoting, so whatever it inserts is
        // covered by quoteString as well.
        if (_resolver && substituteBraces)
            content = _resolver->ReplaceBraceExpressions(content, true);
        position = static_cast<int32_t>(close + 1);
        return std::make_shared<Token>(TokenType::STRING, NHelper::quoteString(content));
    }

    // The first character was already taken, so a word has at least one character even when that
    // character fits no other token, such as "." or "#".
    while (pos < size && !IsBlank(text[pos]) && !IsOperatorChar(text[pos]))
        ++pos;
    position = static_cast<int32_t>(pos);
    std::wstring word(text.substr(start, pos - start));
    const TokenType type = GetKeywordType(word);
    return std::make_shared<Token>(type, std::move(word));
}

} // namespace Calc
