/*
 * Puts three small images into the game data and wraps the steps the backlog tests repeat. The
 * constructor stores the images under the names that Buttons() hands out; Attach() puts a textbox
 * in the object tree, gives it to the backlog and has it measured; Fill() then pushes lines
 * through that textbox. Attach() has to come before Fill(), because a backlog without a textbox
 * stores nothing.
 */
#include "text/BacklogFixture.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "gamestate/Entities.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"

#include <stb/stb_image_write.h>

namespace texttest {

using namespace krw;

namespace {

std::string SolidPng(uint8_t red)
{
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = red;
    std::string file;
    // The callback appends, so the result is right however many pieces stb hands over. It captures
    // nothing, as stb takes a plain function pointer; the string travels as the context.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, 16, 16, 4, pixels.data(), 16 * 4);
    return file;
}

} // namespace

BacklogFixture::BacklogFixture()
{
    _engine.Game().Data("Images/voice_a.png", SolidPng(10));
    _engine.Game().Data("Images/voice_b.png", SolidPng(20));
    _engine.Game().Data("Images/voice_c.png", SolidPng(30));
}

void BacklogFixture::TearDown()
{
    Vars().backlog_showing.setCurVal(false);
    TextboxFixture::TearDown();
}

NBacklog& BacklogFixture::Backlog() { return *CoreHelper::Entities().pBacklog; }

UIBasicRes BacklogFixture::Buttons()
{
    UIBasicRes res;
    res.image_untouched = L"voice_a.png";
    res.image_touched = L"voice_b.png";
    res.image_clicked = L"voice_c.png";
    return res;
}

std::shared_ptr<NTextbox> BacklogFixture::Attach(int32_t width, int32_t height, const std::wstring& name)
{
    std::shared_ptr<NTextbox> textbox = Make(width, height, 20, L"DejaVuSansMono.ttf", NType::textbox, name);
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(textbox));
    EXPECT_TRUE(Backlog().SetBacklogTextbox(textbox));
    EXPECT_TRUE(Backlog().Init(Buttons()));
    return textbox;
}

void BacklogFixture::Fill(int n)
{
    // These are the two characters backslash and n, which the backlog turns into a line feed. An
    // empty backlog gets no prefix, so Fill(3) on one gives exactly three lines.
    Vars().backlog_new_page_prefix.setCurVal(L"\\n");
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(Backlog().pushNewLine(L"line " + std::to_wstring(i), true));
}

std::shared_ptr<NObj> BacklogFixture::Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }

void BacklogFixture::EndOfTick() { CoreMgr::GetInstance().ProcessEventFunctionQueues(); }

std::vector<std::wstring> BacklogFixture::Numbered(int from, int to)
{
    std::vector<std::wstring> lines;
    for (int i = from; i <= to; ++i)
        lines.push_back(L"line " + std::to_wstring(i));
    return lines;
}

} // namespace texttest
