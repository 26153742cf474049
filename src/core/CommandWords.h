#pragma once
// CommandWords: the words of the game's command configuration as code below the command
// layer reads them in script tokens: option words ("horizontal", "on_camera") and the names
// of the command that makes a one-colour texture, and the object-type words ("all",
// "camera", the words of the creating commands), which name no variable and no object. The configuration belongs to the command
// manager, which installs the source when it is created. Without a source no token is an
// option word, and only the built-in name "textureCreateRect" names that command.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace krw::CommandWords {

struct Source
{
    // The token at the index is one of the option's accepted words; false past the end.
    bool (*isOptionAt)(std::span<const std::wstring> tokens, int32_t index, const std::wstring& key) = nullptr;
    // Whether the token names the one-colour texture command; nothing while the command
    // table is not there.
    std::optional<bool> (*isTextureCreateRect)(std::wstring_view token) = nullptr;
    // Whether the word is an object-type word: purely lexical, the word is never evaluated.
    bool (*isTypeWord)(const std::wstring& word) = nullptr;
    // The object type (its NType byte) the word names, 0 for none; lexical as above.
    uint8_t (*typeOfWord)(const std::wstring& word) = nullptr;
};

// Replaces the source; any thread may read the words meanwhile.
void Install(Source source);

// The token at the index is one of the option's accepted words; false past the end.
bool IsOptionAt(std::span<const std::wstring> tokens, int32_t index, const std::wstring& key);
// The token names the one-colour texture command (the built-in name while the command
// table is not there).
bool IsTextureCreateRect(std::wstring_view token);
// The word is an object-type word; false without a source.
bool IsTypeWord(const std::wstring& word);
// The object type (its NType byte) the word names; 0 for none and without a source.
uint8_t TypeOfWord(const std::wstring& word);

} // namespace krw::CommandWords
