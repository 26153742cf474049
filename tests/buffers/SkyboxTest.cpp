// Skyboxes loaded from six face pictures and drawn through the object pass, read back at
// the centre of the screen, where the camera looks; the skybox object's rotation turns
// the cube so that the centre looks along one direction of the cube at a time.

#include "buffers/ModelScene.h"
#include "buffers/CubeBuffer.h"
#include "buffers/TextureCube.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"

#include "render/gl/CubeMapTexture.h"
#include "sprites/model/NSkybox.h"
#include "support/FailedCheckRecorder.h"

#include "ModelFixtures.h"

#include <GLES3/gl3.h>

#include <array>

using namespace krw;
using namespace modeltest;

namespace {

// The faces p1 ... p6, each of its own colour (p2 and p4 are RGB files beside RGBA ones).
const std::array<unsigned, 6> kFaceColours{0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffff00ff, 0x00ffffff, 0xff00ffff};

// The packed value reads 0xRRGGBBAA with red in the top byte: p4's 0xffff00ff becomes (255, 255,
// 0, 255), opaque yellow.
Rgba RgbaOf(unsigned c) { return Rgba(int(c >> 24), int((c >> 16) & 0xff), int((c >> 8) & 0xff), int(c & 0xff)); }

// Takes a colour packed as for RgbaOf but drops its low byte, so the file carries no alpha; the 3
// handed to EncodePng has to match the three bytes written per pixel.
std::string RgbPng(int side, unsigned colour)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < side * side; ++i)
        pixels.insert(pixels.end(), {uint8_t(colour >> 24), uint8_t(colour >> 16), uint8_t(colour >> 8)});
    return spritetest::EncodePng(side, side, 3, pixels.data());
}

class SkyboxTest : public ModelScene
{
protected:
    void SetUp() override
    {
        ModelScene::SetUp();
        for (size_t i = 0; i < 6; ++i)
        {
            const std::string name = "Images/p" + std::to_string(i + 1) + ".png";
            // An odd index (p2, p4, p6) gives a three-channel file and an even one a four-channel
            // file, so one cube is loaded from both kinds.
            _engine.Game().Data(name, i % 2 == 1 ? RgbPng(16, kFaceColours[i])
                                                 : krwfixtures::TwoColourPng(16, 16, kFaceColours[i], kFaceColours[i]));
        }
    }

    std::shared_ptr<NSkybox> AddSkybox(const std::array<std::wstring, 6>& faces = {L"p1.png", L"p2.png", L"p3.png",
                                                                                  L"p4.png", L"p5.png", L"p6.png"})
    {
        std::shared_ptr<NSkybox> skybox =
            NSkybox::Create(L"sky", faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
        // A refused load gives a null skybox, which must not be attached to the root; it is
        // returned as it is, so that a test can check for the refusal.
        if (skybox)
            CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(skybox);
        return skybox;
    }
    // The angles are degrees and replace the whole rotation, so turns do not add up from one case
    // to the next.
    static void Turn(NSkybox& skybox, float x, float y)
    {
        CTransform* transform = skybox.GetState().FindComponent<CTransform>();
        transform->SetRotation({x, y, 0.0f});
        // A frame keeps the world matrix it computed until the next update clears it.
        transform->ClearWorldTransformCache();
    }
};

// Each face is one plain colour, so filtering within it cannot shift the centre pixel and an exact
// comparison holds. Faces count from 1 and colours from 0: without a turn, face 4 reads
// kFaceColours[3], yellow.
TEST_F(SkyboxTest, EachDirectionShowsItsFace)
{
    auto skybox = AddSkybox();
    ASSERT_TRUE(skybox);
    // The cube turned so that the camera's view falls along a direction of the cube.
    const struct
    {
        const char* direction;
        float turnX;
        float turnY;
        size_t face; // p1 ... p6
    } cases[] = {
        {"(0, 0, -1)", 0, 0, 4},  {"(0, 0, 1)", 0, 180, 3}, {"(1, 0, 0)", 0, 90, 6},
        {"(-1, 0, 0)", 0, -90, 5}, {"(0, -1, 0)", 90, 0, 1}, {"(0, 1, 0)", -90, 0, 2},
    };
    for (const auto& c : cases)
    {
        Turn(*skybox, c.turnX, c.turnY);
        Frame();
        EXPECT_EQ(At(640, 360), RgbaOf(kFaceColours[c.face - 1])) << c.direction << " should show p" << c.face;
    }
}

// The quarter turn about y brings the sixth path into view, which is where split.png goes. The two
// samples lie 210 rows above and below the centre row 360, so a face drawn upside down would swap
// their colours.
TEST_F(SkyboxTest, AFaceIsUprightLookingAlongPlusX)
{
    _engine.Game().Data("Images/split.png", krwfixtures::TwoColourPng(16, 16, 0xff0000ff, 0x0000ffff));
    auto skybox = AddSkybox({L"p1.png", L"p2.png", L"p3.png", L"p4.png", L"p5.png", L"split.png"});
    ASSERT_TRUE(skybox);
    Turn(*skybox, 0, 90);
    Frame();
    EXPECT_EQ(At(640, 150), Rgba(255, 0, 0, 255)) << "the top half above";
    EXPECT_EQ(At(640, 570), Rgba(0, 0, 255, 255)) << "the bottom half below";
}

TEST_F(SkyboxTest, AMissingFaceStopsTheLoadAfterTheOthersWereRead)
{
    TextureCube cube;
    // The fifth path is read last, so its absence leaves the other five faces loaded: slot 4 holds
    // p6 and slot 5 stays empty, unlike the order of the arguments.
    EXPECT_FALSE(cube.loadFromFilepaths(L"p1.png", L"p2.png", L"p3.png", L"p4.png", L"missing.png", L"p6.png"));
    EXPECT_EQ(_log.Count(L"could not get stream: /images/missing.png"), 1u);
    for (size_t slot = 0; slot < 5; ++slot)
        EXPECT_TRUE(cube.GetFace(slot).has_value()) << "slot " << slot << " (p1 to p4, then p6) was read first";
    EXPECT_FALSE(cube.GetFace(5).has_value());
    // The same paths through NSkybox::Create end in a null object. This load comes after the log
    // count, which is therefore about the first one alone.
    EXPECT_FALSE(AddSkybox({L"p1.png", L"p2.png", L"p3.png", L"p4.png", L"missing.png", L"p6.png"}));
}

TEST_F(SkyboxTest, FacesOfOtherSizesOrThatDoNotDecodeAreRefused)
{
    _engine.Game().Data("Images/big.png", krwfixtures::TwoColourPng(32, 32, 0xffffffff, 0xffffffff));
    _engine.Game().Data("Images/text.png", "not a picture");
    const struct
    {
        const wchar_t* face;
        const wchar_t* line;
    } cases[] = {
        {L"big.png", L"[TextureCube] texture sizes are not equal"},
        {L"text.png", L"[TextureCube] could not open data for: /images/text.png"},
    };
    for (const auto& c : cases)
    {
        _log.Clear();
        // The bad face goes third among good 16 x 16 ones: big.png decodes but is 32 x 32, while
        // text.png has no picture to take a size from.
        EXPECT_FALSE(AddSkybox({L"p1.png", L"p2.png", c.face, L"p4.png", L"p5.png", L"p6.png"})) << c.face;
        EXPECT_EQ(_log.Count(c.line), 1u) << c.face;
    }
}

TEST_F(SkyboxTest, AQualityChangeRebuildsTheCubeMapOnce)
{
    TextureCube cube;
    ASSERT_TRUE(cube.loadFromFilepaths(L"p1.png", L"p2.png", L"p3.png", L"p4.png", L"p5.png", L"p6.png"));
    const std::shared_ptr<GL::CubeMapTexture> first = cube.GetGLTexture();
    ASSERT_TRUE(first);
    EXPECT_EQ(cube.GetGLTexture(), first) << "no change, no rebuild";
    Vars().imageDefaultQuality.setCurVal(ImageQuality::low);
    // The pointer in first is still held, so the new texture cannot take over the old one's
    // address and compare equal by chance.
    const std::shared_ptr<GL::CubeMapTexture> second = cube.GetGLTexture();
    EXPECT_NE(second, first);
    EXPECT_EQ(cube.GetGLTexture(), second);
    // The paths come back in the order given.
    const std::array<NFilepath, 6> paths = cube.GetFilepaths();
    // The path list keeps the order of the arguments, so index 4 is p5 here, while slot 4 of
    // GetFace holds p6. An index into one does not serve for the other.
    EXPECT_EQ(paths[4].filepath_from_krw_top(), L"/images/p5.png");
    EXPECT_EQ(paths[5].filepath_from_krw_top(), L"/images/p6.png");
}

TEST_F(SkyboxTest, AtAlphaZeroOnlyTheOutlineIsDrawn)
{
    auto skybox = AddSkybox();
    ASSERT_TRUE(skybox);
    skybox->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255, 255, 255, 0));
    // The object pass leaves out what cannot be seen; the skybox's own draw still asks for
    // its outline.
    Frame();
    const int32_t runMode = CoreHelper::CoreVars().runMode;
    CoreHelper::CoreVars().runMode = 3;
    CoreHelper::CoreVars().debugDrawOutlines = true;
    // From the cube's centre its edges lie 45 degrees off the view: turned by 45 degrees, one
    // runs up the middle of the screen.
    Turn(*skybox, 0, 45);
    // The draw below is called directly and not through Frame, so the camera matrices and the
    // render target have to be made ready by hand first.
    CCameraMgr::GetInstance().UpdateMatrices();
    Render().BindForRendering();
    skybox->Render();
    CoreHelper::CoreVars().runMode = runMode;
    CoreHelper::CoreVars().debugDrawOutlines = false;
    EXPECT_EQ(At(640, 360), Rgba(0, 0, 0, 255)) << "no cube";
    EXPECT_GT(CountOtherThan({0, 0, 1280, 720}, Rgba(0, 0, 0, 255)), 0) << "the blue outline";
}

TEST_F(SkyboxTest, WithoutATransformTheComponentAccessorReportsAndNothingIsDrawn)
{
    TextureCube cube;
    ASSERT_TRUE(cube.loadFromFilepaths(L"p1.png", L"p2.png", L"p3.png", L"p4.png", L"p5.png", L"p6.png"));
    auto unplaced = Add(L"unplaced", nullptr, 0, 0, {0.f, 0.f, 1.f, 1.f}, NType::cg,
                        spritetest::kOmitAnimation | spritetest::kOmitBuffer | spritetest::kOmitTransform);
    Frame();
    Render().BindForRendering();
    // Created after the frame, so that it records only what the direct draw below reports.
    krwtest::FailedCheckRecorder checks;
    CCubeBuffer buffer;
    buffer.Render(*unplaced, cube);
    EXPECT_EQ(At(640, 360), Rgba(0, 0, 0, 255)) << "no cube";
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_TRUE(checks.Texts()[0].starts_with(L"FAILED CHECK: false \n")) << NHelper::toUtf8(checks.Texts()[0]);
    EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:GetComponent\n"), std::wstring::npos);
}

TEST_F(SkyboxTest, AnUnloadedCubeHasNoSizeAndSaysNothing)
{
    // The recorder is in place before the cube exists, so a failed check raised by asking an
    // unloaded cube for its size would be caught.
    krwtest::FailedCheckRecorder checks;
    TextureCube cube;
    EXPECT_EQ(cube.GetSize(), (CoreMath::Vector2<int>{0, 0}));
    EXPECT_TRUE(checks.Texts().empty());
    ASSERT_TRUE(cube.loadFromFilepaths(L"p1.png", L"p2.png", L"p3.png", L"p4.png", L"p5.png", L"p6.png"));
    EXPECT_EQ(cube.GetSize(), (CoreMath::Vector2<int>{16, 16}));
}

TEST_F(SkyboxTest, AHalfTransparentSkyboxBlendsOverTheClearColour)
{
    Vars().clear.setCurVal(CoreMath::Colour(100.f, 100.f, 100.f, 255.f));
    auto skybox = AddSkybox();
    ASSERT_TRUE(skybox);
    // An alpha of 128 is about 0.502: red and green come to 255 x 0.502 + 100 x 0.498, about 178,
    // and blue to 0 + 50.
    skybox->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255, 255, 255, 128));
    Frame();
    // Half of p4's yellow over the grey, as alpha blending gives it.
    EXPECT_TRUE(spritetest::Near(At(640, 360), Rgba(178, 178, 50, 255), 2)) << At(640, 360);
}

} // namespace
