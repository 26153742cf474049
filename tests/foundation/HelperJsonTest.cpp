// The nesting check every JSON text from outside passes before it is parsed.

#include "foundation/HelperJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace krw;

std::string Arrays(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The openings of that many objects, each the value of the one before.
std::string Keys(size_t levels)
{
    std::string text;
    for (size_t i = 0; i < levels; ++i)
        text += "{\"k\":";
    return text;
}

TEST(HelperJsonTest, DeepTextsAreRefusedWithTheirLineAndBracketsInStringsDoNotCount)
{
    using NHelperJson::kMaxJsonDepth;
    const std::string deepString = "\"" + std::string(1000, '[') + "\"";
    const struct
    {
        const char* name;
        std::string text;
        size_t depth;                   // the nesting the scan reaches
        std::optional<std::string> error;
    } cases[] = {
        {"flat", R"({"a": 1, "b": [1, 2]})", 2, std::nullopt},
        {"as deep as allowed", Arrays(kMaxJsonDepth), kMaxJsonDepth, std::nullopt},
        {"objects and arrays at the bound", std::string(128, '[') + Keys(127) + "{\"k\":1}" +
                                                std::string(127, '}') + std::string(128, ']'),
         kMaxJsonDepth, std::nullopt},
        {"one level deeper", Arrays(kMaxJsonDepth + 1), kMaxJsonDepth + 1,
         "f.json nests arrays and objects deeper than 256 levels (line 1)"},
        {"thirty thousand levels", Arrays(30000), kMaxJsonDepth + 1,
         "f.json nests arrays and objects deeper than 256 levels (line 1)"},
        {"deep on line three", "{\n\"a\":\n" + Arrays(300) + "}", kMaxJsonDepth + 1,
         "f.json nests arrays and objects deeper than 256 levels (line 3)"},
        {"brackets in a string", "[" + deepString + "]", 1, std::nullopt},
        {"an escaped quote keeps the string open", R"(["\"[[[[", "\\", {"a": "]]\"}"}])", 2, std::nullopt},
        {"escaped backslash ends before the quote", R"(["\\"])", 1, std::nullopt},
        // No JSON: the scan lets it through, the parser refuses it.
        {"closers before openers", "]]]}}" + Arrays(3), 3, std::nullopt},
        {"no json at all", "plain words", 0, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NHelperJson::ScanNesting(c.text).depth, c.depth);
        EXPECT_EQ(NHelperJson::NestingError(c.text, "f.json"), c.error);
        // What passes the check and is JSON parses.
        if (!c.error && c.text.front() != ']' && c.text.front() != 'p')
        {
            EXPECT_FALSE(nlohmann::json::parse(c.text, nullptr, false).is_discarded());
        }
    }
    // Another bound.
    EXPECT_EQ(NHelperJson::NestingError(Arrays(101), "x", 100), "x nests arrays and objects deeper than 100 levels (line 1)");
    EXPECT_EQ(NHelperJson::NestingError(Arrays(100), "x", 100), std::nullopt);
}

} // namespace
