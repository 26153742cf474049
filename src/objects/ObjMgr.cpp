#include "objects/ObjMgr.h"

#include "core/CoreHelper.h"
#include "core/ManagerTrace.h"
#include "components/Mask.h"
#include "components/Node.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NRoot.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgrLock.h"
#include "objects/ObjNameCheck.h"
#include "objects/SysObjects.h"

namespace krw {

namespace {

constexpr std::wstring_view kMgrBacklogObjectPrefix = L"~vn_backlog_";

// Runs one phase walk over the root tree and then over the system objects listed. The
// objects are held by shared reference for the walk: an object's phase may drop a game
// state, and with it the record's own references.
template <void (NObj::*Walk)(), size_t N>
void WalkTrees(const wchar_t* location, std::shared_ptr<NObj> (*const (&systemObjects)[N])(const Entities&))
{
    const std::optional<ObjMgrLock> lock = ObjMgrLock::Create(location);
    if (!lock)
        return;
    Entities* entities = SysObjects::CurrentEntities();
    if (!entities)
        return;
    std::shared_ptr<NObj> trees[N + 1];
    trees[0] = entities->pRoot;
    for (size_t i = 0; i < N; ++i)
        trees[i + 1] = systemObjects[i](*entities);
    for (const std::shared_ptr<NObj>& tree : trees)
        if (tree)
            ((*tree).*Walk)();
}

using SlotReader = std::shared_ptr<NObj> (*)(const Entities&);
constexpr SlotReader kCameraOnly[] = {&SysObjects::Camera};
constexpr SlotReader kEverySystemObject[] = {&SysObjects::Camera, &SysObjects::Backlog, &SysObjects::MouseCursor,
                                             &SysObjects::Spare};

bool IsDeadChildToBury(const std::shared_ptr<NObj>& child)
{
    if (!child || child->GetRunState() == NRunState::active)
        return false;
    // The backlog keeps its own objects in the tree whatever their state.
    if (NHelper::strContainsStrAtStart(child->GetName(), kMgrBacklogObjectPrefix))
        return false;
    if (child->GetRunState() == NRunState::terminated_gameplay && child->GetNType() != NType::particle)
        Logf(LogType::Info, L"burying: {} (type: {})", child->GetName(), ntype2str(child->GetNType()));
    return true;
}

bool IsNeverCreated(const std::shared_ptr<NObj>& child)
{
    return child && child->GetRunState() == NRunState::not_created;
}

// Deeper than any tree a game builds. The burial visits dead objects too, and a dead
// object's list may still hold an object that was moved above it (a loop through the lists
// that the phase walks never follow, since they stop at the dead); the bound ends such a
// descent, and the burial of the dead object then breaks the loop.
constexpr int kMaxBurialDepth = 10000;

// Buries the dead below the object, deepest first; true when anything was removed.
bool ClearDeadChildren(NObj& obj, int depth = 0)
{
    bool removed = false;
    for (size_t i = 0; depth < kMaxBurialDepth; ++i)
    {
        CNode* node = obj.GetAbstractState().FindComponent<CNode>();
        if (!node || i >= node->GetChildren().size())
            break;
        const std::shared_ptr<NObj> child = node->GetChildren()[i];
        if (child && ClearDeadChildren(*child, depth + 1))
            removed = true;
    }
    CNode* node = obj.GetAbstractState().FindComponent<CNode>();
    if (!node)
        return removed;
    if (node->RemoveChildrenIf(&IsNeverCreated))
        removed = true;
    if (node->RemoveChildrenIf(&IsDeadChildToBury))
        removed = true;
    return removed;
}

// The automatic mask of the system variables, given to a new object that can take one.
void ApplyAutoMask(NObj& obj)
{
    if (!CoreHelper::SysVars_Exists())
        return;
    LineTrackVar<SysVars::AutoApplyMask>& track = CoreHelper::SysVars().autoApplyMask;
    const SysVars::AutoApplyMask& autoMask = track.getCurVal();
    if (!autoMask.use)
        return;
    const std::optional<std::shared_ptr<NObj>> mask =
        CObjHelper::getObjWithName_andOfType(autoMask.mask_name, {NType::mask}, true);
    if (!mask || !*mask)
        return;
    if (CMask* component = obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CMask>())
        component->SetMask(*mask, autoMask.mask_inverse ? 1 : 0);
}

} // namespace

CObjMgr::CObjMgr() { ManagerTrace::Created("CObjMgr"); }

CObjMgr::~CObjMgr() { ManagerTrace::Destroyed("CObjMgr"); }

void CObjMgr::Update_First()
{
    ManagerTrace::Called("CObjMgr::Update_First");
    WalkTrees<&NObj::Update_First_DFS>(L"CObjMgr::Update_First", kCameraOnly);
}

void CObjMgr::Update()
{
    ManagerTrace::Called("CObjMgr::Update");
    WalkTrees<&NObj::Update_DFS>(L"CObjMgr::Update", kEverySystemObject);
}

void CObjMgr::Update_Fixed()
{
    ManagerTrace::Called("CObjMgr::Update_Fixed");
    WalkTrees<&NObj::Update_Fixed_DFS>(L"CObjMgr::Update_Fixed", kCameraOnly);
}

void CObjMgr::Update_Last()
{
    ManagerTrace::Called("CObjMgr::Update_Last");
    WalkTrees<&NObj::Update_Last_DFS>(L"CObjMgr::Update_Last", kCameraOnly);
}

bool CObjMgr::RemoveDead()
{
    ManagerTrace::Called("CObjMgr::RemoveDead");
    const std::optional<ObjMgrLock> lock = ObjMgrLock::Create(L"CObjMgr::RemoveDead");
    if (!lock)
        return false;
    Entities* entities = SysObjects::CurrentEntities();
    if (!entities || !entities->pRoot)
        return false;
    const std::shared_ptr<NRoot> root = entities->pRoot;
    return ClearDeadChildren(*root);
}

void CObjMgr::RemoveEntities()
{
    const std::optional<ObjMgrLock> lock = ObjMgrLock::Create(L"CObjMgr::RemoveEntities");
    if (!lock)
        return;
    if (Entities* entities = SysObjects::CurrentEntities(); entities && entities->pRoot)
    {
        const std::shared_ptr<NRoot> root = entities->pRoot;
        if (CNode* node = root->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>())
            node->DestroyAllChildren();
    }
    Log(LogType::Info, L"[RemoveEntities] COMPLETE");
}

bool CObjMgr::AddToEntities(const std::shared_ptr<NObj>& add_entity)
{
    if (!add_entity)
    {
        KRW_FAILED_CHECK("add_entity", "");
        return false;
    }
    const std::optional<ObjMgrLock> lock =
        ObjMgrLock::Create(fmt::format(L"CObjMgr::AddToEntities. obj name: {}", add_entity->GetName()));
    if (!lock)
        return false;

    if (!CanTakeObjName(add_entity->GetName()))
        return false;

    ApplyAutoMask(*add_entity);
    add_entity->Update_DFS();

    Entities* entities = SysObjects::CurrentEntities();
    CNode* rootNode = entities && entities->pRoot
                          ? entities->pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()
                          : nullptr;
    if (!rootNode || !rootNode->AddChild(add_entity))
    {
        KRW_FAILED_CHECK("root->GetAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>(). AddChild(add_entity)", "");
        return false;
    }
    return true;
}

bool CObjMgr::IsLockFree() { return ObjMgrLock::IsFree(); }

} // namespace krw
