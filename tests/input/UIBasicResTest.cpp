// The images and sounds of a UI element: the defaults chain, the background fetches started
// for what is not cached yet, and the save element.

#include "input/UIBasicRes.h"

#include "audio/AudioMgr.h"
#include "buffers/SpriteScene.h"
#include "buffers/TextureMgr.h"
#include "support/AudioFiles.h"
#include "support/ResourceEngine.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace krw;

namespace {

// Builds a set by position, in the order untouched, touched, clicked, highlighted, disabled. The
// last two may be left out and are then empty. No sound is set here, so a test that needs one sets
// it on the result.
UIBasicRes Images(const wchar_t* untouched, const wchar_t* touched, const wchar_t* clicked,
                  const wchar_t* highlighted = L"", const wchar_t* disabled = L"")
{
    UIBasicRes res;
    res.image_untouched = untouched;
    res.image_touched = touched;
    res.image_clicked = clicked;
    res.image_highlighted = highlighted;
    res.image_disabled = disabled;
    return res;
}

// Touched falls back to untouched, clicked to touched, highlighted to clicked, and disabled to
// untouched. With A and C given for untouched and clicked, touched becomes A, highlighted takes C
// from clicked, and disabled goes back to A. An empty untouched stops the whole chain: a touched B
// then does not even reach clicked.
TEST(UIBasicResTest, TheDefaultsChain)
{
    // Used as both the given and the expected set: the touched sound must not spread to the
    // clicked sound, and the images stay put because untouched is empty.
    UIBasicRes sounds = Images(L"", L"B", L"");
    sounds.sound_touched = L"t.wav";
    const struct
    {
        const char* what;
        UIBasicRes given;
        UIBasicRes expected;
    } cases[] = {
        {"untouched only", Images(L"A", L"", L""), Images(L"A", L"A", L"A", L"A", L"A")},
        {"untouched and clicked", Images(L"A", L"", L"C"), Images(L"A", L"A", L"C", L"C", L"A")},
        {"touched fills clicked and highlighted", Images(L"A", L"B", L""), Images(L"A", L"B", L"B", L"B", L"A")},
        {"nothing without untouched", Images(L"", L"B", L""), Images(L"", L"B", L"")},
        {"sounds are never filled", sounds, sounds},
        {"a full set stays", Images(L"A", L"B", L"C", L"D", L"E"), Images(L"A", L"B", L"C", L"D", L"E")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UIBasicRes::WithDefaults(c.given), c.expected);
    }
}

class UIBasicResFetchTest : public ::testing::Test
{
protected:
    UIBasicResFetchTest()
    {
        // The files lie under Images/ and SFX/, while the sets below name them without a folder.
        // No missing.png is written, which the error test relies on.
        for (const char* name : {"a.png", "b.png", "c.png"})
            _engine.Game().Data(std::string("Images/") + name, spritetest::PngOf(4, 4));
        _engine.Game().Data("SFX/click.wav",
                            krwtest::Encode(krwtest::Sine(440, 0.5, 0.05), krwtest::Container::wav16));
    }
    // An empty optional means nothing is left to fetch, CMD_WAIT_FETCH that a fetch was started
    // and the caller has to come back, CMD_ERROR that a fetch has failed.
    std::optional<CommandResult> Trigger(const UIBasicRes& res) { return UIBasicRes::CommandTriggerFetchResources_IfNeeded(res, false); }
    // The pools are asked with the lower-case path from the top: Images/b.png is /images/b.png
    // here.
    static bool ImagePooled(const wchar_t* path) { return CTextureMgr::GetInstance().IsPooled(path); }
    static bool SoundPooled(const wchar_t* path) { return CAudioMgr::GetInstance().IsPooled(path); }

    krwtest::ResourceEngine _engine;
};

TEST_F(UIBasicResFetchTest, AnEmptySetFetchesNothing)
{
    ASSERT_TRUE(_engine.Started());
    EXPECT_EQ(Trigger(UIBasicRes{}), std::nullopt);
}

// The same set is triggered three times: the first call starts b.png, the second click.wav, and
// the third finds nothing left. The empty clicked, highlighted and disabled images are passed
// over.
TEST_F(UIBasicResFetchTest, OneFetchAtATimeImagesBeforeSounds)
{
    ASSERT_TRUE(_engine.Started());
    UIBasicRes res = Images(L"a.png", L"b.png", L"");
    res.sound_clicked = L"click.wav";
    // The first image cached already: the second is fetched, and nothing after it.
    ASSERT_NE(CTextureMgr::GetInstance().GetResource(NFilepath(L"/images/a.png"), LIFETIME_DEFAULT), nullptr);
    EXPECT_EQ(Trigger(res), CMD_WAIT_FETCH);
    // The trigger returns while the fetch is still with the worker, so the pools can be checked
    // only after the worker is drained.
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_TRUE(ImagePooled(L"/images/b.png"));
    EXPECT_FALSE(SoundPooled(L"/sfx/click.wav")) << "no sound before every image is cached";

    // Then the sound, read under SFX/ as the sound effect reads it.
    EXPECT_EQ(Trigger(res), CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_TRUE(SoundPooled(L"/sfx/click.wav"));
    EXPECT_EQ(Trigger(res), std::nullopt);
}

// The first trigger cannot know that the file is missing, so it asks for a wait like any other.
// Once the worker has tried, the second must report the error: another wait would keep a caller
// that retries waiting forever.
TEST_F(UIBasicResFetchTest, AMissingImageIsAnError)
{
    ASSERT_TRUE(_engine.Started());
    EXPECT_EQ(Trigger(Images(L"missing.png", L"", L"")), CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(Trigger(Images(L"missing.png", L"", L"")), CMD_ERROR);
}

TEST(UIBasicResSaveTest, SaveAndLoad)
{
    UIBasicRes res = Images(L"a.png", L"b.png", L"c.png", L"d.png", L"e.png");
    res.sound_touched = L"t.wav";
    res.sound_clicked = L"my click.wav";
    pugi::xml_document doc;
    res.SaveToData(doc.append_child("properties"));
    // The whole text is compared, so the attribute order counts too: the two sounds stand between
    // the clicked and the highlighted image.
    EXPECT_EQ(krwtest::XmlText(doc.first_child()),
              R"(<properties><UIBasicRes image_untouched="a.png" image_touched="b.png" image_clicked="c.png" )"
              R"(sound_touched="t.wav" sound_clicked="my click.wav" image_highlighted="d.png" )"
              R"(image_disabled="e.png"/></properties>)");
    // Saving and loading both take the parent node; the UIBasicRes element is added to it and
    // looked up in it.
    EXPECT_EQ(UIBasicRes::InitFromData(doc.first_child()), res);

    pugi::xml_document partial;
    ASSERT_TRUE(partial.load_string("<p><UIBasicRes image_untouched=\"a.png\" sound_clicked=\"c.wav\"/></p>"));
    // Loading does not run the defaults chain: touched stays empty although untouched is given.
    UIBasicRes expected = Images(L"a.png", L"", L"");
    expected.sound_clicked = L"c.wav";
    EXPECT_EQ(UIBasicRes::InitFromData(partial.first_child()), expected) << "missing attributes are empty";

    pugi::xml_document none;
    ASSERT_TRUE(none.load_string("<p><Other/></p>"));
    // An absent element gives no set at all, which a caller can tell from an element without
    // attributes.
    EXPECT_EQ(UIBasicRes::InitFromData(none.first_child()), std::nullopt);
}

} // namespace
