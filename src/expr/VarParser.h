#pragma once
// Calc::VarParser: cuts expression text into tokens and evaluates them. Operators apply
// strictly from left to right (1 + 2 * 3 is 9); only parentheses group.

#include "expr/EvalQueue.h"
#include "expr/Token.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Calc {

class IVarResolver;

using TokenList = std::vector<TokenPtr>;
using OperatorQueue = EvalQueue<TokenType>;
using ValueQueue = EvalQueue<TokenPtr>;

class VarParser
{
public:
    // The resolver answers identifiers, calls and brace substitution in string literals;
    // without one every name is UNDEFINED, every call fails and string texts stay as written.
    explicit VarParser(IVarResolver* resolver = nullptr);
    ~VarParser();
    VarParser(const VarParser&) = delete;
    VarParser& operator=(const VarParser&) = delete;

    void SetResolver(IVarResolver* resolver) { _resolver = resolver; }
    IVarResolver* GetResolver() const { return _resolver; }

    // The value of the expression, never empty: BLANK for a text without tokens, INVALID
    // when the evaluation fails (logged with the error information when logErrors is set).
    // Each text is cut into tokens once and kept (see SetCompiledBound); names are looked
    // up, calls made and string literals substituted anew on every evaluation.
    TokenPtr Parse(std::wstring_view text, bool logErrors);
    // Parse, with the value's text (Token::ToString, or ToQuotedString when quoted) appended
    // to output. A number or boolean the evaluation makes is written without a token.
    void ParseAppendingText(std::wstring_view text, bool logErrors, bool quoted, std::wstring& output);
    // Parse for a caller that works on numbers. True when the value is an INTEGER or FLOAT:
    // type and number hold it, and token holds the value's token only when that token
    // existed before (a variable's own); a number the evaluation makes gets no token (its
    // token would be Token(type, L"", number)). False otherwise, with Parse's value in token.
    bool ParseNumber(std::wstring_view text, bool logErrors, TokenType& type, double& number, TokenPtr& token);

    // How many texts the parser keeps cut into tokens; when a new text would pass the bound
    // every kept text is dropped. 0 keeps none: each text is then cut anew. Texts longer
    // than MaxCompiledTextLength are never kept, which bounds what is kept (about 10 KB a
    // text at most) whatever texts a game evaluates.
    void SetCompiledBound(size_t bound);
    size_t CompiledCount() const { return _compiled.size(); }
    static constexpr size_t DefaultCompiledBound = 2048;
    static constexpr size_t MaxCompiledTextLength = 256;
    // Reads the token that begins at position (inside the text, not on a blank) and leaves
    // position on the first character after it.
    TokenPtr NextToken(std::wstring_view text, int32_t& position);
    // LET, BTRUE, BFALSE or UNDEFINED for the four keywords, IDENTIFIER for any other word.
    static TokenType GetKeywordType(std::wstring_view word);
    // Whether the text is cut into one IDENTIFIER token and nothing else, so that Parse of
    // it is that name looked up (EvalIdentifier) and nothing more.
    static bool IsPlainName(std::wstring_view text);

    // The error information of the current Parse; emptied when a Parse begins.
    const std::vector<std::wstring>& GetErrorInfos() const { return _errorInfos; }
    void AddErrorInfo(std::wstring text);
    // For built-in functions whose arguments do not fit.
    void AddInvalidInputError();

    // Evaluation of a token list (taken over). On failure out is a new INVALID token.
    bool Eval(TokenList tokens, TokenPtr& out);
    // Reduces one group; both queues are left empty.
    bool EvalOp(OperatorQueue& operators, ValueQueue& values, TokenPtr& out);
    bool EvalPrefixOp(TokenType op, const TokenPtr& operand, TokenPtr& out);
    bool EvalInfixOp(const TokenPtr& lhs, TokenType op, const TokenPtr& rhs, TokenPtr& out);

    // The value of a name through the resolver; an UNDEFINED answer is recorded in the
    // error information but is not a failure.
    TokenPtr EvalIdentifier(const std::wstring& name, bool forWrite);
    // The values of a bracket group: the container, then the key.
    bool EvalIndex(ValueQueue values, TokenPtr& out);
    // Calls a function through the resolver; an UNDEFINED or INVALID answer fails.
    bool EvalFunctionOp(const std::wstring& name, TokenDeque arguments, TokenPtr& out);

    static bool IsBoolToken(const Token& token) { return token.IsBool(); }
    static bool IsBinaryOperator(TokenType type);
    static bool IsPrefixOperator(TokenType type);
    static bool CanBePrefixOperator(TokenType type);
    // Whether the token at index of count reads as a prefix operator: one that can be, not
    // last, at the start of its group, after a function's name alone, or after a binary
    // operator or a comma.
    static bool ReadsAsPrefix(TokenType type, size_t index, size_t count, bool groupHasNoValue,
                              bool groupHoldsAFunctionAlone, TokenType previousType);
    static bool IsContainer(const Token& token);
    static bool IsStringOrNumber(const Token& token);

private:
    // The token list and group stack of one evaluation. Evaluations nest (a string literal's
    // braces, a built-in that evaluates text), so each takes its own from the spares and
    // hands it back emptied, keeping its storage for the next one.
    struct Scratch;
    class ScratchLease;

    bool EvalWith(Scratch& scratch, TokenPtr& out);
    // The tokens of a text as cut once: the cache's entries.
    struct Compiled;
    // The buffers of one evaluation of a kept text (values without tokens).
    struct CompiledScratch;
    class CompiledRun;
    // The kept tokens of the text, cut now when missing; null for a text that is not kept.
    std::shared_ptr<const Compiled> FindOrCompile(std::wstring_view text);
    // Evaluates kept tokens. On success the value goes to *token when token is given, else
    // its text is appended to *output (quoted as ToQuotedString does).
    bool EvalCompiled(const Compiled& compiled, TokenPtr* token, std::wstring* output, bool quoted);
    // Parse once the kept tokens of the text are looked up (null: the text is not kept).
    TokenPtr ParseKept(const Compiled* compiled, std::wstring_view text, bool logErrors);
    // Whether the string literals of kept tokens are substituted at each evaluation.
    bool SubstitutesStrings(const Compiled& compiled) const;
    // Parse of a text that is not kept: cut into tokens and evaluated.
    TokenPtr ParseUncached(std::wstring_view text, bool logErrors);
    // The error line of a failed Parse, with the error information.
    void LogInvalidExpression(std::wstring_view text);
    // NextToken; a string literal's text goes through brace substitution only when asked.
    TokenPtr LexToken(std::wstring_view text, int32_t& position, bool substituteBraces);
    // Cuts the whole text into tokens with LexToken, blanks between them skipped, handing
    // each to add in order.
    template <class Add>
    void LexAll(std::wstring_view text, bool substituteBraces, Add&& add);

    // The value of a text that is one name, keyword or number literal with at most blanks
    // around it, as the full evaluation gives it (the token, a name resolved); null for any
    // other text, which is then read by the full evaluation.
    TokenPtr ParseSingleValue(std::wstring_view text);
    TokenPtr ResolveIdentifier(TokenPtr value);

    IVarResolver* _resolver = nullptr;
    std::vector<std::wstring> _errorInfos;
    std::vector<std::unique_ptr<Scratch>> _spareScratch;
    std::vector<std::unique_ptr<CompiledScratch>> _spareCompiledScratch;

    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(std::wstring_view text) const { return std::hash<std::wstring_view>{}(text); }
    };
    std::unordered_map<std::wstring, std::shared_ptr<const Compiled>, TextHash, std::equal_to<>> _compiled;
    size_t _compiledBound = DefaultCompiledBound;
};

} // namespace Calc
