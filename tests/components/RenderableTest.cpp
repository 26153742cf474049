/*
 * Checks when a CRenderable is drawn, how its values survive saving and loading, how camera words
 * are read from script tokens, and which numbers BlendMode accepts. The drawing tests depend on
 * the global engine state: outside saveScreenshot nothing is left out, inside it the owner's name
 * decides. The loading tests feed XML elements to CreateFromData and compare both the resulting
 * values and the logged errors. The word test has no fixture, so it sets up the parser and the
 * command manager itself and must destroy the latter at the end.
 */
#include "commands/CommandMgr.h"
#include "components/ComponentFixture.h"
#include "components/Renderable.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

// GoogleTest builds a new fixture object for each test, so context is constructed before a test
// body and destroyed after it.
class RenderableTest : public ::testing::Test
{
protected:
    krwtest::GameContext context;
};

TEST_F(RenderableTest, OutsideAThumbnailEveryObjectIsDrawn)
{
    auto unnamed = krwtest::MakeObj(L"");
    EXPECT_TRUE(krwtest::Add<CRenderable>(*unnamed).IsRenderable());
    // A component without an owner passes here because the owner's name is not needed outside a
    // thumbnail; the next test shows the opposite during one.
    CRenderable free;
    EXPECT_TRUE(free.IsRenderable());
}

TEST_F(RenderableTest, ThumbnailsLeaveOutUnnamedAndExcludedObjects)
{
    struct Case
    {
        const wchar_t* name;
        const wchar_t* noSaveScreenshotRange;
        bool drawn;
        const wchar_t* line; // logged when not drawn
    };
    // An empty name is left out even with an empty pattern. "ui_menu" matches "ui_.*", while
    // "bg_ui" contains no "ui_" and stays drawn.
    const Case cases[] = {
        {L"bg", L"", true, nullptr},
        {L"", L"", false, L"NOT SAVING IN SS: "},
        {L"ui_menu", L"ui_.*", false, L"NOT SAVING IN SS: ui_menu"},
        {L"bg_ui", L"ui_.*", true, nullptr},
    };
    // Set once for the whole test: the loop and the ownerless component below both rely on it.
    CoreHelper::CoreVars().engineState = EngineState::saveScreenshot;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << NHelper::toUtf8(c.name));
        CoreHelper::SysVars().noSaveScreenshotRange.setCurVal(c.noSaveScreenshotRange);
        auto obj = krwtest::MakeObj(c.name);
        CRenderable& renderable = krwtest::Add<CRenderable>(*obj);
        // Opened after the object is made, so only lines logged from here on are counted.
        krwtest::LogCapture log;
        EXPECT_EQ(renderable.IsRenderable(), c.drawn);
        if (c.line == nullptr)
        {
            EXPECT_TRUE(log.Lines().empty());
            continue;
        }
        // Fatal on a mismatch, because the next lines index the first entry.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].text, c.line);
        EXPECT_EQ(log.Lines()[0].type, LogType::Info);
    }

    // No owner while a thumbnail is drawn: a failed check, and not drawn.
    CRenderable free;
    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(free.IsRenderable());
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"FAILED CHECK: owner"), std::wstring::npos);
}

// A saved component must come back equal, and a value that cannot be used must be replaced by its
// default with one error, without failing the load.
TEST_F(RenderableTest, SavedValuesRoundTripAndBadOnesFallBackToTheDefaults)
{
    CRenderable renderable;
    renderable._camera_relationship = 3;
    renderable._same_z_resolution = 1;
    // The six values differ from each other and from the defaults, so a field that is dropped or
    // swapped while saving or loading shows up in the comparison.
    renderable.blendMode = BlendMode(0x0306, 0, 0x800B, 0x8003, 0x0308, 0x8008);
    krwtest::XmlDoc saved(krwtest::SavedText(renderable));
    std::unique_ptr<CRenderable> restored = CRenderable::CreateFromData(saved.Root());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->_camera_relationship, 3);
    EXPECT_EQ(restored->_same_z_resolution, 1);
    EXPECT_EQ(restored->blendMode, renderable.blendMode);

    struct Case
    {
        const char* what;
        const char* element;
        int32_t relationship;
        BlendMode blend;
        std::vector<std::wstring> errors;
    };
    const BlendMode alpha;
    // Only the bad attribute falls back. In the second case 0 is no equation, so 32774 (0x8006) is
    // used, while 0 as alphaSrcFactor is a valid factor and is kept. 32774 is in turn no factor,
    // so the destination becomes 771 (0x0303). Camera relationships are tried on both sides of the
    // range 0 to 6.
    const Case cases[] = {
        {"nothing saved", "<CRenderable/>", 0, alpha, {}},
        {"0 as an equation",
         R"(<CRenderable blendMode.rgbEquation="0" blendMode.alphaSrcFactor="0"/>)", 0,
         BlendMode(0x0302, 0x0303, 0x8006, 0, 0x0303, 0x8006),
         {L"[CRenderable] invalid blendMode.rgbEquation: 0, 32774 is used"}},
        {"a factor GL ES does not take", R"(<CRenderable blendMode.rgbDstFactor="32774"/>)", 0, alpha,
         {L"[CRenderable] invalid blendMode.rgbDstFactor: 32774, 771 is used"}},
        {"a camera relationship past 6", R"(<CRenderable _camera_relationship="7"/>)", 0, alpha,
         {L"[CRenderable] invalid _camera_relationship: 7, 0 is used"}},
        {"a negative camera relationship", R"(<CRenderable _camera_relationship="-1"/>)", 0, alpha,
         {L"[CRenderable] invalid _camera_relationship: -1, 0 is used"}},
        {"the camera manager's own space", R"(<CRenderable _camera_relationship="6"/>)", 6, alpha, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        krwtest::XmlDoc doc(c.element);
        krwtest::LogCapture log;
        restored = CRenderable::CreateFromData(doc.Root());
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->_camera_relationship, c.relationship);
        EXPECT_EQ(restored->blendMode, c.blend);
        // Fatal on a mismatch, since the loop below indexes the log by the expected errors.
        ASSERT_EQ(log.Lines().size(), c.errors.size());
        for (size_t i = 0; i < c.errors.size(); ++i)
        {
            EXPECT_EQ(log.Lines()[i].type, LogType::Error);
            // rfind with position 0 equals 0 only when the text starts with the expected string.
            // What follows the colon after the file name is left open, so moving code in that file
            // does not break the test.
            EXPECT_EQ(log.Lines()[i].text.rfind(c.errors[i] + L"\n(Kirrow/src/components/Renderable_save.cpp:", 0), 0u)
                << log.Lines()[i].text;
        }
    }
}

TEST(RenderableWordsTest, CameraWordsGoThroughTheConfiguredOptions)
{
    krwtest::ParserContext parsers;
    CCommandMgr::CreateInstance();
    // Each option also accepted under a word of another language.
    for (const wchar_t* key : {L"on_camera", L"lock_y", L"lock_xy", L"2DView", L"3DView"})
    {
        StringConfiguration option;
        option.main_name = key;
        option.AddName(key);
        option.AddName(std::wstring(L"x_") + key);
        CCommandMgr::GetInstance().GetData().cmdOptionMap.emplace(key, option);
    }

    struct Case
    {
        std::vector<std::wstring> tokens;
        int32_t index;
        std::optional<int32_t> relationship;
        bool matched;
    };
    // Indexes 0 to 9 exist, so index 10 in the cases is one past the end.
    const std::vector<std::wstring> words{L"cg", L"a", L"on_camera", L"lock_y", L"lock_xy", L"2DView",
                                          L"3DView", L"x_lock_y", L"Lock_y", L"lock_x"};
    // Each case gives tokens, index, relationship and matched. Index 7 is "x_lock_y", the alias
    // registered above, and gives 4 just as "lock_y" does at index 3.
    const Case cases[] = {
        {words, 2, 1, true},          {words, 3, 4, true},   {words, 4, 5, true},
        {words, 5, 2, true},          {words, 6, 3, true},   {words, 7, 4, true},
        {words, 8, std::nullopt, false}, // case matters
        {words, 9, std::nullopt, false}, // there is no word for locking x alone
        {words, 1, std::nullopt, false},
        {words, 10, std::nullopt, false}, // past the end
        {{}, 0, std::nullopt, false},
    };
    std::shared_ptr<Parser> parser = parsers.MainParser();
    // With auto_on_camera set the relationship is 1 whatever the word says: index 3 gives 1
    // instead of 4, and index 8 gives 1 although nothing matched. The matched flag stays the same
    // in both rounds.
    for (bool autoOnCamera : {false, true})
    {
        parser->auto_on_camera.setCurVal(autoOnCamera);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "index " << c.index << ", auto_on_camera " << autoOnCamera);
            const CRenderable::ParsedCameraRelationship parsed = CRenderable::ParseCameraRelationship(c.tokens, c.index);
            EXPECT_EQ(parsed.matched, c.matched);
            EXPECT_EQ(parsed.relationship, autoOnCamera ? std::optional<int32_t>(1) : c.relationship);
        }
    }
    // The checks above are EXPECTs, which carry on after a failure, so a failed case does not skip
    // this.
    CCommandMgr::DestroyInstance();
}

TEST(BlendModeTest, ValuesAndTheirForms)
{
    const BlendMode alpha;
    EXPECT_EQ(alpha, BlendMode(0x0302, 0x0303, 0x8006, 1, 0x0303, 0x8006));
    // The three-value form uses its values for both colour and alpha.
    EXPECT_EQ(BlendMode(1, 1, 0x8006), BlendMode(1, 1, 0x8006, 1, 1, 0x8006));
    EXPECT_NE(BlendMode(1, 1, 0x8006), BlendMode(1, 1, 0x8006, 1, 1, 0x8007));

    struct Case
    {
        int32_t value;
        bool factor;
        bool equation;
    };
    // The values sit on the edges of the accepted ranges: 0x0308 is a factor and 0x0309 is not,
    // 0x8004 is and 0x8005 is not. Equations have a gap, with 0x8009 refused between 0x8008 and
    // 0x800A.
    const Case cases[] = {
        {0, true, false},       {1, true, false},      {0x0300, true, false}, {0x0308, true, false},
        {0x0309, false, false}, {0x8001, true, false}, {0x8004, true, false}, {0x8005, false, false},
        {0x8006, false, true},  {0x8007, false, true}, {0x8008, false, true}, {0x8009, false, false},
        {0x800A, false, true},  {0x800B, false, true}, {-1, false, false},    {2, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(BlendMode::IsValidFactor(c.value), c.factor);
        EXPECT_EQ(BlendMode::IsValidEquation(c.value), c.equation);
    }
}

} // namespace
