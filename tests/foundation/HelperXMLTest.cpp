/*
 * Checks how NHelperXML finds or adds nodes, reads and writes attributes and judges whole
 * documents, using small pugixml documents built inside the tests. Most tests are tables: a row
 * holds the input and the expected results, and one loop sends the rows through the functions
 * under test. The readers are checked for the moment they turn to the caller's fallback, the
 * writers for the exact text they store. The parsing tests at the end check the limits on size and
 * depth, the message made for each kind of refusal, and the state the document is left in.
 */
#include "foundation/HelperXML.h"

#include "foundation/Helper.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>
#include <string>

using namespace krw;

// ---- Node helpers ----------------------------------------------------------------------

TEST(HelperXMLNodes, GetOrAddFindsTheFirstOrAppends)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<root a="1"><item id="x"/><other id="y"/><item id="z"/></root>)"));
    pugi::xml_node root = doc.child("root");

    // Two children are called item, and child() returns the first, so this shows that the search
    // stops there. Node handles compare by the node they point to, so equal content in another
    // node would not pass.
    EXPECT_EQ(NHelperXML::getOrAddChild(root, "item"), root.child("item"));
    pugi::xml_node added = NHelperXML::getOrAddChild(root, "fresh");
    EXPECT_EQ(added, root.last_child());

    // The flag beside the attribute is what tells a found one from a new one. The value could not:
    // a new attribute reads as an empty text, just like an existing attribute with an empty value.
    auto [existing, wasAdded] = NHelperXML::getOrAddAttribute(root, "a");
    EXPECT_FALSE(wasAdded);
    EXPECT_STREQ(existing.value(), "1");
    auto [fresh, freshAdded] = NHelperXML::getOrAddAttribute(root, "b");
    EXPECT_TRUE(freshAdded);
    EXPECT_EQ(fresh, root.last_attribute());
    EXPECT_STREQ(fresh.value(), "");

    // Any element name matches; only a missing value adds a child of the given name.
    EXPECT_EQ(NHelperXML::getOrAddChildByAttribute(root, "item", "id", "y"), root.child("other"));
    // No child has the id "new", so one is appended after "fresh", with both its name and the
    // searched attribute filled in. A second call with the same arguments would therefore find it.
    pugi::xml_node byValue = NHelperXML::getOrAddChildByAttribute(root, "item", "id", "new");
    EXPECT_EQ(byValue, root.last_child());
    EXPECT_STREQ(byValue.name(), "item");
    EXPECT_STREQ(byValue.attribute("id").value(), "new");
}

// ---- Attribute readers -----------------------------------------------------------------

TEST(HelperXMLAttributes, NumbersAndFlagsReadTheFallbackOnlyWhenMissingOrEmpty)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        R"(<n int="12" negative="-7" empty="" word="abc" real="2.5" exponent="1e3" yes="true" one="1" zero="0" no="false"/>)"));
    const pugi::xml_node node = doc.child("n");

    // One row for one attribute name; the columns are what the readers give when called with the
    // fallbacks noted beside them. The fallbacks are all different from 0 and false, so a fallback
    // cannot be mistaken for a failed conversion.
    struct Case
    {
        const char* name;
        bool hasValue;
        int32_t intValue;   // fallback 5
        float floatValue;   // fallback 0.75
        double doubleValue; // fallback 0.25
        bool boolValue;     // fallback true
    };
    // The same text can read differently by type. "1e3" is 1 as an integer, because reading stops
    // at the e, but 1000 as a float, and true as a flag because it starts with 1. "2.5" is cut to
    // 2, and as a flag it is false, since 2 is not among the accepted first letters.
    const Case cases[] = {
        {"missing", false, 5, 0.75f, 0.25, true},
        {"empty", false, 5, 0.75f, 0.25, true},
        {"int", true, 12, 12.0f, 12.0, true},
        {"negative", true, -7, -7.0f, -7.0, false},
        // A text that is there is pugixml's conversion, not the fallback: no number reads as
        // 0, and a flag is true when the text starts with 1, t, T, y or Y.
        {"word", true, 0, 0.0f, 0.0, false},
        {"real", true, 2, 2.5f, 2.5, false},
        {"exponent", true, 1, 1000.0f, 1000.0, true},
        {"yes", true, 0, 0.0f, 0.0, true},
        {"one", true, 1, 1.0f, 1.0, true},
        {"zero", true, 0, 0.0f, 0.0, false},
        {"no", true, 0, 0.0f, 0.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // For "missing" this is a null attribute, so the overloads that take an attribute are also
        // tried with nothing behind the handle. Both overloads must agree on each row. The
        // floating-point results can be compared exactly because the expected values have exact
        // binary forms.
        const pugi::xml_attribute attribute = node.attribute(c.name);
        EXPECT_EQ(NHelperXML::HasValue(node, c.name), c.hasValue);
        EXPECT_EQ(NHelperXML::HasValue(attribute), c.hasValue);
        EXPECT_EQ(NHelperXML::ReadInt(node, c.name, 5), c.intValue);
        EXPECT_EQ(NHelperXML::ReadInt(attribute, 5), c.intValue);
        EXPECT_EQ(NHelperXML::ReadFloat(node, c.name, 0.75f), c.floatValue);
        EXPECT_EQ(NHelperXML::ReadFloat(attribute, 0.75f), c.floatValue);
        EXPECT_EQ(NHelperXML::ReadDouble(node, c.name, 0.25), c.doubleValue);
        EXPECT_EQ(NHelperXML::ReadDouble(attribute, 0.25), c.doubleValue);
        EXPECT_EQ(NHelperXML::ReadBool(node, c.name, true), c.boolValue);
        EXPECT_EQ(NHelperXML::ReadBool(attribute, true), c.boolValue);
    }
    // A false fallback is kept the same way.
    EXPECT_FALSE(NHelperXML::ReadBool(node, "missing", false));
    EXPECT_FALSE(NHelperXML::ReadBool(node, "empty", false));
}

TEST(HelperXMLAttributes, TextKeepsAnEmptyValueAndReadsTheFallbackOnlyWhenMissing)
{
    pugi::xml_document doc;
    // latin: a title written in another encoding, whose byte E9 is no UTF-8.
    ASSERT_TRUE(doc.load_string("<n name=\"caf\xC3\xA9\" empty=\"\" latin=\"caf\xE9 noir\"/>"));
    const pugi::xml_node node = doc.child("n");

    struct Case
    {
        const char* name;
        std::wstring fallback;
        std::wstring expected;
    };
    // In the latin row E9 announces a three-byte UTF-8 sequence, but a space follows instead of a
    // continuation byte. The conversion fails, and the reader answers with the fixed text
    // invalid_string, not with the caller's fallback: the attribute is there, so the fallback does
    // not apply.
    const Case cases[] = {
        {"name", L"other", L"caf\u00e9"},
        {"empty", L"other", L""},
        {"missing", L"other", L"other"},
        {"missing", L"", L""},
        {"latin", L"other", L"invalid_string"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NHelperXML::ReadText(node, c.name, c.fallback), c.expected);
    }
    // Leaving out the fallback gives an empty text for a missing attribute.
    EXPECT_EQ(NHelperXML::ReadText(node, "missing"), L"");
}

// ---- Attribute writers -----------------------------------------------------------------

TEST(HelperXMLAttributes, WritersAppendInOrderAndReadBack)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("n");
    NHelperXML::WriteText(node, "name", L"caf\u00e9");
    NHelperXML::WriteInt(node, "count", -3);
    NHelperXML::WriteFloat(node, "scale", 0.5f);
    NHelperXML::WriteText(node, "empty", L"");
    // An existing name is not replaced: writers append.
    NHelperXML::WriteInt(node, "count", 4);

    // The attributes stand in the order of the calls, with count in there twice. The pugixml tree
    // accepts the repeated name, so a caller who wants one value per name must not write it twice.
    EXPECT_EQ(krwtest::XmlText(node), R"(<n name="café" count="-3" scale="0.5" empty="" count="4"/>)");
    EXPECT_EQ(NHelperXML::ReadText(node, "name"), L"caf\u00e9");
    // A lookup by name returns the first match, so the later 4 stays hidden behind the -3.
    EXPECT_EQ(NHelperXML::ReadInt(node, "count", 0), -3);
    EXPECT_EQ(NHelperXML::ReadFloat(node, "scale", 0.0f), 0.5f);
    EXPECT_EQ(NHelperXML::ReadText(node, "empty", L"fallback"), L"");
}

// Saves must keep their bytes: the number writers print what pugixml's own set_value
// prints, checked against it on values where printing goes wrong (ties at the last digit,
// whole numbers at the edge of the digits, zeros, subnormals, the largest values, NaN and
// infinities) and on random bit patterns.
TEST(HelperXMLAttributes, NumberWritersPrintWhatPugixmlPrints)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("n");
    pugi::xml_attribute ours = node.append_attribute("ours");
    pugi::xml_attribute theirs = node.append_attribute("theirs");
    // Stores the value by both routes and compares the two texts. Comparing numbers would not do:
    // NaN is unequal to itself, and -0 equals 0 although they print differently. Both attributes
    // are overwritten by the next value, so after a failure they still hold the two texts that the
    // message prints.
    const auto sameFloat = [&](float value) {
        NHelperXML::SetFloat(ours, value);
        theirs.set_value(value);
        return std::string(ours.value()) == theirs.value();
    };
    const auto sameDouble = [&](double value) {
        NHelperXML::SetDouble(ours, value);
        theirs.set_value(value);
        return std::string(ours.value()) == theirs.value();
    };

    // 1234567.125 has ten significant digits, so cut to nine it lies exactly halfway between
    // 1234567.12 and 1234567.13. 999999936 is the last float before 1e9, which puts the two on
    // either side of the step from nine to ten digits. 16777217 has no float of its own and
    // becomes 16777216.
    const float floats[] = {0.f, -0.f, 1.f, -1.f, 0.1f, 0.5f, 2.5f, 100.f, 127.5f, 1.f / 3.f, 1234567.125f,
                            1234567.375f, 999999936.f, 1e9f, -1e9f, 16777217.f, 1e20f, 1e-7f, 1e-30f, 1e-45f,
                            -1e-45f, 3.40282347e38f, -3.40282347e38f, std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float value : floats)
        EXPECT_TRUE(sameFloat(value)) << value << " printed " << ours.value() << ", pugixml " << theirs.value();
    // Doubles near 1e17 are 16 apart, so 99999999999999984 is the last one before it. 5e-324 is
    // the smallest subnormal and 1.7976931348623157e308 the largest finite value.
    const double doubles[] = {0.0, -0.0, 0.1, 2.5, 1e12, 2500.5, 1e17, -1e17, 99999999999999984.0,
                              123456789012345678.0, 0.30000000000000004, 5e-324, 1.7976931348623157e308,
                              std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()};
    for (double value : doubles)
        EXPECT_TRUE(sameDouble(value)) << value << " printed " << ours.value() << ", pugixml " << theirs.value();

    // The seed is fixed and the standard defines the generator's sequence, so a mismatch comes
    // back on the next run.
    std::mt19937_64 random(71);
    // Mismatches are counted and checked once after the loop. A general difference then gives one
    // failure for each type instead of up to 200000.
    int floatMismatches = 0;
    int doubleMismatches = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const uint64_t bits = random();
        // Every exponent comes up in the bit patterns; whole numbers and short fractions come
        // up in the scaled integers.
        floatMismatches += !sameFloat(std::bit_cast<float>(uint32_t(bits)));
        // The remainder runs from 0 to 4000000, so the integer lies between -2000000 and 2000000
        // and the value between -31250 and 31250, in steps of 1/64. Such integers fit a float
        // exactly, and dividing by a power of two loses nothing. The double below works alike, in
        // steps of 1/1024 up to 97656250 either way.
        floatMismatches += !sameFloat(float(int64_t(bits % 4000001) - 2000000) / 64.f);
        doubleMismatches += !sameDouble(std::bit_cast<double>(bits));
        doubleMismatches += !sameDouble(double(int64_t(bits % 200000000001) - 100000000000) / 1024.0);
    }
    EXPECT_EQ(floatMismatches, 0);
    EXPECT_EQ(doubleMismatches, 0);
}

// Saves must keep their bytes: a text is written as its UTF-8 conversion up to the first
// NUL, whatever its length and letters.
TEST(HelperXMLAttributes, TextWriterStoresTheUtf8UpToTheFirstNul)
{
    // The rows built on this text try lengths of 255, 256 and 257 characters, and 255 followed by
    // a NUL or by a letter that needs two bytes.
    const std::wstring ascii255(255, L'a');
    struct Case
    {
        std::wstring text;
        std::string stored;
    };
    // A lone surrogate (D800) and a value past the Unicode range (-1) are no characters, so each
    // becomes U+FFFD, stored as EF BF BD. 1F600 in a single element needs a 32-bit wchar_t. Texts
    // with a NUL inside are built with an explicit length, because the constructor would otherwise
    // stop at the NUL itself. Markup characters are expected unescaped: value() gives the plain
    // text, and escaping belongs to saving.
    const Case cases[] = {
        {L"", ""},
        {L"vn_screen_space_main", "vn_screen_space_main"},
        {L"<&\"'>\t\n", "<&\"'>\t\n"},
        {ascii255, std::string(255, 'a')},
        {ascii255 + L"b", std::string(255, 'a') + "b"},
        {ascii255 + L"bc", std::string(255, 'a') + "bc"},
        {std::wstring(3000, L'z'), std::string(3000, 'z')},
        {L"caf\u00e9", "caf\xc3\xa9"},
        {L"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac"},
        {std::wstring(1, wchar_t(0x1F600)), "\xf0\x9f\x98\x80"},
        {std::wstring(1, wchar_t(0xD800)) + L"x", "\xef\xbf\xbdx"},
        {std::wstring(1, wchar_t(-1)), "\xef\xbf\xbd"},
        {std::wstring(L"ab\0cd", 5), "ab"},
        {std::wstring(L"ab\0\u00e9", 4), "ab"},
        {std::wstring(L"\u00e9\0ab", 4), "\xc3\xa9"},
        {ascii255 + std::wstring(L"\0x", 2), std::string(255, 'a')},
        {ascii255 + L"\u00e9", std::string(255, 'a') + "\xc3\xa9"},
    };
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("n");
    for (const Case& c : cases)
    {
        NHelperXML::WriteText(node, "t", c.text);
        // Each round appends another attribute named t to the same node, so a lookup by name would
        // return the first row's value. The last attribute is the one just written.
        const pugi::xml_attribute written = node.last_attribute();
        EXPECT_STREQ(written.name(), "t");
        EXPECT_EQ(std::string(written.value()), c.stored) << NHelper::toUtf8(c.text);
    }
}

// ---- Documents read from outside -------------------------------------------------------

TEST(HelperXMLDocuments, ParseTellsEmptyUnparsableTooLargeAndTooDeepApart)
{
    using NHelperXML::kMaxXmlDepth;
    using NHelperXML::XmlLoadStatus;
    // maxBytes comes last and has a default, so rows that are not about size can leave it out and
    // are read without a limit.
    struct Case
    {
        const char* name;
        std::string bytes;
        XmlLoadStatus status;
        std::string line; // Describe("f.xml")
        size_t maxBytes = NHelperXML::kUnboundedXmlBytes;
    };
    const Case cases[] = {
        {"a document", "<a><b/></a>", XmlLoadStatus::Loaded, ""},
        {"as large as allowed", "<a><b/></a>", XmlLoadStatus::Loaded, "", 11},
        {"one byte larger", "<a><b/></a>", XmlLoadStatus::TooLarge, "f.xml holds 11 bytes, more than 10", 10},
        {"empty", "", XmlLoadStatus::Empty, "f.xml is empty"},
        {"only blanks", "  \n ", XmlLoadStatus::Unparsable,
         "f.xml cannot be parsed: No document element found at offset 4 (line 2)"},
        {"not xml", "plain words", XmlLoadStatus::Unparsable,
         "f.xml cannot be parsed: No document element found at offset 11 (line 1)"},
        {"garbled", "<a><b></a>", XmlLoadStatus::Unparsable,
         "f.xml cannot be parsed: Start-end tags mismatch at offset 8 (line 1)"},
        {"wrong closing tag three lines down", "<Wendmark>\n\t<Settings NovelTitle=\"x\">\n</Wendmark>\n",
         XmlLoadStatus::Unparsable, "f.xml cannot be parsed: Start-end tags mismatch at offset 40 (line 3)"},
        {"cut inside a tag", "<Wendmark>\n<Settings", XmlLoadStatus::Unparsable,
         "f.xml cannot be parsed: Error parsing start element tag at offset 19 (line 2)"},
        {"as deep as allowed", krwtest::NestedElements("e", kMaxXmlDepth), XmlLoadStatus::Loaded, ""},
        {"one level deeper", krwtest::NestedElements("e", kMaxXmlDepth + 1), XmlLoadStatus::TooDeep,
         "f.xml is nested 257 levels deep, more than 256"},
        {"a hundred thousand levels", krwtest::NestedElements("e", 100000), XmlLoadStatus::TooDeep,
         "f.xml is nested 100000 levels deep, more than 256"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc;
        // Without earlier content, the checks at the end of the loop could not tell a document
        // that was cleared from one that was never touched.
        doc.append_child("left_over");
        const NHelperXML::XmlLoadResult result = NHelperXML::ParseDocument(doc, c.bytes, c.maxBytes);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(static_cast<bool>(result), c.status == XmlLoadStatus::Loaded);
        EXPECT_EQ(result.Describe("f.xml"), c.line);
        // A refused document leaves nothing behind, neither its part nor what was there.
        if (!result)
        {
            EXPECT_FALSE(doc.first_child());
        }
        else
        {
            EXPECT_STRNE(doc.first_child().name(), "left_over");
        }
    }
}

TEST(HelperXMLDocuments, DepthCountsNestedElementsOnly)
{
    struct Case
    {
        const char* text;
        size_t depth;
    };
    // The depth is that of the deepest branch, whichever comes first: b and c swap places in two
    // rows and both give 3. Comments and text add no level. In the last row two elements stand
    // side by side at the top, and the deeper one decides.
    const Case cases[] = {
        {"<a/>", 1},
        {"<a>text</a>", 1},
        {"<a><b/><c><d/></c></a>", 3},
        {"<a><c><d/></c><b/></a>", 3},
        {"<!-- note --><a><b>text<c/></b></a>", 3},
        {"<a/><b><c/></b>", 2},
    };
    for (const Case& c : cases)
    {
        pugi::xml_document doc;
        // By default pugixml drops comments while parsing. Without this flag the row with a
        // comment would have no comment node for the count to pass over.
        ASSERT_TRUE(doc.load_string(c.text, pugi::parse_default | pugi::parse_comments)) << c.text;
        EXPECT_EQ(NHelperXML::ElementDepth(doc), c.depth) << c.text;
    }
    // A document without elements has depth 0, so the count starts at 1 with the first element and
    // not with the document node.
    EXPECT_EQ(NHelperXML::ElementDepth(pugi::xml_document()), 0u);
}
