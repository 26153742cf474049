#pragma once
// NHelperJson: the check every JSON text read from outside passes before it is parsed.
//
// The JSON library the engine uses, and the glTF parser on top of it, copy, compare, print
// and walk parsed documents recursively: a text of a few kilobytes that opens tens of
// thousands of arrays overflows the stack there. Nothing the engine or a tool writes nests
// deeper than a few dozen levels, so a text nested deeper than kMaxJsonDepth is refused
// before any parse, by a scan of its bytes that keeps no state but a counter.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace krw::NHelperJson {

inline constexpr size_t kMaxJsonDepth = 256;

struct JsonNesting
{
    // The nesting reached, counted up to the first level past the bound (the scan stops there).
    size_t depth = 0;
    // The line (from 1) of the bracket that went past the bound; 0 when none did.
    size_t line = 0;

    bool TooDeep() const { return line != 0; }
};

// The nesting of arrays and objects in the text: brackets inside strings (escapes included)
// do not count. Text that is no JSON is scanned all the same; the parser then refuses it.
JsonNesting ScanNesting(std::string_view text, size_t maxDepth = kMaxJsonDepth);

// "<what> nests arrays and objects deeper than <maxDepth> levels (line <n>)" for a text
// that does, none for one that does not. what names the file or the built-in.
std::optional<std::string> NestingError(std::string_view text, std::string_view what,
                                        size_t maxDepth = kMaxJsonDepth);

} // namespace krw::NHelperJson
