/*
 * Pins the behaviour of a variable record: which token each constructor makes, how setters and
 * copies treat that token, when two records are equal, how ranges are spelled and which texts pass
 * as names. Most tests walk a table of rows, and a refused operation counts as correct only if it
 * also logs its failed condition. Reported data checks are therefore forgotten around each test
 * and between rows that expect the same text. Name checking also depends on the command manager's
 * type map, which the last test fills and tears down itself.
 */
#include "commands/CommandMgr.h"
#include "expr/VNVar.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace krw;
using Calc::Token;
using Calc::TokenType;

namespace {

class VNVarTest : public testing::Test
{
protected:
    void SetUp() override { ForgetReportedDataChecks(); }
    void TearDown() override { ForgetReportedDataChecks(); }

    krwtest::LogCapture log;
};

TEST_F(VNVarTest, DefaultRecord)
{
    VNVar var;
    EXPECT_EQ(var.range, VNVarRange::TEMP_LOCAL);
    EXPECT_EQ(var.GetRangeString(), L"TEMP_LOCAL");
    ASSERT_TRUE(var.value);
    EXPECT_EQ(var.value->type, TokenType::UNDEFINED);
    EXPECT_EQ(var.GetString(), L"undefined");
    EXPECT_TRUE(var.created_at.empty());
    EXPECT_TRUE(log.Texts().empty());

    // An undefined token is neither number nor flag, so both getters fall back to 0.0 and false
    // and log their condition. These calls must stay below the empty-log assertion.
    EXPECT_EQ(var.GetNumber(), 0.0);
    EXPECT_TRUE(log.Contains(L"FAILED CHECK: value && value->IsNumber()"));
    EXPECT_FALSE(var.GetBool());
    EXPECT_TRUE(log.Contains(
        L"FAILED CHECK: value && (value->type == Calc::TokenType::BTRUE || value->type == Calc::TokenType::BFALSE)"));
}

TEST_F(VNVarTest, Constructors)
{
    struct Case
    {
        const char* what;
        VNVar var;
        TokenType type;
        // A string keeps its quotes here, so ab is stored as four characters, while GetString
        // gives the text without them. Flags store their word, numbers leave this empty.
        std::wstring literal;
        double number;
    };
    // The token type follows the value and not the C++ argument type: 2.0f becomes INTEGER, 0.1f
    // FLOAT.
    const Case cases[] = {
        {"2.0 is whole", VNVar(2.0f, VNVarRange::DATA), TokenType::INTEGER, L"", 2.0},
        {"0.1 at single precision", VNVar(0.1f, VNVarRange::DATA), TokenType::FLOAT, L"", static_cast<double>(0.1f)},
        {"a double goes through single precision", VNVar(0.1, VNVarRange::DATA), TokenType::FLOAT, L"",
         static_cast<double>(0.1f)},
        {"-3", VNVar(-3, VNVarRange::GLOBAL), TokenType::INTEGER, L"", -3.0},
        {"text", VNVar(L"ab", VNVarRange::SYSTEM), TokenType::STRING, L"\"ab\"", 0.0},
        {"true", VNVar(true, VNVarRange::SYSTEM), TokenType::BTRUE, L"true", 0.0},
        {"false", VNVar(false, VNVarRange::SYSTEM), TokenType::BFALSE, L"false", 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.var.value);
        EXPECT_EQ(c.var.value->type, c.type);
        EXPECT_EQ(c.var.value->literal, c.literal);
        EXPECT_EQ(c.var.value->number, c.number);
        EXPECT_TRUE(c.var.created_at.empty());
    }
    EXPECT_EQ(VNVar(0.1f, VNVarRange::DATA).GetNumber(), static_cast<double>(0.1f));
    // 0.1f widened to double is about 0.1000000015, so equality with the double 0.1 would mean
    // that the value had not passed through single precision.
    EXPECT_NE(VNVar(0.1f, VNVarRange::DATA).GetNumber(), 0.1);
}

TEST_F(VNVarTest, SettersFollowTheNumberAndReplaceTheToken)
{
    VNVar var(3, VNVarRange::SYSTEM);
    // A second reference to the first token: a setter that edited the token in place would change
    // the number seen through it.
    const Calc::TokenPtr before = var.value;
    ASSERT_TRUE(var.SetFromNum(2.5f));
    EXPECT_EQ(var.value->type, TokenType::FLOAT);
    EXPECT_EQ(var.GetNumber(), 2.5);
    // A token handed out before keeps the old number.
    EXPECT_EQ(before->type, TokenType::INTEGER);
    EXPECT_EQ(before->number, 3.0);
    // 4.0f is whole, so the record goes from FLOAT back to INTEGER; the number type is chosen anew
    // by this set.
    ASSERT_TRUE(var.SetFromNum(4.0f));
    EXPECT_EQ(var.value->type, TokenType::INTEGER);

    VNVar flag(false, VNVarRange::SYSTEM);
    ASSERT_TRUE(flag.SetFromBool(true));
    EXPECT_TRUE(flag.GetBool());
    VNVar text(L"a", VNVarRange::DATA);
    ASSERT_TRUE(text.SetFromString(L"b c"));
    EXPECT_EQ(text.GetString(), L"b c");
    EXPECT_TRUE(log.Texts().empty());
}

TEST_F(VNVarTest, SettersRefuseAnotherKind)
{
    struct Case
    {
        const char* what;
        VNVar var;
        std::function<bool(VNVar&)> set;
        std::wstring condition;
    };
    const std::wstring boolCondition =
        L"value && (value->type == Calc::TokenType::BTRUE || value->type == Calc::TokenType::BFALSE)";
    // Not const, because each row's setter runs on the record stored in the row.
    Case cases[] = {
        {"number into true", VNVar(true, VNVarRange::SYSTEM), [](VNVar& v) { return v.SetFromNum(1.0f); },
         L"value && value->IsNumber()"},
        {"flag into text", VNVar(L"x", VNVarRange::DATA), [](VNVar& v) { return v.SetFromBool(true); }, boolCondition},
        {"text into number", VNVar(5, VNVarRange::DATA), [](VNVar& v) { return v.SetFromString(L"y"); },
         L"value && value->type == Calc::TokenType::STRING"},
        {"number into undefined", VNVar(), [](VNVar& v) { return v.SetFromNum(1.0f); }, L"value && value->IsNumber()"},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first and last rows expect the same condition text, so both the memory of reported
        // checks and the log start fresh for each row.
        ForgetReportedDataChecks();
        log.Clear();
        // The pointer shows that no other token was put in, and the deep copy below shows that the
        // kept token was not edited.
        const Calc::TokenPtr before = c.var.value;
        const VNVar copy = c.var;
        EXPECT_FALSE(c.set(c.var));
        EXPECT_EQ(c.var.value, before);
        EXPECT_TRUE(c.var == copy);
        EXPECT_TRUE(log.Contains(L"FAILED CHECK: " + c.condition));
        EXPECT_FALSE(log.Contains(L"INFO:")) << "a setter's check carries its own text only";
    }
}

TEST_F(VNVarTest, CopiesAreDeep)
{
    VNVar source;
    source.range = VNVarRange::DATA;
    auto list = std::make_shared<Calc::ListToken>();
    list->elements.push_back(Token::CreateNumber(1));
    source.value = list;
    source.created_at = L"/scripts/a.txt:4";

    VNVar constructed(source);
    VNVar assigned;
    assigned = source;
    for (const VNVar* copy : {&constructed, &assigned})
    {
        EXPECT_NE(copy->value, source.value);
        EXPECT_EQ(copy->range, VNVarRange::DATA);
        EXPECT_EQ(copy->created_at, L"/scripts/a.txt:4");
        EXPECT_TRUE(*copy == source);
    }
    // Grows the source from one element to two through the pointer kept in list. A copy sharing
    // that token would now also hold two and still equal the source.
    list->elements.push_back(Token::CreateNumber(2));
    for (const VNVar* copy : {&constructed, &assigned})
    {
        EXPECT_EQ(static_cast<const Calc::ListToken&>(*copy->value).elements.size(), 1u);
        EXPECT_FALSE(*copy == source);
    }
    assigned = assigned; // self-assignment keeps everything
    // An assignment that dropped its old token before cloning the source's would lose the list
    // here.
    EXPECT_EQ(static_cast<const Calc::ListToken&>(*assigned.value).elements.size(), 1u);
}

TEST_F(VNVarTest, Equality)
{
    VNVar a(5, VNVarRange::DATA);
    VNVar b(5, VNVarRange::DATA);
    b.created_at = L"elsewhere";
    EXPECT_TRUE(a == b); // created_at is not compared
    EXPECT_FALSE(a == VNVar(5, VNVarRange::GLOBAL));
    EXPECT_FALSE(a == VNVar(6, VNVarRange::DATA));
    EXPECT_FALSE(a == VNVar(L"5", VNVarRange::DATA));
}

TEST_F(VNVarTest, RangeTexts)
{
    // Plain integers tie each enumerator's numeric value to its text, so reordering the enum fails
    // here. They also reach 6 and -1, one step past either end.
    const std::pair<int, std::wstring> cases[] = {
        {0, L"TEMP_LOCAL"}, {1, L"TEMP_GLOBAL"}, {2, L"DATA"}, {3, L"GLOBAL"},
        {4, L"SYSTEM"},     {5, L"SYSTEM_NON_MODIFIABLE"},      {6, L"undefined"}, {-1, L"undefined"},
    };
    for (const auto& [range, text] : cases)
        EXPECT_EQ(GetVNVarRangeString(static_cast<VNVarRange>(range)), text) << range;
    EXPECT_TRUE(log.Contains(L"FAILED CHECK: false"));
    EXPECT_FALSE(log.Contains(L"INFO:")) << "the check carries its own text only";
}

TEST_F(VNVarTest, ValidNames)
{
    // Refused are the empty name, a leading digit, the exact words true and false, the characters
    // . / * & and blanks, including tab, U+00A0 and U+3000. The words all and camera pass because
    // this test configures no type words; the next one does and expects both to be refused.
    const std::pair<std::wstring, bool> cases[] = {
        {L"", false},       {L"1abc", false},     {L"9", false},        {L"true", false},
        {L"false", false},  {L"a.b", false},      {L"a/b", false},      {L"a*b", false},
        {L"a&b", false},    {L"a b", false},      {L"a\tb", false},     {L"a\u3000b", false},
        {L"a\u00a0", false}, {L" a", false},      {L"abc1", true},      {L"True", true},
        {L"a-b", true},     {L"a+b", true},       {L"_x", true},        {L"\u304b\u306a", true},
        {L"-1", true},      {L"{{x}}", true},     {L"all", true},       {L"camera", true},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(IsValidVarName(name), valid) << NHelper::toUtf8(name);
}

TEST_F(VNVarTest, TypeWordsOfTheCommandConfigurationAreNoNames)
{
    CCommandMgr::CreateInstance();
    CCommandMgr::TypeMap& types = CCommandMgr::GetInstance().GetTypeMap();
    using Type = CCommandMgr::TypeMap::key_type;
    // A type may carry several names and each is reserved: alle and bild stand second in their
    // lists. Matching is exact, so All and all_ remain usable.
    types[Type(1)].names = {L"all", L"alle"};   // all
    types[Type(36)].names = {L"camera"};        // sysCamera
    types[Type(37)].names = {L"backlog"};       // sysBacklog
    types[Type(5)].names = {L"cg", L"bild"};    // cg

    const std::pair<std::wstring, bool> cases[] = {
        {L"all", false},  {L"alle", false}, {L"camera", false}, {L"backlog", false},
        {L"bild", false}, {L"All", true},   {L"all_", true},
        // Compared as written: a name is never evaluated to learn whether it is a type word.
        {L"{{\"all\"}}", true},
        {L"(\"all\")", true},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(IsValidVarName(name), valid) << NHelper::toUtf8(name);
    // The loop uses EXPECT, which does not return early, so this line is reached and the type
    // words do not carry over into other tests.
    CCommandMgr::DestroyInstance();
}

} // namespace
