/*
 * Turns bytes into a pugixml document and offers the tree and attribute operations used on such
 * documents. ParseDocument checks for no bytes, size, syntax and depth in that order and stops at
 * the first failure, which Describe can put into words. The bool and number readers pass through
 * HasValue, so a missing and an empty attribute both give the fallback, while ReadText keeps an
 * empty text. SetFloat and SetDouble share one printing routine. The Write functions append
 * without looking for an attribute of the same name, so a second call with that name adds a
 * duplicate.
 */
#include "foundation/HelperXML.h"

#include "foundation/Helper.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace krw::NHelperXML {

// ---- Documents read from outside -------------------------------------------------------

std::string XmlLoadResult::Describe(std::string_view file) const
{
    switch (status)
    {
    case XmlLoadStatus::Loaded: return {};
    case XmlLoadStatus::Missing: return fmt::format("{} does not exist", file);
    case XmlLoadStatus::Empty: return fmt::format("{} is empty", file);
    case XmlLoadStatus::Unparsable:
        return fmt::format("{} cannot be parsed: {} at offset {} (line {})", file, description, offset, line);
    case XmlLoadStatus::TooDeep:
        return fmt::format("{} is nested {} levels deep, more than {}", file, depth, kMaxXmlDepth);
    case XmlLoadStatus::TooLarge: return fmt::format("{} holds {} bytes, more than {}", file, bytes, limit);
    }
    // Reached only with a value outside the enumerators, as each of them returns above.
    return {};
}

XmlLoadResult TooLarge(uintmax_t bytes, size_t limit)
{
    XmlLoadResult result;
    result.status = XmlLoadStatus::TooLarge;
    result.bytes = bytes;
    result.limit = limit;
    return result;
}

XmlLoadResult ParseDocument(pugi::xml_document& doc, std::string_view bytes, size_t maxBytes)
{
    XmlLoadResult result;
    // Emptied first, so that the early returns for empty and oversized input leave no earlier tree
    // behind.
    doc.reset();
    if (bytes.empty())
    {
        result.status = XmlLoadStatus::Empty;
        return result;
    }
    // Tested before pugixml copies or parses anything; a size equal to maxBytes still passes.
    if (bytes.size() > maxBytes)
        return TooLarge(bytes.size(), maxBytes);
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
    {
        // A failed parse can leave the nodes read before the error, so they are dropped.
        doc.reset();
        result.status = XmlLoadStatus::Unparsable;
        result.description = parsed.description();
        result.offset = parsed.offset < 0 ? 0 : static_cast<size_t>(parsed.offset);
        const size_t before = std::min(result.offset, bytes.size());
        result.line = 1 + static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + before, '\n'));
        return result;
    }
    const size_t depth = ElementDepth(doc);
    if (depth > kMaxXmlDepth)
    {
        doc.reset();
        result.status = XmlLoadStatus::TooDeep;
        result.depth = depth;
        return result;
    }
    result.status = XmlLoadStatus::Loaded;
    result.utf8 = parsed.encoding == pugi::encoding_utf8;
    return result;
}

// Walks in document order with one node and a counter: down to a first child, else on to the next
// sibling, else up until a parent has one. For a root holding two empty elements, the root is met
// at depth 1 and both children at 2; the climb then reaches top and 2 is returned. A top without
// children gives 0.
size_t ElementDepth(const pugi::xml_node& top)
{
    size_t deepest = 0;
    size_t depth = 1;
    pugi::xml_node node = top.first_child();
    while (node)
    {
        if (node.type() == pugi::node_element)
        {
            // Only elements count: the text inside an element at depth 3 is visited at depth 4 but
            // leaves deepest at 3.
            deepest = std::max(deepest, depth);
            if (pugi::xml_node child = node.first_child())
            {
                node = child;
                ++depth;
                continue;
            }
        }
        // depth must drop with each step up to stay the level of node. Stopping at top keeps the
        // walk out of top's own siblings when top is an inner node.
        while (!node.next_sibling())
        {
            node = node.parent();
            --depth;
            if (!node || node == top)
                return deepest;
        }
        node = node.next_sibling();
    }
    return deepest;
}

// ---- Node helpers ----------------------------------------------------------------------

pugi::xml_node getOrAddChild(pugi::xml_node node, std::string_view name)
{
    // pugixml takes names that end in a NUL, which a string_view does not promise, hence the copy.
    const std::string key(name);
    if (pugi::xml_node child = node.child(key.c_str()))
        return child;
    return node.append_child(key.c_str());
}

std::pair<pugi::xml_attribute, bool> getOrAddAttribute(pugi::xml_node node, std::string_view name)
{
    const std::string key(name);
    if (pugi::xml_attribute attribute = node.attribute(key.c_str()))
        return {attribute, false};
    // On an empty node nothing can be added; the key still counts as added, so the caller
    // saves (and its reader sees an empty value).
    return {node.append_attribute(key.c_str()), true};
}

pugi::xml_node getOrAddChildByAttribute(pugi::xml_node node, std::string_view elementName,
                                        std::string_view attributeName, std::string_view attributeValue)
{
    const std::string attributeKey(attributeName);
    for (pugi::xml_node child : node.children())
    {
        pugi::xml_attribute attribute = child.attribute(attributeKey.c_str());
        // The attribute itself is tested as well, because a missing one also has the value "" and
        // would match an empty attributeValue.
        if (attribute && attributeValue == attribute.value())
            return child;
    }
    pugi::xml_node child = node.append_child(std::string(elementName).c_str());
    child.append_attribute(attributeKey.c_str()).set_value(std::string(attributeValue).c_str());
    return child;
}

// ---- Reading attributes ----------------------------------------------------------------

// A missing attribute's value is the empty text too.
bool HasValue(const pugi::xml_attribute& attribute) { return attribute.value()[0] != '\0'; }

bool HasValue(const pugi::xml_node& node, const char* name) { return HasValue(node.attribute(name)); }

// pugixml's own fallback covers a missing attribute, but an empty text could convert to false or
// 0, so HasValue is asked first here and in the number readers.
bool ReadBool(const pugi::xml_attribute& attribute, bool fallback)
{
    return HasValue(attribute) ? attribute.as_bool(fallback) : fallback;
}

int32_t ReadInt(const pugi::xml_attribute& attribute, int32_t fallback)
{
    return HasValue(attribute) ? attribute.as_int(fallback) : fallback;
}

float ReadFloat(const pugi::xml_attribute& attribute, float fallback)
{
    return HasValue(attribute) ? attribute.as_float(fallback) : fallback;
}

double ReadDouble(const pugi::xml_attribute& attribute, double fallback)
{
    return HasValue(attribute) ? attribute.as_double(fallback) : fallback;
}

bool ReadBool(const pugi::xml_node& node, const char* name, bool fallback)
{
    return ReadBool(node.attribute(name), fallback);
}

int32_t ReadInt(const pugi::xml_node& node, const char* name, int32_t fallback)
{
    return ReadInt(node.attribute(name), fallback);
}

float ReadFloat(const pugi::xml_node& node, const char* name, float fallback)
{
    return ReadFloat(node.attribute(name), fallback);
}

double ReadDouble(const pugi::xml_node& node, const char* name, double fallback)
{
    return ReadDouble(node.attribute(name), fallback);
}

std::wstring ReadText(const pugi::xml_node& node, const char* name, const std::wstring& fallback)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return fallback;
    return NHelper::fromUtf8(attribute.value());
}

// ---- Writing attributes ----------------------------------------------------------------

namespace {

// to_chars in the general format with a precision is specified to print what printf's "%.*g"
// prints, and a whole number below 10^precision prints as its digits either way; the C
// library's printf took most of the time of writing a large save.
template <typename Number>
void SetPrintedNumber(pugi::xml_attribute attribute, Number value, int precision, Number wholeBelow)
{
    // The longest text of 17 digits, such as -1.2345678901234567e-300, has 24 characters, so
    // neither conversion can run out of room and the error code is not looked at.
    char text[64];
    std::to_chars_result printed;
    // Infinity fails the bound and NaN fails the first comparison, so neither reaches the integer
    // cast. Negative zero is left out because the cast would lose its sign and print "0" for "-0".
    // The bounds, at most 1e17, fit in int64_t. As floats, 250 prints as an integer, while 0.1 and
    // 1e9 take the general format and give "0.100000001" and "1e+09".
    if (value == std::trunc(value) && std::fabs(value) < wholeBelow && !(value == 0 && std::signbit(value)))
        printed = std::to_chars(text, text + sizeof text, static_cast<int64_t>(value));
    else
        printed = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    // to_chars writes no closing NUL, so the length has to be passed along.
    attribute.set_value(text, size_t(printed.ptr - text));
}

} // namespace

// The bound must stay 10 to the power of the precision: from there on the general format switches
// to an exponent and the integer digits would differ.
void SetFloat(pugi::xml_attribute attribute, float value) { SetPrintedNumber(attribute, value, 9, 1e9f); }

void SetDouble(pugi::xml_attribute attribute, double value) { SetPrintedNumber(attribute, value, 17, 1e17); }

void WriteInt(pugi::xml_node node, const char* name, int32_t value)
{
    node.append_attribute(name).set_value(value);
}

void WriteFloat(pugi::xml_node node, const char* name, float value) { SetFloat(node.append_attribute(name), value); }

void WriteText(pugi::xml_node node, const char* name, std::wstring_view value)
{
    pugi::xml_attribute attribute = node.append_attribute(name);
    // Most saved texts are short and ASCII, and a large save writes thousands: those are
    // narrowed on the stack rather than converted into a string of their own. Like the
    // converted text's c_str(), the value ends at the first NUL.
    char narrow[256];
    size_t length = 0;
    bool narrowed = true;
    for (; length < value.size(); ++length)
    {
        // Where wchar_t is signed, a negative unit becomes a large number here and so fails the
        // ASCII test below.
        const auto unit = static_cast<uint32_t>(value[length]);
        if (unit == 0)
            break;
        // 256 ASCII characters just fit; a 257th sends the whole text through toUtf8. The NUL test
        // comes first, so a NUL in that place still ends a text that fits.
        if (unit >= 0x80 || length == sizeof narrow)
        {
            narrowed = false;
            break;
        }
        narrow[length] = static_cast<char>(unit);
    }
    if (narrowed)
        attribute.set_value(narrow, length);
    else
        attribute.set_value(NHelper::toUtf8(value).c_str());
}

} // namespace krw::NHelperXML
