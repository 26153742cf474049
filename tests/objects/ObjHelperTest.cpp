/*
 * Tests the object lookups by name, type and pattern, and with them name validation, random names,
 * the tween check and the cached lookup. The fixture builds one fixed tree whose odd members, such
 * as a living object under a dead parent or a particle under its maker, show what each lookup
 * leaves out. A camera and a mouse cursor live outside the tree and are reached through the
 * entities instead. Several tests count log lines, so the log has to be empty when they start.
 */
#include "ObjTestSupport.h"

#include "commands/CommandMgr.h"
#include "components/NonDestroyable.h"
#include "expr/VarParserMgr.h"
#include "input/Cursor.h"
#include "objects/ObjHelper.h"
#include "objects/TweenQueries.h"
#include "render/Camera.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace krw;
using namespace objtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

namespace {

// Keeps the order of the results, so tests can check the sequence, and a failed comparison prints
// names instead of pointers.
std::vector<std::wstring> Names(const CObjHelper::ObjList& objects)
{
    std::vector<std::wstring> names;
    for (const auto& obj : objects)
        names.push_back(obj->GetName());
    return names;
}

// root: bg1 (cg), parent (terminated) > hidden (alive), maker (particle_maker) > part,
//       box (textbox) > inner (cg), score (cg), ~vn_backlog_1 (textbox), bg (bg)
// outside the tree: the camera "cam", the mouse cursor "cursor".
// A user variable "score" exists.
class ObjHelperTest : public ObjTreeTest
{
protected:
    void SetUp() override
    {
        ObjTreeTest::SetUp();
        bg1 = Add(L"bg1", NType::cg);
        auto parent = Add(L"parent");
        hidden = Add(L"hidden", NType::cg, parent);
        // This has to happen before the parent is destroyed. Otherwise hidden would be terminated
        // with it, and no living object would be left under a dead one.
        CComponentContainer::EmplaceComponent_CNonDestroyable(hidden->GetAbstractState(NStateGetMethod::PUSH));
        parent->Destroy();
        auto maker = Add(L"maker", NType::particle_maker);
        part = Add(L"part", NType::particle, maker);
        box = Add(L"box", NType::textbox);
        inner = Add(L"inner", NType::cg, box);
        scoreObj = Add(L"score", NType::cg);
        Add(L"~vn_backlog_1", NType::textbox);
        Add(L"bg", NType::bg);
        camera = std::make_shared<NCamera>(L"cam");
        cursor = std::make_shared<NCursor>(L"cursor");
        Entities().pCamera = camera;
        Entities().pMouseCursor = cursor;
        // The variable shares its name with scoreObj so that a lookup can show which of the two
        // wins.
        Vars().variables.pushCurVal().emplace(L"score", VNVar());
        // Destroying the parent logged hidden's refusal, which would upset the tests that expect
        // an empty log.
        log.Clear();
    }

public:
    std::shared_ptr<NProbe> bg1, hidden, part, box, inner, scoreObj;
    std::shared_ptr<NCamera> camera;
    std::shared_ptr<NCursor> cursor;
};

TEST_F(ObjHelperTest, GetObjWithName)
{
    // Quotes around a name make no difference. For score the variable wins and the shared
    // placeholder is returned, although an object of that name is in the tree. The search does not
    // go below a dead parent, so hidden is not found while alive. The camera can be found by name,
    // but the cursor cannot.
    const struct
    {
        const wchar_t* name;
        std::function<std::shared_ptr<NObj>(ObjHelperTest&)> expected;
    } cases[] = {
        {L"bg1", [](ObjHelperTest& t) { return t.bg1; }},
        {L"\"bg1\"", [](ObjHelperTest& t) { return t.bg1; }},
        {L"inner", [](ObjHelperTest& t) { return t.inner; }},
        {L"part", [](ObjHelperTest& t) { return t.part; }},
        {L"cam", [](ObjHelperTest& t) { return t.camera; }},
        {L"vn_root", [](ObjHelperTest& t) { return t.Entities().pRoot; }},
        {L"score", [](ObjHelperTest&) { return CObjHelper::VariablePlaceholder(); }},
        {L"hidden", [](ObjHelperTest&) { return nullptr; }},
        {L"parent", [](ObjHelperTest&) { return nullptr; }},
        {L"cursor", [](ObjHelperTest&) { return nullptr; }},
        {L"nobody", [](ObjHelperTest&) { return nullptr; }},
        {L"", [](ObjHelperTest&) { return nullptr; }},
        {L"\"\"", [](ObjHelperTest&) { return nullptr; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.name));
        const std::shared_ptr<NObj> expected = c.expected(*this);
        // Two routes to the same answer: a change to the rules of one lookup needs the same change
        // in the other.
        EXPECT_EQ(CObjHelper::getObjWithName(c.name), expected);
        EXPECT_EQ(CObjHelper::getObjWithName_byWalk(c.name), expected);
    }
    const std::shared_ptr<NObj>& placeholder = CObjHelper::VariablePlaceholder();
    EXPECT_EQ(placeholder->GetNType(), NType::variable);
    EXPECT_TRUE(placeholder->GetName().empty());
    EXPECT_TRUE(placeholder->IsAlive());
}

TEST_F(ObjHelperTest, GetObjWithNameAndOfType)
{
    using Types = CObjHelper::TypeSet;
    // The optional pointer has three outcomes. It holds the object on a match and a null pointer
    // if nobody has the name, so the name is still free. It is nullopt if the type set is empty or
    // the name belongs to an object of another type.
    EXPECT_EQ(CObjHelper::getObjWithName_andOfType(L"bg1", {NType::cg, NType::bg}, true), bg1);
    EXPECT_EQ(CObjHelper::getObjWithName_andOfType(L"nobody", {NType::cg}, true), std::shared_ptr<NObj>());
    EXPECT_EQ(CObjHelper::getObjWithName_andOfType(L"bg1", Types{}, true), std::nullopt);
    EXPECT_EQ(CObjHelper::getObjWithName_andOfType(L"\"\"", {NType::cg}, true), std::nullopt);
    EXPECT_TRUE(log.Texts().empty());

    // The last argument controls only the log line; the result for a wrong type is nullopt either
    // way.
    EXPECT_EQ(CObjHelper::getObjWithName_andOfType(L"bg1", {NType::textbox}, false), std::nullopt);
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(CObjHelper::getObjWithName_andOfType(L"bg1", {NType::textbox}, true), std::nullopt);
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_THAT(log.Texts()[0],
                StartsWith(L"name:'bg1' is being used by different ntype! (actual: cg) (search_range: textbox)\n("));
}

TEST_F(ObjHelperTest, BracesInANameAreEvaluated)
{
    // The braces are evaluated by the parser manager, so it has to exist during these lookups. The
    // first name becomes bg1. The pattern b.{{2-1}} becomes b.1, which matches bg1 but not box or
    // bg.
    CVarParserMgr::CreateInstance();
    EXPECT_EQ(CObjHelper::getObjWithName_andOfType(L"\"bg{{1}}\"", {NType::cg}, true), bg1);
    EXPECT_EQ(Names(CObjHelper::getObjsWithNameRegex(L"\"b.{{2-1}}\"", true)), std::vector<std::wstring>{L"bg1"});
    CVarParserMgr::DestroyInstance();
}

TEST_F(ObjHelperTest, LookupsByType)
{
    // The system entities come first, then the tree in depth-first order. Left out are the dead
    // parent with everything below it, the particle under its maker and the backlog textbox.
    EXPECT_THAT(Names(CObjHelper::getObjsWithNTypes({NType::all})),
                ElementsAre(L"cam", L"cursor", L"vn_root", L"bg1", L"maker", L"box", L"inner", L"score", L"bg"));
    EXPECT_THAT(Names(CObjHelper::getObjsWithNType(NType::cg)), ElementsAre(L"bg1", L"inner", L"score"));
    EXPECT_THAT(Names(CObjHelper::getObjsWithNTypes({NType::textbox})), ElementsAre(L"box"));
    EXPECT_TRUE(CObjHelper::getObjsWithNType(NType::particle).empty()) << "particles under a maker are not listed";
    EXPECT_EQ(CObjHelper::getObjWithNType(NType::particle), part) << "the first-match walk does reach them";
    EXPECT_EQ(CObjHelper::getObjWithNType(NType::sysCamera), camera);
    EXPECT_EQ(CObjHelper::getObjWithNType(NType::textbox), box);

    EXPECT_FALSE(cursor->Destroy()) << "scripts cannot destroy the mouse cursor";
    EXPECT_FALSE(camera->Destroy()) << "the scene camera cannot be destroyed";
    // The refused destroys changed nothing, so both entities are still listed.
    EXPECT_THAT(Names(CObjHelper::getObjsWithNTypes({NType::sysCamera, NType::sysMouseCursor})),
                ElementsAre(L"cam", L"cursor"));
    // A system entity that is no longer alive is not listed.
    cursor->setRunState(NRunState::terminated_gameplay);
    EXPECT_THAT(Names(CObjHelper::getObjsWithNTypes({NType::sysCamera, NType::sysMouseCursor})), ElementsAre(L"cam"));
}

TEST_F(ObjHelperTest, LookupsByPattern)
{
    // A pattern has to match the whole name, so bg does not find bg1. Of hidden, part and inner
    // only the last is found, because the walk that collects candidates does not list the other
    // two.
    const struct
    {
        const wchar_t* pattern;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"bg", {L"bg"}},
        {L"bg.*", {L"bg1", L"bg"}},
        {L"\"b.*\"", {L"bg1", L"box", L"bg"}},
        {L"hidden|part|inner", {L"inner"}},
        {L"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(CObjHelper::getObjsWithNameRegex(c.pattern, true)), c.names) << NHelper::toUtf8(c.pattern);
    EXPECT_THAT(Names(CObjHelper::getObjsWithNameRegex_andOfTypes(L"b.*", {NType::textbox, NType::bg})),
                ElementsAre(L"box", L"bg"));
    // NType::all is no wildcard here, unlike in getObjsWithNTypes, so the result is empty.
    EXPECT_TRUE(CObjHelper::getObjsWithNameRegex_andOfTypes(L"b.*", {NType::all}).empty());
    EXPECT_TRUE(log.Texts().empty());

    // A pattern that does not compile gives an empty result either way; the second argument
    // decides whether the error is logged.
    EXPECT_TRUE(CObjHelper::getObjsWithNameRegex(L"bg(", false).empty());
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_TRUE(CObjHelper::getObjsWithNameRegex(L"bg(", true).empty());
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_THAT(log.Texts()[0], StartsWith(L"[getObjsWithNameRegex] regex error: bg(\n("));
}

TEST_F(ObjHelperTest, IsValidObjNameFormat)
{
    // The check against type names reads the command manager's type map, so the test creates the
    // manager and enters the one name it needs.
    CCommandMgr::CreateInstance();
    using TypeKey = CCommandMgr::TypeMap::key_type;
    CCommandMgr::GetInstance().GetTypeMap()[static_cast<TypeKey>(NType::textbox)].names.insert(L"textbox");
    // A leading digit, the words true and false, and a dot or slash are rejected without a
    // message. Only a clash with a type name or a user variable is logged. Accented letters and
    // even an open parenthesis are allowed, so code that builds a pattern from a name must expect
    // one that does not compile.
    const struct
    {
        const wchar_t* name;
        bool valid;
        const wchar_t* line;
    } cases[] = {
        {L"", false, nullptr},
        {L"1a", false, nullptr},
        {L"true", false, nullptr},
        {L"false", false, nullptr},
        {L"a.b", false, nullptr},
        {L"a/b", false, nullptr},
        {L"textbox", false, L"(isValidObjNameFormat) name:textbox overlaps with type name\n("},
        {L"score", false, L"(isValidObjNameFormat) name: 'score', is an already existing user var name."},
        {L"abc12", true, nullptr},
        {L"\u00e9t\u00e9", true, nullptr},
        {L"a(", true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.name));
        // Each case counts its own log lines, so those of the case before have to go.
        log.Clear();
        EXPECT_EQ(CObjHelper::isValidObjNameFormat(c.name), c.valid);
        if (c.line)
        {
            ASSERT_EQ(log.Texts().size(), 1u);
            EXPECT_THAT(log.Texts()[0], StartsWith(c.line));
        }
        else
        {
            EXPECT_TRUE(log.Texts().empty());
        }
    }
    CCommandMgr::DestroyInstance();
}

TEST_F(ObjHelperTest, RandomNamesSkipNamesInUseAndRestartAfterTheCountersAreEmptied)
{
    CObjMgr& mgr = CObjMgr::GetInstance();
    EXPECT_EQ(CObjHelper::create_random_obj_name_with_prefix(L"p"), L"p0");
    EXPECT_EQ(CObjHelper::create_random_obj_name_with_prefix(L"p"), L"p1");
    // The counter stands at 2 by now, but this object occupies p2, so the next name is p3.
    ASSERT_TRUE(mgr.AddToEntities(MakeProbe(L"p2")));
    EXPECT_EQ(CObjHelper::create_random_obj_name_with_prefix(L"p"), L"p3");

    // No object was ever made under p0 or p1, so the restart at p0 comes from emptying the
    // counters and not from clearing the tree.
    mgr.RemoveEntities();
    mgr.RemoveDead();
    mgr.ClearNameCounters();
    EXPECT_EQ(CObjHelper::create_random_obj_name_with_prefix(L"p"), L"p0");

    // A prefix that makes a broken pattern logs the pattern's error and numbers on from the
    // counter without looking at the names in use.
    ASSERT_TRUE(mgr.AddToEntities(MakeProbe(L"a(0")));
    log.Clear();
    // The prefix turns into the pattern a(.*, whose group is never closed. The counter still moves
    // on, so the second call gives a(1.
    EXPECT_EQ(CObjHelper::create_random_obj_name_with_prefix(L"a("), L"a(0");
    ASSERT_FALSE(log.Texts().empty());
    EXPECT_THAT(log.Texts()[0], StartsWith(L"[getObjsWithNameRegex] regex error: a(.*\n("));
    EXPECT_EQ(CObjHelper::create_random_obj_name_with_prefix(L"a("), L"a(1");
}

// A record carrying this component has a tween that ends; the test's tween queries read it.
struct CEndingTween : CComponent
{
    // A state record is copied together with its components, so each component type has to be able
    // to duplicate itself.
    std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CEndingTween>(*this); }
};

TEST_F(ObjHelperTest, NoSyncTweensOnObjsLooksAtNamedObjectsAtAnyDepth)
{
    // This time only the second query is set; it tells whether a record has a tween that ends.
    SetTweenQueries({nullptr, [](NState_Abstract& state) { return state.HasComponent<CEndingTween>(); }});
    EXPECT_TRUE(CObjHelper::noSyncTweensOnObjs({L"inner"}));
    inner->GetAbstractState(NStateGetMethod::PUSH).EmplaceComponent(std::make_unique<CEndingTween>());
    // One named object with such a tween is enough for false. The name nobody matches no object
    // and has no effect on the result.
    EXPECT_FALSE(CObjHelper::noSyncTweensOnObjs({L"inner", L"nobody"}));
    EXPECT_TRUE(CObjHelper::noSyncTweensOnObjs({L"box"})) << "only the named objects count";
    box->Destroy();
    EXPECT_TRUE(CObjHelper::noSyncTweensOnObjs({L"inner"})) << "a dead parent's children are not visited";
    // Emptied again so that the lambda does not answer for later tests.
    SetTweenQueries({});
}

TEST_F(ObjHelperTest, RefreshObjCacheByName)
{
    // The return value tells what happened to the cache: 1 means that no living object has the
    // name and the cache is now null, 2 that the cache was changed, and 3 that the cached object
    // was kept.
    std::shared_ptr<NObj> cache;
    EXPECT_EQ(RefreshObjCacheByName(cache, L""), 0);
    EXPECT_EQ(RefreshObjCacheByName(cache, L"nobody"), 1);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(RefreshObjCacheByName(cache, L"bg1"), 2);
    EXPECT_EQ(cache, bg1);

    // A living cached object of that name is kept without a search: this one is not in the
    // tree, so a search would not find it.
    auto outside = MakeProbe(L"outside");
    cache = outside;
    EXPECT_EQ(RefreshObjCacheByName(cache, L"outside"), 3);
    EXPECT_EQ(cache, outside);

    cache = bg1;
    // The cache still holds the object in memory and its name still matches, but it is no longer
    // alive. The cached entry is therefore given up, and the new search finds nothing.
    bg1->Destroy();
    EXPECT_EQ(RefreshObjCacheByName(cache, L"bg1"), 1);
    EXPECT_EQ(cache, nullptr);

    cache = box;
    EXPECT_EQ(RefreshObjCacheByName(cache, L""), 2);
    EXPECT_EQ(cache, nullptr);
}

} // namespace
