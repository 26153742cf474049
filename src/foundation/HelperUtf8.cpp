#include "foundation/Helper.h"

#include "foundation/LibraryOutput.h"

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
    // Every log line is converted when it is written: measuring first and then writing in
    // place costs less than appending byte by byte.
    size_t length = 0;
    for (wchar_t wc : text)
        length += EncodedLength(Encodable(wc));
    std::string out(length, '\0');
    char* next = out.data();
    for (wchar_t wc : text)
        next = WriteUtf8(next, Encodable(wc));
    return out;
}

bool tryFromUtf8(std::string_view text, std::wstring& out)
{
    std::wstring result;
    result.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end)
    {
        unsigned char b0 = *p;
        if (b0 < 0x80)
        {
            result.push_back(static_cast<wchar_t>(b0));
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t minimum;
        if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; minimum = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; minimum = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; minimum = 0x10000; }
        else return false;
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i)
        {
            unsigned char b = p[i];
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        result.push_back(static_cast<wchar_t>(cp));
        p += extra + 1;
    }
    out = std::move(result);
    return true;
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
