#include "objects/ObjHelper.h"

#include "core/CoreHelper.h"
#include "components/Node.h"
#include "expr/BoolLiterals.h"
#include "core/CommandWords.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/ScriptRegex.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NRoot.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjMgr.h"
#include "objects/ObjNameIndex.h"
#include "objects/SysObjects.h"
#include "objects/TweenQueries.h"

#include <climits>

namespace krw {

namespace {

constexpr std::wstring_view kBacklogObjectPrefix = L"~vn_backlog_";

// The child at index i of the object's node as it is now (the node and its list are read
// anew each time, so a walk survives a list that changes under it); empty past the end.
bool ChildAt(NObj& obj, size_t i, std::shared_ptr<NObj>& child)
{
    CNode* node = obj.GetAbstractState().FindComponent<CNode>();
    if (!node || i >= node->GetChildren().size())
        return false;
    child = node->GetChildren()[i];
    return true;
}

std::shared_ptr<NObj> FirstMatchWalk(const std::shared_ptr<NObj>& obj, const CObjHelper::Predicate& test)
{
    if (!obj || !obj->IsAlive())
        return nullptr;
    if (test(*obj))
        return obj;
    std::shared_ptr<NObj> child;
    for (size_t i = 0; ChildAt(*obj, i, child); ++i)
        if (std::shared_ptr<NObj> found = FirstMatchWalk(child, test))
            return found;
    return nullptr;
}

void CollectWalk(const std::shared_ptr<NObj>& obj, const CObjHelper::Predicate& test, CObjHelper::ObjList& out)
{
    if (!obj || !obj->IsAlive())
        return;
    if (test(*obj))
        out.push_back(obj);
    // A particle maker's children are its particles, which no lookup lists.
    if (obj->GetNType() == NType::particle_maker)
        return;
    std::shared_ptr<NObj> child;
    for (size_t i = 0; ChildAt(*obj, i, child); ++i)
        CollectWalk(child, test, out);
}

bool IsUserVariable(const std::wstring& name)
{
    return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().variables.getCurVal().count(name) != 0;
}

// Quotes removed and {{ }} expressions replaced, as script arguments are.
std::wstring ResolveScriptText(const std::wstring& text)
{
    if (CVarParserMgr::Exists())
        return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(text);
    return NHelper::unquoteString(text);
}

// The name lookup after unquoting and the variable test: the camera, else the walk.
std::shared_ptr<NObj> WalkByName(const std::wstring& name)
{
    return CObjHelper::getObjWithCondition([&name](NObj& obj) { return obj.GetName() == name; });
}

enum class Reach
{
    no,
    yes,
    unknown,
};

// Whether the first-match walk from the root can reach the object: it and every ancestor
// up to the current root are active, and each is listed by its parent (a destroyed object
// keeps its place in the list but loses its link; a popped child keeps its link but leaves
// the list; a cleared tree no longer leads to the current root).
Reach ReachableFromRoot(NObj* obj, const NObj* root)
{
    // Deeper than any tree a game builds: answered by the walk instead.
    constexpr int kMaxDepth = 100000;
    for (int depth = 0; depth < kMaxDepth; ++depth)
    {
        if (!obj->IsAlive())
            return Reach::no;
        if (obj == root)
            return Reach::yes;
        const CNode* node = obj->GetAbstractState().FindComponent<CNode>();
        if (!node || !node->IsListedByParent() || node->GetParentLink() == nullptr)
            return Reach::no;
        obj = node->GetParentLink();
    }
    return Reach::unknown;
}

bool HelperHasTweenThatEnds(NObj& obj)
{
    const TweenQueries& tweens = GetTweenQueries();
    return tweens.hasTweenThatEnds != nullptr && tweens.hasTweenThatEnds(obj.GetAbstractState());
}

bool NoSyncTweensBelow(const std::shared_ptr<NObj>& obj, const CObjHelper::NameSet& names)
{
    if (!obj || !obj->IsAlive())
        return true;
    std::shared_ptr<NObj> child;
    for (size_t i = 0; ChildAt(*obj, i, child); ++i)
    {
        if (!child)
            continue;
        if (names.count(child->GetName()) != 0 && HelperHasTweenThatEnds(*child))
            return false;
        if (!NoSyncTweensBelow(child, names))
            return false;
    }
    return true;
}

std::shared_ptr<NObj> CurrentRoot()
{
    Entities* entities = SysObjects::CurrentEntities();
    return entities ? std::shared_ptr<NObj>(entities->pRoot) : nullptr;
}

// A pattern without a character that means something to the pattern language matches
// exactly the names equal to it.
bool IsLiteralPattern(const std::wstring& pattern)
{
    return !pattern.empty() && pattern.size() <= NHelper::kMaxRegexTextLength &&
           pattern.find_first_of(L"\\^$.|?*+()[]{}") == std::wstring::npos;
}

// The objects of that whole name in the order of the full walk (the system objects, then
// the tree). The name index answers the common case of one bearer in reach of the root; any
// other case is the walk's.
CObjHelper::ObjList ObjsNamed(const std::wstring& name)
{
    const auto named = [&name](NObj& obj) { return obj.GetName() == name; };
    Entities* entities = SysObjects::CurrentEntities();
    if (!entities)
        return {};
    CObjHelper::ObjList found;
    for (const std::shared_ptr<NObj>& system :
         {SysObjects::Camera(*entities), SysObjects::MouseCursor(*entities), SysObjects::Spare(*entities)})
        if (system && system->GetName() == name)
            return CObjHelper::getObjsWithCondition(named);
    const std::vector<NObj*>* bearers = ObjNameIndex::Find(name);
    if (!bearers)
        return found;
    NObj* reached = nullptr;
    for (NObj* bearer : *bearers)
    {
        const Reach reach = ReachableFromRoot(bearer, entities->pRoot.get());
        if (reach == Reach::unknown || (reach == Reach::yes && reached != nullptr))
            return CObjHelper::getObjsWithCondition(named);
        if (reach == Reach::yes)
            reached = bearer;
    }
    if (!reached)
        return found;
    // The walk does not enter a particle maker: an object below one is the walk's to judge.
    for (NObj* up = reached; up != nullptr;)
    {
        const CNode* node = up->GetAbstractState().FindComponent<CNode>();
        up = node ? node->GetParentLink() : nullptr;
        if (up && up->GetNType() == NType::particle_maker)
            return CObjHelper::getObjsWithCondition(named);
    }
    if (std::shared_ptr<NObj> owned = reached->weak_from_this().lock())
        found.push_back(std::move(owned));
    else
        return CObjHelper::getObjsWithCondition(named);
    return found;
}

} // namespace

const std::shared_ptr<NObj>& CObjHelper::VariablePlaceholder()
{
    static const std::shared_ptr<NObj> s_placeholder = std::make_shared<NObj>(NType::variable, std::wstring());
    return s_placeholder;
}

std::shared_ptr<NObj> CObjHelper::getObjWithCondition(const Predicate& test)
{
    Entities* entities = SysObjects::CurrentEntities();
    if (!entities)
        return nullptr;
    if (std::shared_ptr<NObj> camera = SysObjects::Camera(*entities); camera && test(*camera))
        return camera;
    return FirstMatchWalk(entities->pRoot, test);
}

CObjHelper::ObjList CObjHelper::getObjsWithCondition(const Predicate& test)
{
    LogClock clock(L"CObjHelper::getObjsWithCondition", 1.f);
    ObjList found;
    Entities* entities = SysObjects::CurrentEntities();
    if (!entities)
        return found;
    for (const std::shared_ptr<NObj>& system :
         {SysObjects::Camera(*entities), SysObjects::MouseCursor(*entities), SysObjects::Spare(*entities)})
        if (system && test(*system))
            found.push_back(system);
    CollectWalk(entities->pRoot, test, found);
    return found;
}

std::shared_ptr<NObj> CObjHelper::getObjWithName_byWalk(const std::wstring& name)
{
    const std::wstring unquoted = NHelper::unquoteString(name);
    if (unquoted.empty())
        return nullptr;
    if (IsUserVariable(unquoted))
        return VariablePlaceholder();
    return WalkByName(unquoted);
}

std::shared_ptr<NObj> CObjHelper::getObjWithName(const std::wstring& name)
{
    const std::wstring unquoted = NHelper::unquoteString(name);
    if (unquoted.empty())
        return nullptr;
    if (IsUserVariable(unquoted))
        return VariablePlaceholder();
    Entities* entities = SysObjects::CurrentEntities();
    if (!entities)
        return nullptr;
    if (std::shared_ptr<NObj> camera = SysObjects::Camera(*entities); camera && camera->GetName() == unquoted)
        return camera;

    const std::vector<NObj*>* bearers = ObjNameIndex::Find(unquoted);
    if (!bearers)
        return nullptr;
    const NObj* root = entities->pRoot.get();
    NObj* candidate = nullptr;
    for (NObj* bearer : *bearers)
    {
        const Reach reach = ReachableFromRoot(bearer, root);
        if (reach == Reach::unknown || (reach == Reach::yes && candidate != nullptr))
            return WalkByName(unquoted);
        if (reach == Reach::yes)
            candidate = bearer;
    }
    if (!candidate)
        return nullptr;
    if (std::shared_ptr<NObj> owned = candidate->weak_from_this().lock())
        return owned;
    // Reachable objects are held by their parents' nodes; one that is not shared is the
    // walk's to answer.
    return WalkByName(unquoted);
}

std::optional<std::shared_ptr<NObj>> CObjHelper::getObjWithName_andOfType(const std::wstring& name,
                                                                         const TypeSet& types, bool log_mismatch,
                                                                         bool evaluate_name)
{
    const std::wstring resolved = evaluate_name ? ResolveScriptText(name) : name;
    if (types.empty() || resolved.empty())
        return std::nullopt;
    std::shared_ptr<NObj> obj = getObjWithName(resolved);
    if (!obj)
        return std::shared_ptr<NObj>();
    if (types.count(obj->GetNType()) != 0)
        return obj;
    if (log_mismatch)
    {
        std::wstring range;
        for (NType type : types)
        {
            if (!range.empty())
                range += L", ";
            range += ntype2str(type);
        }
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"name:'{}' is being used by different ntype! (actual: {}) (search_range: {})",
                                          resolved, ntype2str(obj->GetNType()), range)));
    }
    return std::nullopt;
}

std::shared_ptr<NObj> CObjHelper::getObjWithNType(NType type)
{
    return getObjWithCondition([type](NObj& obj) { return obj.GetNType() == type; });
}

CObjHelper::ObjList CObjHelper::getObjsWithNType(NType type) { return getObjsWithNTypes({type}); }

CObjHelper::ObjList CObjHelper::getObjsWithNTypes(const TypeSet& types)
{
    const bool any = types.count(NType::all) != 0;
    return getObjsWithCondition([&types, any](NObj& obj) {
        return obj.IsAlive() && !NHelper::strContainsStrAtStart(obj.GetName(), kBacklogObjectPrefix) &&
               (any || types.count(obj.GetNType()) != 0);
    });
}

CObjHelper::ObjList CObjHelper::getObjsWithNameRegex(const std::wstring& pattern, bool log_errors)
{
    if (pattern.empty())
        return {};
    const std::wstring resolved = ResolveScriptText(pattern);
    if (IsLiteralPattern(resolved))
        return ObjsNamed(resolved);
    // Compiling recurses once per nested group: an over-long pattern is refused.
    std::optional<NHelper::ScriptRegex> expression;
    if (resolved.size() <= NHelper::kMaxRegexTextLength)
        expression = NHelper::ScriptRegex::Compile(resolved);
    if (!expression)
    {
        if (log_errors)
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[getObjsWithNameRegex] regex error: {}", resolved)));
        return {};
    }
    return getObjsWithCondition([&expression](NObj& obj) {
        const std::wstring& name = obj.GetName();
        return name.size() <= NHelper::kMaxRegexTextLength &&
               expression->MatchWhole(name) == NHelper::ScriptRegex::Outcome::Matched;
    });
}

CObjHelper::ObjList CObjHelper::getObjsWithNameRegex_andOfTypes(const std::wstring& pattern, const TypeSet& types)
{
    ObjList found = getObjsWithNameRegex(pattern, false);
    std::erase_if(found, [&types](const std::shared_ptr<NObj>& obj) { return types.count(obj->GetNType()) == 0; });
    return found;
}

bool CObjHelper::isValidObjNameFormat(const std::wstring& name)
{
    if (name.empty())
        return false;
    if (CommandWords::IsTypeWord(name))
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"(isValidObjNameFormat) name:{} overlaps with type name", name)));
        return false;
    }
    if (NHelper::checkStringIsNumber(std::wstring_view(name).substr(0, 1)))
        return false;
    if (Calc::IsBoolLiteral(name))
        return false;
    if (name.find_first_of(L"./") != std::wstring::npos)
        return false;
    if (IsUserVariable(name))
    {
        Logf(LogType::Warning, L"(isValidObjNameFormat) name: '{}', is an already existing user var name.", name);
        return false;
    }
    return true;
}

std::wstring CObjHelper::create_random_obj_name_with_prefix(const std::wstring& prefix)
{
    const std::wstring base = ResolveScriptText(prefix);
    // A prefix that makes a broken pattern finds nothing: the numbers then go on from the
    // counter unchecked.
    NameSet taken;
    for (const std::shared_ptr<NObj>& obj : getObjsWithNameRegex(base + L".*", true))
        taken.insert(obj->GetName());

    std::unordered_map<std::wstring, int>& counters = CObjMgr::GetInstance().GetNameCounters();
    int n = counters.try_emplace(prefix, 0).first->second;
    for (;;)
    {
        if (n == INT_MAX)
        {
            Log(LogType::Error, L"reached maximum possibilities. cannot create random name");
            return {};
        }
        std::wstring name = base + std::to_wstring(n);
        ++n;
        if (taken.count(name) == 0)
        {
            counters[prefix] = n;
            return name;
        }
    }
}

bool CObjHelper::noSyncTweensOnObjs(const NameSet& names) { return NoSyncTweensBelow(CurrentRoot(), names); }

int RefreshObjCacheByName(std::shared_ptr<NObj>& cache, const std::wstring& name)
{
    if (cache && !cache->IsAlive())
        cache.reset();
    if (name.empty())
    {
        if (!cache)
            return 0;
        cache.reset();
        return 2;
    }
    if (cache && cache->GetName() == name)
        return 3;
    if (std::shared_ptr<NObj> found = CObjHelper::getObjWithName(name))
    {
        cache = std::move(found);
        return 2;
    }
    cache.reset();
    return 1;
}

} // namespace krw
