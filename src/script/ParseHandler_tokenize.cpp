#include "script/ParseHandler.h"

#include "foundation/Helper.h"

namespace krw::ParseHandler {

std::vector<std::wstring> Tokenize(std::wstring_view text, bool keepCommentTail, bool quotedStringsApart)
{
    std::vector<std::wstring> tokens;
    // Script lines seldom have more: one allocation instead of one per doubling.
    tokens.reserve(8);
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
                    tokens.emplace_back(text.substr(start, i + 1 - start));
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
                    tokens.emplace_back(text.substr(start, i - start));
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
                    tokens.emplace_back(text.substr(start));
                return tokens;
            }
            tokens.emplace_back(piece);
        }
        start = i + 1;
    }
    return tokens;
}

} // namespace krw::ParseHandler
