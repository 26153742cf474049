#include "foundation/Helper.h"

#include "foundation/LibraryOutput.h"
#include "foundation/Log.h"

#include <algorithm>

namespace NHelper {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// The code point a wide character stands for: surrogates and values beyond U+10FFFF have
// no UTF-8 form and become the replacement character.
char32_t Encodable(wchar_t wc)
{
    const auto cp = static_cast<char32_t>(static_cast<uint32_t>(wc));
    return (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ? kReplacement : cp;
}

size_t EncodedLength(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

char* WriteUtf8(char* out, char32_t cp)
{
    if (cp < 0x80)
    {
        *out++ = static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}
} // namespace

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    appendUtf8(out, text);
    return out;
}

void appendUtf8(std::string& out, std::wstring_view text)
{
    // Every log line is converted when it is written: measuring first and then writing in
    // place costs less than appending byte by byte. Most lines are ASCII up to their end, a
    // byte per character, which the first loop finds without encoding anything.
    size_t ascii = 0;
    while (ascii < text.size() && static_cast<uint32_t>(text[ascii]) < 0x80)
        ++ascii;
    size_t length = ascii;
    for (size_t i = ascii; i < text.size(); ++i)
        length += EncodedLength(Encodable(text[i]));
    const size_t start = out.size();
    out.resize(start + length);
    char* next = out.data() + start;
    for (size_t i = 0; i < ascii; ++i)
        *next++ = static_cast<char>(text[i]);
    for (size_t i = ascii; i < text.size(); ++i)
        next = WriteUtf8(next, Encodable(text[i]));
}

namespace {

// The bytes that may follow a lead byte in second place; every later place takes 80..BF.
// The narrower ranges leave out overlong forms (E0, F0), encoded surrogates (ED) and values
// past U+10FFFF (F4).
struct LeadByte
{
    int extra = 0; // continuation bytes; 0 for a byte that starts no sequence
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
};

LeadByte LeadOf(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return {1};
    if (b == 0xE0)
        return {2, 0xA0, 0xBF};
    if (b == 0xED)
        return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {2};
    if (b == 0xF0)
        return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {3};
    if (b == 0xF4)
        return {3, 0x80, 0x8F};
    return {};
}

// Walks the text, handing each code point to emit and U+FFFD for each invalid sequence: the
// longest start of a sequence that is well formed as far as it goes, or else one byte (the
// practice Unicode recommends, so a dropped or stray byte costs exactly one character).
// Answers the offset of the first invalid sequence, npos when there was none.
template <class Emit>
size_t WalkUtf8(std::string_view text, Emit&& emit)
{
    size_t firstBad = std::string_view::npos;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size)
    {
        const unsigned char b0 = bytes[i];
        if (b0 < 0x80)
        {
            emit(static_cast<char32_t>(b0));
            ++i;
            continue;
        }
        const LeadByte lead = LeadOf(b0);
        char32_t cp = b0 & (0x3F >> lead.extra);
        size_t taken = 1;
        bool whole = lead.extra > 0;
        for (int k = 1; whole && k <= lead.extra; ++k)
        {
            const unsigned char min = k == 1 ? lead.secondMin : 0x80;
            const unsigned char max = k == 1 ? lead.secondMax : 0xBF;
            if (i + taken >= size || bytes[i + taken] < min || bytes[i + taken] > max)
            {
                whole = false;
                break;
            }
            cp = (cp << 6) | (bytes[i + taken] & 0x3F);
            ++taken;
        }
        if (whole)
            emit(cp);
        else
        {
            if (firstBad == std::string_view::npos)
                firstBad = i;
            emit(kReplacement);
        }
        i += taken;
    }
    return firstBad;
}

// Decodes into out as WalkUtf8 reads it.
size_t DecodeReplacing(std::string_view text, std::wstring& out)
{
    out.clear();
    out.reserve(text.size());
    return WalkUtf8(text, [&out](char32_t cp) { out.push_back(static_cast<wchar_t>(cp)); });
}

// The length of the well-formed sequence of two to four bytes at text[at], or 0.
size_t MultiByteSequenceAt(std::string_view text, size_t at)
{
    const LeadByte lead = LeadOf(static_cast<unsigned char>(text[at]));
    if (lead.extra == 0 || at + size_t(lead.extra) >= text.size())
        return 0;
    for (int k = 1; k <= lead.extra; ++k)
    {
        const auto b = static_cast<unsigned char>(text[at + size_t(k)]);
        if (b < (k == 1 ? lead.secondMin : 0x80) || b > (k == 1 ? lead.secondMax : 0xBF))
            return 0;
    }
    return size_t(lead.extra) + 1;
}

size_t LineOf(std::string_view bytes, size_t offset)
{
    return 1 + static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + offset, '\n'));
}

} // namespace

bool tryFromUtf8(std::string_view text, std::wstring& out)
{
    std::wstring result;
    if (DecodeReplacing(text, result) != std::string_view::npos)
        return false;
    out = std::move(result);
    return true;
}

DecodedUtf8 decodeUtf8(std::string_view bytes)
{
    DecodedUtf8 decoded;
    const size_t firstBad = DecodeReplacing(bytes, decoded.text);
    if (firstBad != std::string_view::npos)
        decoded.firstBadLine = LineOf(bytes, firstBad);
    return decoded;
}

std::string escapeUnprintable(std::string_view bytes)
{
    std::string shown;
    shown.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size())
    {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b < 0x7F)
        {
            shown.push_back(char(b));
            ++i;
            continue;
        }
        if (const size_t length = b >= 0x80 ? MultiByteSequenceAt(bytes, i) : 0; length > 0)
        {
            shown.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        shown += fmt::format("\\x{:02x}", b);
        ++i;
    }
    return shown;
}

std::wstring fromUtf8(std::string_view text)
{
    std::wstring out;
    if (tryFromUtf8(text, out))
        return out;
    std::string line = "failed to convert: ";
    line.append(text);
    krw::LibraryOutput::PrintLine(krw::LibraryOutput::Stream::Error, line);
    return L"invalid_string";
}

} // namespace NHelper
