#pragma once
// ProgramBinaryCache: linked programs kept as the driver's own binaries, so that a later
// start loads them (glProgramBinary) instead of compiling and linking the sources again.
// Compiling the first program of a process wakes the driver's whole shader compiler, which
// on a software driver costs more than everything else the start does with GL.
//
// A program is found by its exact sources; the whole cache belongs to one driver (its
// renderer, version and shading-language texts), so a cache written under another driver
// or another driver version is never handed to this one. The cache's bytes end with a
// checksum: bytes that are short, damaged or of another driver read as no cache at all.
// The file itself is read and written by the owner (the shader manager); this class only
// turns entries into bytes and back.
//
// While a cache is active, every AbstractShaderProgram built from sources asks it first; a
// binary the driver refuses is dropped and the sources are compiled as without a cache.
// Core thread, like every GL object.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace krw::GL {

class ProgramBinaryCache
{
public:
    struct Binary
    {
        uint32_t format = 0;
        std::string bytes;
    };

    // The text that names the current context's driver, or empty when there is no context
    // or the driver offers no binary format (then no cache can be used).
    static std::string CurrentDriverKey();

    explicit ProgramBinaryCache(std::string driverKey);

    // Replaces the entries with those of the bytes. False, leaving the cache empty, when the
    // bytes are not a whole, undamaged cache written under this cache's driver.
    bool Read(std::string_view bytes);
    // Every entry as bytes Read takes back.
    std::string Write() const;

    // The key of a program's sources, as BuildFromSources compiles them.
    static std::string SourceKey(std::string_view vertexSource, std::string_view fragmentSource,
                                 bool fragmentVersionLine);
    const Binary* Find(const std::string& sourceKey) const;
    // Keeps the binary under the key; past the bounds (4096 programs, 16 MB) it is not kept.
    void Store(const std::string& sourceKey, Binary binary);
    void Forget(const std::string& sourceKey);
    size_t Size() const { return _entries.size(); }

    // Whether entries were stored or forgotten since the last MarkWritten.
    bool Changed() const { return _changed; }
    void MarkWritten() { _changed = false; }

    // The cache programs consult while they build; null for none.
    static void SetActive(ProgramBinaryCache* cache);
    static ProgramBinaryCache* Active();

private:
    std::string _driverKey;
    std::map<std::string, Binary, std::less<>> _entries;
    // The keys' and binaries' bytes, bounded.
    size_t _bytes = 0;
    bool _changed = false;
};

} // namespace krw::GL
