/*
 * Writes the object tree to XML and rebuilds it from there. Saving walks depth first from the root
 * and nests each object's descendants in a "children" element of its "obj". Restoring checks the
 * document first, then destroys the root's children and rebuilds the saved ones through a table of
 * loaders indexed by type, which SetObjLoader must have filled beforehand. A failure in one branch
 * makes the result false, but its siblings are still handled.
 */
#include "objects/ObjMgr.h"

#include "components/Node.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SavedCommandRule.h"
#include "objects/NObj.h"
#include "objects/NRoot.h"
#include "objects/NState_Abstract.h"
#include "objects/SysObjects.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <pugixml.hpp>
#include <utility>
#include <vector>

namespace krw {

namespace {

// The types whose objects a save restores. The others (undefined, all, root, axes, face,
// sound_checker, terrain, sysCamera, sysBacklog, sysMouseCursor, variable) are not
// loaded: the root and the system objects are restored by their owners, and a saved
// sound checker is lost on load.
constexpr std::array<NType, 32> kLoadableTypes = {
    NType::empty,         NType::cg,              NType::bg,
    NType::model,         NType::text,            NType::textbox,
    NType::button,        NType::sound_effect,    NType::sound_voice,
    NType::sound_bgvoice, NType::sound_sync,      NType::movie,
    NType::particle,      NType::particle_maker,  NType::trackbar,
    NType::timer,         NType::var_checker,     NType::mask,
    NType::nine_cg,       NType::flow_cg,         NType::sound_cg,
    NType::extern_spine_cg, NType::light,         NType::tilemap,
    NType::tilemap_layer, NType::tilemap_cg,      NType::tilemap_char,
    NType::collider_rect, NType::state_loop,      NType::sysBacklogTextbox,
    NType::sysBackgroundMusic, NType::sysSkybox,
};

// One slot per type number, so a type's value is its index. Being a function-local static, the
// table is constructed by the first call, even if that call comes from another static's
// initialisation.
std::array<CObjMgr::ObjLoader, kLastNType + 1>& Loaders()
{
    static std::array<CObjMgr::ObjLoader, kLastNType + 1> s_loaders;
    return s_loaders;
}

bool SaveObjToDataDFS(NObj& obj, pugi::xml_node parent_node)
{
    if (!parent_node)
    {
        KRW_FAILED_CHECK("parent_node", "");
        return false;
    }
    // Leaving an object out counts as success, and its whole subtree is left out with it,
    // including children that could be saved by themselves.
    if (!obj.IsAlive() || !obj.IsSaveable())
        return true;
    pugi::xml_node element = parent_node.append_child("obj");
    element.append_attribute("name").set_value(NHelper::toUtf8(obj.GetName()).c_str());
    element.append_attribute("nType").set_value(static_cast<int>(obj.GetNType()));
    obj.GetAbstractState(NStateGetMethod::GET).SaveToData(element.append_child("components"));
    obj.SaveToData(element);

    pugi::xml_node children = element.append_child("children");
    bool result = true;
    // The component and the size of its list are fetched again on each turn, so nothing read
    // before a child was saved is relied on afterwards.
    for (size_t i = 0;; ++i)
    {
        CNode* node = obj.GetAbstractState().FindComponent<CNode>();
        if (!node || i >= node->GetChildren().size())
            break;
        // The copied pointer keeps the child alive until its own subtree is written, even if the
        // list lets go of it meanwhile.
        const std::shared_ptr<NObj> child = node->GetChildren()[i];
        if (child && !SaveObjToDataDFS(*child, children))
            result = false;
    }
    return result;
}

// The saved type of an "obj" element; a missing one reads as 0 (undefined), which has no
// loader. Save data comes from outside: a malformed or out-of-range number is an error
// line rather than a byte cut from whatever the text holds.
std::optional<NType> ReadSavedType(const pugi::xml_node& element)
{
    const pugi::xml_attribute attribute = element.attribute("nType");
    if (!attribute)
        return NType::undefined;
    const std::string_view text = attribute.value();
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "12" parses to its end, "12x" stops early and is
    // refused, and " 12" fails at once because from_chars skips no spaces.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !IsKnownNType(value))
    {
        KRW_DATA_CHECK_FAILED("IsKnownNType(nType)",
                              fmt::format("nType: '{}' (obj: {})", text, element.attribute("name").value()));
        return std::nullopt;
    }
    return static_cast<NType>(value);
}

// How many objects deep the saved tree goes below the saved root, counted without
// recursion (the document may come from anywhere).
size_t SavedObjectDepth(const pugi::xml_node& savedRoot)
{
    // The saved root counts as 0, so a root holding A, which holds B, gives 2. Pending elements
    // wait in a vector on the heap, which lets even a very deep document be measured without using
    // up the call stack.
    size_t deepest = 0;
    std::vector<std::pair<pugi::xml_node, size_t>> pending{{savedRoot, 0}};
    while (!pending.empty())
    {
        // Copied out, not bound by reference, because pop_back destroys the entry.
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const pugi::xml_node& child : element.child("children").children())
            if (child.type() == pugi::node_element)
                pending.emplace_back(child, depth + 1);
    }
    return deepest;
}

// Rebuilds one saved object, attaches it to the parent and only then descends, so each child finds
// its parent already in place. Returning early therefore drops the saved subtree too. The
// recursion relies on the depth check CreateFromData makes beforehand.
bool CreateFromData_DFS(NObj& parent, const pugi::xml_node& element)
{
    const std::optional<NType> type = ReadSavedType(element);
    if (!type)
        return false;
    const CObjMgr::ObjLoader* loader = CObjMgr::FindObjLoader(*type);
    if (!loader)
    {
        KRW_DATA_CHECK_FAILED("false", NHelper::toUtf8(fmt::format(L"obj of type: {} not loaded!", ntype2str(*type))));
        return false;
    }
    std::shared_ptr<NObj> obj;
    {
        // The inner block ends the owner's life right after the loader returns. The children
        // further down are loaded under owners of their own, made with their own names.
        const SavedCommandOwner owner(NHelper::fromUtf8(element.attribute("name").value()));
        obj = (*loader)(element);
    }
    if (!obj)
        return false;
    CNode* node = parent.GetAbstractState(NStateGetMethod::GET).FindComponent<CNode>();
    if (!node || !node->AddChild(obj))
    {
        KRW_DATA_CHECK_FAILED("parent.GetObjComponent<CNode>().AddChild(obj)", "");
        return false;
    }
    bool result = true;
    // A failed child is remembered in the result while the loop goes on with its siblings. Text
    // and comment nodes are passed over.
    for (const pugi::xml_node& child : element.child("children").children())
        if (child.type() == pugi::node_element && !CreateFromData_DFS(*obj, child))
            result = false;
    return result;
}

} // namespace

bool CObjMgr::IsLoadableType(NType type)
{
    return std::find(kLoadableTypes.begin(), kLoadableTypes.end(), type) != kLoadableTypes.end();
}

CObjMgr::ObjLoader CObjMgr::SetObjLoader(NType type, ObjLoader loader)
{
    // The table is fixed: a type outside it keeps no loader.
    if (!IsLoadableType(type))
        return {};
    return std::exchange(Loaders()[static_cast<size_t>(type)], std::move(loader));
}

bool CObjMgr::SaveObjToData(NObj& obj, pugi::xml_node parent_node) { return SaveObjToDataDFS(obj, parent_node); }

// The pointer leads into the static table, so a later SetObjLoader for the same type changes or
// empties the loader behind it. A type number beyond the table is answered with null like an empty
// slot.
const CObjMgr::ObjLoader* CObjMgr::FindObjLoader(NType type)
{
    const auto index = static_cast<size_t>(type);
    if (index >= Loaders().size() || !Loaders()[index])
        return nullptr;
    return &Loaders()[index];
}

bool CObjMgr::SaveToData(pugi::xml_node parent_node)
{
    if (!parent_node)
    {
        KRW_FAILED_CHECK("parent_node", "");
        return false;
    }
    Entities* entities = SysObjects::CurrentEntities();
    if (!entities || !entities->pRoot)
    {
        KRW_FAILED_CHECK("pRoot", "");
        return false;
    }
    const std::shared_ptr<NRoot> root = entities->pRoot;
    // The root is written as the single "obj" under "Entities", which is where CreateFromData
    // looks for it. Should the append fail, the walk's own check on its parent node reports it.
    return SaveObjToDataDFS(*root, parent_node.append_child("Entities"));
}

bool CObjMgr::CreateFromData(const pugi::xml_node& node)
{
    const pugi::xml_node saved = node.child("Entities");
    if (!saved)
    {
        KRW_DATA_CHECK_FAILED("node", "");
        return false;
    }
    Entities* entities = SysObjects::CurrentEntities();
    if (!entities || !entities->pRoot)
    {
        KRW_FAILED_CHECK("pRoot", "");
        return false;
    }
    // A document without the saved root leaves the running tree as it is.
    const pugi::xml_node savedRoot = saved.child("obj");
    if (!savedRoot)
    {
        KRW_DATA_CHECK_FAILED("node", "");
        return false;
    }
    // Measured before anything is destroyed: a depth of 100 is still accepted, while 101 is
    // refused with the running tree untouched.
    const size_t depth = SavedObjectDepth(savedRoot);
    if (depth > kMaxSavedObjectDepth)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"saved object tree is nested {} objects deep, more than {}; "
                                                          L"the running objects stay",
                                                          depth, kMaxSavedObjectDepth)));
        return false;
    }
    const std::shared_ptr<NRoot> root = entities->pRoot;
    // From here on the old objects are gone, so every test that refuses the document as a whole
    // has to come before this step.
    if (CNode* rootNode = root->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>())
        rootNode->DestroyAllChildren();
    bool result = true;
    // The running root stays and only the children of the saved one are rebuilt under it; the
    // saved root's own fields are not read here.
    for (const pugi::xml_node& child : savedRoot.child("children").children())
        if (child.type() == pugi::node_element && !CreateFromData_DFS(*root, child))
            result = false;
    return result;
}

} // namespace krw
