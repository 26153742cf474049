// The backlog's textbox on screen: opened over 10 stored lines it draws the four lines of
// its window, exactly as a plain textbox at the same place draws the same four lines;
// closed, it draws nothing.

#include "buffers/TextboxScene.h"

#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "text/Backlog.h"

#include <gtest/gtest.h>

#include <vector>

namespace spritetest {
namespace {

using namespace krw;

constexpr CoreMath::RectI kBox{40, 40, 400, 120};

class BacklogPictureTest : public TextboxScene
{
protected:
    void TearDown() override
    {
        Vars().backlog_showing.setCurVal(false);
        TextboxScene::TearDown();
    }
    // The scene inside the textbox's rectangle, RGBA rows.
    std::vector<uint8_t> Region()
    {
        const GL::Image2D image = Render().GetFrameBuffer()->read({kBox.x, kHeight - kBox.y - kBox.h, kBox.w, kBox.h});
        std::vector<uint8_t> rgba;
        for (int y = 0; y < kBox.h; ++y)
            for (int x = 0; x < kBox.w; ++x)
                rgba.insert(rgba.end(), image.PixelAt(x, y), image.PixelAt(x, y) + 4);
        return rgba;
    }
};

TEST_F(BacklogPictureTest, TheWindowOfTheOpenBacklog)
{
    NBacklog& backlog = *CoreHelper::Entities().pBacklog;
    std::shared_ptr<NTextbox> textbox = AddTextbox(L"log", float(kBox.x), float(kBox.y), kBox.w, kBox.h, 20);
    ASSERT_TRUE(backlog.SetBacklogTextbox(textbox));
    // Without button images the window is measured and no button is made.
    EXPECT_FALSE(backlog.Init(UIBasicRes{}));
    ASSERT_EQ(backlog._max_lines_to_display_in_view, 4);
    Vars().backlog_new_page_prefix.setCurVal(L"\\n");
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(backlog.pushNewLine(L"line " + std::to_wstring(i), true));

    Frame();
    EXPECT_EQ(CountOtherThan(kBox, {0, 0, 0, 255}), 0) << "closed, the backlog draws nothing";

    backlog.scrollBacklog(-1, true);
    Frame();
    const std::vector<uint8_t> open = Region();
    EXPECT_GT(CountOtherThan(kBox, {0, 0, 0, 255}), 0);

    backlog.SetShowing(false);
    std::shared_ptr<NTextbox> plain = AddTextbox(L"plain", float(kBox.x), float(kBox.y), kBox.w, kBox.h, 20);
    ASSERT_TRUE(plain->ShowText(L"line 6\nline 7\nline 8\nline 9", true, false, false));
    Frame();
    const std::vector<uint8_t> reference = Region();
    ASSERT_EQ(open.size(), reference.size());
    int differing = 0;
    for (size_t i = 0; i < open.size(); ++i)
        differing += std::abs(int(open[i]) - int(reference[i])) > 1 ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace spritetest
