#include "text/Font.h"

#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "resources/NStream.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

namespace krw {

Font::Font() = default;

Font::~Font()
{
    cleanup();
    m_stream.reset();
}

void Font::cleanup()
{
    if (m_stroker)
        FT_Stroker_Done(m_stroker);
    if (m_face)
        FT_Done_Face(m_face);
    if (m_library)
        FT_Done_FreeType(m_library);
    m_stroker = nullptr;
    m_face = nullptr;
    m_library = nullptr;
}

bool Font::loadFromStream(const std::shared_ptr<NStream>& stream)
{
    if (!stream)
    {
        KRW_FAILED_CHECK("stream_", "");
        return false;
    }
    cleanup();

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        Log(LogType::Error, L"Failed to load font from memory (failed to initialize FreeType)");
        return false;
    }
    if (!library)
    {
        KRW_FAILED_CHECK("library", "");
        return false;
    }
    // Kept in the font from here on, so the destructor's cleanup frees it on every failure.
    m_library = library;

    const std::string& bytes = stream->data();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face) !=
        0)
    {
        Log(LogType::Error, L"Failed to load font from memory (failed to create the font face)");
        return false;
    }
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(library, &stroker) != 0)
    {
        Log(LogType::Error, L"Failed to load font from memory (failed to create the stroker)");
        FT_Done_Face(face);
        return false;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
    {
        Log(LogType::Error, L"Failed to load font from memory (failed to set the Unicode character set)");
        FT_Stroker_Done(stroker);
        FT_Done_Face(face);
        return false;
    }
    if (!stroker)
    {
        KRW_FAILED_CHECK("stroker", "");
        FT_Done_Face(face);
        return false;
    }
    if (!face)
    {
        KRW_FAILED_CHECK("face", "");
        FT_Stroker_Done(stroker);
        return false;
    }
    m_stroker = stroker;
    m_face = face;
    m_stream = stream;
    return true;
}

std::string Font::GetFamilyName() const
{
    return m_face && m_face->family_name ? std::string(m_face->family_name) : std::string();
}

NFilepath Font::GetFilepath() const { return m_stream ? m_stream->filepath() : NFilepath(); }

} // namespace krw
