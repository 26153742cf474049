/*
 * Answers questions about words through four installed function pointers. Each call loads its
 * pointer once and tests that copy, so an Install on another thread cannot turn it null before the
 * call. The pointers are stored one by one: a reader may briefly meet old and new ones mixed.
 */
#include "core/CommandWords.h"

#include <atomic>

namespace krw::CommandWords {

namespace {

std::atomic<decltype(Source::isOptionAt)> g_isOptionAt{nullptr};
std::atomic<decltype(Source::isTextureCreateRect)> g_isTextureCreateRect{nullptr};
std::atomic<decltype(Source::isTypeWord)> g_isTypeWord{nullptr};
std::atomic<decltype(Source::typeOfWord)> g_typeOfWord{nullptr};

} // namespace

void Install(Source source)
{
    g_isOptionAt.store(source.isOptionAt);
    g_isTextureCreateRect.store(source.isTextureCreateRect);
    g_isTypeWord.store(source.isTypeWord);
    g_typeOfWord.store(source.typeOfWord);
}

bool IsOptionAt(std::span<const std::wstring> tokens, int32_t index, const std::wstring& key)
{
    const auto isOptionAt = g_isOptionAt.load();
    return isOptionAt && isOptionAt(tokens, index, key);
}

bool IsTextureCreateRect(std::wstring_view token)
{
    // An answer from the source is final, even a false for the built-in name; only an empty
    // optional falls through.
    if (const auto isTextureCreateRect = g_isTextureCreateRect.load())
        if (const std::optional<bool> named = isTextureCreateRect(token))
            return *named;
    return token == L"textureCreateRect";
}

bool IsTypeWord(const std::wstring& word)
{
    const auto isTypeWord = g_isTypeWord.load();
    return isTypeWord && isTypeWord(word);
}

uint8_t TypeOfWord(const std::wstring& word)
{
    const auto typeOfWord = g_typeOfWord.load();
    return typeOfWord ? typeOfWord(word) : 0;
}

} // namespace krw::CommandWords
