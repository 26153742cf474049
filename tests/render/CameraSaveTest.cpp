/*
 * Saves a camera into a pugixml "obj" element, loads it back with NCamera::CreateFromData and
 * compares the two, then gives the loader hand-written and broken elements. SaveCamera is the path
 * from camera to XML; the loads read its node directly or after printing and parsing the text
 * again. The tests share the fixture's camera, its state and its log, so a test that counts log
 * lines clears the log just before the load. A pugi node is a handle into its document, so the
 * document has to outlive the node that SaveCamera returns.
 */
#include "CameraTestSupport.h"

#include "foundation/Helper.h"
#include "support/FailedCheckRecorder.h"
#include "support/XmlText.h"

#include <gmock/gmock.h>
#include <pugixml.hpp>


using namespace krw;
using namespace cameratest;
using ::testing::HasSubstr;

namespace {

using CameraSaveTest = CameraFixture;

// The camera's "obj" element as the game-state writer builds it.
pugi::xml_node SaveCamera(NCamera& camera, pugi::xml_document& doc)
{
    pugi::xml_node obj = doc.append_child("obj");
    // The UTF-8 string is a temporary that ends with this statement; that is enough, because
    // pugixml copies the value.
    obj.append_attribute("name").set_value(NHelper::toUtf8(camera.GetName()).c_str());
    obj.append_attribute("nType").set_value(static_cast<int>(camera.GetNType()));
    // The components go in before the camera's own data. The golden-text test depends on this
    // order: it expects "obj_properties" right after "components", and "properties" after that.
    camera.GetAbstractState().SaveToData(obj.append_child("components"));
    camera.SaveToData(obj);
    return obj;
}

// Pins element order, attribute order and number format of the saved text. The 3D settings are
// written although nothing follows in 3D, with an empty name and zeros, while ranges that are not
// set leave no child at all.
TEST_F(CameraSaveTest, PropertiesOfACameraFollowingIn2DMatchTheGoldenText)
{
    AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    // 250.5 has an exact float value, so the text can be compared without a rounding tail.
    ASSERT_TRUE(Camera().FollowTarget({L"hero", {true, false, true}, {10, -5, 2}, 250.5f}));

    pugi::xml_document doc;
    const pugi::xml_node obj = SaveCamera(Camera(), doc);

    // Stepping with next_sibling checks that the elements are neighbours in this order, not merely
    // that they exist.
    EXPECT_EQ(std::string(obj.child("components").next_sibling().name()), "obj_properties");
    EXPECT_EQ(std::string(obj.child("obj_properties").next_sibling().name()), "properties");
    EXPECT_EQ(krwtest::XmlText(obj.child("properties")),
              "<properties _mode.type=\"1\" _mode._near=\"-1\" _mode._far=\"-400000\""
              " _follow_settings.target_name=\"hero\" _follow_settings.approx_time_to_target_ms=\"250.5\""
              " _follow_settings3d.target_name=\"\" _follow_settings3d.distance=\"0\""
              " _follow_settings3d.approx_time_to_target_ms=\"0\">"
              "<_follow_settings.follow_xyr x=\"true\" y=\"false\" z=\"true\"/>"
              "<_follow_settings.offset_xyr x=\"10\" y=\"-5\" z=\"2\"/>"
              "<_follow_settings3d.extra_rotation x=\"0\" y=\"0\" z=\"0\"/>"
              "<_follow_settings3d.offset x=\"0\" y=\"0\"/>"
              "</properties>");
}

// Every member of the camera state comes back from its own save; ranges come back only
// when they were present.
TEST_F(CameraSaveTest, RoundTripRestoresTheStateAndOnlyThePresentRanges)
{
    using Range = std::optional<CoreMath::Vector2<float>>;
    // The expected children are listed in writing order x, y, r. The "only y" row shows that one
    // present range does not bring the other two along.
    const struct
    {
        const char* what;
        Range rx, ry, rr;
        std::vector<std::string> rangeChildren;
    } cases[] = {
        {"only y", {}, {{-10.5f, 20.25f}}, {}, {"_range_y"}},
        {"all three", {{1, 2}}, {{3, 4}}, {{-5, 6}}, {"_range_x", "_range_y", "_range_r"}},
        {"none", {}, {}, {}, {}},
    };
    AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Camera().Reset());
        // Goes before the direct writes below, because starting to follow in 3D empties the 2D
        // target name.
        ASSERT_TRUE(Camera().FollowTarget3D({L"hero", 7.5f, {1.5f, -2.0f, 3.0f}, {4.0f, -5.5f}, 120.0f}));
        // The name stays empty so that following in 3D remains the one kind under way.
        State()._follow_settings = {L"", {false, true, true}, {-3, 4, 5}, 80.0f};
        // Differs from the default mode (1, -1, -400000) in all three members, so a loader that
        // fell back to the default would fail here.
        State()._mode = {2, -0.5f, -123456.0f};
        State()._range_x = c.rx;
        State()._range_y = c.ry;
        State()._range_r = c.rr;
        // No frame is drawn between this and the save. A frame would push the centre into the
        // ranges, for instance x from 111 to 2 in the "all three" row.
        SetCameraCentre(Camera(), {111.0f, 222.0f, 33.0f});

        pugi::xml_document doc;
        const pugi::xml_node obj = SaveCamera(Camera(), doc);
        std::vector<std::string> ranges;
        for (const pugi::xml_node& child : obj.child("properties").children())
            if (std::string_view(child.name()).starts_with("_range_"))
                ranges.emplace_back(child.name());
        EXPECT_EQ(ranges, c.rangeChildren);

        log.Clear();
        const std::shared_ptr<NCamera> loaded = NCamera::CreateFromData(obj);
        ASSERT_TRUE(loaded);
        // An absent range has to load silently: the "none" row has no range child and must still
        // leave the log empty.
        EXPECT_TRUE(log.Lines().empty());
        const sCamera& state = loaded->GetState();
        EXPECT_EQ(state._mode, State()._mode);
        EXPECT_EQ(state._follow_settings, State()._follow_settings);
        EXPECT_EQ(state._follow_settings3d, State()._follow_settings3d);
        // An empty optional equals only another empty one, so an absent range that came back as
        // (0, 0) would fail.
        EXPECT_EQ(state._range_x, c.rx);
        EXPECT_EQ(state._range_y, c.ry);
        EXPECT_EQ(state._range_r, c.rr);
        // The transform comes back through the object's components, still a camera's.
        const Vec3 centre = CameraCentre(*loaded);
        EXPECT_FLOAT_EQ(centre.x, 111.0f);
        EXPECT_FLOAT_EQ(centre.y, 222.0f);
        EXPECT_FLOAT_EQ(centre.z, 33.0f);
        EXPECT_TRUE(state.GetComponent<CTransform>()->IsCamera());
        EXPECT_EQ(loaded->GetName(), L"vn_sys_camera");
        // Runtime fields are not saved: the target is found again by name.
        EXPECT_FALSE(loaded->GetFollowTargetCache());
    }
}

TEST_F(CameraSaveTest, TargetNamesOutsideAsciiRoundTrip)
{
    // The emoji needs a surrogate pair where wchar_t has 16 bits. The last name holds XML's own
    // special characters, which must be escaped in the text and restored by the parser.
    const std::wstring names[] = {L"勇者", L"Ärger_ñ", L"🙂 emoji outside the basic plane", L"\"quoted\" & <tagged>"};
    for (const std::wstring& name : names)
    {
        SCOPED_TRACE(NHelper::toUtf8(name));
        ASSERT_TRUE(Camera().Reset());
        // Written straight into the state, since no object has these names and FollowTarget
        // refuses a name it cannot find.
        State()._follow_settings.target_name = name;
        // The suffix makes the two names differ, so a loader that mixed them up would be noticed.
        State()._follow_settings3d.target_name = name + L"3d";

        pugi::xml_document doc;
        const pugi::xml_node obj = SaveCamera(Camera(), doc);
        EXPECT_EQ(std::string(obj.child("properties").attribute("_follow_settings.target_name").value()),
                  NHelper::toUtf8(name))
            << "names are written as UTF-8";

        // Through the printed text, as a save file carries it.
        pugi::xml_document reread;
        // load_string parses its own copy, so the temporary text may end with this statement.
        ASSERT_TRUE(reread.load_string(krwtest::XmlFileText(doc).c_str()));
        const std::shared_ptr<NCamera> loaded = NCamera::CreateFromData(reread.child("obj"));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetState()._follow_settings.target_name, name);
        EXPECT_EQ(loaded->GetState()._follow_settings3d.target_name, name + L"3d");
    }
}

TEST_F(CameraSaveTest, ALoadedCameraFindsItsTargetByNameOnTheNextDrawnFrame)
{
    auto hero = AddTarget(L"ヒーロー", {300.0f, 200.0f, 12.0f});
    ASSERT_TRUE(Camera().FollowTarget({L"ヒーロー", {true, true, false}, {10, 20, 0}, 0.0f}));
    // Settles the first camera at (310, 220), the target plus the offset. The loaded camera starts
    // there, so reaching (510, 420) later takes a new follow step.
    Frame(16);

    pugi::xml_document doc;
    const pugi::xml_node obj = SaveCamera(Camera(), doc);
    camera = NCamera::CreateFromData(obj);
    ASSERT_TRUE(camera);
    // The fixture's pointer and the entities' pointer are both replaced, so that they go on naming
    // one and the same camera.
    Entities().pCamera = camera;
    ASSERT_FALSE(Camera().GetFollowTargetCache());

    // The goal becomes 500 + 10 = 510 and 400 + 20 = 420; smoothing 0 reaches it in one frame.
    MoveTarget(*hero, {500.0f, 400.0f, 12.0f});
    Frame(16);
    EXPECT_EQ(Camera().GetFollowTargetCache(), hero);
    const Vec3 centre = CameraCentre(Camera());
    EXPECT_NEAR(centre.x, 510.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 420.0f, 1e-3f);
    EXPECT_TRUE(log.Lines().empty());
}

// Save data comes from outside: what is missing or unusable takes the member's default;
// unusable numbers say so in an error line each. The vector children are the vectors' own
// loader's: it reports each missing one, and reads components as pugixml converts them.
TEST_F(CameraSaveTest, MissingOrBadValuesTakeTheDefaults)
{
    // In the last row "nan", "inf" and "1e999", which overflows to infinity, are refused with a
    // line each, as is the negative time. The type "abc" falls back to 1 without a line. In the
    // vectors, "maybe", "abc", empty and absent components become false or 0 silently, while the
    // readable distance 7 is kept.
    const struct
    {
        const char* what;
        const char* xml;
        std::vector<const wchar_t*> errors;  // one line containing each
        size_t missingVectors;               // the vector loader's lines, the only others
        sCamera::FollowSettings follow;
        sCamera::FollowSettings3D follow3d;
    } cases[] = {
        {"no properties at all", R"(<obj name="vn_sys_camera" nType="36"><obj_properties/></obj>)",
         {},
         4,
         {},
         {}},
        {"empty properties",
         R"(<obj name="vn_sys_camera" nType="36"><obj_properties/><properties/></obj>)",
         {},
         4,
         {},
         {}},
        {"unreadable and non-finite values",
         R"(<obj name="vn_sys_camera" nType="36"><obj_properties/><properties _mode.type="abc" _mode._near="nan"
             _mode._far="inf" _follow_settings.approx_time_to_target_ms="-5"
             _follow_settings3d.distance="7" _follow_settings3d.approx_time_to_target_ms="1e999">
             <_follow_settings.follow_xyr x="maybe" y="true" z=""/>
             <_follow_settings.offset_xyr x="1.5" y="3"/>
             <_follow_settings3d.extra_rotation x="2.5" y="abc" z="5"/>
             <_follow_settings3d.offset x="0" y="0"/></properties></obj>)",
         {L"'_mode._near' is not a finite number: nan", L"'_mode._far' is not a finite number: inf",
          L"'_follow_settings.approx_time_to_target_ms' is negative: -5",
          L"'_follow_settings3d.approx_time_to_target_ms' is not a finite number: 1e999"},
         0,
         {L"", {false, true, false}, {1, 3, 0}, 0.0f},
         {L"", 7.0f, {2.5f, 0, 5}, {0, 0}, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        log.Clear();
        const std::shared_ptr<NCamera> loaded = NCamera::CreateFromData(doc.child("obj"));
        ASSERT_TRUE(loaded);

        const sCamera& state = loaded->GetState();
        EXPECT_EQ(state._mode, sCamera::kDefaultMode);
        EXPECT_EQ(state._follow_settings, c.follow);
        EXPECT_EQ(state._follow_settings3d, c.follow3d);
        // A range that is not in the data stays empty and adds no line, unlike a missing vector.
        EXPECT_FALSE(state._range_x || state._range_y || state._range_r);

        const auto lines = log.Lines();
        // The exact total, 0 + 4 in the first two rows and 4 + 0 in the last, makes an unexpected
        // extra line fail.
        ASSERT_EQ(lines.size(), c.errors.size() + c.missingVectors);
        EXPECT_EQ(log.Count(L"missing element"), 0u) << "the camera adds no line of its own";
        for (const wchar_t* error : c.errors)
        {
            SCOPED_TRACE(NHelper::toUtf8(error));
            EXPECT_EQ(log.Count(error), 1u);
        }
        for (const auto& line : lines)
            EXPECT_EQ(line.type, LogType::Error);
    }
}

TEST_F(CameraSaveTest, ABrokenElementIsAnErrorLineAndNoCamera)
{
    krwtest::FailedCheckRecorder checks;
    pugi::xml_document doc;
    doc.append_child("thing");
    // The space that ends each pattern matters: without it "FAILED CHECK: obj" would also match
    // the other two checks. The last row reuses the wrong element, but the negative width makes
    // creating the camera fail before that element is looked at.
    const struct
    {
        const char* what;
        pugi::xml_node node;
        CoreMath::Vector2<int> resolution;
        const wchar_t* error;
    } cases[] = {
        {"empty element", pugi::xml_node(), {1280, 720}, L"FAILED CHECK: obj_node "},
        {"not an obj element", doc.child("thing"), {1280, 720}, L"FAILED CHECK: obj->InitFromData(obj_node) "},
        {"no camera can be made", doc.child("thing"), {-1, 720}, L"FAILED CHECK: obj "},
    };
    // The second round would catch a check that reports only the first time it fails.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Set for each row, because the last one leaves a negative width behind for the next
            // round.
            CoreHelper::CoreVars().appResolution = c.resolution;
            log.Clear();
            EXPECT_FALSE(NCamera::CreateFromData(c.node));
            EXPECT_EQ(log.Count(c.error), 1u) << "every failed load says so, the second one too";
        }
    }
}

} // namespace
