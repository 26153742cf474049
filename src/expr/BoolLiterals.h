#pragma once
// The boolean words "true" and "false" among a command's argument words. Handlers check
// their flag arguments with checkTokensAreBools first, then read them with IsTrueLiteral.

#include "foundation/Helper.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Calc {

// Exactly "true" (case-sensitive).
bool IsTrueLiteral(std::wstring_view text);
// Exactly "true" or "false".
bool IsBoolLiteral(std::wstring_view text);

} // namespace Calc

namespace NHelper {

// Every index lies inside the list and names "true" or "false". An empty index list passes.
bool checkTokensAreBools(TokenList tokens, const std::vector<int32_t>& indices);

} // namespace NHelper
