// The draw order of the object pass: which objects are collected (subtrees hidden by a dead
// or non-drawable parent, the render distance filter) and how they are sorted (layers,
// camera distance, objects fixed to the camera, box bottoms, y, identity). No GL: the
// render manager is only asked to collect and sort.

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "render/Camera.h"
#include "render/RenderMgr.h"
#include "render/RenderOrder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace krw;
using Vector3f = CoreMath::Vector3<float>;

// NaN compares false with every number and with itself, so a key compared with a plain less-than
// would tie it with all layers at once. The ordering tests below put it into layers and y values
// to pin down where such objects go.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The state starts without components of its own here; Make adds the transform and the renderable,
// so a spec can leave out either one.
struct sSortObj : public NState_Abstract
{
    // Declaring the copy constructor on the next line suppresses the implicit default constructor,
    // so it has to be asked for explicitly.
    sSortObj() = default;
    sSortObj(const sSortObj&) = default;
};

class NSortObj : public StateObj<sSortObj>
{
public:
    explicit NSortObj(const std::wstring& name) : StateObj<sSortObj>(NType::cg, name) {}
    void Update() override { UpdateState(); }
};

// One object of a scene. Position and bounds are local to the parent (the root when none).
struct ObjSpec
{
    // The name is also the key in the fixture's map, so it must be unique within a scene: a second
    // object with the same name would replace the first there, and the expectations could no
    // longer reach it.
    std::wstring name{};
    float x = 0.0f;
    float y = 0.0f;
    // The layer, local to the parent like x and y: a child at r 1 under a parent at r 2 is drawn
    // at layer 3.
    float r = 0.0f;
    // All zero means that Make sets no bounds at all, which leaves the object a point.
    Vector3f bounds{0.0f, 0.0f, 0.0f};
    // Empty means the root. A named parent must stand earlier in the list, because Build looks it
    // up among the objects it has already made.
    std::wstring parent{};
    // When false, the position and bounds above are ignored, as there is no component to hold
    // them.
    bool transform = true;
    bool renderable = true;
    bool on_camera = false;
    // Applied by Build after the whole tree is attached, so a dead parent still has its children
    // under it.
    bool alive = true;
};

struct FilterSpec
{
    std::wstring name{};
    // A squared distance: 10000 keeps what lies within 100 pixels of the filter object, the limit
    // included, as (60, 80) gives 3600 + 6400 = 10000.
    int32_t distance_squared = 0;
    // Adds the third axis in z units, 100 to a layer. Two layers away is 200 units or 40000
    // squared, outside a limit of 10000; 50 pixels and half a layer give 2500 + 2500 = 5000,
    // inside it.
    bool includes_z = false;
};

// The cases are written with designated initializers, which must follow the order of declaration,
// so moving a member here means reordering the tables too.
struct DrawOrderCase
{
    const char* label;
    std::vector<ObjSpec> objects;
    // Each group is drawn consecutively, in the given order between groups; within a group
    // (objects whose keys are all equal) the order is that of the objects' addresses.
    std::vector<std::vector<std::wstring>> expected;
    bool on_camera_to_front = false;
    bool by_camera_z = false;
    // The third value is a layer, as PlaceCamera hands it to SetPositionXYR.
    Vector3f camera{0.0f, 0.0f, 0.0f};
    FilterSpec filter{};
    // The filter's name after the pass.
    std::wstring filter_name_after{};
};

// Builds a fresh engine state with an object manager and a render manager for each test. Table
// tests call TearDown and SetUp again for each case, so the two must stay exact counterparts that
// can be repeated: the first TearDown in a loop undoes the framework's own SetUp, and the
// framework's final TearDown undoes the last case.
class DrawOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tile test counts error lines of a data check, so what an earlier test or case has
        // reported must not carry over into the next.
        ForgetReportedDataChecks();
        CoreMgr::CreateInstance(&_app);
        // The entities, the root and the system variables used below are reached through
        // CoreHelper, so a game state has to be in place before a scene is built.
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CObjMgr::CreateInstance();
        CRenderMgr::CreateInstance();
    }
    void TearDown() override
    {
        // The tile test installs a callback that refers to local variables of its loop body. It is
        // taken out first, before anything else is torn down, so that nothing can call it after
        // those locals are gone.
        SetSortCellToWorld(nullptr);
        // The test's own references go while the managers still exist; the managers and the state
        // then follow in the reverse order of their creation.
        _objects.clear();
        CRenderMgr::DestroyInstance();
        CObjMgr::DestroyInstance();
        CoreMgr::GetInstance().GetVNStates().clear();
        CoreMgr::DestroyInstance();
    }

    SysVars& Vars() { return CoreHelper::SysVars(); }
    CRenderMgr& Render() { return CRenderMgr::GetInstance(); }

    // Makes an object that is not yet in the tree. Parent and liveness from the spec are left to
    // Build, since both depend on the other objects of the scene.
    std::shared_ptr<NSortObj> Make(const ObjSpec& spec)
    {
        auto obj = std::make_shared<NSortObj>(spec.name);
        sSortObj& state = obj->GetState(NStateGetMethod::PUSH);
        if (spec.transform)
        {
            auto transform = std::make_unique<CTransform>();
            transform->SetPositionXYR(spec.x, spec.y, spec.r);
            // A single nonzero component is enough to count as a box. With none, SetBounds is not
            // called, so the point cases run on a transform whose bounds were left alone.
            if (spec.bounds.x != 0.0f || spec.bounds.y != 0.0f || spec.bounds.z != 0.0f)
                transform->SetBounds(spec.bounds);
            state.EmplaceComponent(std::move(transform));
        }
        if (spec.renderable)
        {
            auto renderable = std::make_unique<CRenderable>();
            // Other objects keep the relationship a new CRenderable starts with, so they also
            // exercise that default.
            if (spec.on_camera)
                renderable->_camera_relationship = static_cast<int32_t>(CameraRelationship::on_camera);
            state.EmplaceComponent(std::move(renderable));
        }
        return obj;
    }

    // Attaches the objects in list order, then marks the dead ones, then updates the world
    // transforms. Callers that go on to use the scene in a loop check HasFatalFailure, because a
    // failed assertion in here returns from this function alone.
    void Build(const std::vector<ObjSpec>& specs)
    {
        for (const ObjSpec& spec : specs)
        {
            std::shared_ptr<NSortObj> obj = Make(spec);
            // The casts give both branches the common type NObj; an unknown parent name makes at()
            // throw instead of quietly attaching to the root.
            NObj& parent = spec.parent.empty() ? static_cast<NObj&>(*CoreHelper::Entities().pRoot)
                                               : static_cast<NObj&>(*_objects.at(spec.parent));
            ASSERT_TRUE(parent.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj));
            _objects[spec.name] = obj;
        }
        // A second loop, so that every object is attached while its parent is still running.
        // Killing a parent in the first loop would mix the question whether a dead object accepts
        // children into the cases.
        for (const ObjSpec& spec : specs)
            if (!spec.alive)
                _objects.at(spec.name)->setRunState(NRunState::terminated_gameplay);
        // World transforms as the drawn frame has them.
        CoreHelper::Entities().pRoot->Update_Last_DFS();
    }

    // Makes a new camera for the current game state and puts it into the entity record, replacing
    // the one there. It gets no bounds here, so the given point is its position.
    void PlaceCamera(const Vector3f& xyr)
    {
        auto camera = std::make_shared<NCamera>(L"vn_sys_camera");
        auto transform = std::make_unique<CTransform>();
        transform->SetPositionXYR(xyr.x, xyr.y, xyr.z);
        camera->GetAbstractState(NStateGetMethod::PUSH).EmplaceComponent(std::move(transform));
        CoreHelper::Entities().pCamera = camera;
    }

    // Runs one object pass as far as the sorted list and returns the names in drawing order.
    // Sorting works on the list that collecting has just filled, so the order of the two calls
    // matters.
    std::vector<std::wstring> Pass()
    {
        Render().CollectRenderList();
        Render().SortRenderList();
        std::vector<std::wstring> names;
        for (NObj* obj : Render().GetRenderList())
            names.push_back(obj->GetName());
        return names;
    }

    // The expected groups flattened, each group put in address order.
    std::vector<std::wstring> Expected(const std::vector<std::vector<std::wstring>>& groups)
    {
        std::vector<std::wstring> names;
        // Each group is copied, so sorting it leaves the case table as written.
        for (std::vector<std::wstring> group : groups)
        {
            std::sort(group.begin(), group.end(), [this](const std::wstring& a, const std::wstring& b) {
                // std::less gives a total order over pointers to unrelated objects, which the
                // built-in operator does not promise. Addresses differ from run to run, so the
                // expected order within a group can be worked out only once the objects exist.
                return std::less<const NObj*>()(_objects.at(a).get(), _objects.at(b).get());
            });
            names.insert(names.end(), group.begin(), group.end());
        }
        return names;
    }

    krwtest::RecordingApp _app;
    krwtest::LogCapture _log;
    // Shared ownership keeps an object reachable by name after its run state has ended. The map
    // iterates in name order, not in the order of the specs.
    std::map<std::wstring, std::shared_ptr<NSortObj>> _objects;
};

ObjSpec At(const wchar_t* name, float x, float y, float r) { return ObjSpec{.name = name, .x = x, .y = y, .r = r}; }

// The given y is the top edge and y grows downwards, so a box at y 100 with height 50 has its
// bottom at 150.
ObjSpec Boxed(const wchar_t* name, float x, float y, float r, float w, float h)
{
    return ObjSpec{.name = name, .x = x, .y = y, .r = r, .bounds = {w, h, 0.0f}};
}

// The modifiers take the spec by value and return the changed copy, so they can be nested around
// At or Boxed. Here the position turns into an offset from the parent: x -140 under a parent at
// 150 ends up at 10.
ObjSpec Under(ObjSpec spec, const wchar_t* parent)
{
    spec.parent = parent;
    return spec;
}

// Changes the relationship alone; the object keeps its layer, which still decides when on-camera
// objects are not brought to the front.
ObjSpec OnCamera(ObjSpec spec)
{
    spec.on_camera = true;
    return spec;
}

ObjSpec Dead(ObjSpec spec)
{
    spec.alive = false;
    return spec;
}

ObjSpec WithoutRenderable(ObjSpec spec)
{
    spec.renderable = false;
    return spec;
}

// Runs each scene through the whole pass, with the switches, filter and camera set through the
// same system variables and entity record the render manager reads.
TEST_F(DrawOrderTest, TheSceneIsDrawnInOrder)
{
    const std::vector<DrawOrderCase> cases = {
        {.label = "layers 3, 1, 2 are drawn 1, 2, 3",
         .objects = {At(L"r3", 0, 0, 3), At(L"r1", 0, 0, 1), At(L"r2", 0, 0, 2)},
         .expected = {{L"r1"}, {L"r2"}, {L"r3"}}},
        {.label = "negative and fractional layers",
         .objects = {At(L"a", 0, 0, 0.5f), At(L"b", 0, 0, -2), At(L"c", 0, 0, 0.25f)},
         .expected = {{L"b"}, {L"c"}, {L"a"}}},
        // tall: top 100, bottom 150; short: top 120, bottom 130. The box bottom decides
        // before y does.
        {.label = "equal layers: the box reaching lower is drawn later",
         .objects = {Boxed(L"tall", 0, 100, 1, 10, 50), Boxed(L"short", 0, 120, 1, 10, 10)},
         .expected = {{L"short"}, {L"tall"}}},
        // Both bottoms at 150; centres at y 125 and 145.
        {.label = "equal box bottoms: the greater y is drawn later",
         .objects = {Boxed(L"low", 0, 140, 1, 10, 10), Boxed(L"high", 0, 100, 1, 10, 50)},
         .expected = {{L"high"}, {L"low"}}},
        {.label = "equal keys: by address",
         .objects = {At(L"p", 5, 5, 1), At(L"q", 5, 5, 1), At(L"s", 5, 5, 1)},
         .expected = {{L"p", L"q", L"s"}}},
        {.label = "on-camera to front: on_camera at layer 0 after a normal object at layer 50",
         .objects = {OnCamera(At(L"hud", 0, 0, 0)), At(L"world", 0, 0, 50)},
         .expected = {{L"world"}, {L"hud"}},
         .on_camera_to_front = true},
        {.label = "on-camera to front off: layers alone",
         .objects = {OnCamera(At(L"hud", 0, 0, 0)), At(L"world", 0, 0, 50)},
         .expected = {{L"hud"}, {L"world"}}},
        // Camera at r 30: squared distances 400, 25 and 100 (layer units on the third axis).
        {.label = "by camera distance: nearest first",
         .objects = {At(L"r10", 0, 0, 10), At(L"r25", 0, 0, 25), At(L"r40", 0, 0, 40)},
         .expected = {{L"r25"}, {L"r40"}, {L"r10"}},
         .by_camera_z = true,
         .camera = {0, 0, 30}},
        // far: 10000 away on x; near: 125 away although on a higher layer.
        {.label = "by camera distance counts x and y",
         .objects = {At(L"far", 100, 0, 30), At(L"near", 0, 5, 40)},
         .expected = {{L"near"}, {L"far"}},
         .by_camera_z = true,
         .camera = {0, 0, 30}},
        {.label = "no CRenderable hides the subtree",
         .objects = {WithoutRenderable(At(L"group", 0, 0, 1)), Under(At(L"inner", 0, 0, 1), L"group"),
                     At(L"other", 0, 0, 2)},
         .expected = {{L"other"}}},
        {.label = "a dead parent hides its children",
         .objects = {Dead(At(L"gone", 0, 0, 1)), Under(At(L"orphan", 0, 0, 1), L"gone"), At(L"other", 0, 0, 2)},
         .expected = {{L"other"}}},
        {.label = "children are collected, the root is not",
         .objects = {At(L"parent", 0, 0, 1), Under(At(L"child", 0, 0, 1), L"parent")},
         .expected = {{L"parent"}, {L"child"}}},
        // The child's world position is (10, 0), layer 3: near the filter object.
        {.label = "the filter skips an object 150 pixels away but draws its children",
         .objects = {At(L"centre", 0, 0, 1), At(L"far", 150, 0, 2), Under(At(L"near_child", -140, 0, 1), L"far")},
         .expected = {{L"centre"}, {L"near_child"}},
         .filter = {L"centre", 10000, false},
         .filter_name_after = L"centre"},
        {.label = "the filter keeps an object exactly at the distance",
         .objects = {At(L"centre", 0, 0, 1), At(L"edge", 60, 80, 2)},
         .expected = {{L"centre"}, {L"edge"}},
         .filter = {L"centre", 10000, false},
         .filter_name_after = L"centre"},
        {.label = "on_camera objects are never filtered",
         .objects = {At(L"centre", 0, 0, 1), OnCamera(At(L"hud", 500, 0, 2))},
         .expected = {{L"centre"}, {L"hud"}},
         .filter = {L"centre", 10000, false},
         .filter_name_after = L"centre"},
        {.label = "a filter naming no object switches off and everything draws",
         .objects = {At(L"a", 0, 0, 1), At(L"b", 5000, 0, 2)},
         .expected = {{L"a"}, {L"b"}},
         .filter = {L"ghost", 100, false},
         .filter_name_after = L""},
        // deep: same x and y, 200 z units away; aside: 50 x and 50 z units away.
        {.label = "includes_z measures in three dimensions",
         .objects = {At(L"centre", 0, 0, 0), At(L"deep", 0, 0, 2), At(L"aside", 50, 0, 0.5f)},
         .expected = {{L"centre"}, {L"aside"}},
         .filter = {L"centre", 10000, true},
         .filter_name_after = L"centre"},
    };
    for (const DrawOrderCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Every case starts from a new state, so names can be reused and no filter, switch or dead
        // object leaks in from the case before.
        TearDown();
        SetUp();
        Build(c.objects);
        if (HasFatalFailure())
            return;
        SysVars& vars = Vars();
        vars.object_sort_on_camera_to_front.setCurVal(c.on_camera_to_front);
        vars.object_sort_by_camera_z.setCurVal(c.by_camera_z);
        vars.render_filter_from_obj.setCurVal({c.filter.name, c.filter.distance_squared, c.filter.includes_z});
        PlaceCamera(c.camera);

        // Computed after Build, because groups of equal keys are ordered by the addresses of the
        // objects just made.
        const std::vector<std::wstring> expected = Expected(c.expected);
        EXPECT_EQ(Pass(), expected);
        EXPECT_EQ(vars.render_filter_from_obj.getCurVal().name, c.filter_name_after);
        // Switching the filter off clears its name and leaves the distance: the case with the name
        // ghost ends with an empty name and still 100.
        EXPECT_EQ(vars.render_filter_from_obj.getCurVal().distance_squared, c.filter.distance_squared);
        // The next frame draws the same.
        EXPECT_EQ(Pass(), expected);
    }
}

// The pass is meant to refill its list in place. With one object fewer the same block and capacity
// must remain, which would fail if the list were rebuilt or shrunk for each frame.
TEST_F(DrawOrderTest, TheListKeepsItsStorageBetweenPasses)
{
    Build({At(L"a", 0, 0, 1), At(L"b", 0, 0, 2), At(L"c", 0, 0, 3)});
    Pass();
    const NObj* const* storage = Render().GetRenderList().data();
    const size_t capacity = Render().GetRenderList().capacity();
    // Going from three objects to two means that no growth is needed, so any change of storage
    // would come from the pass itself.
    _objects.at(L"c")->setRunState(NRunState::terminated_gameplay);
    EXPECT_EQ(Pass(), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(Render().GetRenderList().data(), storage);
    EXPECT_EQ(Render().GetRenderList().capacity(), capacity);
}

TEST_F(DrawOrderTest, AFilterObjectThatGoesAwayIsDroppedAndTheFilterSwitchesOff)
{
    Build({At(L"centre", 0, 0, 1), At(L"far", 500, 0, 2)});
    Vars().render_filter_from_obj.setCurVal({L"centre", 10000, false});
    // The object at x 500 is 250000 away squared, well over the limit of 10000.
    EXPECT_EQ(Pass(), (std::vector<std::wstring>{L"centre"}));
    EXPECT_EQ(Render().GetRenderFilterObj(), _objects.at(L"centre"));

    // The test's map still owns the object, so the filter must react to the ended run state and
    // cannot rely on the object being destroyed.
    _objects.at(L"centre")->setRunState(NRunState::terminated_gameplay);
    // The filter is already off in the pass that notices the loss: the distant object is drawn at
    // once, not one frame later.
    EXPECT_EQ(Pass(), (std::vector<std::wstring>{L"far"}));
    EXPECT_EQ(Render().GetRenderFilterObj(), nullptr);
    EXPECT_EQ(Vars().render_filter_from_obj.getCurVal().name, L"");
}

// Over a mixed set (no transform, NaN layers and positions, equal keys, on_camera), under
// every combination of the two switches: the comparison is a strict weak ordering, and
// the pass sorts exactly by it.
TEST_F(DrawOrderTest, TheOrderIsAStrictWeakOrderingThatThePassFollows)
{
    const ObjSpec bare{.name = L"bare1", .transform = false};
    const ObjSpec bare2{.name = L"bare2", .transform = false};
    const ObjSpec bareOnCamera{.name = L"bare_hud", .transform = false, .on_camera = true};
    // Fourteen objects, all alive, renderable and directly under the root, so hiding plays no part
    // and the list must hold every one of them.
    Build({bare,
           bare2,
           bareOnCamera,
           At(L"nan_r", 0, 0, kNaN),
           At(L"nan_r2", 3, 0, kNaN),
           At(L"nan_y", 0, kNaN, 1),
           At(L"nan_y2", 1, kNaN, 1),
           At(L"same1", 2, 2, 1),
           At(L"same2", 2, 2, 1),
           At(L"low", 0, 0, -1),
           Boxed(L"box", 0, 0, 1, 10, 40),
           OnCamera(At(L"hud", 0, 0, 0)),
           OnCamera(At(L"hud_nan", 0, 0, kNaN)),
           At(L"high", 0, 0, 4)});
    std::vector<NObj*> objs;
    for (const auto& [name, obj] : _objects)
        objs.push_back(obj.get());

    for (const bool toFront : {false, true})
        for (const bool byCamera : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "on camera to front " << toFront << ", by camera " << byCamera);
            // Built by hand with the same values that are later given to the system variables and
            // the camera. The comparison tested here and the one used by the pass must agree on
            // them, or the check of the list below means nothing.
            RenderSortContext context;
            context.on_camera_to_front = toFront;
            context.by_camera_z = byCamera;
            context.camera = {0.0f, 0.0f, 2.0f};
            const auto less = [&context](NObj* a, NObj* b) { return RenderOrderLess(*a, *b, context); };
            for (NObj* a : objs)
            {
                // Irreflexivity: std::sort requires that no element comes before itself.
                EXPECT_FALSE(less(a, a)) << NHelper::toUtf8(a->GetName());
                for (NObj* b : objs)
                {
                    // Distinct objects are never equivalent: the address is the last key.
                    if (a != b)
                    {
                        // Exactly one of the two directions must hold, which covers asymmetry and
                        // rules out ties in one check.
                        EXPECT_NE(less(a, b), less(b, a))
                            << NHelper::toUtf8(a->GetName()) << " / " << NHelper::toUtf8(b->GetName());
                    }
                    // Transitivity over all 14 x 14 x 14 = 2744 triples for each setting. This is
                    // where NaN would do harm: if it tied with every layer and fell through to
                    // later keys, low before high could stand beside high before NaN and NaN
                    // before low.
                    for (NObj* c : objs)
                    {
                        if (less(a, b) && less(b, c))
                        {
                            EXPECT_TRUE(less(a, c)) << NHelper::toUtf8(a->GetName()) << " < "
                                                    << NHelper::toUtf8(b->GetName()) << " < "
                                                    << NHelper::toUtf8(c->GetName());
                        }
                    }
                }
            }

            Vars().object_sort_on_camera_to_front.setCurVal(toFront);
            Vars().object_sort_by_camera_z.setCurVal(byCamera);
            PlaceCamera(context.camera);
            // The returned names are not needed; the list is compared by object below.
            Pass();
            const std::vector<NObj*>& list = Render().GetRenderList();
            // Fatal, since a list with objects left out could still be in perfect order.
            ASSERT_EQ(list.size(), objs.size());
            // Neighbouring pairs suffice, as transitivity has just been checked for the same
            // comparison.
            for (size_t i = 1; i < list.size(); ++i)
                EXPECT_TRUE(less(list[i - 1], list[i]))
                    << NHelper::toUtf8(list[i - 1]->GetName()) << " before " << NHelper::toUtf8(list[i]->GetName());
        }
}

// Calls the comparison directly, without a pass or a camera, to fix the place of each odd key. In
// the pair with two NaN layers the layers tie, so y 5 goes before y 10.
TEST_F(DrawOrderTest, SpecialKeysHaveFixedPlaces)
{
    struct Case
    {
        const char* label;
        ObjSpec a;
        ObjSpec b;
        bool a_first;
    };
    const ObjSpec bare{.name = L"bare", .transform = false};
    const std::vector<Case> cases = {
        {"no transform before a transform, even at a lower layer", bare, At(L"low", 0, 0, -100), true},
        {"a NaN layer after every number", At(L"nan", 0, 0, kNaN), At(L"top", 0, 0, 1000), false},
        {"two NaN layers pass on to y", At(L"nan_low", 0, 10, kNaN), At(L"nan_high", 0, 5, kNaN), false},
        {"a NaN y after a number at the same layer", At(L"nan_y", 0, kNaN, 1), At(L"y", 0, 1000, 1), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        Build({c.a, c.b});
        if (HasFatalFailure())
            return;
        // A default context, so the special keys are judged under its initial settings.
        const RenderSortContext context;
        NObj& a = *_objects.at(c.a.name);
        NObj& b = *_objects.at(c.b.name);
        EXPECT_EQ(RenderOrderLess(a, b, context), c.a_first);
        // The opposite direction is checked as well, so a false above means that b comes strictly
        // first and not that the two are tied.
        EXPECT_EQ(RenderOrderLess(b, a, context), !c.a_first);
    }
}

// Works on a free-standing transform, so the world position is the one given and no scene has to
// be rebuilt between cases.
TEST_F(DrawOrderTest, TheBoxBottomIsTheLowestOfTheEightCorners)
{
    struct Case
    {
        const char* label;
        Vector3f position;
        Vector3f bounds;
        // In degrees. A quarter turn about z takes the corner (30, 0) to (0, 30) and (0, 10) to
        // (-10, 0), so a box 30 wide and 10 high reaches down to 30.
        Vector3f rotation;
        float bottom;
    };
    const std::vector<Case> cases = {
        {"no bounds: the position", {5, 20, 0}, {0, 0, 0}, {0, 0, 0}, 20.0f},
        {"a box: its lower edge", {5, 20, 0}, {30, 40, 0}, {0, 0, 0}, 60.0f},
        // Turned 180 degrees about z round its centre (pivot 0): the box hangs above.
        {"turned upside down about its corner", {0, 100, 0}, {10, 40, 0}, {0, 0, 180}, 100.0f},
        {"turned a quarter: the width reaches down", {0, 0, 0}, {30, 10, 0}, {0, 0, 90}, 30.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CTransform transform;
        transform.SetPosition(c.position);
        if (c.bounds.x != 0.0f || c.bounds.y != 0.0f)
            transform.SetBounds(c.bounds);
        transform.SetRotation(c.rotation);
        // The tolerance is for the rotation: sine and cosine in floating point do not give exact
        // zeros and ones at these angles.
        EXPECT_NEAR(ObjBoxBottomY(transform), c.bottom, 1e-3f);
    }
}

// Checks where the sort point of an object with a tile configuration comes from: the installed
// cell query if it answers, otherwise the transform.
TEST_F(DrawOrderTest, TileObjectsStandOnTheirCell)
{
    struct Case
    {
        const char* label;
        bool query_installed;
        // What the query returns; empty stands for a cell without a world position. It has no
        // effect when no query is installed.
        std::optional<Vector3f> cell_world;
        Vector3f expected;
        size_t error_lines;
    };
    const std::vector<Case> cases = {
        {"no path finder: the transform's centre, silently", false, std::nullopt, {7, 8, 2}, 0},
        {"a cell with a world position: its x and y, the transform's r", true, Vector3f{100, 200, 999}, {100, 200, 2},
         0},
        {"a cell without one: the transform's centre, one error line", true, std::nullopt, {7, 8, 2}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        // Drops whatever the rebuild has logged, so the count below starts with this case's scene.
        _log.Clear();
        Build({At(L"walker", 7, 8, 2)});
        if (HasFatalFailure())
            return;
        NSortObj& walker = *_objects.at(L"walker");
        auto tile = std::make_unique<CTileConfiguration>();
        walker.GetState(NStateGetMethod::PUSH).EmplaceComponent(std::move(tile));
        std::vector<CoreMath::Vector2<int>> asked;
        // Nothing is needed for the other case, since TearDown has already removed the query of
        // the previous one.
        if (c.query_installed)
            SetSortCellToWorld([&asked, &c](int x, int y) {
                asked.push_back({x, y});
                return c.cell_world;
            });

        // Three rounds with two calls each make six lookups, yet the failing case expects one
        // error line: the check reports once and must not flood the log in every frame.
        for (int pass = 0; pass < 3; ++pass)
        {
            const Vector3f p = obj_sort_point_xyr(walker.GetState());
            EXPECT_EQ(p, c.expected);
            const Vector3f z = obj_sort_point_xyz(walker.GetState());
            // The xyz form turns the layer into z units: layer 2 becomes 200. The 999 from the
            // cell's world position must not show up in either form.
            EXPECT_EQ(z, (Vector3f{c.expected.x, c.expected.y, c.expected.z * 100.0f}));
        }
        // Asserts whether the query was consulted, not how often, which leaves the number of calls
        // open.
        EXPECT_EQ(asked.empty(), !c.query_installed);
        size_t errors = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.type == LogType::Error)
            {
                ++errors;
                // The check "result" of obj_sort_point_xyr, with no information appended.
                EXPECT_EQ(line.text.rfind(L"FAILED CHECK: result \n", 0), 0u) << NHelper::toUtf8(line.text);
                // Together with the prefix test above, this pins the message to the bare check;
                // searching for the marker anywhere in the line catches information added after
                // the prefix.
                EXPECT_EQ(line.text.find(L"INFO"), std::wstring::npos) << NHelper::toUtf8(line.text);
            }
        EXPECT_EQ(errors, c.error_lines);
    }
}

} // namespace
