#pragma once
// Identifiers and indexing, as one table with the variables it reads. Run against the
// test table resolver and against the engine's variable manager: both must agree.

#include "TableResolver.h"

#include <string>
#include <utility>
#include <vector>

namespace exprtest {

struct LookupCase
{
    std::wstring text;
    bool succeeds;
    std::wstring value;                  // ToString of the value when it succeeds
    std::vector<std::wstring> errorInfo; // the whole error information afterwards
};

// Fresh tokens on every call, so one run cannot change the next.
inline std::vector<std::pair<std::wstring, Calc::TokenPtr>> LookupVariables()
{
    return {
        {L"a", List({Int(10), Int(20), Int(30)})},
        {L"e", List({})},
        {L"n", List({List({Int(1), Int(2)})})},
        {L"m", Map({{L"k", Int(5)}, {L"1", Int(7)}, {L"2.500000", Int(8)}, {L"q\"x", Int(9)}})},
        {L"i", Int(1)},
        {L"s", Str(L"abc")},
    };
}

inline const std::vector<LookupCase>& LookupCases()
{
    static const std::vector<LookupCase> s_cases = {
        {L"a[0]", true, L"10", {}},
        {L"a[2.9]", true, L"30", {}},
        {L"a[3]", false, L"", {L"index: '3' out of range: [0, 2]"}},
        {L"a[(0 - 1)]", false, L"", {L"index: '-1' out of range: [0, 2]"}},
        {L"a[-1]", false, L"", {L"index: '-1' out of range: [0, 2]"}},
        {L"a[i + 1]", true, L"30", {}},
        {L"a[i] + a[i + 1] * 2", true, L"100", {}},
        {L"e[0]", false, L"", {L"index: '0' out of range. list empty"}},
        {L"a[\"0\"]", false, L"", {}},
        {L"a[true]", false, L"", {}},
        {L"a[]", false, L"", {}},
        {L"a[b]", false, L"", {L"identifier: 'b' is undefined."}},
        {L"n[0][1]", true, L"2", {}},
        {L"m[\"k\"]", true, L"5", {}},
        {L"m[\"q\\\"x\"]", true, L"9", {}},
        {L"m[\"missing\"]", true, L"undefined", {}},
        {L"m[1]", true, L"7", {}},
        {L"m[2.5]", true, L"8", {}},
        {L"m[true]", false, L"", {}},
        {L"s[0]", false, L"", {}},
        {L"u[0]", false, L"", {L"identifier: 'u' is undefined."}},
        {L"a[false && x]", false, L"", {}},
        {L"x", true, L"undefined", {L"identifier: 'x' is undefined."}},
    };
    return s_cases;
}

} // namespace exprtest
