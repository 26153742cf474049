#pragma once
// The one way the engine shows a native message box.

#include <string>

struct SDL_Window;

namespace krw {

// Writes the title and the text to stderr, then shows a simple information box with the
// given parent window (null: none). Returns when the user closes it; with no display to
// show it on it returns at once. Texts are UTF-8. A failing box is ignored: the text has
// reached stderr already.
void ShowMessageBox(const std::string& title, const std::string& text, SDL_Window* parent = nullptr);

} // namespace krw
