#pragma once
// StringConfiguration: the names of one configured word (a command, an object-type word
// or a command option key): the name in use, every name a script may write, and the alias
// of each language ("_origin_" holds the registered name or base word).

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace krw {

struct StringConfiguration
{
    std::wstring main_name;
    std::unordered_set<std::wstring> names;
    std::unordered_map<std::wstring, std::wstring> lang_names;
};

} // namespace krw
