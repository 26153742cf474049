/*
 * Writes an object's empty property element, and rebuilds an object's type and components from a
 * saved one. InitFromData checks the element, takes over a known type, hands each component
 * element to the loader found by name in one static table, puts the results in the state record
 * and runs PostLoad last. Set can change the table at run time, so a load uses the rows as they
 * stand at that moment.
 */
#include "objects/NObj.h"

#include "components/Clickable.h"
#include "components/Collider.h"
#include "components/ColourComponent.h"
#include "components/Location.h"
#include "components/Mask.h"
#include "components/Node.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "components/Volume.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "objects/ComponentLoaders.h"
#include "objects/NState_Abstract.h"

#include <array>
#include <charconv>
#include <optional>
#include <pugixml.hpp>

namespace krw {

namespace {

// Gives every class's CreateFromData the same signature, so that all rows can hold one plain
// function pointer type.
template <class T>
std::unique_ptr<CComponent> LoadAs(const pugi::xml_node& element)
{
    return T::CreateFromData(element);
}

struct LoaderRow
{
    std::string_view element;
    ComponentLoaders::Loader loader;
};

// Rows without a loader belong to component classes that do not exist yet; each is
// filled with its class's CreateFromData when the class lands.
std::array<LoaderRow, 14>& Table()
{
    static std::array<LoaderRow, 14> s_table{{
        {"CNode", &LoadAs<CNode>},
        {"CColour", &LoadAs<CColour>},
        {"CVolume", &LoadAs<CVolume>},
        {"CPlayable", &LoadAs<CPlayable>},
        {"CClickable", &LoadAs<CClickable>},
        {"CTweenCtrl", &LoadAs<CTweenCtrl>},
        {"CTransform", &LoadAs<CTransform>},
        {"CShaderCtrl", &LoadAs<CShaderCtrl>},
        {"CRenderable", &LoadAs<CRenderable>},
        {"CSpriteAnimationCtrl", &LoadAs<CSpriteAnimationCtrl>},
        {"CTileConfiguration", &LoadAs<CTileConfiguration>},
        {"CCollider", &LoadAs<CCollider>},
        {"CMask", &LoadAs<CMask>},
        {"CLocation", &LoadAs<CLocation>},
    }};
    return s_table;
}

LoaderRow* FindRow(std::string_view elementName)
{
    for (LoaderRow& row : Table())
        if (row.element == elementName)
            return &row;
    return nullptr;
}

// The saved type: a decimal integer; none when the text is not one.
std::optional<int64_t> ParseNType(std::string_view text)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12" gives 12, while "12a" stops at the a and gives none, as
    // does a number too large for int64_t.
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

namespace ComponentLoaders {

std::span<const std::string_view> Names()
{
    // Copied once, which is enough because Set changes loaders and leaves the names alone. The
    // count must follow Table's when a row is added.
    static const std::array<std::string_view, 14> s_names = [] {
        std::array<std::string_view, 14> names;
        for (size_t i = 0; i < names.size(); ++i)
            names[i] = Table()[i].element;
        return names;
    }();
    return s_names;
}

Loader Find(std::string_view elementName)
{
    const LoaderRow* row = FindRow(elementName);
    return row ? row->loader : nullptr;
}

Loader Set(std::string_view elementName, Loader loader)
{
    LoaderRow* row = FindRow(elementName);
    if (!row)
        return nullptr;
    Loader previous = row->loader;
    row->loader = loader;
    return previous;
}

} // namespace ComponentLoaders

// The node is a light handle, so passing it by value still adds the child to the caller's
// document.
void NObj::SaveToData(pugi::xml_node obj_node) { obj_node.append_child("obj_properties"); }

bool NObj::InitFromData(const pugi::xml_node& obj_node)
{
    // Tested before anything is changed, so a wrong element leaves the object as it was.
    if (std::string_view(obj_node.name()) != "obj")
    {
        KRW_DATA_CHECK_FAILED("tstring(obj_node.name()) == L\"obj\"", "");
        return false;
    }

    // Save data comes from outside: a type outside the table, or no type at all, keeps the
    // type the object was constructed with.
    if (const pugi::xml_attribute typeAttr = obj_node.attribute("nType"))
    {
        // Parsed at 64 bits and tested before the cast, so an oversized number cannot be narrowed
        // into a known type.
        const std::optional<int64_t> saved = ParseNType(typeAttr.value());
        if (saved && IsKnownNType(*saved))
            SetNType(static_cast<NType>(*saved));
        else
            KRW_DATA_CHECK_FAILED("IsKnownNType(nType)",
                                  fmt::format("nType: {} (obj: {})", typeAttr.value(), obj_node.attribute("name").value()));
    }

    NState_Abstract& state = GetAbstractState(NStateGetMethod::GET);
    const pugi::xml_node components = obj_node.child("components");
    for (const pugi::xml_node& element : components.children())
    {
        // Text and comment nodes have no loader and would otherwise be reported as components.
        if (element.type() != pugi::node_element)
            continue;
        if (const ComponentLoaders::Loader loader = ComponentLoaders::Find(element.name()))
        {
            // A loader that gives none leaves its component out without the warning below, which
            // is for names with no loader.
            if (std::unique_ptr<CComponent> component = loader(element))
                state.EmplaceComponent(std::move(component));
            continue;
        }
        Logf(LogType::Warning, L"not loading component: {} for object: {}", NHelper::fromUtf8(element.name()),
             NHelper::fromUtf8(obj_node.attribute("name").value()));
    }
    // Runs once all components are in the record, so a post-load step does not depend on their
    // order in the save. Without a "components" element the loop does nothing and PostLoad
    // receives an empty node.
    return state.PostLoad(components);
}

} // namespace krw
