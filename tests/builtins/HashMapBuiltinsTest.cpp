// The hash-map built-ins and hash maps read from JSON files of the data directory.

#include "BuiltinsFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace builtintest;

namespace {

// Checks the hash-map built-ins on a variable m, and then the reading of whole maps from JSON
// files that each test writes into a temporary game folder. Failures come in two kinds that the
// tests keep apart: some reach the script as error information, while others leave that list empty
// and show only in the log. For that reason the file tests look at the captured log as well as at
// the answer.
class HashMapBuiltinsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        f.SetVar(L"m", f.Eval(L"krCreateVarHashMap()").value);
        Map()[L"Name"] = Calc::Token::CreateString(L"x");
        Map()[L"1"] = Calc::Token::CreateNumberOfType(Calc::TokenType::INTEGER, 5);
    }
    // Gives the entries inside m's own token, so SetUp can add keys without an expression. m must
    // hold a hash map before the first call.
    std::unordered_map<std::wstring, Calc::TokenPtr>& Map()
    {
        return static_cast<Calc::HashMapToken&>(*f.Var(L"m")).entries;
    }

    BuiltinsFixture f;
};

TEST_F(HashMapBuiltinsTest, Values)
{
    struct Case
    {
        std::wstring expression;
        std::wstring value;
        std::vector<std::wstring> errors = {};
        // A row that leaves this out states that the call did not change m, which covers the
        // failed erases too.
        std::wstring m = L"{1: 5, Name: \"x\"}"; // m once the row has run
    };
    const std::vector<std::wstring> kInvalidInput = {L"invalid input"};
    // Keys are compared with their letter case, so "name" does not find Name. The number 1 finds
    // the key "1", and 1.5 is a valid key that m lacks, so it answers false and not an error.
    // krHashMapEraseKey answers the map itself, which is why krSize around it gives 1.
    const Case cases[] = {
        {L"krCreateVarHashMap()", L"{}"},
        {L"krCreateVarHashMap(1)", L"INVALID", kInvalidInput},
        {L"krHashMapHasKey(m, \"Name\")", L"true"},
        {L"krHashMapHasKey(m, \"name\")", L"false"},
        // A number key names its text, as m[1] does.
        {L"krHashMapHasKey(m, 1)", L"true"},
        {L"krHashMapHasKey(m, 1.5)", L"false"},
        {L"krHashMapHasKey(m)", L"INVALID", kInvalidInput},
        {L"krHashMapHasKey(krCreateVarList(0), \"a\")", L"INVALID", kInvalidInput},
        {L"krHashMapHasKey(m, true)", L"INVALID", kInvalidInput},
        {L"krHashMapEraseKey(m, \"Name\")", L"{1: 5}", {}, L"{1: 5}"},
        {L"krHashMapEraseKey(m, 1)", L"{Name: \"x\"}", {}, L"{Name: \"x\"}"},
        {L"krSize(krHashMapEraseKey(m, 1))", L"1", {}, L"{Name: \"x\"}"},
        {L"krHashMapEraseKey(m, \"name\")", L"INVALID", {L"hashmap does not contain key: 'name'"}},
        {L"krHashMapEraseKey(m, 2)", L"INVALID", {L"hashmap does not contain key: '2'"}},
        {L"krHashMapEraseKey(m, \"Name\", 1)", L"INVALID", kInvalidInput},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.expression));
        // Puts both keys back, since the erasing rows change m for whatever runs after them.
        SetUp();
        const Evaluation e = f.Eval(c.expression);
        EXPECT_EQ(Show(e.value), c.value);
        EXPECT_EQ(e.errors, c.errors);
        EXPECT_EQ(Show(f.Var(L"m")), c.m);
    }
}

// Nested n levels deep: n arrays around an empty object.
std::string Nested(int levels)
{
    // The object counts as a level too: Nested(2) is "[[{}]]", three levels deep.
    return std::string(size_t(levels), '[') + "{}" + std::string(size_t(levels), ']');
}

TEST_F(HashMapBuiltinsTest, FromJson)
{
    f.DataFile("Maps/items.json", R"({"a": 1, "b": [true, null, 2.5], "c": {"d": "x"}})");
    // What fits in 32 bits and is written as a whole number becomes INTEGER, with 2147483647 and
    // -2147483648 as the last that do. 5000000000 becomes FLOAT, and so do 2.0 and 1e2 because of
    // how they are written. The largest value is beyond a double's exact range and is rounded to
    // 1.8446744073709552e+19.
    f.DataFile("Maps/numbers.json",
               R"({"two": 2, "twoF": 2.0, "exp": 1e2, "neg": -7, "wide": 5000000000, "wideNeg": -3000000000,
                   "max": 2147483647, "min": -2147483648, "huge": 18446744073709551615})");
    f.DataFile("Maps/text.json", "{\"k\\u00e9y\": \"\xE6\x97\xA5\xE6\x9C\xAC \\\"q\\\"\", \"e\": \"\xF0\x9F\x98\x80\"}");
    f.DataFile("Maps/array.json", "[1, 2]");
    // After the object only white space may follow: a comment or a second value makes the whole
    // file invalid, while the blanks and line breaks of spaces.json are accepted.
    f.DataFile("Maps/comment.json", "{\"a\": 1} // note");
    f.DataFile("Maps/trailing.json", "{\"a\": 1} {}");
    f.DataFile("Maps/spaces.json", " \n{\"a\": 1}\n\t ");
    f.DataFile("Maps/broken.json", "{\"a\": }");
    // Exactly at the limit of 100 levels: the outer object, 98 arrays and the inner object.
    f.DataFile("Maps/deep100.json", "{\"x\": " + Nested(98) + "}");
    f.DataFile("secret.json", "{\"a\": 1}");

    // The second row finds the same file with other letter case and a backslash, so the lookup
    // ignores both differences. JSON null arrives as UNDEFINED.
    f.Check({
        {L"krCreateVarHashMapFromJson(\"Maps/items.json\")", L"{a: 1, b: [true, UNDEFINED, 2.5], c: {d: \"x\"}}"},
        {L"krCreateVarHashMapFromJson(\"maps\\ITEMS.json\")", L"{a: 1, b: [true, UNDEFINED, 2.5], c: {d: \"x\"}}"},
        // Wide integers keep their value as FLOAT.
        {L"krCreateVarHashMapFromJson(\"Maps/numbers.json\")",
         L"{exp: 100.0, huge: 1.8446744073709552e+19, max: 2147483647, min: -2147483648, neg: -7, two: 2, "
         L"twoF: 2.0, wide: 5000000000.0, wideNeg: -3000000000.0}"},
        {L"krCreateVarHashMapFromJson(\"Maps/text.json\")", L"{e: \"\U0001F600\", k\u00e9y: \"\u65e5\u672c \"q\"\"}"},
        {L"krCreateVarHashMapFromJson(\"Maps/spaces.json\")", L"{a: 1}"},
        {L"krCreateVarHashMapFromJson(\"Maps/deep100.json\")", L"{x: " + std::wstring(98, L'[') + L"{}" +
                                                                     std::wstring(98, L']') + L"}"},
        {L"krCreateVarHashMapFromJson(\"secret.json\")", L"{a: 1}"},
        {L"krCreateVarHashMapFromJson(\"Maps/comment.json\")", L"INVALID",
         {L"invalid json. filepath: 'Maps/comment.json'"}},
        {L"krCreateVarHashMapFromJson(\"Maps/trailing.json\")", L"INVALID",
         {L"invalid json. filepath: 'Maps/trailing.json'"}},
        {L"krCreateVarHashMapFromJson(\"Maps/broken.json\")", L"INVALID",
         {L"invalid json. filepath: 'Maps/broken.json'"}},
        {L"krCreateVarHashMapFromJson(\"Maps/missing.json\")", L"INVALID",
         {L"failed to load: 'Maps/missing.json'"}},
        {L"krCreateVarHashMapFromJson(1)", L"INVALID", {L"invalid input"}},
        {L"krCreateVarHashMapFromJson(\"Maps/items.json\", 1)", L"INVALID", {L"invalid input"}},
    });
    // The broken files above are reported as error information and must not count as failed
    // checks.
    EXPECT_FALSE(f.log.Contains(L"FAILED CHECK"));
}

// What a script names stays inside the data directory.
TEST_F(HashMapBuiltinsTest, FromJsonRefusesPathsOutsideTheDataDirectory)
{
    // Both target files exist, so the refusals below cannot be mistaken for files that are
    // missing.
    f.DataFile("Maps/items.json", R"({"a": 1})");
    f.game.File("outside.json", R"({"a": 1})");
    for (const wchar_t* path : {L"../outside.json", L"Maps/../../outside.json", L"/Maps/items.json"})
    {
        SCOPED_TRACE(NHelper::toUtf8(path));
        f.log.Clear();
        const std::wstring expression = fmt::format(L"krCreateVarHashMapFromJson(\"{}\")", path);
        // The script gets the same text as for a missing file; only the log tells that the path
        // was refused.
        f.Check({{expression, L"INVALID", {fmt::format(L"failed to load: '{}'", path)}}});
        EXPECT_EQ(f.log.Count(fmt::format(L"refused path outside its folder: '{}'", path)), 1u);
    }
}

// A file whose value is no object, or nested deeper than containers may be, is refused with
// one error line and no error information; the failed check of a value that is no object
// carries no information text.
TEST_F(HashMapBuiltinsTest, FromJsonRefusals)
{
    // One level past the limit is enough: the outer object, 99 arrays and the inner object make
    // 101. The far deeper inputs must end in the same log line.
    const struct
    {
        const char* file;
        std::string json;
        std::wstring logged;
    } cases[] = {
        {"Maps/array.json", "[1, 2]", L"value->type == Calc::TokenType::HASH_MAP"},
        {"Maps/text.json", "\"text\"", L"value->type == Calc::TokenType::HASH_MAP"},
        {"Maps/null.json", "null", L"value->type == Calc::TokenType::HASH_MAP"},
        {"Maps/deep101.json", "{\"x\": " + Nested(99) + "}", L"nests arrays and objects deeper than 100 levels (line 1)"},
        {"Maps/deep150.json", Nested(150), L"nests arrays and objects deeper than 100 levels (line 1)"},
        {"Maps/deep100000.json", Nested(100000), L"nests arrays and objects deeper than 100 levels (line 1)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // The loader starts with the first row's file, so it has to find the later ones although
        // they are written after it started.
        f.DataFile(c.file, c.json);
        // Three rows expect the same log text, so the count of one holds only on an emptied log.
        f.log.Clear();
        const std::wstring path = NHelper::fromUtf8(c.file);
        const Evaluation e = f.Eval(L"krCreateVarHashMapFromJson(\"" + path + L"\")");
        EXPECT_EQ(Show(e.value), L"INVALID");
        EXPECT_TRUE(e.errors.empty());
        EXPECT_EQ(f.log.Count(c.logged), 1u);
        EXPECT_TRUE(f.log.Contains(path));
        EXPECT_TRUE(f.log.Contains(L"invalid calc expression"));
        EXPECT_FALSE(f.log.Contains(L"INFO:"));
    }
}

} // namespace
