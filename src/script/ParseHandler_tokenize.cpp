#include "script/ParseHandler.h"

#include "foundation/Helper.h"

namespace krw::ParseHandler {

namespace {

// The one splitting loop behind Tokenize and LeadingTokens: hands each token to take as a
// view of the text, in order, until take answers false or the text ends.
template <typename Take>
void SplitTokensOf(std::wstring_view text, bool keepCommentTail, bool quotedStringsApart, Take&& take)
{
    size_t start = 0;
    bool quoted = false;
    // One step past the end, so the last token is closed like any other.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        const bool atEnd = i == text.size();
        if (quoted && !atEnd)
        {
            if (text[i] == L'"' && (i == 0 || text[i - 1] != L'\\'))
            {
                quoted = false;
                if (quotedStringsApart)
                {
                    if (!take(text.substr(start, i + 1 - start)))
                        return;
                    start = i + 1;
                }
            }
            continue;
        }
        if (!atEnd && !NHelper::isTrimmableSpace(text[i]))
        {
            if (text[i] == L'"')
            {
                quoted = true;
                if (quotedStringsApart && i > start)
                {
                    if (!take(text.substr(start, i - start)))
                        return;
                    start = i;
                }
            }
            continue;
        }
        if (i > start)
        {
            const std::wstring_view piece = text.substr(start, i - start);
            if (piece.starts_with(L"//"))
            {
                if (keepCommentTail)
                    take(text.substr(start));
                return;
            }
            if (!take(piece))
                return;
        }
        start = i + 1;
    }
}

} // namespace

std::vector<std::wstring> Tokenize(std::wstring_view text, bool keepCommentTail, bool quotedStringsApart)
{
    std::vector<std::wstring> tokens;
    // Script lines seldom have more: one allocation instead of one per doubling.
    tokens.reserve(8);
    SplitTokensOf(text, keepCommentTail, quotedStringsApart, [&tokens](std::wstring_view token) {
        tokens.emplace_back(token);
        return true;
    });
    return tokens;
}

void TokenizeInto(std::wstring_view text, std::vector<std::wstring>& tokens)
{
    size_t count = 0;
    SplitTokensOf(text, false, false, [&tokens, &count](std::wstring_view token) {
        if (count < tokens.size())
            tokens[count].assign(token);
        else
            tokens.emplace_back(token);
        ++count;
        return true;
    });
    tokens.resize(count);
}

size_t LeadingTokens(std::wstring_view text, std::span<std::wstring_view> first)
{
    size_t count = 0;
    if (first.empty())
        return 0;
    SplitTokensOf(text, false, false, [&first, &count](std::wstring_view token) {
        first[count++] = token;
        return count < first.size();
    });
    return count;
}

} // namespace krw::ParseHandler
