/*
 * Keeps program binaries in a map keyed by their sources and converts the whole map to and from
 * one string of bytes. The bytes are a magic text, the driver key, an entry count, the entries and
 * an 8-byte checksum over everything before it; Write and Read must agree on this order. Store and
 * Forget keep a running byte total that enforces the size bound, and they set the changed flag the
 * owner can poll. The active cache is a plain global pointer.
 */
#include "render/gl/ProgramBinaryCache.h"

#include "render/gl/Context.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace krw::GL {

namespace {

constexpr std::string_view kProgramCacheMagic = "KRWPBC01";
// More programs than any game builds; a count past it is damage.
constexpr uint32_t kProgramCacheMaxEntries = 4096;
// The binaries kept at most, in bytes: a game's programs take a few hundred kilobytes;
// programs built past the bound are compiled on every start.
constexpr size_t kProgramCacheMaxBytes = size_t(16) << 20;

ProgramBinaryCache* g_activeProgramCache = nullptr;

uint64_t ProgramCacheChecksum(std::string_view bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes)
    {
        // The cast keeps bytes from 0x80 up from being sign-extended into the high bits of the
        // hash where char is signed.
        hash ^= uint8_t(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void ProgramCachePut32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

// The length prefix lets a text hold any byte, including the zero byte inside a source key.
void ProgramCachePutText(std::string& out, std::string_view text)
{
    ProgramCachePut32(out, uint32_t(text.size()));
    out.append(text);
}

// Reads little-endian fields off the front of the bytes; any read past the end fails and
// every later read fails too.
class ProgramCacheReader
{
public:
    explicit ProgramCacheReader(std::string_view bytes) : _bytes(bytes) {}

    bool Get32(uint32_t& value)
    {
        if (_bytes.size() < 4)
            return _ok = false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(uint8_t(_bytes[size_t(i)])) << (8 * i);
        _bytes.remove_prefix(4);
        return _ok;
    }
    bool GetText(std::string& text)
    {
        uint32_t length = 0;
        // The length is checked against the bytes left before it is used, so a damaged length
        // cannot reach past the end.
        if (!Get32(length) || length > _bytes.size())
            return _ok = false;
        text.assign(_bytes.substr(0, length));
        _bytes.remove_prefix(length);
        return _ok;
    }
    bool AtEnd() const { return _ok && _bytes.empty(); }

private:
    std::string_view _bytes;
    bool _ok = true;
};

} // namespace

std::string ProgramBinaryCache::CurrentDriverKey()
{
    if (!HasCurrentContext())
        return {};
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0)
        return {};
    std::string key;
    for (const GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION})
    {
        const auto* text = reinterpret_cast<const char*>(glGetString(name));
        key += text ? text : "";
        key += '\n';
    }
    return key;
}

ProgramBinaryCache::ProgramBinaryCache(std::string driverKey) : _driverKey(std::move(driverKey)) {}

bool ProgramBinaryCache::Read(std::string_view bytes)
{
    _entries.clear();
    _bytes = 0;
    // Set before any check, so after a failed read Changed() reports that the stored bytes no
    // longer match this empty cache.
    _changed = true;
    // The length test comes first: it also keeps the size() - 8 below from wrapping around.
    if (bytes.size() < kProgramCacheMagic.size() + 8 || bytes.substr(0, kProgramCacheMagic.size()) != kProgramCacheMagic)
        return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + body.size(), 8);
    if (stored != ProgramCacheChecksum(body))
        return false;
    ProgramCacheReader reader(body.substr(kProgramCacheMagic.size()));
    std::string driver;
    uint32_t count = 0;
    if (!reader.GetText(driver) || driver != _driverKey || !reader.Get32(count) || count > kProgramCacheMaxEntries)
        return false;
    // Entries are collected in a local map, so a failure halfway leaves the member map empty
    // rather than partly filled.
    std::map<std::string, Binary, std::less<>> entries;
    size_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string key;
        Binary binary;
        if (!reader.GetText(key) || !reader.Get32(binary.format) || !reader.GetText(binary.bytes) ||
            binary.bytes.empty())
            return false;
        total += key.size() + binary.bytes.size();
        entries.insert_or_assign(std::move(key), std::move(binary));
    }
    // Bytes left over after the last entry also make the read fail.
    if (!reader.AtEnd() || total > kProgramCacheMaxBytes)
        return false;
    _entries = std::move(entries);
    _bytes = total;
    _changed = false;
    return true;
}

std::string ProgramBinaryCache::Write() const
{
    std::string out(kProgramCacheMagic);
    ProgramCachePutText(out, _driverKey);
    ProgramCachePut32(out, uint32_t(_entries.size()));
    for (const auto& [key, binary] : _entries)
    {
        ProgramCachePutText(out, key);
        ProgramCachePut32(out, binary.format);
        ProgramCachePutText(out, binary.bytes);
    }
    const uint64_t checksum = ProgramCacheChecksum(out);
    char tail[8];
    std::memcpy(tail, &checksum, 8);
    out.append(tail, 8);
    return out;
}

std::string ProgramBinaryCache::SourceKey(std::string_view vertexSource, std::string_view fragmentSource,
                                          bool fragmentVersionLine)
{
    std::string key;
    key.reserve(vertexSource.size() + fragmentSource.size() + 2);
    key.append(vertexSource);
    // The zero byte marks where the vertex source ends, so "ab" with "c" and "a" with "bc" give
    // different keys.
    key.push_back('\0');
    key.push_back(fragmentVersionLine ? 'v' : '-');
    key.append(fragmentSource);
    return key;
}

// The pointer refers into the map: it is valid until that entry is forgotten or stored again, or
// Read replaces the entries.
const ProgramBinaryCache::Binary* ProgramBinaryCache::Find(const std::string& sourceKey) const
{
    const auto found = _entries.find(sourceKey);
    return found == _entries.end() ? nullptr : &found->second;
}

void ProgramBinaryCache::Store(const std::string& sourceKey, Binary binary)
{
    // Dropping the old entry first takes its bytes off the total before the bounds are tested. If
    // the new binary is then turned down, the key has no entry at all.
    Forget(sourceKey);
    const size_t added = sourceKey.size() + binary.bytes.size();
    if (binary.bytes.empty() || _entries.size() >= kProgramCacheMaxEntries || _bytes + added > kProgramCacheMaxBytes)
        return;
    _bytes += added;
    _entries.emplace(sourceKey, std::move(binary));
    _changed = true;
}

void ProgramBinaryCache::Forget(const std::string& sourceKey)
{
    const auto found = _entries.find(sourceKey);
    if (found == _entries.end())
        return;
    // Subtracts the same key and binary sizes Store added, and must do so before the erase
    // invalidates the iterator.
    _bytes -= found->first.size() + found->second.bytes.size();
    _entries.erase(found);
    _changed = true;
}

// The pointer is not owned, so the caller must set another cache or null before destroying this
// one.
void ProgramBinaryCache::SetActive(ProgramBinaryCache* cache) { g_activeProgramCache = cache; }

ProgramBinaryCache* ProgramBinaryCache::Active() { return g_activeProgramCache; }

} // namespace krw::GL
