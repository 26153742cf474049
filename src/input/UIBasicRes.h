#pragma once
// UIBasicRes: the images and sounds of a UI element's states. A script sets one with the
// command touchableRes; the buttons it creates afterwards take these as their defaults.
// A parser saves its record as a UIBasicRes child element (UIBasicRes_save.cpp).

#include <optional>
#include <string>

namespace pugi {
class xml_node;
}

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

    // Appends a "UIBasicRes" child with the seven texts as attributes of their names.
    void SaveToData(pugi::xml_node element) const;
    // The "UIBasicRes" child of element; none when it is missing (a missing attribute is
    // the empty text).
    static std::optional<UIBasicRes> InitFromData(pugi::xml_node element);

    friend bool operator==(const UIBasicRes&, const UIBasicRes&) = default;
};

} // namespace krw
