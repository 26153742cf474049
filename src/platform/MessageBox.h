#pragma once
// The one way the engine shows a native message box.

#include <string>

struct SDL_Window;

namespace krw {

// Writes the title and the text to stderr (krw::DebuggerOutput), then the note when there
// is one (it stays out of the box), then shows a simple information box with the given
// parent window (null: none; a window of a driver without a window system, such as
// offscreen, counts as none). Returns when the user closes it, or when
// CloseMessageBoxes ends it; with no display to show it on, or once CloseMessageBoxes
// was called, it returns at once. Texts are UTF-8. A failing box is ignored: the text has
// gone to stderr already.
void ShowMessageBox(const std::string& title, const std::string& text, SDL_Window* parent = nullptr,
                    const std::string& note = {});

// The program is ending: the boxes open now go away (the helper processes that show them
// are ended) and every later box returns at once. It cannot be undone. Only sets a flag,
// so a signal handler may call it; the open boxes end within a few tens of milliseconds.
void CloseMessageBoxes();

} // namespace krw
