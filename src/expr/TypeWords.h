#pragma once
// Whether a word is one of the object-type words of the command configuration ("all",
// "camera", the words of the creating commands): such a word names no variable and no
// object. The command table lives above the values, so the command manager installs the
// answer when it is made; until one is installed no word is a type word.

#include <string>

namespace krw {

// The answer the command manager gives: purely lexical, the word is never evaluated.
using TypeWordCheck = bool (*)(const std::wstring& word);

// Any thread; installing null removes the answer.
void SetTypeWordCheck(TypeWordCheck check);

// False while no answer is installed.
bool IsTypeWord(const std::wstring& word);

} // namespace krw
