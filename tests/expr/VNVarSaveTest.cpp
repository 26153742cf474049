/*
 * Saves VNVar records to XML with SaveObjToData, reads them back with CreateFromData, and checks
 * what both do with broken input. Two recorders separate the kinds of failure: bad data from a
 * file gives error lines in the log and a default record, while a fault in the engine's own tokens
 * raises a failed check. The golden files fix the exact bytes of the format. Other tests cover
 * number precision, map order, the nesting limit and the removal of an element whose write failed
 * halfway.
 */
#include "expr/VNVar.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <functional>

using namespace krw;
using Calc::Token;
using Calc::TokenPtr;
using Calc::TokenType;

namespace {

// Uses CreateNumberOfType so that the token is INTEGER by request and not by a choice made from
// the value.
TokenPtr Int(double value) { return Token::CreateNumberOfType(TokenType::INTEGER, value); }

// Returns the ListToken type and not a TokenPtr, so a test can still reach elements, for example
// to make a list hold itself.
std::shared_ptr<Calc::ListToken> List(std::initializer_list<TokenPtr> elements)
{
    auto list = std::make_shared<Calc::ListToken>();
    list->elements.assign(elements.begin(), elements.end());
    return list;
}

// Sets the fields directly because the tests need control of created_at, which the two-argument
// VNVar constructor does not take.
VNVar Var(TokenPtr value, VNVarRange range, std::wstring created_at)
{
    VNVar var;
    var.range = range;
    var.value = std::move(value);
    var.created_at = std::move(created_at);
    return var;
}

// n lists, each inside the one before; the innermost holds INTEGER 1.
TokenPtr NestedLists(int n)
{
    // The innermost list counts as the first level, so the loop adds n - 1 more: NestedLists(3) is
    // [[[1]]].
    TokenPtr inner = List({Int(1)});
    for (int i = 1; i < n; ++i)
        inner = List({inner});
    return inner;
}

// The XML of n lists nested in one another.
std::string NestedListXml(int n)
{
    // Opens n lists and then closes n, leaving the innermost one empty. Written as text because
    // such input can be deeper than SaveObjToData would agree to write.
    std::string xml = "<vnvar name=\"deep\" range=\"2\" created_at=\"\">";
    for (int i = 0; i < n; ++i)
        xml += "<value type=\"9\" literal=\"LIST\" number=\"0\"><list_content>";
    for (int i = 0; i < n; ++i)
        xml += "</list_content></value>";
    return xml + "</vnvar>";
}

// The reported data checks are state that outlives a single test, so they are reset on both sides:
// a check that an earlier test already tripped can report again here, and nothing is left behind
// for the next one. log and failedChecks are members, which gives each test its own recorders.
class VNVarSaveTest : public testing::Test
{
protected:
    void SetUp() override { ForgetReportedDataChecks(); }
    void TearDown() override { ForgetReportedDataChecks(); }

    krwtest::LogCapture log;
    krwtest::FailedCheckRecorder failedChecks;
};

// Writes each record and compares it byte for byte with its golden file, then reads the golden
// text and not the document just written. Reading and writing are thus checked separately, and a
// mistake made the same way in both cannot cancel out. A change of format shows up here as a
// failure, and existing saves depend on the old one.
TEST_F(VNVarSaveTest, GoldenFilesWriteAndReadBack)
{
    auto map = std::make_shared<Calc::HashMapToken>();
    // The text contains characters that XML has to escape. The key "b" is also inserted before
    // "a", so the golden file does not simply repeat the insertion order.
    map->entries[L"b"] = Token::CreateString(L"x < \"y\" & z");
    map->entries[L"a"] = Int(1);
    struct Case
    {
        const char* file;
        std::wstring name;
        VNVar var;
    };
    const Case cases[] = {
        {"vnvar_integer.xml", L"count", Var(Int(5), VNVarRange::DATA, L"/scripts/start.txt:12")},
        {"vnvar_string.xml", L"greeting", VNVar(L"ab", VNVarRange::GLOBAL)},
        {"vnvar_list.xml", L"items", Var(List({Int(1), List({Token::CreateString(L"in")})}), VNVarRange::DATA, L"")},
        {"vnvar_hashmap.xml", L"table", Var(map, VNVarRange::TEMP_GLOBAL, L"temp. line: set table")},
        {"vnvar_empty_list.xml", L"empty", Var(List({}), VNVarRange::TEMP_LOCAL, L"")},
        {"vnvar_float.xml", L"vn_sysTextSpeed",
         Var(Token::CreateNumberOfType(TokenType::FLOAT, 0.1), VNVarRange::SYSTEM, L"")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::optional<std::string> golden = krwtest::ReadSourceFile(std::string("tests/expr/golden/") + c.file);
        // Ends the test when the file cannot be read, since golden is dereferenced below.
        ASSERT_TRUE(golden) << "golden file missing";

        pugi::xml_document doc;
        ASSERT_TRUE(c.var.SaveObjToData(doc, c.name));
        EXPECT_EQ(krwtest::XmlFileText(doc), *golden);

        pugi::xml_document read;
        ASSERT_TRUE(read.load_buffer(golden->data(), golden->size()));
        pugi::xml_node node = read.child("vnvar");
        EXPECT_EQ(NHelper::fromUtf8(node.attribute("name").as_string()), c.name);
        const VNVar back = VNVar::CreateFromData(node);
        EXPECT_EQ(back.range, c.var.range);
        EXPECT_EQ(back.created_at, c.var.created_at);
        ASSERT_TRUE(back.value);
        EXPECT_TRUE(back.value->IsEqual(*c.var.value));
    }
    // Valid records must pass without a single log line or failed check, in both directions.
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_TRUE(failedChecks.Texts().empty());
}

// Doubles must survive the trip through text bit for bit, which can take up to 17 significant
// digits. The list holds both 0.1 and 0.1f widened to double; they differ only from about the
// ninth digit, so a shorter format would merge them.
TEST_F(VNVarSaveTest, NumbersReadBackExactly)
{
    const double numbers[] = {0.1, 1.0 / 3.0, -2.5e-300, 123456789.125, static_cast<double>(0.1f)};
    for (double number : numbers)
    {
        pugi::xml_document doc;
        ASSERT_TRUE(Var(Token::CreateNumberOfType(TokenType::FLOAT, number), VNVarRange::DATA, L"")
                        .SaveObjToData(doc, L"f"));
        const VNVar back = VNVar::CreateFromData(doc.child("vnvar"));
        EXPECT_EQ(back.value->type, TokenType::FLOAT);
        // Compares the bytes, which is stricter than ==, for which 0.0 and -0.0 are the same.
        EXPECT_EQ(std::memcmp(&back.value->number, &number, sizeof number), 0) << number;
    }
}

TEST_F(VNVarSaveTest, HashMapPairs)
{
    // Written in key order whatever the map's own order, so a save is byte-stable.
    auto map = std::make_shared<Calc::HashMapToken>();
    for (const wchar_t* key : {L"delta", L"alpha", L"charlie", L"bravo", L"Zulu"})
        map->entries[key] = Int(1);
    pugi::xml_document doc;
    ASSERT_TRUE(Var(map, VNVarRange::DATA, L"").SaveObjToData(doc, L"m"));
    std::vector<std::string> keys;
    for (pugi::xml_node pair : doc.child("vnvar").child("value").child("hashmap_content").children("pair"))
        keys.push_back(pair.attribute("name").as_string());
    // The order follows character codes and not the alphabet, so the upper-case "Zulu" comes
    // before "alpha".
    EXPECT_EQ(keys, (std::vector<std::string>{"Zulu", "alpha", "bravo", "charlie", "delta"}));

    // Of two pairs of one name the first read wins.
    const char* twice = R"(<vnvar name="m" range="2" created_at=""><value type="10" literal="HASH_MAP" number="0">
        <hashmap_content>
          <pair name="a"><value type="4" literal="" number="1"/></pair>
          <pair name="a"><value type="4" literal="" number="2"/></pair>
        </hashmap_content></value></vnvar>)";
    pugi::xml_document read;
    ASSERT_TRUE(read.load_string(twice));
    const VNVar back = VNVar::CreateFromData(read.child("vnvar"));
    ASSERT_EQ(back.value->type, TokenType::HASH_MAP);
    const auto& entries = static_cast<const Calc::HashMapToken&>(*back.value).entries;
    // The at() call below needs the entry, so the size is asserted first.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.at(L"a")->number, 1.0);
    // The second pair of the same name is dropped without a log line.
    EXPECT_TRUE(log.Texts().empty());
}

// These inputs are odd but still accepted, and none of them logs anything. A missing range or type
// falls back to a default. A number stored as INTEGER goes through the same conversion as
// CreateNumberOfType, so 2.75 becomes 2 and 1e300 becomes -2147483648.
TEST_F(VNVarSaveTest, ReadTakesOverOnlyWhatTheEngineWrites)
{
    struct Case
    {
        const char* what;
        std::string xml;
        TokenType type;
        double number;
        VNVarRange range;
    };
    const Case cases[] = {
        {"missing range is TEMP_LOCAL", R"(<vnvar name="v"><value type="4" literal="" number="7"/></vnvar>)",
         TokenType::INTEGER, 7.0, VNVarRange::TEMP_LOCAL},
        {"an INTEGER is cut to 32 bits",
         R"(<vnvar name="v" range="5"><value type="4" literal="x" number="2.75"/></vnvar>)", TokenType::INTEGER, 2.0,
         VNVarRange::SYSTEM_NON_MODIFIABLE},
        {"an INTEGER past 32 bits",
         R"(<vnvar name="v" range="3"><value type="4" literal="" number="1e300"/></vnvar>)", TokenType::INTEGER,
         -2147483648.0, VNVarRange::GLOBAL},
        {"missing type is UNDEFINED", R"(<vnvar name="v" range="1"><value/></vnvar>)", TokenType::UNDEFINED, 0.0,
         VNVarRange::TEMP_GLOBAL},
        {"a flag", R"(<vnvar name="v" range="4"><value type="46" literal="true" number="0"/></vnvar>)",
         TokenType::BTRUE, 0.0, VNVarRange::SYSTEM},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml.c_str()));
        const VNVar var = VNVar::CreateFromData(doc.child("vnvar"));
        EXPECT_EQ(var.value->type, c.type);
        EXPECT_EQ(var.value->number, c.number);
        EXPECT_EQ(var.range, c.range);
    }
    EXPECT_TRUE(log.Texts().empty());
}

// One broken part rejects the whole variable, however deep it sits. The result is the default
// record: TEMP_LOCAL, an UNDEFINED value and an empty created_at. Nothing is kept from the parts
// that did parse; the first case loses its valid range and its created_at "here".
TEST_F(VNVarSaveTest, BrokenElementsGiveTheDefaultRecord)
{
    struct Case
    {
        const char* what;
        std::string xml;
        std::vector<std::wstring> lines; // each appears in the error lines
        bool ownTextsOnly = false;       // every line is a check's expression, no INFO
    };
    // The failure is reported again on the way out. For "type 12 deep inside", the element logs
    // its type and the list around it then logs its own check on value. Range is tested as a full
    // integer before it becomes a VNVarRange: 260 is 256 + 4, so narrowing it to 8 bits first
    // would let it pass as 4.
    const Case cases[] = {
        {"no value child", R"(<vnvar name="v" range="2" created_at="here"/>)",
         {L"FAILED CHECK: tstring(node.name()) == L\"value\"", L"FAILED CHECK: ret.value"}, true},
        {"not a vnvar element", R"(<var name="v" range="2"><value type="4" literal="" number="1"/></var>)",
         {L"FAILED CHECK: tstring(vnvar_node.name()) == L\"vnvar\"", L"vnvar_node.name: 'var'"}},
        {"LIST without content", R"(<vnvar name="l" range="2"><value type="9" literal="LIST" number="0"/></vnvar>)",
         {L"FAILED CHECK: content_node", L"FAILED CHECK: ret.value"}, true},
        {"HASH_MAP without content",
         R"(<vnvar name="h" range="2"><value type="10" literal="HASH_MAP" number="0"/></vnvar>)",
         {L"FAILED CHECK: content_node"}, true},
        {"a list element that is no value",
         R"(<vnvar name="l" range="2"><value type="9" literal="LIST" number="0"><list_content>
            <item type="4" literal="" number="1"/></list_content></value></vnvar>)",
         {L"FAILED CHECK: tstring(node.name()) == L\"value\"", L"FAILED CHECK: value"}, true},
        {"a map child that is no pair",
         R"(<vnvar name="h" range="2"><value type="10" literal="HASH_MAP" number="0"><hashmap_content>
            <entry name="a"><value type="4" literal="" number="1"/></entry></hashmap_content></value></vnvar>)",
         {L"FAILED CHECK: tstring(value_node.name()) == L\"pair\""}, true},
        {"a pair without name",
         R"(<vnvar name="h" range="2"><value type="10" literal="HASH_MAP" number="0"><hashmap_content>
            <pair><value type="4" literal="" number="1"/></pair></hashmap_content></value></vnvar>)",
         {L"FAILED CHECK: value_node.attribute(L\"name\")"}, true},
        {"a pair without value",
         R"(<vnvar name="h" range="2"><value type="10" literal="HASH_MAP" number="0"><hashmap_content>
            <pair name="a"/></hashmap_content></value></vnvar>)",
         {L"FAILED CHECK: value_node.child(L\"value\")"}, true},
        {"range 9", R"(<vnvar name="r" range="9"><value type="4" literal="" number="1"/></vnvar>)",
         {L"FAILED CHECK: range >= 0 && range <= 5", L"vnvar: 'r', range: 9"}},
        {"range -1", R"(<vnvar name="r" range="-1"><value type="4" literal="" number="1"/></vnvar>)",
         {L"range: -1"}},
        {"range 260 (would be 4 in 8 bits)",
         R"(<vnvar name="r" range="260"><value type="4" literal="" number="1"/></vnvar>)", {L"range: 260"}},
        {"type 7 (IDENTIFIER)", R"(<vnvar name="t" range="2"><value type="7" literal="x" number="0"/></vnvar>)",
         {L"FAILED CHECK: IsValueKind(type)", L"vnvar: 't', type: 7"}},
        {"type 3 (OBJECT)", R"(<vnvar name="t" range="2"><value type="3" literal="x" number="0"/></vnvar>)",
         {L"type: 3"}},
        {"type 12 deep inside",
         R"(<vnvar name="t" range="2"><value type="9" literal="LIST" number="0"><list_content>
            <value type="12" literal="+" number="0"/></list_content></value></vnvar>)",
         {L"type: 12", L"FAILED CHECK: value"}},
        {"200 levels of nesting", NestedListXml(200),
         {L"FAILED CHECK: depth < Calc::MaxContainerNesting", L"vnvar: 'deep'", L"FAILED CHECK: ret.value"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Several cases trip the same check, such as the three on range, so each must be able to
        // report it anew. The log is cleared with it, or lines from an earlier case could satisfy
        // this one.
        ForgetReportedDataChecks();
        log.Clear();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml.c_str()));
        // Takes the first child whatever its name, because one case has a root element that is not
        // a vnvar.
        const VNVar var = VNVar::CreateFromData(doc.first_child());
        EXPECT_EQ(var.range, VNVarRange::TEMP_LOCAL);
        // Even a failed read gives a token, so callers find an UNDEFINED value and not a null
        // pointer.
        ASSERT_TRUE(var.value);
        EXPECT_EQ(var.value->type, TokenType::UNDEFINED);
        EXPECT_TRUE(var.created_at.empty());
        for (const std::wstring& line : c.lines)
            EXPECT_TRUE(log.Contains(line)) << NHelper::toUtf8(line);
        // An unexpected line of another type fails the case too, not just a missing error.
        for (const krwtest::LogCapture::Line& line : log.Lines())
            EXPECT_EQ(line.type, LogType::Error);
        if (c.ownTextsOnly)
        {
            EXPECT_FALSE(log.Contains(L"INFO:"));
        }
    }
    // Data from outside never raises the fatal box.
    EXPECT_TRUE(failedChecks.Texts().empty());
}

// Save and load share one limit, so whatever can be written can be read again. Exactly
// MaxContainerNesting lists make the round trip, and one more is refused on save.
TEST_F(VNVarSaveTest, NestingBoundIsTheSameBothWays)
{
    pugi::xml_document doc;
    ASSERT_TRUE(Var(NestedLists(Calc::MaxContainerNesting), VNVarRange::DATA, L"").SaveObjToData(doc, L"deep"));
    const VNVar back = VNVar::CreateFromData(doc.child("vnvar"));
    ASSERT_EQ(back.value->type, TokenType::LIST);
    EXPECT_TRUE(back.value->IsEqual(*NestedLists(Calc::MaxContainerNesting)));

    pugi::xml_document deeper;
    EXPECT_FALSE(Var(NestedLists(Calc::MaxContainerNesting + 1), VNVarRange::DATA, L"").SaveObjToData(deeper, L"d"));
    // The refused save leaves the document empty, so no half-written vnvar remains for a later
    // load to find.
    EXPECT_FALSE(deeper.first_child());
    EXPECT_TRUE(log.Contains(L"FAILED CHECK: depth < Calc::MaxContainerNesting"));
    // Too deep a value counts as bad data: it is logged as an error and does not raise a failed
    // check.
    EXPECT_TRUE(failedChecks.Texts().empty());

    // A list that holds itself is refused the same way, in one error line per site.
    auto self = List({Int(1)});
    self->elements.push_back(self);
    log.Clear();
    pugi::xml_document looped;
    EXPECT_FALSE(Var(self, VNVarRange::DATA, L"").SaveObjToData(looped, L"self"));
    EXPECT_FALSE(looped.first_child());
    self->elements.clear(); // break the cycle
}

// A null token sits two lists down, so the write fails after part of the element has been built.
// That element must be removed from the parent again, while the variables saved before and after
// it stay, and saving can go on after a failure.
TEST_F(VNVarSaveTest, AFailedWriteLeavesNoPartialElement)
{
    pugi::xml_document doc;
    pugi::xml_node parent = doc.append_child("Variables");
    ASSERT_TRUE(VNVar(1, VNVarRange::DATA).SaveObjToData(parent, L"before"));
    VNVar broken = Var(List({Int(1), List({Int(2), nullptr})}), VNVarRange::DATA, L"");
    EXPECT_FALSE(broken.SaveObjToData(parent, L"broken"));
    ASSERT_TRUE(VNVar(2, VNVarRange::DATA).SaveObjToData(parent, L"after"));

    std::vector<std::string> names;
    for (pugi::xml_node var : parent.children())
        names.push_back(var.attribute("name").as_string());
    EXPECT_EQ(names, (std::vector<std::string>{"before", "after"}));

    // A missing token is the engine's own fault: a failed check at every level.
    const std::vector<std::wstring> checks = failedChecks.Texts();
    // The checks are listed from the inside out as the recursion unwinds: first the call that
    // received the null token, then the inner list, then the outer list, and last SaveObjToData.
    // The space after "value" keeps the first text from matching a longer name that begins the
    // same way.
    const std::wstring expected[] = {L"FAILED CHECK: value ", L"save_value_to_data_dfs(val, content_node)",
                                     L"save_value_to_data_dfs(val, content_node)",
                                     L"save_value_to_data_dfs(value, var_node)"};
    // Asserted before the loop, since both arrays are indexed by the same counter and checks[0]
    // and checks[3] are read afterwards.
    ASSERT_EQ(checks.size(), std::size(expected));
    for (size_t i = 0; i < checks.size(); ++i)
        EXPECT_NE(checks[i].find(expected[i]), std::wstring::npos) << NHelper::toUtf8(checks[i]);
    EXPECT_NE(checks[0].find(L"FUNCTION:save_value_to_data_dfs"), std::wstring::npos);
    EXPECT_NE(checks[3].find(L"FUNCTION:SaveObjToData"), std::wstring::npos);
}

} // namespace
