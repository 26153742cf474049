#include "tweens/TweenMgr.h"

#include "foundation/DataCheck.h"

#include <pugixml.hpp>

namespace krw {

bool CTweenMgr::SaveToData(pugi::xml_node node) const
{
    pugi::xml_node element = node.append_child("CTweenMgr");
    for (const TweenInfo& tween : _tweens)
        tween.SaveToData(element);
    return true;
}

bool CTweenMgr::CreateFromData(const pugi::xml_node& node)
{
    const pugi::xml_node element = node.child("CTweenMgr");
    if (!element)
    {
        KRW_DATA_CHECK_FAILED("node", "");
        return false;
    }
    _tweens.clear();
    // A save may come from elsewhere: a record the engine cannot step is left out (the
    // loader logs why) and the others still run.
    for (const pugi::xml_node& child : element.children())
        if (std::unique_ptr<TweenInfo> tween = TweenInfo::CreateFromData(child))
            _tweens.push_back(std::move(*tween));
    return true;
}

} // namespace krw
