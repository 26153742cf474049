// Glyph objects and their face buffers: the read transition, the save element and its
// loader, and which setters make the glyphs be fetched again.

#include "text/NFace.h"

#include "buffers/FaceBuffer.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"
#include "support/XmlText.h"
#include "text/Font.h"
#include "text/FontFiles.h"
#include "text/FontMgr.h"
#include "text/Glyph.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>

namespace {

using namespace krw;
using ReadTransition = NFace::ReadTransition;

// The factor runs from 1 at the start to dest_alpha / 255 at the end of the transition, and the
// cases cover the ends, the middle and durations that cannot be divided by.
TEST(ReadTransitionTest, AlphaFactorTable)
{
    struct Case
    {
        ReadTransition transition;
        float factor;
    };
    // Halfway to 0 gives 0.5, and time beyond the duration is held at the end value. At full time
    // 51 gives 51 / 255 = 0.2. A duration of 0 or below counts as finished at once, so 102 gives
    // 0.4 with no time passed.
    const Case cases[] = {
        {{0, 1000.f, 0.f}, 1.f},
        {{0, 1000.f, 500.f}, 0.5f},
        {{0, 1000.f, 1000.f}, 0.f},
        {{0, 1000.f, 1500.f}, 0.f},
        {{51, 1000.f, 1000.f}, 0.2f},
        {{255, 1000.f, 500.f}, 1.f},
        {{102, 0.f, 0.f}, 0.4f},
        {{102, -5.f, 0.f}, 0.4f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.transition.GetAlphaFactor(), c.factor)
            << c.transition.dest_alpha << " " << c.transition.transition_ms << " " << c.transition.time_passed_ms;
}

// Follows one face through its states in order: no transition, one set but not started, then
// started. Each step relies on the state the previous one left.
TEST(ReadTransitionTest, SetStartAndDrawAlpha)
{
    krwtest::LogCapture log;
    NFace face;
    // Nothing to start: stays unstarted.
    face.StartReadTransition();
    EXPECT_FALSE(face.IsReadTransitionStarted());
    EXPECT_FLOAT_EQ(face.GetDrawAlpha(255), 1.f);

    // The first call stores the transition and the second must change nothing, so the 0.5 expected
    // further down comes from these values: 500 of 1000 ms towards 0.
    face.SetReadTransition({0, 1000.f, 500.f});
    face.SetReadTransition({200, 10.f, 0.f});
    EXPECT_EQ(face.GetReadTransition(), (ReadTransition{0, 1000.f, 500.f})) << "the first stays";
    // Set but not started: the reveal alpha alone.
    EXPECT_FLOAT_EQ(face.GetDrawAlpha(255), 1.f);
    // The argument is an alpha from 0 to 255, so 51 gives 51 / 255 = 0.2 while the transition has
    // no effect yet.
    EXPECT_FLOAT_EQ(face.GetDrawAlpha(51), 0.2f);
    face.StartReadTransition();
    EXPECT_TRUE(face.IsReadTransitionStarted());
    EXPECT_FLOAT_EQ(face.GetDrawAlpha(255), 0.5f);
    // Once started, the two factors are multiplied: 0.2 from the reveal alpha times 0.5 from the
    // transition.
    EXPECT_FLOAT_EQ(face.GetDrawAlpha(51), 0.1f);
}

TEST(ReadTransitionTest, AFaceIsItsOwnStateWithATransform)
{
    NFace face;
    EXPECT_EQ(face.GetNType(), NType::face);
    // The cast compares addresses as the same base type, since a base class part may lie at
    // another address than the whole object. Asking with PUSH must also hand back the face itself,
    // not a new state.
    EXPECT_EQ(&face.GetAbstractState(NStateGetMethod::GET), static_cast<NState_Abstract*>(&face));
    EXPECT_EQ(&face.GetAbstractState(NStateGetMethod::PUSH), static_cast<NState_Abstract*>(&face));
    EXPECT_TRUE(face.HasComponent<CTransform>());
    EXPECT_EQ(face.GetOwnerObj(), &face);
}

// Faces are saved and loaded through a running engine because a saved face names its font by path,
// and loading has to fetch that font again.
class NFaceSaveTest : public ::testing::Test
{
protected:
    NFaceSaveTest()
    {
        // Written before the links are made, because create_symlink does not create the folder it
        // puts a link in.
        _engine.Game().Data("Fonts/readme.txt", "fonts are linked in");
        const std::filesystem::path fonts = _engine.Game().ReadPath() / "Data" / "Fonts";
        // Linking spares copying the font files for each test. The link has capitals in its name
        // while the tests ask for the path in lower case. This overload throws when the link
        // cannot be made.
        std::filesystem::create_symlink(texttest::kDejaVuSans, fonts / "DejaVuSans.ttf");
        std::filesystem::create_symlink(texttest::kNotoSansCjk, fonts / "NotoSansCJK-Regular.ttc");
    }
    void SetUp() override
    {
        ASSERT_TRUE(_engine.Started());
        ForgetReportedDataChecks();
    }

    // Requests go through the manager, so asking twice for one path gives the same font object
    // while it is pooled. The round trip test relies on this when it compares font pointers.
    std::shared_ptr<Font> GetFont(const wchar_t* path)
    {
        return CFontMgr::GetInstance().GetResource(NFilepath(path), LIFETIME_DEFAULT);
    }

    // The face as its textbox saves it: an "obj" element with its components.
    static void Save(NFace& face, pugi::xml_node parent)
    {
        pugi::xml_node obj = parent.append_child("obj");
        // The qualified name selects the container's own saving, which NFace's SaveToData would
        // otherwise hide. The components and the face's properties are two separate steps, and a
        // loaded face needs both to get its transform back.
        face.CComponentContainer::SaveToData(obj.append_child("components"));
        face.SaveToData(obj);
    }

    // Sets values that can be told apart in the saved text. The fractions, such as 12.5 and 0.5,
    // are exact in binary, so they print without rounding digits.
    std::shared_ptr<NFace> Styled(char32_t c)
    {
        std::shared_ptr<NFace> face = NFace::Create();
        CFaceBuffer& buffer = face->GetFaceBuffer();
        buffer.setFont(GetFont(L"/fonts/notosanscjk-regular.ttc"));
        buffer.setChar(c);
        buffer.setBasePos({12.5f, 40.f});
        buffer.setAutoIndentOffset(3);
        buffer.setCharacterSize(32);
        buffer.setStyle(1);
        buffer.setFillColor({{255.f, 200.f, 0.f, 255.f}, 0.5f, {10.f, 20.f, 30.f, 128.f}});
        buffer.setOutlineThickness(2.f);
        buffer.setOutlineColor({0.f, 0.f, 0.f, 255.f});
        return face;
    }

    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

// Fixes the saved format itself, attribute names and order included. A round trip alone would
// still pass if saving and loading changed together, while existing saves would stop matching.
TEST_F(NFaceSaveTest, ThePropertiesElement)
{
    std::shared_ptr<NFace> face = Styled(U'語');
    face->SetReadTransition({64, 1000.f, 250.f});
    face->StartReadTransition();
    pugi::xml_document doc;
    face->SaveToData(doc.append_child("obj"));
    EXPECT_EQ(krwtest::XmlText(doc.first_child()),
              "<obj><obj_properties/><properties char=\"語\" font_filepath=\"/fonts/notosanscjk-regular.ttc\" "
              "_auto_indent_offset=\"3\" fontSize=\"32\" textStyle=\"1\" outline:thickness=\"2\" "
              "_read_transition.dest_alpha=\"64\" _read_transition.transition_ms=\"1000\" "
              "_read_transition.time_passed_ms=\"250\" _started_read_transition=\"true\">"
              "<basepos x=\"12.5\" y=\"40\"/><getFillColor colour0_stop=\"0.5\"><colour0 r=\"255\" g=\"200\" "
              "b=\"0\" a=\"255\"/><colour1 r=\"10\" g=\"20\" b=\"30\" a=\"128\"/></getFillColor>"
              "<getOutlineColor r=\"0\" g=\"0\" b=\"0\" a=\"255\"/></properties></obj>");

    // Without a transition its three attributes must be absent, not 0, because loading treats
    // their presence as a transition. The started flag is written in either case. A missing
    // pugixml attribute converts to false, which is what the checks below use.
    pugi::xml_document plain;
    Styled(U'A')->SaveToData(plain.append_child("obj"));
    const pugi::xml_node properties = plain.first_child().child("properties");
    EXPECT_FALSE(properties.attribute("_read_transition.dest_alpha"));
    EXPECT_FALSE(properties.attribute("_read_transition.transition_ms"));
    EXPECT_FALSE(properties.attribute("_read_transition.time_passed_ms"));
    EXPECT_STREQ(properties.attribute("_started_read_transition").value(), "false");
}

TEST_F(NFaceSaveTest, FacesRoundTrip)
{
    // The three characters take 3, 4 and 1 bytes in UTF-8, and U+20B9F needs more than 16 bits.
    // The casts give the list a single element type, as 0x20B9F alone would be an int.
    for (char32_t c : {char32_t(U'語'), char32_t(0x20B9F), char32_t(U'A')})
    {
        std::shared_ptr<NFace> face = Styled(c);
        face->SetReadTransition({64, 1000.f, 250.f});
        // Chosen to differ from the base position of (12.5, 40), so a mix-up between the transform
        // and the face buffer would be noticed.
        face->GetTransform().SetPositionXY(30.f, 7.f);
        pugi::xml_document first;
        Save(*face, first);
        std::shared_ptr<NFace> loaded = NFace::CreateFromData(first.first_child());
        ASSERT_NE(loaded, nullptr) << uint32_t(c);
        EXPECT_EQ(loaded->GetFaceBuffer().getChar(), c);
        EXPECT_EQ(loaded->GetFaceBuffer().getFont(), face->GetFaceBuffer().getFont());
        EXPECT_EQ(loaded->GetTransform().GetPositionXY(), (CoreMath::Vector2<float>{30.f, 7.f}));
        EXPECT_FALSE(loaded->IsReadTransitionStarted());
        // Saving the loaded face again and comparing the text covers all the saved fields at once,
        // including those without a check of their own above.
        pugi::xml_document second;
        Save(*loaded, second);
        EXPECT_EQ(krwtest::XmlText(second), krwtest::XmlText(first)) << uint32_t(c);
    }
}

// Feeds hand-written elements to the loader: damaged transition values are repaired and the face
// still loads, while a face whose font cannot be had is not created at all.
TEST_F(NFaceSaveTest, LoadingOutsideData)
{
    struct Case
    {
        const char* name;
        const char* properties;
        bool loads;
        char32_t c;
        std::optional<ReadTransition> transition;
        // Text that the log must contain, or null when the case makes no demand on it.
        const wchar_t* line;
    };
    // Missing transition values read as 0, so a lone dest_alpha of 51 still makes a transition. An
    // alpha of 300 is held at 255, and "nan" and -4 become 0. An empty char gives character 0 and
    // still loads.
    const Case cases[] = {
        {"only the destination alpha", R"(char="x" font_filepath="/fonts/dejavusans.ttf" fontSize="20" _read_transition.dest_alpha="51")",
         true, U'x', ReadTransition{51, 0.f, 0.f}, nullptr},
        {"an empty char", R"(char="" font_filepath="/fonts/dejavusans.ttf" fontSize="20")", true, 0, std::nullopt, nullptr},
        {"a destination alpha out of range", R"(char="x" font_filepath="/fonts/dejavusans.ttf" fontSize="20" _read_transition.dest_alpha="300" _read_transition.transition_ms="nan" _read_transition.time_passed_ms="-4")",
         true, U'x', ReadTransition{255, 0.f, 0.f}, L"out of range: 300"},
        {"a missing font file", R"(char="x" font_filepath="/fonts/gone.ttf" fontSize="20")", false, 0, std::nullopt,
         L"pFont"},
        {"a font path leaving the data folder", R"(char="x" font_filepath="/../../usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")",
         false, 0, std::nullopt, L"pFont"},
        {"no font path", R"(char="x")", false, 0, std::nullopt, L"pFont"},
    };
    for (const Case& c : cases)
    {
        _log.Clear();
        // Several cases expect the same pFont line, so what was reported for one case is forgotten
        // before the next; the log is cleared for the same reason.
        ForgetReportedDataChecks();
        pugi::xml_document doc;
        const std::string xml = std::string("<obj><components/><properties ") + c.properties + "/></obj>";
        ASSERT_TRUE(doc.load_string(xml.c_str())) << c.name;
        std::shared_ptr<NFace> face = NFace::CreateFromData(doc.first_child());
        // This has to be an ASSERT: it ends the test on a mismatch, so the checks after the null
        // test run only for cases that were meant to load.
        ASSERT_EQ(face != nullptr, c.loads) << c.name;
        if (c.line)
        {
            EXPECT_TRUE(_log.Contains(c.line)) << c.name;
        }
        EXPECT_FALSE(_log.Contains(L"INFO:")) << c.name << ": the checks carry their own text only";
        if (!face)
            continue;
        EXPECT_EQ(face->GetFaceBuffer().getChar(), c.c) << c.name;
        EXPECT_EQ(face->GetReadTransition(), c.transition) << c.name;
        if (c.transition)
        {
            // Both durations in the table are 0, so the transition is already at its end: 51 gives
            // 0.2 and 255 gives 1.
            EXPECT_FLOAT_EQ(face->GetReadTransition()->GetAlphaFactor(), float(c.transition->dest_alpha) / 255.f);
        }
    }
    // An empty element and one that is no "obj": error lines, no fatal box, no face.
    krwtest::FailedCheckRecorder checks;
    EXPECT_EQ(NFace::CreateFromData(pugi::xml_node()), nullptr);
    pugi::xml_document other;
    EXPECT_EQ(NFace::CreateFromData(other.append_child("not_obj")), nullptr);
    EXPECT_TRUE(checks.Texts().empty());
}

// A setter may mark the buffer dirty only when the glyph itself would change. Colours and
// positions are applied without a new glyph, so they must leave it clean.
TEST_F(NFaceSaveTest, FaceBufferDirtyRules)
{
    CFaceBuffer buffer;
    EXPECT_FALSE(buffer.isDirty());
    buffer.setFont(GetFont(L"/fonts/dejavusans.ttf"));
    buffer.setCharacterSize(24);
    buffer.setChar(U'A');
    EXPECT_TRUE(buffer.isDirty());
    // Fetches the glyphs for the current font, size and character and clears the mark. The cases
    // below start from this clean state.
    buffer.ensureGeometryUpdate();
    EXPECT_FALSE(buffer.isDirty());
    const Glyph* glyph = buffer.GetFillGlyph();
    ASSERT_NE(glyph, nullptr);
    // The thickness is still 0, so there is no outline glyph to fetch.
    EXPECT_EQ(buffer.GetOutlineGlyph(), nullptr);

    struct Case
    {
        const char* name;
        std::function<void(CFaceBuffer&)> change;
        bool dirty;
    };
    // The "same" rows repeat the state set up above: 'A', size 24, style 0 and thickness 0.
    // Changing that setup means changing these rows too. Size 0 is refused and leaves the buffer
    // clean, but a negative size is accepted as a change.
    const Case cases[] = {
        {"the same character", [](CFaceBuffer& b) { b.setChar(U'A'); }, false},
        {"the same size", [](CFaceBuffer& b) { b.setCharacterSize(24); }, false},
        {"the same style", [](CFaceBuffer& b) { b.setStyle(0); }, false},
        {"the same thickness", [](CFaceBuffer& b) { b.setOutlineThickness(0.f); }, false},
        {"the fill colour", [](CFaceBuffer& b) { b.setFillColor({{1.f, 2.f, 3.f, 4.f}, 0.3f, {}}); }, false},
        {"the outline colour", [](CFaceBuffer& b) { b.setOutlineColor({1.f, 2.f, 3.f, 4.f}); }, false},
        {"the outline offset", [](CFaceBuffer& b) { b.setOutlineOffset({3, 3}); }, false},
        {"the base position", [](CFaceBuffer& b) { b.setBasePos({3.f, 3.f}); }, false},
        {"the indent", [](CFaceBuffer& b) { b.setAutoIndentOffset(5); }, false},
        {"size 0, refused", [](CFaceBuffer& b) { b.setCharacterSize(0); }, false},
        {"another character", [](CFaceBuffer& b) { b.setChar(U'B'); }, true},
        {"another size", [](CFaceBuffer& b) { b.setCharacterSize(-4); }, true},
        {"bold", [](CFaceBuffer& b) { b.setStyle(1); }, true},
        {"an outline", [](CFaceBuffer& b) { b.setOutlineThickness(2.f); }, true},
    };
    for (const Case& c : cases)
    {
        // Each change works on its own copy, so a dirty mark from one case cannot hide the result
        // of the next.
        CFaceBuffer copy = buffer;
        c.change(copy);
        EXPECT_EQ(copy.isDirty(), c.dirty) << c.name;
        // Nothing is fetched until the next draw.
        EXPECT_EQ(copy.GetFillGlyph(), glyph) << c.name;
    }

    // The size 0 case in the loop has already logged the same message, so without clearing the log
    // the count below would not be 1.
    _log.Clear();
    buffer.setCharacterSize(0);
    EXPECT_EQ(buffer.getCharacterSize(), 24);
    EXPECT_EQ(_log.Count(L"invalid char size: 0"), 1u);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"invalid char size: 0", L"setCharacterSize"));
    buffer.setCharacterSize(-4);
    EXPECT_EQ(buffer.getCharacterSize(), -4);

    // Another font drops the glyphs of the old one.
    buffer.setFont(GetFont(L"/fonts/notosanscjk-regular.ttc"));
    // Unlike a new size or character, which keep the old glyph until the next fetch, a new font
    // drops it at once.
    EXPECT_EQ(buffer.GetFillGlyph(), nullptr);
    EXPECT_TRUE(buffer.isDirty());
}

// getGlyph answers without a prior update and does not return null in these cases: where there is
// no glyph to measure, it gives the shared empty one.
TEST_F(NFaceSaveTest, FaceBufferGlyphForMeasuring)
{
    krwtest::FailedCheckRecorder checks;
    CFaceBuffer buffer;
    buffer.setChar(U'A');
    EXPECT_EQ(buffer.getGlyph(), &CFaceBuffer::EmptyGlyph());
    // An ASSERT, because the next line reads the first entry. A missing font counts as a failed
    // check, while character 0 further down simply gives the empty glyph.
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"font"), std::wstring::npos);

    buffer.setFont(GetFont(L"/fonts/dejavusans.ttf"));
    buffer.setCharacterSize(24);
    buffer.setStyle(1);
    // The addresses are compared, so the buffer must return the font's own glyph and not a copy.
    // Style 1 has to arrive there as bold.
    EXPECT_EQ(buffer.getGlyph(), &buffer.getFont()->getGlyph(U'A', 24, true, 0.f));
    buffer.setChar(0);
    EXPECT_EQ(buffer.getGlyph(), &CFaceBuffer::EmptyGlyph());

    struct Case
    {
        char32_t c;
        bool drawable;
    };
    // Tab, newline and 0 are not drawn, but a space and a carriage return count as drawable.
    for (const Case& c : {Case{0, false}, Case{U'\t', false}, Case{U'\n', false}, Case{U' ', true}, Case{U'\r', true},
                          Case{0x20B9F, true}})
    {
        buffer.setChar(c.c);
        EXPECT_EQ(buffer.isDrawableChar(), c.drawable) << uint32_t(c.c);
    }
}

// Changes one field at a time and restores the base in between, so each inequality is due to that
// field alone.
TEST(FaceFillColourTest, EqualityAndXml)
{
    const FaceFillColour base{{255.f, 200.f, 0.f, 255.f}, 0.5f, {10.f, 20.f, 30.f, 128.f}};
    FaceFillColour other = base;
    EXPECT_EQ(other, base);
    other.colour0_stop = 0.25f;
    EXPECT_NE(other, base);
    other = base;
    other.colour1.a = 127.f;
    EXPECT_NE(other, base);

    pugi::xml_document doc;
    base.SaveToData(doc.append_child("fill"));
    EXPECT_EQ(krwtest::XmlText(doc.first_child()),
              R"(<fill colour0_stop="0.5"><colour0 r="255" g="200" b="0" a="255"/><colour1 r="10" g="20" b="30" a="128"/></fill>)");
    // Reads back the element just written, so saving and loading must agree on names and on every
    // value.
    EXPECT_EQ(FaceFillColour::LoadFromData(doc.first_child()), base);

    // Loading starts from white; a missing stop reads as 0, a missing colour stays white.
    krwtest::LogCapture log;
    pugi::xml_document partial;
    ASSERT_TRUE(partial.load_string(R"(<fill><colour1 r="1" g="2" b="3" a="4"/></fill>)"));
    const FaceFillColour loaded = FaceFillColour::LoadFromData(partial.first_child());
    EXPECT_EQ(loaded, (FaceFillColour{{255.f, 255.f, 255.f, 255.f}, 0.f, {1.f, 2.f, 3.f, 4.f}}));
    // The missing colour0 is still reported as a failed check, even though loading goes on with
    // white in its place.
    EXPECT_TRUE(log.Contains(L"FAILED CHECK: !node.empty() \n"));
}

} // namespace
