#pragma once
// Font: one TrueType or OpenType file opened with FreeType from the bytes of its loaded
// stream, which the font keeps, since the face reads them for as long as it lives. Each
// font has a FreeType library of its own, so fonts never share FreeType state and one can
// be loaded on the loader's worker while the core thread uses another.

#include "resources/NFilepath.h"

#include <memory>
#include <string>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_StrokerRec_;

namespace krw {

class NStream;

class Font
{
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Opens the face with its stroker and the Unicode character map. A failure logs the
    // step that failed ("Failed to load font from memory (...)") and answers false.
    bool loadFromStream(const std::shared_ptr<NStream>& stream);

    bool IsLoaded() const { return m_face != nullptr; }
    // The face's family name, empty without a face.
    std::string GetFamilyName() const;
    NFilepath GetFilepath() const;

private:
    void cleanup();

    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    FT_StrokerRec_* m_stroker = nullptr;
    std::shared_ptr<NStream> m_stream;
};

} // namespace krw
