// Fonts and their manager: FreeType faces opened from the loaded file's bytes.

#include "text/FontMgr.h"

#include "support/FileBytes.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>


using krw::CFontMgr;
using krw::Font;
using krw::NFilepath;

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontTest : public ::testing::Test
{
protected:
    FontTest()
    {
        _engine.Game()
            .Data("Fonts/DejaVuSans.ttf", krwtest::ReadFileBytes(kDejaVuSans).value_or(""))
            .Data("Fonts/zeros.ttf", std::string(4096, '\0'));
    }
    void SetUp() override { ASSERT_TRUE(_engine.Started()); }

    CFontMgr& Mgr() { return CFontMgr::GetInstance(); }
    std::shared_ptr<Font> Get(std::wstring_view path) { return Mgr().GetResource(NFilepath(path), krw::LIFETIME_DEFAULT); }

    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

TEST_F(FontTest, AFontFileOpensWithItsFace)
{
    std::shared_ptr<Font> font = Get(L"/fonts/dejavusans.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_EQ(font->GetFamilyName(), "DejaVu Sans");
    EXPECT_EQ(font->GetFilepath(), NFilepath(L"/fonts/dejavusans.ttf"));
    EXPECT_EQ(Get(L"/fonts/dejavusans.ttf"), font);
    // Fonts add nothing to the memory the manager reports; their file is counted as a stream.
    EXPECT_EQ(Mgr().GetMemoryUsage(), 0u);
}

TEST_F(FontTest, ACommandOpensTheFontOnTheWorker)
{
    const NFilepath path(L"/fonts/dejavusans.ttf");
    EXPECT_EQ(Mgr().CommandTriggerFetchResource_IfNeeded(path, krw::LIFETIME_PERSISTENT), krw::CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    std::shared_ptr<Font> font = Mgr().FindPooled(L"/fonts/dejavusans.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFamilyName(), "DejaVu Sans");
    font.reset();
    Mgr().ReleaseUnused(false);
    EXPECT_TRUE(Mgr().IsPooled(L"/fonts/dejavusans.ttf")) << "persistent";
}

TEST_F(FontTest, AFileThatIsNoFontIsLoggedAndPoolsNothing)
{
    ASSERT_NE(Get(L"/fonts/dejavusans.ttf"), nullptr);
    _log.Clear();
    EXPECT_EQ(Get(L"/fonts/zeros.ttf"), nullptr);
    // The font's own line names the file: it is the one report, no generic line follows.
    EXPECT_EQ(_log.Count(L"Failed to load font from memory (failed to create the font face). filepath: "
                         L"'/fonts/zeros.ttf'"),
              1u);
    EXPECT_EQ(_log.Count(L"loadFromStream FAILED"), 0u);
    EXPECT_FALSE(Mgr().IsPooled(L"/fonts/zeros.ttf"));
    EXPECT_TRUE(Mgr().IsPooled(L"/fonts/dejavusans.ttf"));
}

TEST_F(FontTest, TheManagerPrintsItsPoolWhenItGoes)
{
    std::shared_ptr<Font> held = Get(L"/fonts/dejavusans.ttf");
    _engine.Loader().StopFetchWorker();
    _log.Clear();
    CFontMgr::DestroyInstance();
    EXPECT_EQ(_log.Texts(), (std::vector<std::wstring>{
                                L"[ResourcePool::printPool] pool contents. name:'/fonts/dejavusans.ttf' use_count:2",
                                L"[~CFontMgr] DESTRUCTION COMPLETE"}));
    EXPECT_TRUE(held->IsLoaded()) << "a font outlives its manager while held";
}

} // namespace
