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
    // A record the engine cannot read ends the load here: the tweens read so far stay queued.
    for (const pugi::xml_node& child : element.children())
    {
        std::unique_ptr<TweenInfo> tween = TweenInfo::CreateFromData(child);
        if (!tween)
        {
            KRW_DATA_CHECK_FAILED("tween", "");
            return false;
        }
        _tweens.push_back(std::move(*tween));
    }
    return true;
}

} // namespace krw
