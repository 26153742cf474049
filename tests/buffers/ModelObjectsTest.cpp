// The model, light and skybox objects in the object tree: lighting as the objects set it,
// their save elements and loaders (through the object manager's tree save and load), and
// the skybox seen through a turned camera. Pictures are read back from the offscreen scene;
// a model unit is 200 pixels, so the coloured cube's front face covers the 200 x 200 pixels
// around its centre. The cube's material is (1, 0.5, 0.25).

#include "buffers/ModelBuffer.h"
#include "buffers/ModelScene.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/DataCheck.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "objects/SysObjects.h"
#include "render/CameraMgr.h"
#include "sprites/model/NLight.h"
#include "sprites/model/NModel.h"
#include "sprites/model/NSkybox.h"
#include "support/XmlText.h"
#include "tweens/TweenInfo.h"

#include "ModelFixtures.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <pugixml.hpp>

#include <array>
#include <string>

using namespace krw;
using namespace modeltest;

namespace {

// Drives model, light and skybox objects through the live object tree and judges them by pixels
// read back, by saved XML and by log lines. ModelObjectsTest supplies the steps: objects go in
// under the root, TickAndFrame moves the clock and draws, SaveTree or EditedSave turns the tree
// into text, and LoadTree rebuilds it from that text. SkyboxObjectTest adds six plainly coloured
// faces and a camera that can be turned. The tests work on shared managers and settings, so an
// object marked terminated stays in the tree until RemoveDead.
const Rgba kModelBlack(0, 0, 0, 255);
// The material times 255, rounded: 1 gives 255, 0.5 gives 127.5 and so 128, 0.25 gives 63.75 and
// so 64.
const Rgba kModelCubeUnlit(255, 128, 64, 255);

// A linear tween of its own object over ms.
TweenInfo MoveTween(TweenType type, double ms, std::vector<float> from, std::vector<float> to)
{
    TweenInfo::Duration duration;
    duration.time = ms;
    return TweenInfo(TweenInfo::Target{}, type, TweenMethod::Linear, duration, std::move(from), std::move(to), false);
}

class ModelObjectsTest : public ModelScene
{
protected:
    void SetUp() override
    {
        ModelScene::SetUp();
        // A failed data check is logged once and then stays quiet until forgotten, so a check
        // reported earlier in the same process could otherwise be absent from this test's log.
        ForgetReportedDataChecks();
        AddModelFile("cube_coloured.glb");
    }
    void LightMode(int32_t mode) { Vars().light_mode.setCurVal(mode); }

    // One update of the tree lasting ms, then one frame.
    void TickAndFrame(double ms)
    {
        // The clock moves first, so that the update frame added next spans ms and the tweens run
        // by Update see that time; the frame drawn last shows the result.
        _engine.Harness().clock.AdvanceMs(ms);
        CTimeMgr::GetInstance().AddUpdateFrame();
        CObjMgr::GetInstance().Update();
        Frame();
    }

    // The tree as a save writes it, and loaded back into an emptied tree.
    std::string SaveTree()
    {
        pugi::xml_document doc;
        EXPECT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
        return krwtest::XmlText(doc, "  ");
    }
    // In LoadTree(SaveTree()) the argument is complete before the body runs, so the save is taken
    // from the full tree and not from the emptied one. Pointers taken before the load refer to the
    // old objects; get the new ones with Find.
    bool LoadTree(const std::string& text)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(text.c_str()));
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
        return CObjMgr::GetInstance().CreateFromData(doc);
    }
    // The "properties" element of the saved object of that name, as written.
    std::string SavedProperties(const std::wstring& name)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
        // Copies each wide character into one char, which is right for the ASCII names used here.
        const std::string wanted(name.begin(), name.end());
        // Looks only at the direct children of the saved root object, where objects added under
        // the root are written; one nested deeper is not found.
        for (pugi::xml_node obj : doc.child("Entities").child("obj").child("children").children("obj"))
            if (wanted == obj.attribute("name").value())
                return krwtest::XmlText(obj.child("properties"), "");
        // Text in place of an error, so that an EXPECT_EQ on the result fails and prints the
        // missing name.
        return "(no object " + wanted + ")";
    }
    // A save of the tree with every "properties" attribute of that name changed (or removed,
    // for an empty value).
    std::string EditedSave(const char* attribute, const char* value)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
        for (pugi::xml_node obj : doc.child("Entities").child("obj").child("children").children("obj"))
        {
            pugi::xml_node properties = obj.child("properties");
            // Objects without the attribute stay as they are: a light saves empty properties, so
            // changing filepath touches the model and not the lamp beside it. pugixml gives a null
            // handle for a missing element or attribute, which counts as false here.
            if (!properties.attribute(attribute))
                continue;
            if (*value)
                properties.attribute(attribute).set_value(value);
            else
                properties.remove_attribute(attribute);
        }
        return krwtest::XmlText(doc, "  ");
    }
    template <class T>
    static std::shared_ptr<T> Find(const std::wstring& name)
    {
        // Null both when no object has the name and when the object found is of another type.
        return std::dynamic_pointer_cast<T>(CObjHelper::getObjWithName_byWalk(name));
    }
    std::shared_ptr<NSkybox> AddSkybox(const std::array<std::wstring, 6>& faces)
    {
        std::shared_ptr<NSkybox> skybox =
            NSkybox::Create(L"vn_skybox", faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
        // A failed Create is handed back as null and nothing is added to the tree, so callers
        // assert on the result.
        if (skybox)
            CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(skybox);
        return skybox;
    }
};

// ---- Models and lights ------------------------------------------------------------------

TEST_F(ModelObjectsTest, ARedLightTintsOnlyALitModel)
{
    auto model = AddModel(L"cube", L"cube_coloured.glb");
    ASSERT_TRUE(model);
    // A tint needs both switches: light_mode 1 and the model's own _light_apply. In the other
    // three combinations the light must change nothing.
    const struct
    {
        int32_t lightMode;
        bool apply;
        bool tinted;
    } cases[] = {{0, true, false}, {0, false, false}, {1, false, false}, {1, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("light_mode " + std::to_string(c.lightMode) + ", _light_apply " + std::to_string(c.apply));
        LightMode(c.lightMode);
        model->GetState()._light_apply = c.apply;
        Frame();
        const Rgba withoutLight = At(640, 360);
        auto light = AddLight(L"red", CoreMath::Colour(255, 0, 0, 255), 900, 360, 300);
        Frame();
        const Rgba withLight = At(640, 360);
        if (c.tinted)
        {
            // The light is pure red, so the material (1, 0.5, 0.25) times (1, 0, 0) leaves green
            // and blue at exactly 0. Red depends on how the light falls on the face and gets only
            // a lower bound.
            EXPECT_GT(withLight.v[0], 40) << withLight;
            EXPECT_EQ(withLight.v[1], 0) << withLight;
            EXPECT_EQ(withLight.v[2], 0) << withLight;
            EXPECT_NE(withLight, withoutLight);
        }
        else
        {
            EXPECT_EQ(withLight, withoutLight);
            EXPECT_EQ(withLight, kModelCubeUnlit);
        }
        // Takes this case's light out of the tree, so that the next case's picture without a light
        // really has none.
        light->setRunState(NRunState::terminated_gameplay);
        CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(ModelObjectsTest, OneFileUnderTwoNamesIsOneBufferAndEachObjectKeepsItsColour)
{
    // The file is stored as ship.glb and then asked for by its bare name and with its folder. Both
    // must resolve to /models/ship.glb and so share one buffer, while the colour stays with each
    // object.
    AddModelFile("cube_coloured.glb", "ship.glb");
    auto red = AddModel(L"red", L"ship.glb", 340, 360);
    auto white = AddModel(L"white", L"Models/ship.glb", 940, 360);
    ASSERT_TRUE(red && white);
    EXPECT_EQ(red->GetModelBuffer(), white->GetModelBuffer());
    EXPECT_EQ(red->GetModelBuffer()->getFilepath().filepath_from_krw_top(), L"/models/ship.glb");
    red->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255, 0, 0, 255));
    Frame();
    // The cubes stand 600 pixels apart and are 200 wide, so neither reaches the other's centre.
    // The red one shows object colour times material: 255 x 1, 128 x 0, 64 x 0.
    EXPECT_TRUE(spritetest::Near(At(340, 360), Rgba(255, 0, 0, 255), 1)) << At(340, 360);
    EXPECT_TRUE(spritetest::Near(At(940, 360), kModelCubeUnlit, 1)) << At(940, 360);
}

TEST_F(ModelObjectsTest, AnInvisibleModelStillUpdatesAndSaves)
{
    auto model = AddModel(L"cube", L"cube_coloured.glb");
    ASSERT_TRUE(model);
    model->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255, 255, 255, 0));
    // x goes from 640 to 740 in 100 ms, one pixel each millisecond: after 1 + 49 ms it is 690, and
    // the 50 ms left after the load bring it to 740.
    TweenInfo move = MoveTween(TweenType::move_x, 100, {640}, {740});
    ASSERT_TRUE(model->GetState().FindComponent<CTweenCtrl>()->PushTween(move));
    // A tween's first step is at most 1 ms long.
    TickAndFrame(1);
    TickAndFrame(49);
    // The region spans x 440 to 940 and y 160 to 560, so it would catch the 200-pixel cube
    // anywhere between the tween's two ends.
    EXPECT_EQ(CountOtherThan({440, 160, 500, 400}, kModelBlack), 0);
    EXPECT_FLOAT_EQ(model->GetState().FindComponent<CTransform>()->GetPosition().x, 690.0f) << "the tween ran";

    ASSERT_TRUE(LoadTree(SaveTree()));
    auto loaded = Find<NModel>(L"cube");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetState().FindComponent<CColour>()->GetColour().a, 0.0f);
    // Alpha 0 came back with the save, so the cube has to be made visible before the picture can
    // show it.
    loaded->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255, 255, 255, 255));
    TickAndFrame(50);
    EXPECT_TRUE(spritetest::Near(At(740, 360), kModelCubeUnlit, 1)) << "where the restored tween ended: " << At(740, 360);
}

TEST_F(ModelObjectsTest, TheModelsPropertiesAndTheLightsEmptyOnes)
{
    // Given as Models/..., the path is written in its resolved form, /models/..., which a load
    // then reads back.
    auto model = AddModel(L"cube", L"Models/cube_coloured.glb");
    ASSERT_TRUE(model);
    ASSERT_TRUE(AddLight(L"lamp", CoreMath::Colour(10, 20, 30, 255)));
    EXPECT_EQ(SavedProperties(L"cube"), "<properties filepath=\"/models/cube_coloured.glb\" _light_apply=\"true\"/>");
    model->GetState()._light_apply = false;
    EXPECT_EQ(SavedProperties(L"cube"), "<properties filepath=\"/models/cube_coloured.glb\" _light_apply=\"false\"/>");
    // A light's place and colour are saved outside this element, so they still survive a save and
    // load.
    EXPECT_EQ(SavedProperties(L"lamp"), "<properties/>");
}

TEST_F(ModelObjectsTest, TheLightFlagAsSaved)
{
    auto model = AddModel(L"cube", L"cube_coloured.glb");
    ASSERT_TRUE(model);
    // The saves are made from a model whose flag is false, so a true after loading comes from the
    // edited text or, with the attribute removed, from the default.
    model->GetState()._light_apply = false;
    const struct
    {
        const char* saved; // "" removes the attribute
        bool loaded;
    } cases[] = {{"false", false}, {"true", true}, {"", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("_light_apply \"") + c.saved + "\"");
        const std::string save = EditedSave("_light_apply", c.saved);
        ASSERT_TRUE(LoadTree(save));
        auto loaded = Find<NModel>(L"cube");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetState()._light_apply, c.loaded);
        EXPECT_EQ(loaded->GetModelBuffer()->getFilepath().filepath_from_krw_top(), L"/models/cube_coloured.glb");
        // Back to the unlit model for the next case's save.
        loaded->GetState()._light_apply = false;
    }
}

TEST_F(ModelObjectsTest, ASavedModelThatCannotBeMadeAgainIsLeftOutWithItsLines)
{
    ASSERT_TRUE(AddModel(L"cube", L"cube_coloured.glb"));
    ASSERT_TRUE(AddLight(L"lamp", CoreMath::Colour(255, 255, 255, 255)));
    // The paths fail in different ways: a file that is not there, a path climbing out of its
    // folder, one outside the models folder, and no filepath attribute at all, which EditedSave
    // makes of the empty string.
    const struct
    {
        const char* filepath;
        const wchar_t* line;
    } cases[] = {
        {"/models/gone.glb", L"filepath:/models/gone.glb"},
        {"/models/../../secret.glb", L"could not create model"},
        {"/etc/cube.glb", L"could not create model"},
        {"", L"unsupported format"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.filepath);
        // Both resets belong to every case: a check reported in the case before would stay silent,
        // and its old lines would spoil the counts of exactly one.
        ForgetReportedDataChecks();
        _log.Clear();
        // The save is made again from the tree as it is now, with the model when it is there.
        if (!Find<NModel>(L"cube"))
        {
            // Needed from the second case on, because the load before left the model out.
            ASSERT_TRUE(AddModel(L"cube", L"cube_coloured.glb"));
        }
        const std::string save = EditedSave("filepath", c.filepath);
        // The result is not checked; what counts is which objects are in the tree afterwards.
        LoadTree(save);
        EXPECT_FALSE(Find<NModel>(L"cube"));
        EXPECT_TRUE(Find<NLight>(L"lamp")) << "the rest of the tree loads";
        EXPECT_GE(_log.Count(c.line), 1u);
        EXPECT_EQ(_log.Count(L"could not create model"), 1u);
        EXPECT_EQ(_log.Count(L"FAILED CHECK: obj \n"), 1u);
    }
}

TEST_F(ModelObjectsTest, ThirteenLightsFromASaveLeaveTheModelOutWithOneLine)
{
    LightMode(1);
    ASSERT_TRUE(AddModel(L"cube", L"cube_coloured.glb"));
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(AddLight(L"light" + std::to_wstring(i), CoreMath::Colour(20, 20, 20, 255)));
    ASSERT_TRUE(LoadTree(SaveTree()));
    // The limit of twelve does not apply to loading: all thirteen lights come back, and only
    // drawing the model fails the check.
    EXPECT_EQ(CObjHelper::getObjsWithNType(NType::light).size(), 13u);
    _log.Clear();
    // Five frames are drawn with too many lights, yet the failed check may be logged once and not
    // five times.
    for (int frame = 0; frame < 5; ++frame)
        TickAndFrame(16);
    EXPECT_EQ(CountOtherThan({440, 160, 400, 400}, kModelBlack), 0) << "the model is not drawn";
    EXPECT_EQ(_log.Count(L"static_cast<int>(lights.size()) <= NLight::g_max_lights"), 1u);
    EXPECT_EQ(_log.Count(L"FUNCTION:Render"), 1u);

    // With twelve the model is drawn again, lit by all of them.
    Find<NLight>(L"light12")->setRunState(NRunState::terminated_gameplay);
    // Until this call the terminated light12, the thirteenth counting from light0, is still in the
    // tree.
    CObjMgr::GetInstance().RemoveDead();
    TickAndFrame(16);
    // Twelve lights of 20 add up to 240, and the material makes of that 240 x 1, 240 x 0.5 and 240
    // x 0.25: 240, 120 and 60.
    EXPECT_TRUE(spritetest::Near(At(640, 360), Rgba(240, 120, 60, 255), 2)) << At(640, 360);
}

TEST_F(ModelObjectsTest, ALightsZoomLastsUntilItsNextDraw)
{
    auto light = AddLight(L"lamp", CoreMath::Colour(255, 255, 255, 255));
    CTransform& transform = *light->GetState().FindComponent<CTransform>();
    transform.SetScalePercent({200.0f, 200.0f, 200.0f});
    // Shows that the zoom was really set, so that the 100 after the frame comes from drawing the
    // light and not from a setter that ignored the value.
    EXPECT_FLOAT_EQ(transform.GetScalePercent().x, 200.0f);
    Frame();
    for (float percent : {transform.GetScalePercent().x, transform.GetScalePercent().y, transform.GetScalePercent().z})
        EXPECT_FLOAT_EQ(percent, 100.0f);
}

TEST_F(ModelObjectsTest, ALightShowsNoMarkerInARunningGame)
{
    // Against a clear colour, at depth 0 in the middle of the screen.
    Vars().clear.setCurVal(CoreMath::Colour(0.f, 0.f, 255.f, 255.f));
    AddLight(L"lamp", CoreMath::Colour(255, 255, 255, 255), 640, 360, 0);
    Frame();
    // The region runs from 600 to 680 and from 320 to 400, centred on the light; a marker would
    // show as pixels other than the blue clear colour.
    EXPECT_EQ(CountOtherThan({600, 320, 80, 80}, Rgba(0, 0, 255, 255)), 0);

    // Where outlines are drawn (a run mode other than the game's), its red square shows.
    const int32_t runMode = CoreHelper::CoreVars().runMode;
    CoreHelper::CoreVars().runMode = 3;
    CoreHelper::CoreVars().debugDrawOutlines = true;
    Frame();
    // Put back straight after the frame, because these variables are shared with whatever runs
    // later.
    CoreHelper::CoreVars().runMode = runMode;
    CoreHelper::CoreVars().debugDrawOutlines = false;
    EXPECT_GT(CountOtherThan({600, 320, 80, 80}, Rgba(0, 0, 255, 255)), 0);
    EXPECT_EQ(At(640, 360), Rgba(0, 0, 255, 255)) << "an outline, not a filled square";
}

TEST_F(ModelObjectsTest, ATweenedLightMovesTheLitSide)
{
    // The cube turned so that its left and right faces are seen; a green light near the
    // viewer moves from the far left to the far right.
    LightMode(1);
    auto model = AddModel(L"cube", L"cube_coloured.glb");
    ASSERT_TRUE(model);
    // At 45 degrees about y two faces meet at x 640, each about 200 x 0.707 = 141 pixels wide, so
    // 70 pixels to either side is near the middle of a face.
    model->GetState().FindComponent<CTransform>()->SetRotation({0.0f, 45.0f, 0.0f});
    auto light = AddLight(L"lamp", CoreMath::Colour(0, 255, 0, 255), -2000, 360, 400);
    // Both ends lie 2640 pixels from the cube at 640, so the end of the move mirrors its start.
    TweenInfo move = MoveTween(TweenType::move_x, 1000, {-2000}, {3280});
    ASSERT_TRUE(light->GetState().FindComponent<CTweenCtrl>()->PushTween(move));
    const int left = 640 - 70;
    const int right = 640 + 70;
    // Uses up the tween's short first step: the light has gone about 5 of its 5280 pixels and is
    // still far left. The 999 ms that follow complete the 1000.
    TickAndFrame(1);
    const Rgba leftAtStart = At(left, 360);
    const Rgba rightAtStart = At(right, 360);
    TickAndFrame(999);
    const Rgba leftAtEnd = At(left, 360);
    const Rgba rightAtEnd = At(right, 360);
    // The light is pure green, so only channel 1 carries the brightness. The brighter side must
    // change over, by more than 40 each time.
    EXPECT_GT(leftAtStart.v[1], rightAtStart.v[1] + 40) << leftAtStart << " " << rightAtStart;
    EXPECT_GT(rightAtEnd.v[1], leftAtEnd.v[1] + 40) << leftAtEnd << " " << rightAtEnd;
}

TEST_F(ModelObjectsTest, ALightComesBackFromASaveWithItsPlaceAndColour)
{
    AddLight(L"lamp", CoreMath::Colour(10, 20, 30, 200), 100, 200, 300);
    ASSERT_TRUE(LoadTree(SaveTree()));
    auto light = Find<NLight>(L"lamp");
    ASSERT_TRUE(light);
    const CTransform::Vector3 position = light->GetState().FindComponent<CTransform>()->GetPosition();
    EXPECT_FLOAT_EQ(position.x, 100.0f);
    EXPECT_FLOAT_EQ(position.y, 200.0f);
    EXPECT_FLOAT_EQ(position.z, 300.0f);
    const CoreMath::Colour colour = light->GetState().FindComponent<CColour>()->GetColour();
    // Compared whole, so the alpha of 200 has to survive the save along with red, green and blue.
    EXPECT_EQ(colour, CoreMath::Colour(10, 20, 30, 200));
}

TEST_F(ModelObjectsTest, AnEmptyElementIsRefusedByEachLoader)
{
    // A default-constructed node is pugixml's null handle, the same as child() gives for an
    // element that is not there.
    const pugi::xml_node none;
    EXPECT_FALSE(NModel::CreateFromData(none));
    EXPECT_FALSE(NLight::CreateFromData(none));
    EXPECT_FALSE(NSkybox::CreateFromData(none));
    EXPECT_EQ(_log.Count(L"FAILED CHECK: obj_node"), 3u) << "one line for each loader's call";
}

// ---- The skybox ----------------------------------------------------------------------------

class SkyboxObjectTest : public ModelObjectsTest
{
protected:
    // Six 4 x 4 faces p1 ... p6 of distinct colours.
    static constexpr std::array<unsigned, 6> kFaces{0xff0000ff, 0x00ff00ff, 0x0000ffff,
                                                    0xffff00ff, 0x00ffffff, 0xff00ffff};
    // p counts from 1, as the file names do, and must be 1 to 6. The colours hold red, green, blue
    // and alpha from the high byte down: Face(4) reads 0xffff00ff and gives (255, 255, 0, 255).
    static Rgba Face(size_t p)
    {
        const unsigned c = kFaces[p - 1];
        return Rgba(int(c >> 24), int((c >> 16) & 0xff), int((c >> 8) & 0xff), int(c & 0xff));
    }
    void SetUp() override
    {
        ModelObjectsTest::SetUp();
        for (size_t i = 0; i < 6; ++i)
            _engine.Game().Data("Images/p" + std::to_string(i + 1) + ".png",
                                krwfixtures::TwoColourPng(4, 4, kFaces[i], kFaces[i]));
    }
    std::shared_ptr<NSkybox> AddSky()
    {
        return AddSkybox({L"p1.png", L"p2.png", L"p3.png", L"p4.png", L"p5.png", L"p6.png"});
    }
    // Sets the rotation in degrees outright, not on top of the last one, so turns do not add up
    // from case to case. The camera is looked up on each call, so no pointer from before a load is
    // used.
    static void TurnCamera(float x, float y)
    {
        CTransform& transform = *SysObjects::Camera(CoreHelper::Entities())->GetAbstractState().FindComponent<CTransform>();
        transform.SetRotation({x, y, 0.0f});
    }
    // The direction of the world the centre of the screen shows in the skybox space, as a
    // unit axis when it lies within a degree or two of one.
    static glm::vec3 CentreDirection()
    {
        const int32_t sky = static_cast<int32_t>(CameraRelationship::system);
        CCameraMgr& cameras = CCameraMgr::GetInstance();
        // Uses the camera manager's current matrices, which is why ExpectEachDirectionsFace ticks
        // and draws after turning the camera and before asking for the direction.
        const glm::mat4 unproject = glm::inverse(cameras.GetProjectionMatrix(sky) * cameras.GetViewMatrix(sky));
        const glm::vec4 nearPoint = unproject * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f);
        const glm::vec4 farPoint = unproject * glm::vec4(0.0f, 0.0f, 0.5f, 1.0f);
        // Both points lie on the line through the screen's centre, at two depths. Dividing by w
        // undoes the projection's scaling, and far minus near is the way the camera looks.
        const glm::vec3 direction =
            glm::normalize(glm::vec3(farPoint) / farPoint.w - glm::vec3(nearPoint) / nearPoint.w);
        // Rounding drops a small tilt: at 89 degrees the parts are about 0.9998 and 0.0175, times
        // 1.02 about 1.02 and 0.018, which round to 1 and 0.
        return glm::round(direction * 1.02f);
    }
    // The face seen at the centre for each axis the camera looks along: the cube texture's
    // faces -Y, +Y, +Z, -Z, -X, +X hold p1, p2, p3, p4, p5, p6.
    void ExpectEachDirectionsFace()
    {
        // A turn of 90 about y looks along +X, and one of 89 about x along -Y. The face is the
        // direction's place in the order above: +X comes sixth, so p6.
        const struct
        {
            glm::vec3 direction;
            float turnX;
            float turnY;
            size_t face;
        } cases[] = {
            {{0, 0, -1}, 0, 0, 4},   {{0, 0, 1}, 0, 180, 3},  {{1, 0, 0}, 0, 90, 6},
            {{-1, 0, 0}, 0, -90, 5}, {{0, -1, 0}, 89, 0, 1},  {{0, 1, 0}, -89, 0, 2},
        };
        for (const auto& c : cases)
        {
            const std::string direction = "(" + std::to_string(int(c.direction.x)) + ", " +
                                          std::to_string(int(c.direction.y)) + ", " +
                                          std::to_string(int(c.direction.z)) + ")";
            TurnCamera(c.turnX, c.turnY);
            TickAndFrame(16);
            // Checked before the colour, so that a wrong colour below points to the faces and not
            // to the camera's turn.
            ASSERT_EQ(CentreDirection(), c.direction) << "the camera turned by (" << c.turnX << ", " << c.turnY
                                                      << ") looks along " << direction;
            EXPECT_EQ(At(640, 360), Face(c.face)) << "looking along " << direction << " shows p" << c.face;
        }
        // Leaves the camera looking along -Z again for whatever the test draws next.
        TurnCamera(0, 0);
    }
};

TEST_F(SkyboxObjectTest, TheTurnedCameraSeesEachDirectionsFace)
{
    ASSERT_TRUE(AddSky());
    ExpectEachDirectionsFace();
}

TEST_F(SkyboxObjectTest, ASavedSkyboxComesBackWithTheSameFaces)
{
    ASSERT_TRUE(AddSky());
    // The paths carry their folder though AddSky passed bare names, and filepath_0 to filepath_5
    // keep the order of the arguments.
    EXPECT_EQ(SavedProperties(L"vn_skybox"),
              "<properties filepath_0=\"/images/p1.png\" filepath_1=\"/images/p2.png\" filepath_2=\"/images/p3.png\" "
              "filepath_3=\"/images/p4.png\" filepath_4=\"/images/p5.png\" filepath_5=\"/images/p6.png\"/>");
    ASSERT_TRUE(LoadTree(SaveTree()));
    auto skybox = Find<NSkybox>(L"vn_skybox");
    ASSERT_TRUE(skybox);
    EXPECT_EQ(skybox->GetNType(), NType::sysSkybox);
    // The same six views as for a fresh skybox, so a face loaded into the wrong place would show.
    ExpectEachDirectionsFace();
}

TEST_F(SkyboxObjectTest, ASavedFaceThatCannotBeReadLeavesTheSkyboxOut)
{
    ASSERT_TRUE(AddSky());
    ASSERT_TRUE(AddLight(L"lamp", CoreMath::Colour(255, 255, 255, 255)));
    const struct
    {
        const char* face;
        const wchar_t* line;
    } cases[] = {
        {"/images/gone.png", L"could not get stream: /images/gone.png"},
        {"/images/../../p1.png", L"could not get stream"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.face);
        ForgetReportedDataChecks();
        _log.Clear();
        if (!Find<NSkybox>(L"vn_skybox"))
        {
            ASSERT_TRUE(AddSky());
        }
        // filepath_3 is the fourth face, p4. One unreadable face is enough to leave the whole
        // skybox out, though the other five are intact.
        LoadTree(EditedSave("filepath_3", c.face));
        EXPECT_FALSE(Find<NSkybox>(L"vn_skybox"));
        EXPECT_TRUE(Find<NLight>(L"lamp"));
        EXPECT_EQ(_log.Count(c.line), 1u);
        EXPECT_EQ(_log.Count(L"FAILED CHECK: obj \n"), 1u);
    }
}

TEST_F(SkyboxObjectTest, ASortedSpriteCoversTheSkyAndAlphaZeroStopsIt)
{
    auto skybox = AddSky();
    ASSERT_TRUE(skybox);
    // A far sprite: still drawn over the sky, which writes no depth.
    auto sprite = Add(L"far", spritetest::MakeTexture(40, 40, [](int, int) { return Rgba(255, 255, 255, 255); }), 620,
                      340);
    sprite->Transform().SetR(-50.0f);
    Frame();
    // The 40 x 40 sprite at (620, 340) covers the screen's centre and leaves (100, 100) to the
    // sky, where the unturned camera sees p4.
    EXPECT_EQ(At(640, 360), Rgba(255, 255, 255, 255));
    EXPECT_EQ(At(100, 100), Face(4));

    skybox->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255, 255, 255, 0));
    Frame();
    EXPECT_EQ(At(100, 100), kModelBlack);
}

TEST_F(SkyboxObjectTest, AReplacedSkyboxGivesWayToTheNewOne)
{
    // Both skyboxes bear the name vn_skybox, so the test keeps the pointers and does not look
    // either up by name.
    auto old = AddSky();
    ASSERT_TRUE(old);
    _engine.Game().Data("Images/grey.png", krwfixtures::TwoColourPng(4, 4, 0x808080ff, 0x808080ff));
    auto replacement = AddSkybox({L"grey.png", L"grey.png", L"grey.png", L"grey.png", L"grey.png", L"grey.png"});
    ASSERT_TRUE(replacement);
    // Dead, yet still in the tree before the new one until the dead are removed.
    old->setRunState(NRunState::terminated_gameplay);
    Frame();
    // None of p1 to p6 is grey, so this colour can only come from the new skybox; the old one
    // would show p4 here.
    EXPECT_EQ(At(640, 360), Rgba(128, 128, 128, 255));
}

} // namespace
