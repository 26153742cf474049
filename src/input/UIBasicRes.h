#pragma once
// UIBasicRes: the images and sounds of a UI element's states. A script sets one with the
// command touchableRes; the buttons it creates afterwards take these as their defaults.
// A parser saves its record as a UIBasicRes child element (UIBasicRes_save.cpp).
//
// The commands that make buttons and trackbars start from the parser's set, overwrite the
// images they name, complete it with WithDefaults, wait for the fetches that
// CommandTriggerFetchResources_IfNeeded starts, and only then make the object.

#include "foundation/CommandResult.h"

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

    // A copy whose empty images are filled along the chain untouched -> touched -> clicked
    // -> highlighted, and untouched -> disabled. A set without image_untouched is returned
    // as it is; the sounds are never filled.
    static UIBasicRes WithDefaults(const UIBasicRes& res);
    // Starts the background fetch of the first resource not yet cached: the five images
    // (untouched, touched, clicked, highlighted, disabled; keep is handed to the texture
    // manager) before the two sounds (touched, clicked; read as the sound effect reads
    // them, under SFX/). The result of the first request that answers one (a fetch to wait
    // for, or an error); none when everything named is cached.
    static std::optional<CommandResult> CommandTriggerFetchResources_IfNeeded(const UIBasicRes& res, bool keep);

    // Appends a "UIBasicRes" child with the seven texts as attributes of their names.
    void SaveToData(pugi::xml_node element) const;
    // The "UIBasicRes" child of element; none when it is missing (a missing attribute is
    // the empty text).
    static std::optional<UIBasicRes> InitFromData(pugi::xml_node element);

    friend bool operator==(const UIBasicRes&, const UIBasicRes&) = default;
};

} // namespace krw
