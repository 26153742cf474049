#pragma once
// StringConfiguration: the names of one configured word (a command, an object-type word
// or a command option key): the name in use, every name a script may write, and the alias
// of each language ("_origin_" holds the registered name or base word).

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace krw {

struct StringConfiguration
{
    std::wstring main_name;
    std::unordered_set<std::wstring> names;
    std::unordered_map<std::wstring, std::wstring> lang_names;
    // The names as AddName first met them (document order when read from the command
    // file), so that what is built from a configuration does not depend on hashing.
    std::vector<std::wstring> names_in_order;

    void AddName(const std::wstring& name)
    {
        if (names.insert(name).second)
            names_in_order.push_back(name);
    }

    // Every name of `names`: those added through AddName in their order, then any put into
    // the set directly, sorted.
    std::vector<std::wstring> OrderedNames() const
    {
        std::vector<std::wstring> ordered;
        ordered.reserve(names.size());
        std::unordered_set<std::wstring> seen;
        for (const std::wstring& name : names_in_order)
            if (names.count(name) != 0 && seen.insert(name).second)
                ordered.push_back(name);
        std::vector<std::wstring> rest;
        for (const std::wstring& name : names)
            if (seen.count(name) == 0)
                rest.push_back(name);
        std::sort(rest.begin(), rest.end());
        ordered.insert(ordered.end(), rest.begin(), rest.end());
        return ordered;
    }
};

} // namespace krw
