#pragma once
// SavedElementReader: reads the attributes of one element of a save document for the
// parser stack's loaders. A save may come from another machine, so every number is parsed
// whole and range-checked; in a text each byte sequence that is not UTF-8 reads as U+FFFD
// (the file's loader names the file once). A missing attribute takes the default the
// caller names (the value a new parser or record has). The first bad value is logged as an
// error naming the element and the attribute, and Ok() turns false; reading on is harmless
// (the defaults come back), so a loader checks Ok() once at the end.

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krw {

class SavedElementReader
{
public:
    // function: the loader named in the error lines ("Parser::CreateFromData").
    SavedElementReader(pugi::xml_node element, std::wstring_view function);

    int32_t Int(const char* name, int32_t fallback, int32_t min, int32_t max);
    // None when the attribute is missing.
    std::optional<int32_t> OptionalInt(const char* name, int32_t min, int32_t max);
    // Finite and at least min.
    double Double(const char* name, double fallback, double min);
    // pugixml's reading: true when the text begins with 1, t, T, y or Y.
    bool Bool(const char* name, bool fallback);
    std::wstring Text(const char* name);
    // None (and a failure) when the attribute is missing.
    std::optional<std::wstring> RequiredText(const char* name);
    // An integer value of a child element (the "val" of a set entry).
    static std::optional<int32_t> ParseInt(std::string_view text);

    // Logs one error about the element and marks the read failed.
    void Fail(std::string_view attribute, std::string_view value, std::wstring_view why);
    bool Ok() const { return _ok; }

private:
    pugi::xml_node _element;
    std::wstring _function;
    bool _ok = true;
};

} // namespace krw
