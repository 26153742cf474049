// Fonts and their manager: FreeType faces opened from the loaded file's bytes.

#include "text/FontMgr.h"

#include "foundation/Helper.h"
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

// A font that does not load: the font's own refusal, when it was given a file, then the
// manager's line naming the file; nothing is pooled, and the next request tries again.
TEST_F(FontTest, AFontThatDoesNotLoadIsRefusedThenNamedAndPoolsNothing)
{
    const struct
    {
        const wchar_t* path;
        std::vector<std::wstring> errors;
    } cases[] = {
        {L"/fonts/zeros.ttf",
         {L"Failed to load font from memory (failed to create the font face)",
          L"\n[GetResource] loadFromStream FAILED. filepath: '/fonts/zeros.ttf' \n\n"}},
        // No file, so no font to refuse it: the manager's line alone.
        {L"/fonts/missing.ttf", {L"\n[GetResource] loadFromStream FAILED. filepath: '/fonts/missing.ttf' \n\n"}},
    };
    ASSERT_NE(Get(L"/fonts/dejavusans.ttf"), nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            _log.Clear();
            EXPECT_EQ(Get(c.path), nullptr);
            std::vector<std::wstring> errors;
            for (const krwtest::LogCapture::Line& line : _log.Lines())
                if (line.type == krw::LogType::Error)
                    errors.push_back(line.text);
            ASSERT_EQ(errors.size(), c.errors.size()) << "attempt " << attempt;
            // The font's text alone; the manager's line ends with the place in the code that
            // logged it.
            if (errors.size() == 2)
            {
                EXPECT_EQ(errors.front(), c.errors.front());
            }
            EXPECT_TRUE(errors.back().starts_with(c.errors.back())) << NHelper::toUtf8(errors.back());
            EXPECT_TRUE(_log.ErrorsLoggedIn(L"loadFromStream FAILED", L"GetResource"));
            EXPECT_FALSE(Mgr().IsPooled(c.path));
        }
    }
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
