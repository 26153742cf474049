#pragma once
// The resource-file cipher: an exclusive-or of the first and last bytes of a file with a
// 25-character key. It is obfuscation that keeps casual eyes off game data and save
// files; it protects nothing. Applying it twice with the same count restores the bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace krw {

// Every tool that prepares data for the engine must use the same key as the game's
// settings; this is the key when the settings name none.
inline constexpr std::string_view kDefaultCipherKey = "Kq7Wm2Rx9TzL4vNc8Yp3Hd6Jb";
inline constexpr size_t kCipherKeyLength = 25;

// Whether the byte may be part of a key: an ASCII letter or digit.
constexpr bool IsCipherKeyCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the text is a usable key: kCipherKeyLength ASCII letters and digits.
constexpr bool IsValidCipherKey(std::string_view key)
{
    if (key.size() != kCipherKeyLength)
        return false;
    for (char c : key)
        if (!IsCipherKeyCharacter(c))
            return false;
    return true;
}

// Why the text is not a usable key, in words ("it has 5 characters; a key has 25"); empty
// for a usable key.
std::wstring CipherKeyFault(std::string_view key);

// Replaces the key (25 ASCII letters and digits). Anything else is logged and refused,
// and the key stays as it was.
bool SetCipherKey(std::string_view key);
std::string GetCipherKey();

// Ciphers or deciphers in place. count is how many positions from each end are treated
// (the first count bytes and the count - 1 bytes before the end); a negative count
// treats the whole string. Always true.
bool crypt_buffer(std::span<std::byte> bytes, int64_t count);

template <typename Bytes>
    requires requires(Bytes& b) { std::span(b); } && (sizeof(*std::data(std::declval<Bytes&>())) == 1)
bool crypt_buffer(Bytes& bytes, int64_t count)
{
    return crypt_buffer(std::as_writable_bytes(std::span(bytes)), count);
}

// Ciphers a whole file (count 100) and puts it back under the same name; the original
// stays whole when the write fails. path is a file-system path, not a resource path.
bool encrypt_archive(const std::wstring& path);
// The file's bytes deciphered (count 100), or no value when it cannot be read or is
// empty. The file is not changed.
std::optional<std::string> decrypt_archive(const std::wstring& path);

// Tests only: while set, every archive write fails after writing part of its bytes.
void SetArchiveWriteFailureForTest(bool fail);

} // namespace krw
