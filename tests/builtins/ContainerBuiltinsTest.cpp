// The list and common container built-ins through the expression manager's real table,
// on variables that hold their containers: l = [1, 2, 3], e = [], m = {a: 1, Name: "x"}.

#include "BuiltinsFixture.h"

#include "builtins/ContainerBuiltins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

using namespace builtintest;

namespace {

// Evaluates each built-in the way a script would and checks three things: the answer, the error
// texts and what the call leaves behind in the script variables. SetUp stores three global
// variables, the table rows name them, and the tests read them back through the fixture to see
// changes made in place. A variable holds its token and not a copy, so some tests also write
// straight into the containers between two evaluations.
class ContainerBuiltinsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The variable has to exist before the pushes name it. Each push changes the list that l
        // holds, so the answers of the pushes can be dropped.
        f.SetVar(L"l", f.Eval(L"krCreateVarList(0)").value);
        for (const wchar_t* push : {L"krListPushBack(l, 1)", L"krListPushBack(l, 2)", L"krListPushBack(l, 3)"})
            f.Eval(push);
        f.SetVar(L"e", f.Eval(L"krCreateVarList(0)").value);
        // m must be stored before Map() is called, because Map() looks the variable up by name.
        f.SetVar(L"m", f.Eval(L"krCreateVarHashMap()").value);
        Map()[L"a"] = Calc::Token::CreateNumberOfType(Calc::TokenType::INTEGER, 1);
        Map()[L"Name"] = Calc::Token::CreateString(L"x");
    }
    // The live entries of m, so a write here is seen by the next expression. It needs m to hold a
    // hash map already: the lookup uses at, which throws for an absent name, and the cast is not
    // checked. Call it again after SetUp, which puts a new token into m.
    std::unordered_map<std::wstring, Calc::TokenPtr>& Map()
    {
        return static_cast<Calc::HashMapToken&>(*f.Var(L"m")).entries;
    }

    // GoogleTest builds a new test object for each TEST_F, so the engine pieces and all variables
    // start afresh with every test.
    BuiltinsFixture f;
};

// Each row runs on fresh variables; "after" is the list l (or the map m) once it has run.
TEST_F(ContainerBuiltinsTest, Values)
{
    // The defaults of l and m are their values from SetUp, so a row that leaves them out also
    // asserts that the call, failed or not, changed neither.
    struct Case
    {
        std::wstring expression;
        std::wstring value;
        std::vector<std::wstring> errors = {};
        std::wstring l = L"[1, 2, 3]";
        // Show sorts the keys by character code, which puts the capital N before the small a.
        std::wstring m = L"{Name: \"x\", a: 1}";
    };
    const std::wstring kInvalid = L"INVALID";
    const std::vector<std::wstring> kInvalidInput = {L"invalid input"};
    // Indexes and sizes are cut toward zero: 2.9 becomes 2, so the 9 lands before the 3, and -0.5
    // becomes 0 and is accepted while -1 is refused. Inserting at 3 into three elements is out of
    // range, so krListPushAt cannot append, nor fill an empty list. Pushing l into itself stores
    // [1, 2, 3] as it was before the push. krListIndexEmptyFirst counts undefined and an empty
    // hash map as empty, but not an empty list. krSize counts characters of a string, an escaped
    // quote or an emoji as one each.
    const Case cases[] = {
        {L"krListPushFront(l, 0)", L"[0, 1, 2, 3]", {}, L"[0, 1, 2, 3]"},
        {L"krListPushBack(l, \"s\")", L"[1, 2, 3, \"s\"]", {}, L"[1, 2, 3, \"s\"]"},
        {L"krListPushBack(l, l)", L"[1, 2, 3, [1, 2, 3]]", {}, L"[1, 2, 3, [1, 2, 3]]"},
        {L"krSize(krListPushBack(l, 1))", L"4", {}, L"[1, 2, 3, 1]"},
        {L"krListPushBack(krCreateVarList(0), 1)", L"[1]"},
        {L"krListPushBack(m, 1)", kInvalid, kInvalidInput},
        {L"krListPushBack(l)", kInvalid, kInvalidInput},
        {L"krListAppendBack(l, l)", L"[1, 2, 3, 1, 2, 3]", {}, L"[1, 2, 3, 1, 2, 3]"},
        {L"krListAppendBack(l, e)", L"[1, 2, 3]"},
        {L"krListAppendBack(l, 4)", kInvalid, kInvalidInput},
        {L"krListPopFront(l)", L"[2, 3]", {}, L"[2, 3]"},
        {L"krListPopBack(l)", L"[1, 2]", {}, L"[1, 2]"},
        {L"krListPopFront(e)", kInvalid, {L"list is empty"}},
        {L"krListPopBack(e)", kInvalid, {L"list is empty"}},
        {L"krListPopBack(l, 1)", kInvalid, kInvalidInput},
        {L"krListPushAt(l, 0, 9)", L"[9, 1, 2, 3]", {}, L"[9, 1, 2, 3]"},
        {L"krListPushAt(l, 2.9, 9)", L"[1, 2, 9, 3]", {}, L"[1, 2, 9, 3]"},
        {L"krListPushAt(l, -0.5, 9)", L"[9, 1, 2, 3]", {}, L"[9, 1, 2, 3]"},
        {L"krListPushAt(l, 3, 9)", kInvalid, {L"index: '3' out of range: [0, 2]"}},
        {L"krListPushAt(l, -1, 9)", kInvalid, {L"index: '-1' out of range: [0, 2]"}},
        {L"krListPushAt(e, 0, 9)", kInvalid, {L"index: '0' out of range. list is empty"}},
        {L"krListPushAt(l, \"0\", 9)", kInvalid, kInvalidInput},
        {L"krListPopAt(l, 1)", L"[1, 3]", {}, L"[1, 3]"},
        {L"krListPopAt(l, 3)", kInvalid, {L"index: '3' out of range: [0, 2]"}},
        {L"krListPopAt(e, 0)", kInvalid, {L"index: '0' out of range. list is empty"}},
        {L"krCreateVarList(0)", L"[]"},
        {L"krCreateVarList(2.9)", L"[UNDEFINED, UNDEFINED]"},
        {L"krCreateVarList(2, \"s\")", L"[\"s\", \"s\"]"},
        {L"krCreateVarList(-1)", kInvalid, kInvalidInput},
        {L"krCreateVarList(1000001)", kInvalid, kInvalidInput},
        {L"krCreateVarList(2, undefined)", kInvalid, kInvalidInput},
        {L"krCreateVarList(3, 1, 2)", kInvalid, kInvalidInput},
        {L"krCreateVarList()", kInvalid, kInvalidInput},
        {L"krCreateVarList(\"2\")", kInvalid, kInvalidInput},
        {L"krCopyDeep(l)", L"[1, 2, 3]"},
        {L"krCopyDeep(5, 6)", L"5"},
        {L"krCopyDeep()", kInvalid, kInvalidInput},
        {L"krListIndexEmptyFirst(l)", L"-1"},
        {L"krListIndexEmptyFirst(krListPushBack(krListPushBack(krCreateVarList(1, 1), undefined), "
         L"krCreateVarHashMap()))",
         L"1"},
        {L"krListIndexEmptyFirst(krListPushBack(krCreateVarList(0), krCreateVarList(0)))", L"-1"},
        {L"krListIndexEmptyFirst(krListPushBack(krListPushBack(krCreateVarList(0), \"\"), krCreateVarHashMap()))",
         L"1"},
        {L"krListIndexEmptyFirst(m)", kInvalid, kInvalidInput},
        {L"krSize(l)", L"3"},
        {L"krSize(m)", L"2"},
        {L"krSize(\"\")", L"0"},
        {L"krSize(\"a\\\"b\")", L"3"},
        {L"krSize(\"\U0001F600\")", L"1"},
        {L"krSize(\"a\U0001F600b\")", L"3"},
        {L"krSize(5)", kInvalid, kInvalidInput},
        {L"krIsEmpty(\"\")", L"true"},
        {L"krIsEmpty(e)", L"true"},
        {L"krIsEmpty(l)", L"false"},
        {L"krIsEmpty(m)", L"false"},
        {L"krIsEmpty(krCreateVarHashMap())", L"true"},
        {L"krIsEmpty(true)", kInvalid, kInvalidInput},
        {L"krClear(l)", L"[]", {}, L"[]"},
        {L"krClear(m)", L"{}", {}, L"[1, 2, 3]", L"{}"},
        {L"krClear(5)", kInvalid, {L"invalid token type: NUMBER (INTEGER)"}},
        {L"krClear(\"s\")", kInvalid, {L"invalid token type: STRING"}},
        {L"krClear(l, m)", kInvalid, kInvalidInput},
        {L"krShuffle(e)", L"[]"},
        {L"krShuffle(krCreateVarList(1, 4))", L"[4]"},
        {L"krShuffle(m)", kInvalid, kInvalidInput},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.expression));
        // GoogleTest has already run SetUp once; running it again per row replaces l, e and m.
        // Without it krClear(l) would leave [] for the krClear(m) row, which expects l to be [1,
        // 2, 3].
        SetUp();
        const Evaluation e = f.Eval(c.expression);
        EXPECT_EQ(Show(e.value), c.value);
        EXPECT_EQ(e.errors, c.errors);
        EXPECT_EQ(Show(f.Var(L"l")), c.l);
        EXPECT_EQ(Show(f.Var(L"m")), c.m);
        // No row may change e: pops and inserts on it fail, and a shuffle has nothing to move.
        EXPECT_EQ(Show(f.Var(L"e")), L"[]");
    }
}

TEST_F(ContainerBuiltinsTest, TheChangingBuiltinsAnswerTheVariablesOwnToken)
{
    // Comparing two TokenPtr values compares addresses, so a built-in that answered an equal copy
    // would fail here. Keeping this pointer also keeps the token alive through all the calls.
    const Calc::TokenPtr list = f.Var(L"l");
    // The calls run on one list without a reset, so their order matters. The length goes from 3 to
    // 4, 5, 10, 9, 8, 9 and 8, which keeps each pop and each index 1 valid, and krClear has to
    // come last.
    for (const wchar_t* expression : {L"krListPushBack(l, 4)", L"krListPushFront(l, 0)", L"krListAppendBack(l, l)",
                                      L"krListPopFront(l)", L"krListPopBack(l)", L"krListPushAt(l, 1, 5)",
                                      L"krListPopAt(l, 1)", L"krShuffle(l)", L"krClear(l)"})
    {
        SCOPED_TRACE(NHelper::toUtf8(expression));
        EXPECT_EQ(f.Eval(expression).value, list);
    }
    const Calc::TokenPtr map = f.Var(L"m");
    // The erase goes before the clear, since erasing an absent key fails and would answer INVALID
    // instead of the map.
    EXPECT_EQ(f.Eval(L"krHashMapEraseKey(m, \"a\")").value, map);
    EXPECT_EQ(f.Eval(L"krClear(m)").value, map);
}

TEST_F(ContainerBuiltinsTest, StoredValuesAreCopies)
{
    // b changed afterwards does not change the element pushed into l.
    f.SetVar(L"b", f.Eval(L"krCreateVarList(1, 7)").value);
    // If the push stored b's own token, the push of 8 on the next line would show up in l as [7,
    // 8].
    f.Eval(L"krListPushBack(l, b)");
    f.Eval(L"krListPushBack(b, 8)");
    EXPECT_EQ(Show(f.Var(L"l")), L"[1, 2, 3, [7]]");

    // Each element of a filled list is its own copy.
    f.SetVar(L"maps", f.Eval(L"krCreateVarList(3, m)").value);
    auto& maps = static_cast<Calc::ListToken&>(*f.Var(L"maps")).elements;
    // Emptied directly through the token; if the three elements shared one map, all of them would
    // show as {}.
    static_cast<Calc::HashMapToken&>(*maps[0]).entries.clear();
    EXPECT_EQ(Show(f.Var(L"maps")), L"[{}, {Name: \"x\", a: 1}, {Name: \"x\", a: 1}]");

    // A deep copy's inner lists are new tokens too.
    f.SetVar(L"nested", f.Eval(L"krListPushBack(krCreateVarList(0), l)").value);
    // l ends in [7] by now, so nested is [[1, 2, 3, [7]]].
    const Calc::TokenPtr copy = f.Eval(L"krCopyDeep(nested)").value;
    const auto& original = static_cast<Calc::ListToken&>(*f.Var(L"nested")).elements;
    const auto& copied = static_cast<Calc::ListToken&>(*copy).elements;
    // Stops the test here when the copy has another size, before element 0 is read.
    ASSERT_EQ(copied.size(), 1u);
    // The text alone could not tell a copied inner list from a shared one, so the addresses are
    // compared as well.
    EXPECT_NE(copied[0], original[0]);
    EXPECT_EQ(Show(copy), L"[[1, 2, 3, [7]]]");
}

TEST_F(ContainerBuiltinsTest, IndexWithHashKeyValue)
{
    // rows: [{id: 1}, 5, {id: 2.0}, {id: "3"}, {id: 2}]
    f.SetVar(L"rows", f.Eval(L"krCreateVarList(0)").value);
    // A reference to the variable's own vector, so the assignment below fills the list that the
    // expressions search.
    auto& rows = static_cast<Calc::ListToken&>(*f.Var(L"rows")).elements;
    auto row = [](Calc::TokenPtr id) {
        auto map = std::make_shared<Calc::HashMapToken>();
        map->entries[L"id"] = std::move(id);
        return map;
    };
    // The plain 5 at index 1 is passed over by the search. A value must match in type too:
    // searching for 2 skips the FLOAT at index 2 and finds index 4, while 2.0 finds index 2.
    rows = {row(Calc::Token::CreateNumberOfType(Calc::TokenType::INTEGER, 1)),
            Calc::Token::CreateNumberOfType(Calc::TokenType::INTEGER, 5),
            row(Calc::Token::CreateNumberOfType(Calc::TokenType::FLOAT, 2)), row(Calc::Token::CreateString(L"3")),
            row(Calc::Token::CreateNumberOfType(Calc::TokenType::INTEGER, 2))};
    // A number key names its text: 1 is the key "1".
    f.Eval(L"krListPushBack(rows, m)");
    // The map pushed before this line is a copy without the key "1" and sits at index 5. The one
    // pushed after it has the key, so the search for "one" answers 6.
    Map()[L"1"] = Calc::Token::CreateString(L"one");
    f.Eval(L"krListPushBack(rows, m)");
    f.Check({
        {L"krListIndexWithHashKeyValue(rows, \"id\", 1)", L"0"},
        {L"krListIndexWithHashKeyValue(rows, \"id\", 2)", L"4"},
        {L"krListIndexWithHashKeyValue(rows, \"id\", 2.0)", L"2"},
        {L"krListIndexWithHashKeyValue(rows, \"id\", \"3\")", L"3"},
        {L"krListIndexWithHashKeyValue(rows, \"id\", 3)", L"-1"},
        {L"krListIndexWithHashKeyValue(rows, \"ID\", 1)", L"-1"},
        {L"krListIndexWithHashKeyValue(rows, 1, \"one\")", L"6"},
        {L"krListIndexWithHashKeyValue(rows, true, 1)", L"INVALID", {L"invalid input"}},
        {L"krListIndexWithHashKeyValue(rows, \"id\")", L"INVALID", {L"invalid input"}},
    });
}

TEST_F(ContainerBuiltinsTest, ShuffleGivesEveryOrderEquallyOften)
{
    // A fixed seed makes the counts below the same on each run.
    krw::SeedShuffleEngine(12345);
    f.SetVar(L"s", f.Eval(L"krCreateVarList(0)").value);
    for (const wchar_t* push : {L"krListPushBack(s, 1)", L"krListPushBack(s, 2)", L"krListPushBack(s, 3)"})
        f.Eval(push);
    std::map<std::wstring, int> orders;
    // Each shuffle starts from the order the last one left, which does no harm: a fair shuffle
    // gives each order the same chance from any start. With 60000 draws and a chance of 1/6 the
    // standard deviation is about 91, so the band of 400 either side of 10000 is more than four of
    // them wide.
    for (int i = 0; i < 60000; ++i)
    {
        const Evaluation e = f.Eval(L"krShuffle(s)");
        ASSERT_EQ(e.value, f.Var(L"s"));
        ++orders[Show(e.value)];
    }
    // Every draw is a permutation of the elements, and each of the six orders comes up
    // about 10000 times.
    ASSERT_EQ(orders.size(), 6u);
    for (const auto& [order, count] : orders)
    {
        // Sorting the characters of "[1, 2, 3]" gives two spaces, two commas, the digits and the
        // brackets, so a lost or doubled element changes this text.
        std::wstring sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, L"  ,,123[]") << NHelper::toUtf8(order);
        EXPECT_GE(count, 9600) << NHelper::toUtf8(order);
        EXPECT_LE(count, 10400) << NHelper::toUtf8(order);
    }
}

} // namespace
