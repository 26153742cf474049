/*
 * Scans a JSON text once, byte by byte, for how deep its brackets nest, and turns a scan that went
 * past the bound into a message naming the line.
 */
#include "foundation/HelperJson.h"

#include <fmt/format.h>

namespace krw::NHelperJson {

JsonNesting ScanNesting(std::string_view text, size_t maxDepth)
{
    JsonNesting nesting;
    size_t depth = 0;
    size_t line = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\n')
            ++line;
        if (inString)
        {
            // The escaped byte is never a quote that ends the string; a line feed cannot be
            // escaped in JSON, so skipping it loses no line.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c)
        {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > nesting.depth)
                nesting.depth = depth;
            if (depth > maxDepth)
            {
                nesting.line = line;
                return nesting;
            }
            break;
        case ']':
        case '}':
            // A stray closing bracket is ignored: depth would wrap below 0, and the next opening
            // bracket would bring it back to 0 uncounted.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return nesting;
}

std::optional<std::string> NestingError(std::string_view text, std::string_view what, size_t maxDepth)
{
    const JsonNesting nesting = ScanNesting(text, maxDepth);
    if (!nesting.TooDeep())
        return std::nullopt;
    return fmt::format("{} nests arrays and objects deeper than {} levels (line {})", what, maxDepth, nesting.line);
}

} // namespace krw::NHelperJson
