#pragma once
// UIBasicRes: the images and sounds of a UI element's states. A script sets one with the
// command touchableRes; the buttons it creates afterwards take these as their defaults.
// Reading and writing the record in save data arrive with the UI objects.

#include <string>

namespace krw {

struct UIBasicRes
{
    std::wstring image_untouched;
    std::wstring image_touched;
    std::wstring image_clicked;
    std::wstring sound_touched;
    std::wstring sound_clicked;
    std::wstring image_highlighted;
    std::wstring image_disabled;

    friend bool operator==(const UIBasicRes&, const UIBasicRes&) = default;
};

} // namespace krw
