#include "input/UIBasicRes.h"

#include "foundation/Helper.h"
#include "gamestate/SavedCommandRule.h"

#include <pugixml.hpp>

#include <array>
#include <utility>

namespace krw {

namespace {

// The attributes of the UIBasicRes element, in writing order.
constexpr std::array<std::pair<const char*, std::wstring UIBasicRes::*>, 7> kFields = {{
    {"image_untouched", &UIBasicRes::image_untouched},
    {"image_touched", &UIBasicRes::image_touched},
    {"image_clicked", &UIBasicRes::image_clicked},
    {"sound_touched", &UIBasicRes::sound_touched},
    {"sound_clicked", &UIBasicRes::sound_clicked},
    {"image_highlighted", &UIBasicRes::image_highlighted},
    {"image_disabled", &UIBasicRes::image_disabled},
}};

} // namespace

void UIBasicRes::SaveToData(pugi::xml_node element) const
{
    pugi::xml_node node = element.append_child("UIBasicRes");
    for (const auto& [name, field] : kFields)
        node.append_attribute(name).set_value(NHelper::toUtf8(this->*field).c_str());
}

std::optional<UIBasicRes> UIBasicRes::InitFromData(pugi::xml_node element)
{
    const pugi::xml_node node = element.child("UIBasicRes");
    if (!node)
        return std::nullopt;
    UIBasicRes resources;
    for (const auto& [name, field] : kFields)
        resources.*field = NHelper::decodeUtf8(node.attribute(name).value()).text;
    // The sounds are named in the soundEffect line a touch or click queues: a name that
    // cannot stay one word there is not restored, and the button plays no sound.
    for (auto [field, owner] : {std::pair{&UIBasicRes::sound_touched, L"UIBasicRes sound_touched"},
                                {&UIBasicRes::sound_clicked, L"UIBasicRes sound_clicked"}})
        if (!KeepSavedLineWord(resources.*field, owner))
            (resources.*field).clear();
    return resources;
}

} // namespace krw
