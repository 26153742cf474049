/*
 * Matches argument words by exact, whole-word comparison and reports a mismatch only through the
 * return value.
 */
#include "expr/BoolLiterals.h"

namespace Calc {

bool IsTrueLiteral(std::wstring_view text) { return text == L"true"; }

bool IsBoolLiteral(std::wstring_view text) { return text == L"true" || text == L"false"; }

} // namespace Calc

namespace NHelper {

bool checkTokensAreBools(TokenList tokens, const std::vector<int32_t>& indices)
{
    for (int32_t index : indices)
    {
        // The bounds are tested before the word is read, so -1 or a missing argument gives false.
        if (index < 0 || size_t(index) >= tokens.size() || !Calc::IsBoolLiteral(tokens[size_t(index)]))
            return false;
    }
    return true;
}

} // namespace NHelper
