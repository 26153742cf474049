#pragma once
// MacroTable: one of the script's macro tables (line macros, command macros, text macros):
// a key text mapped to a replacement and the script place that made it. Entries keep the
// order in which they were first made, and redefining a key keeps its place, so macros
// that overlap always apply in the same order.
//
// For the tables whose keys are regular expressions, ApplyAsPatterns compiles each key once
// (the compiled form travels with the entry, also into copies of the table) and applies
// every entry in order. A key that does not compile, or a match that the regular-expression
// engine gives up on, leaves the text as it was with an error line.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace krw {

struct MacroRes
{
    std::wstring result;
    std::wstring created_at;

    bool operator==(const MacroRes&) const = default;
};

class MacroTable
{
public:
    // The compiled form of a key, made on first use; shared by the copies of an entry.
    struct CompiledPattern;

    struct Entry
    {
        std::wstring key;
        MacroRes res;
        std::shared_ptr<CompiledPattern> compiled;
    };

    // The entry of the key (compared exactly); null when there is none.
    const MacroRes* Find(const std::wstring& key) const;
    // Stores the entry; a key already present keeps its place and gets the new value.
    void Set(const std::wstring& key, MacroRes res);
    // True when the key was there.
    bool Erase(const std::wstring& key);
    void Clear();

    bool empty() const { return _entries.empty(); }
    size_t size() const { return _entries.size(); }
    // In the order the keys were first set.
    const std::vector<Entry>& Entries() const { return _entries; }

    // Every entry in turn, its key an ECMAScript pattern whose every match is replaced by
    // its result ($&, $1 ... as the standard library reads them); the output of one entry is
    // the input of the next. An entry that fails logs "invalid macro expression. src:{},
    // dest:{}" (a key that does not compile only the first time) and is skipped.
    std::wstring ApplyAsPatterns(std::wstring text) const;

    bool operator==(const MacroTable& other) const;

private:
    std::vector<Entry> _entries;
    std::unordered_map<std::wstring, size_t> _index;
};

} // namespace krw
