/*
 * Checks the archive cipher against a slow byte-by-byte model, then the key setter and the file
 * functions built on it. The cipher XORs a repeating key into a buffer from the front and from the
 * back at once, so a second pass with the same count and key restores the bytes. The key is shared
 * state, so the test that changes it puts the default back. The archive tests work in temporary
 * folders and compare the file, the folder listing and the captured log after each call.
 */
#include "resources/Cipher.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using krw::crypt_buffer;

namespace {

// Because 131 is odd, the bytes run through all 256 values before they repeat: 7, 138, 13 and so
// on. Such varied data shows up a byte that was moved or masked with the wrong key position.
std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 256);
    return bytes;
}

uint8_t KeyByte(size_t i, std::string_view key = krw::kDefaultCipherKey)
{
    return static_cast<uint8_t>(key[i % krw::kCipherKeyLength]);
}

// The cipher byte by byte, as its definition reads: the reference for the fast version.
std::string Reference(std::string bytes, int64_t count, std::string_view key = krw::kDefaultCipherKey)
{
    const size_t n = bytes.size();
    // A negative count means the whole buffer, and a larger one is cut to its length. The sign is
    // tested before the cast, which would otherwise turn -1 into a huge number.
    const size_t c = count < 0 ? n : std::min<size_t>(size_t(count), n);
    for (size_t i = 0; i < c; ++i)
    {
        // Step 0 has no partner at the back, since n - 0 would be one past the last byte. From
        // step 1 on the back position is n - i, so step 1 masks the last byte.
        if (i >= 1)
            bytes[n - i] = char(uint8_t(bytes[n - i]) ^ KeyByte(i, key));
        bytes[i] = char(uint8_t(bytes[i]) ^ KeyByte(i, key));
    }
    return bytes;
}

// The order of directory iteration is unspecified, hence the sort. Comparing the full listing also
// reveals a temporary file that was left behind.
std::vector<std::filesystem::path> Listing(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The failure switch is global, so the destructor turns it off however the scope is left, and
// later tests can write again.
struct WriteFailure
{
    WriteFailure() { krw::SetArchiveWriteFailureForTest(true); }
    ~WriteFailure() { krw::SetArchiveWriteFailureForTest(false); }
};

} // namespace

TEST(CryptBuffer, TwiceRestoresAndMatchesTheByteByByteDefinition)
{
    // Length 0 covers the empty buffer. With count 100 the two stretches meet at index 99 for
    // length 198 and are separate from length 199 on, so this range covers both situations.
    for (int64_t count : {int64_t{0}, int64_t{1}, int64_t{100}, int64_t{-1}})
        for (size_t length = 0; length <= 300; ++length)
        {
            const std::string original = Pattern(length);
            std::string bytes = original;
            EXPECT_TRUE(crypt_buffer(bytes, count));
            EXPECT_EQ(bytes, Reference(original, count)) << "length " << length << " count " << count;
            EXPECT_TRUE(crypt_buffer(bytes, count));
            EXPECT_EQ(bytes, original) << "length " << length << " count " << count;
        }
}

// For length 3200, count 1600 masks 0 to 1599 and 1601 to 3199 and leaves 1600 alone. Count 1601
// reaches index 1600 from both sides with the same key byte, which cancels out.
TEST(CryptBuffer, LongBuffersTakeTheFastPathsAlike)
{
    // Lengths around the tiles of whole key periods, for the whole string and for counts
    // that make the front and back stretches overlap, touch or stay apart.
    for (size_t length : {size_t{3199}, size_t{3200}, size_t{3201}, size_t{10007}, size_t{65536}})
        for (int64_t count : {int64_t{-1}, int64_t(length), int64_t(length / 2), int64_t(length / 2 + 1),
                              int64_t(length * 3 / 4), int64_t{5000}, int64_t{100}})
        {
            const std::string original = Pattern(length);
            std::string bytes = original;
            crypt_buffer(bytes, count);
            EXPECT_EQ(bytes, Reference(original, count)) << "length " << length << " count " << count;
        }
}

TEST(CryptBuffer, MasksOfShortStrings)
{
    for (int64_t count : {int64_t{1}, int64_t{2}, int64_t{100}, int64_t{-1}})
    {
        // The input is zero, so the result is the mask itself. One byte has only step 0, which is
        // why each of these counts gives the same mask.
        std::string one(1, '\0');
        crypt_buffer(one, count);
        EXPECT_EQ(uint8_t(one[0]), KeyByte(0)) << count;
    }

    // Step 1 masks indexes 2 and 1 with key byte 1, and step 2 masks indexes 1 and 2 with key byte
    // 2. Both end up with the two key bytes combined.
    std::string three(3, '\0');
    crypt_buffer(three, -1);
    EXPECT_EQ(uint8_t(three[0]), KeyByte(0));
    EXPECT_EQ(uint8_t(three[1]), KeyByte(1) ^ KeyByte(2));
    EXPECT_EQ(uint8_t(three[2]), KeyByte(2) ^ KeyByte(1));

    std::string whole = Pattern(10), counted = Pattern(10);
    crypt_buffer(whole, -1);
    crypt_buffer(counted, 100);
    EXPECT_EQ(counted, whole);

    // Where the front and back positions meet the two steps cancel.
    std::string even(4, '\0');
    // At step 2 the back position is 4 - 2 = 2, the same as the front one, so key byte 2 is
    // applied twice.
    crypt_buffer(even, -1);
    EXPECT_EQ(uint8_t(even[2]), 0);
}

TEST(CryptBuffer, Count100TouchesOnlyTheEnds)
{
    const std::string original = Pattern(1000);
    std::string bytes = original;
    crypt_buffer(bytes, 100);
    // The front stretch is 0 to 99 and the back one 901 to 999, one byte shorter because it starts
    // at step 1. That leaves 801 bytes, from 100 to 900, untouched.
    EXPECT_EQ(bytes.substr(100, 801), original.substr(100, 801));
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(uint8_t(bytes[i]), uint8_t(original[i]) ^ KeyByte(i)) << i;
    for (size_t i = 1; i < 100; ++i)
        EXPECT_EQ(uint8_t(bytes[1000 - i]), uint8_t(original[1000 - i]) ^ KeyByte(i)) << i;
}

TEST(CryptBuffer, WorksOnByteVectors)
{
    std::vector<uint8_t> bytes(50, 0);
    crypt_buffer(bytes, 1);
    EXPECT_EQ(bytes[0], KeyByte(0));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 49);
}

TEST(CipherKey, SetterTakesOnly25LettersAndDigits)
{
    // The destructor restores the default key even when an ASSERT leaves the test early. The other
    // tests compare against that key.
    struct KeyReset
    {
        ~KeyReset() { krw::SetCipherKey(krw::kDefaultCipherKey); }
    } reset;
    const std::string other = "abcdefghijklmnopqrstuvwx9";
    krwtest::LogCapture capture;
    // The four refusals are too short, the right length with a dash, one letter too long, and
    // empty.
    for (std::string_view bad : {"short", "abcdefghijklmnopqrstuvwx-", "abcdefghijklmnopqrstuvwxyz", ""})
    {
        EXPECT_FALSE(krw::SetCipherKey(bad)) << bad;
        EXPECT_EQ(krw::GetCipherKey(), krw::kDefaultCipherKey);
    }
    EXPECT_EQ(capture.Count(L"cipher key refused"), 4u);

    ASSERT_TRUE(krw::SetCipherKey(other));
    EXPECT_EQ(krw::GetCipherKey(), other);
    for (int64_t count : {int64_t{100}, int64_t{-1}})
    {
        const std::string original = Pattern(5000);
        std::string bytes = original;
        crypt_buffer(bytes, count);
        EXPECT_EQ(bytes, Reference(original, count, other)) << count;
    }
}

TEST(CipherArchive, EncryptThenDecryptGivesTheOriginal)
{
    krwtest::TempDir dir;
    const std::string original = Pattern(5000);
    const auto file = dir.WriteFile("Data/a.bin", original);
    krwtest::LogCapture capture;

    ASSERT_TRUE(krw::encrypt_archive(file.wstring()));
    const std::string stored = dir.ReadFile("Data/a.bin");
    EXPECT_EQ(stored, Reference(original, 100));
    EXPECT_EQ(Listing(dir.Path() / "Data"), std::vector<std::filesystem::path>{"a.bin"});

    EXPECT_EQ(krw::decrypt_archive(file.wstring()), original);
    // Deciphering reads only.
    EXPECT_EQ(dir.ReadFile("Data/a.bin"), stored);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(CipherArchive, FailedWriteLeavesTheOriginalWhole)
{
    krwtest::TempDir dir;
    const std::string original = Pattern(5000);
    const auto file = dir.WriteFile("a.bin", original);
    krwtest::LogCapture capture;
    {
        // The inner scope ends the forced failure before the file and folder are examined.
        WriteFailure failure;
        EXPECT_FALSE(krw::encrypt_archive(file.wstring()));
    }
    EXPECT_EQ(dir.ReadFile("a.bin"), original);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::filesystem::path>{"a.bin"});
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].type, krw::LogType::Error);
    EXPECT_TRUE(capture.Lines()[0].text.starts_with(L"could not open output file: " + file.wstring() + L"\n("));
    EXPECT_TRUE(capture.Lines()[0].text.ends_with(L":encrypt_archive)"));
}

TEST(CipherArchive, MissingOrEmptyFileIsReportedAndNothingIsTouched)
{
    krwtest::TempDir dir;
    dir.WriteFile("empty.bin", "");
    // A missing file, an empty one and a folder.
    for (const std::string name : {"missing.bin", "empty.bin", ""})
    {
        // An empty name joined to the path yields the folder itself. The capture is new for each
        // name, so its two lines are the one from encrypting followed by the one from decrypting.
        const std::wstring path = (dir.Path() / name).wstring();
        krwtest::LogCapture capture;
        EXPECT_FALSE(krw::encrypt_archive(path));
        EXPECT_EQ(krw::decrypt_archive(path), std::nullopt);
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::filesystem::path>{"empty.bin"}) << name;
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].text.starts_with(L"could not load file: " + path + L"\n(")) << lines[0].text;
        EXPECT_TRUE(lines[0].text.ends_with(L":encrypt_archive)")) << lines[0].text;
        EXPECT_TRUE(lines[1].text.starts_with(L"could not load file: " + path + L"\n(")) << lines[1].text;
        EXPECT_TRUE(lines[1].text.ends_with(L":decrypt_archive)")) << lines[1].text;
    }
}
