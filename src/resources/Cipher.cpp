#include "resources/Cipher.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/FileLayer.h"

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace krw {

namespace {

constexpr size_t L = kCipherKeyLength;
// A whole number of key periods, and of 8-byte words.
constexpr size_t kTile = L * 64;

static_assert(IsValidCipherKey(kDefaultCipherKey));

// The key laid out as the masks the cipher XORs: the front stretch of a buffer takes
// key[p % L] at position p, the back stretch key[(n - p) % L], which runs backwards
// through the key. Each tile holds one period more than kTile, so a stretch can start
// at any phase and still read kTile bytes.
struct KeyTiles
{
    std::array<char, L> key{};
    std::array<uint8_t, kTile + L> forward{};  // key[j % L]
    std::array<uint8_t, kTile + L> backward{}; // key[(L - j % L) % L]

    constexpr explicit KeyTiles(std::string_view text)
    {
        for (size_t i = 0; i < L; ++i)
            key[i] = text[i];
        for (size_t j = 0; j < forward.size(); ++j)
        {
            forward[j] = static_cast<uint8_t>(key[j % L]);
            backward[j] = static_cast<uint8_t>(key[(L - j % L) % L]);
        }
    }
};

constexpr KeyTiles kDefaultTiles(kDefaultCipherKey);

// The settings set the key on the core thread while the loader's worker may be
// deciphering, so readers take the current tiles through one atomic pointer. Tiles are
// never freed: a worker may still be using the old ones, and keys change rarely.
std::atomic<const KeyTiles*> g_tiles{&kDefaultTiles};
std::mutex g_setKeyMutex;

const KeyTiles* TilesFor(std::string_view key)
{
    static std::vector<std::unique_ptr<const KeyTiles>> s_made;
    if (key == std::string_view(kDefaultTiles.key.data(), L))
        return &kDefaultTiles;
    for (const auto& tiles : s_made)
        if (key == std::string_view(tiles->key.data(), L))
            return tiles.get();
    return s_made.emplace_back(std::make_unique<const KeyTiles>(key)).get();
}

void XorBytes(uint8_t* to, const uint8_t* mask, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        uint64_t word, maskWord;
        std::memcpy(&word, to + i, 8);
        std::memcpy(&maskWord, mask + i, 8);
        word ^= maskWord;
        std::memcpy(to + i, &word, 8);
    }
    for (; i < count; ++i)
        to[i] ^= mask[i];
}

// XORs count bytes with a mask that repeats every kTile bytes, starting at tile[0].
void XorRepeating(uint8_t* to, size_t count, const uint8_t* tile)
{
    while (count > 0)
    {
        const size_t step = std::min(count, kTile);
        XorBytes(to, tile, step);
        to += step;
        count -= step;
    }
}

std::atomic<bool> g_failArchiveWrites{false};

// The file access of the archive functions, kept here so a file layer can replace it.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size))
        return std::nullopt;
    return bytes;
}

// Through the file layer: a temporary file beside the target is renamed over it, so a
// failed write leaves the old file whole and a link named as the file is replaced, never
// written through.
bool ReplaceWholeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::optional<FileLayer::ScopedWriteFault> fault;
    if (g_failArchiveWrites.load())
        fault.emplace(bytes.size() / 2);
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    return FileLayer::WriteFile(folder.string() + "/", path.filename().string(), bytes);
}

std::filesystem::path ToFileSystemPath(const std::wstring& path) { return std::filesystem::path(NHelper::toUtf8(path)); }

} // namespace

std::wstring CipherKeyFault(std::string_view key)
{
    if (key.size() != kCipherKeyLength)
        return fmt::format(L"it has {} bytes; a key has {} ASCII letters and digits", key.size(), kCipherKeyLength);
    for (size_t i = 0; i < key.size(); ++i)
    {
        if (IsCipherKeyCharacter(key[i]))
            continue;
        const unsigned char c = static_cast<unsigned char>(key[i]);
        const std::wstring shown = c >= 0x21 && c < 0x7F ? fmt::format(L"'{}'", wchar_t(c)) : fmt::format(L"0x{:02X}", c);
        return fmt::format(L"character {} ({}) is not an ASCII letter or digit", i + 1, shown);
    }
    return {};
}

bool SetCipherKey(std::string_view key)
{
    if (!IsValidCipherKey(key))
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"cipher key refused: it must be {} ASCII letters and digits", L)));
        return false;
    }
    std::lock_guard lock(g_setKeyMutex);
    g_tiles.store(TilesFor(key), std::memory_order_release);
    return true;
}

std::string GetCipherKey()
{
    const KeyTiles& tiles = *g_tiles.load(std::memory_order_acquire);
    return std::string(tiles.key.begin(), tiles.key.end());
}

bool crypt_buffer(std::span<std::byte> bytes, int64_t count)
{
    const size_t n = bytes.size();
    const size_t c = count < 0 ? n : std::min(static_cast<uint64_t>(count), static_cast<uint64_t>(n));
    if (c == 0)
        return true;
    const KeyTiles& tiles = *g_tiles.load(std::memory_order_acquire);
    uint8_t* data = reinterpret_cast<uint8_t*>(bytes.data());

    // Step i < c combines position i, and for i >= 1 position n - i, with key[i % L].
    // Where the two stretches overlap a byte gets both masks, as it would step by step.
    XorRepeating(data, c, tiles.forward.data());
    if (c >= 2)
    {
        const size_t backBegin = n - c + 1;
        // backward[j + shift] == key[(n - backBegin - j) % L]
        const size_t shift = (L - (n - backBegin) % L) % L;
        XorRepeating(data + backBegin, n - backBegin, tiles.backward.data() + shift);
    }
    return true;
}

bool encrypt_archive(const std::wstring& path)
{
    const std::filesystem::path file = ToFileSystemPath(path);
    std::optional<std::string> bytes = ReadWholeFile(file);
    if (!bytes || bytes->empty())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not load file: {}", path)));
        return false;
    }
    crypt_buffer(*bytes, 100);
    if (ReplaceWholeFile(file, *bytes))
        return true;
    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not open output file: {}", path)));
    return false;
}

std::optional<std::string> decrypt_archive(const std::wstring& path)
{
    std::optional<std::string> bytes = ReadWholeFile(ToFileSystemPath(path));
    if (!bytes || bytes->empty())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not load file: {}", path)));
        return std::nullopt;
    }
    crypt_buffer(*bytes, 100);
    return bytes;
}

void SetArchiveWriteFailureForTest(bool fail) { g_failArchiveWrites.store(fail); }

} // namespace krw
