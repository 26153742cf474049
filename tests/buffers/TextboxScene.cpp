/*
 * Builds and measures the scene that the textbox tests share. The constructor puts a font and an
 * icon into the game's data folder, and SetUp and TearDown bring the script's and player's state
 * to known values. A test adds textboxes below the root node, moves the clock by hand and draws
 * frames. GlyphBox then finds a letter on the screen, and Ink reads its brightness back from the
 * last frame drawn.
 */
#include "buffers/TextboxScene.h"

#include "components/Node.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "script/ParserMgr.h"
#include "text/Glyph.h"
#include "text/NFace.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace spritetest {

using namespace krw;

TextboxScene::TextboxScene()
{
    const std::filesystem::path fonts = _engine.Game().ReadPath() / "Data" / "Fonts";
    // Fonts are loaded by bare file name from this folder, so the system's font is linked into it.
    // If the link cannot be made, this throws.
    std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", fonts / "DejaVuSansMono.ttf");
    // The buffer starts as zeros, and the loop sets red and alpha, which gives an opaque red
    // square that stands out from the black background.
    std::vector<uint8_t> red(12 * 12 * 4);
    for (size_t i = 0; i < red.size(); i += 4)
    {
        red[i] = 255;
        red[i + 3] = 255;
    }
    _engine.Game().Data("Images/icon.png", EncodePng(12, 12, 4, red.data()));
}

void TextboxScene::SetUp()
{
    FaceScene::SetUp();
    Vars().textOverflowAutoWait.setCurVal(false);
    Vars().sysTextReadMethod = TextReadMethod::normal;
}

void TextboxScene::TearDown()
{
    Vars().curUseTextareaName.setCurVal(L"");
    Vars().sysTextReadMethod = TextReadMethod::normal;
    SetMainParserState(ParserState::PARSE_CONT);
}

std::shared_ptr<NTextbox> TextboxScene::AddTextbox(const std::wstring& name, float x, float y, int32_t width,
                                                   int32_t height, int32_t size, const wchar_t* font, int32_t speed)
{
    auto textbox = std::make_shared<NTextbox>(NType::textbox, name, width, height);
    sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
    EXPECT_TRUE(state.loadFontFromFile(font));
    state.face_settings.setCharacterSize(size);
    // No shadow, so the pixels a test measures come from the letters' fill alone.
    state.textShadow = 0;
    // A speed of 0 or less leaves the textbox without a speed of its own.
    if (speed > 0)
    {
        state.textSpeed = speed;
        state.has_text_speed = true;
    }
    state.FindComponent<CTransform>()->SetPositionXY(x, y);
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(textbox);
    return textbox;
}

void TextboxScene::AdvanceMs(double ms) { _engine.Harness().clock.AdvanceMs(ms); }

void TextboxScene::UpdateFrameOfMs(double ms)
{
    CTimeMgr& time = CTimeMgr::GetInstance();
    // Closes the frame that was running, so the next one measures exactly ms, whatever time had
    // passed before.
    time.AddUpdateFrame();
    AdvanceMs(ms);
    time.AddUpdateFrame();
}

void TextboxScene::SetMainParserState(ParserState state)
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return;
    const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
    if (main->getParserState() != state)
    {
        // Goes through PARSE_CONT first, so one waiting state is not set directly from another.
        main->setParserState(ParserState::PARSE_CONT);
        main->setParserState(state);
    }
}

// Needs an existing main parser, unlike the setter, which returns quietly without one.
ParserState TextboxScene::MainParserState()
{
    return CParserMgr::GetInstance().MainParser()->getParserState();
}

// Adds just the textbox's own position, so it holds for textboxes directly below an unmoved root.
// Fractions are cut off.
CoreMath::RectI TextboxScene::GlyphBox(NTextbox& textbox, const std::shared_ptr<NFace>& glyph)
{
    const CoreMath::Vector2<float> origin = textbox.GetState().FindComponent<CTransform>()->GetPositionXY();
    const CoreMath::Vector2<float> p = glyph->GetTransform().GetPositionXY();
    const Glyph& g = *glyph->GetFaceBuffer().getGlyph();
    return {int(origin.x + p.x), int(origin.y + p.y), g.textureRect.w, g.textureRect.h};
}

int TextboxScene::Ink(NTextbox& textbox, const std::shared_ptr<NFace>& glyph)
{
    const CoreMath::RectI box = GlyphBox(textbox, glyph);
    if (box.w <= 0 || box.h <= 0)
        return 0;
    const GL::Image2D image = Render().GetFrameBuffer()->read({box.x, kHeight - box.y - box.h, box.w, box.h});
    // Takes the brightest pixel, not the mean: a fully covered pixel shows a white letter's alpha
    // on black, while smoothed edges would lower a mean.
    int brightest = 0;
    for (int y = 0; y < box.h; ++y)
        for (int x = 0; x < box.w; ++x)
            brightest = std::max(brightest, int(image.PixelAt(x, y)[0]));
    return brightest;
}

} // namespace spritetest
