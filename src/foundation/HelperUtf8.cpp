#include "foundation/Helper.h"

#include "foundation/LibraryOutput.h"

namespace NHelper {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
} // namespace

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (wchar_t wc : text)
    {
        auto cp = static_cast<char32_t>(static_cast<uint32_t>(wc));
        if (cp < 0x80)
        {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            cp = kReplacement;
        AppendUtf8(out, cp);
    }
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
