// Model files loaded through the model object and the buffer manager, drawn through the
// object pass and read back. The models are the small files of tools/model_fixtures/; the
// coloured cube's material is (1, 0.5, 0.25), and a model unit is 200 pixels unless a test
// says otherwise, so the cube's front face covers the 200 x 200 pixels around its centre.

#include "buffers/BufferMgr.h"
#include "buffers/GlbReader.h"
#include "buffers/ImageDecoder.h"
#include "buffers/ModelBuffer.h"
#include "buffers/ModelScene.h"
#include "components/ColourComponent.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "sprites/model/NLight.h"
#include "sprites/model/NModel.h"
#include "sprites/model/NSkybox.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "support/FailedCheckRecorder.h"

#include "ModelFixtures.h"

#include <GLES3/gl3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

using namespace krw;
using namespace modeltest;

namespace {

// What a pixel holds where nothing was drawn, as long as a test leaves the clear colour alone. It
// is also what a lit model without any light gives.
const Rgba kBlack(0, 0, 0, 255);
// The material at full brightness: 255 x (1, 0.5, 0.25) is (255, 127.5, 63.75), rounded to (255,
// 128, 64). Tests allow a difference of 1 for that rounding.
const Rgba kCubeUnlit(255, 128, 64, 255);

// Gives each test a fresh scene with the coloured cube's file already in place. A test that needs
// another model adds its file itself before it asks for the model.
class ModelBufferTest : public ModelScene
{
protected:
    void SetUp() override
    {
        ModelScene::SetUp();
        // A failed data check is reported once and then remembered, so a report left from an
        // earlier test of the same process would make the counts of failed-check lines here come
        // out as 0.
        krw::ForgetReportedDataChecks();
        AddModelFile("cube_coloured.glb");
    }
    // Sets the game-wide switch: 0 draws models unlit, 1 lights those whose _light_apply is set.
    // Tests call Frame afterwards to see the effect.
    void LightMode(int32_t mode) { Vars().light_mode.setCurVal(mode); }
};

TEST_F(ModelBufferTest, TheModelFilesAreWhatTheirWriterWrites)
{
    // Compared inside EXPECT_TRUE, so a mismatch prints the file's name rather than two long
    // binary strings.
    for (const auto& [name, bytes] : krwfixtures::AllFixtures())
        EXPECT_TRUE(Fixture(name) == bytes) << name << " differs from what tools/model_fixtures writes";
}

TEST_F(ModelBufferTest, LightModeAndLightApplyChooseTheProgram)
{
    // A green light straight in front: lit, the face shows the material's green part only.
    AddLight(L"light", CoreMath::Colour(0, 255, 0, 255));
    auto model = AddModel(L"cube", L"cube_coloured.glb");
    ASSERT_TRUE(model);
    // The model is lit when both switches are on; any other combination gives the plain material.
    // Lit, the green light (0, 255, 0) times the material (1, 0.5, 0.25) leaves (0, 128, 0).
    const struct
    {
        int32_t lightMode;
        bool apply;
        Rgba expected;
    } cases[] = {
        {0, true, kCubeUnlit},
        {0, false, kCubeUnlit},
        {1, false, kCubeUnlit},
        {1, true, Rgba(0, 128, 0, 255)},
    };
    for (const auto& c : cases)
    {
        // The same model object is drawn in all the cases, so the choice has to be made anew at
        // each draw and not when the model is loaded.
        LightMode(c.lightMode);
        model->GetState()._light_apply = c.apply;
        Frame();
        EXPECT_TRUE(spritetest::Near(At(640, 360), c.expected, 1))
            << "light_mode " << c.lightMode << ", _light_apply " << c.apply << ": " << At(640, 360);
    }
}

TEST_F(ModelBufferTest, LightingWithoutLightObjectsLeavesOnlyTheAmbientBlack)
{
    LightMode(1);
    ASSERT_TRUE(AddModel(L"cube", L"cube_coloured.glb"));
    // A blue background tells a cube drawn black from a cube not drawn at all. The cube covers x
    // 540 to 740 and y 260 to 460, so (640, 360) is on it and (100, 100) is background.
    Vars().clear.setCurVal(CoreMath::Colour(0.f, 0.f, 255.f, 255.f));
    Frame();
    EXPECT_EQ(At(640, 360), kBlack);
    EXPECT_EQ(At(100, 100), Rgba(0, 0, 255, 255));
}

TEST_F(ModelBufferTest, TwelveLightsAreUsedAndAThirteenthLeavesTheModelOut)
{
    LightMode(1);
    auto model = AddModel(L"cube", L"cube_coloured.glb");
    ASSERT_TRUE(model);
    // Twelve is the most the check allows (it compares with <=). The lights add up: 12 x 20 = 240,
    // times the material gives (240, 120, 60).
    for (int i = 0; i < 12; ++i)
        AddLight(L"light" + std::to_wstring(i), CoreMath::Colour(20, 20, 20, 255));
    Frame();
    // Twelve lights of 20 on the material (1, 0.5, 0.25).
    EXPECT_TRUE(spritetest::Near(At(640, 360), Rgba(240, 120, 60, 255), 2)) << At(640, 360);
    // Searches for a piece of the failed check's expression, so a failure at exactly twelve would
    // be found here.
    EXPECT_EQ(_log.Count(L"lights.size()"), 0u);

    // Thirteen: the buffer's failed check, once however many frames, and no model drawn.
    AddLight(L"light12", CoreMath::Colour(20, 20, 20, 255));
    // Two frames are drawn because the check fails in both while its report may appear once; a
    // single frame would not show that.
    Frame();
    Frame();
    // The area runs from (440, 160) to (840, 560), 100 pixels beyond the cube on every side, so a
    // cube drawn slightly displaced or enlarged would be counted too.
    EXPECT_EQ(CountOtherThan({440, 160, 400, 400}, kBlack), 0) << "not drawn";
    // This is the check's expression as it is spelled in the source: rewording the condition or
    // renaming the constant there changes the line and fails this test.
    EXPECT_EQ(_log.Count(L"FAILED CHECK: static_cast<int>(lights.size()) <= NLight::g_max_lights \n"), 1u);
    EXPECT_EQ(_log.Count(L"FUNCTION:Render"), 1u);

    // Unlit, the lights do not count.
    model->GetState()._light_apply = false;
    // All thirteen lights are still in the scene; with _light_apply off the same model draws
    // again, so the limit belongs to the lit path alone.
    Frame();
    EXPECT_TRUE(spritetest::Near(At(640, 360), kCubeUnlit, 1)) << At(640, 360);
}

TEST_F(ModelBufferTest, TwoModelsOfOneFileDrawLitAndUnlitInOneFrame)
{
    LightMode(1);
    // Both lights are pure green, which removes the material's red and blue. One light straight in
    // front gives green 128, as in the test of the light modes; here the second one raises it to
    // 255.
    AddLight(L"left light", CoreMath::Colour(0, 255, 0, 255), 340, 360);
    AddLight(L"right light", CoreMath::Colour(0, 255, 0, 255), 940, 360);
    auto lit = AddModel(L"lit", L"cube_coloured.glb", 340, 360);
    auto unlit = AddModel(L"unlit", L"cube_coloured.glb", 940, 360);
    ASSERT_TRUE(lit && unlit);
    // Since the two objects share one buffer, whether a draw is lit must come from the object
    // being drawn. A setting kept in the buffer from the first draw would show on the second cube.
    EXPECT_EQ(lit->GetModelBuffer(), unlit->GetModelBuffer()) << "one buffer per file";
    unlit->GetState()._light_apply = false;
    Frame();
    // Both lights shine on the lit cube's front: green only.
    EXPECT_TRUE(spritetest::Near(At(340, 360), Rgba(0, 255, 0, 255), 1)) << At(340, 360);
    EXPECT_TRUE(spritetest::Near(At(940, 360), kCubeUnlit, 1)) << At(940, 360);
}

TEST_F(ModelBufferTest, AModelOfColourAlphaZeroIsNotDrawn)
{
    auto model = AddModel(L"cube", L"cube_coloured.glb");
    ASSERT_TRUE(model);
    // White leaves the material's colour unchanged, so the alpha of 0 is what makes the cube
    // disappear.
    model->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255, 255, 255, 0));
    Frame();
    EXPECT_EQ(CountOtherThan({440, 160, 400, 400}, kBlack), 0);
}

TEST_F(ModelBufferTest, AHalfTransparentModelBlendsOverTheScene)
{
    auto model = AddModel(L"cube", L"cube_coloured.glb");
    ASSERT_TRUE(model);
    model->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255, 255, 255, 128));
    Frame();
    // An alpha of 128 keeps about half of (255, 128, 64), and the black scene behind adds nothing:
    // (128, 64, 32). The tolerance of 2 covers rounding in the material and again in the blending.
    EXPECT_TRUE(spritetest::Near(At(640, 360), Rgba(128, 64, 32, 255), 2)) << At(640, 360);
}

TEST_F(ModelBufferTest, TheBufferKnowsItsFile)
{
    auto model = AddModel(L"cube", L"cube_coloured.glb");
    ASSERT_TRUE(model);
    // The path is reported from the game's top folder and in lower case, although the file was
    // added under Models/.
    EXPECT_EQ(model->GetModelBuffer()->getFilepath().filepath_from_krw_top(), L"/models/cube_coloured.glb");
    // Asking the manager by path must return the very buffer the model object holds, not a second
    // load of the file.
    EXPECT_EQ(CBufferMgr::GetInstance().GetModelBuffer(NFilepath(L"Models/cube_coloured.glb")),
              model->GetModelBuffer());
}

TEST_F(ModelBufferTest, RefusedNamesAndAMissingFileGiveTheirLinesAndNoModel)
{
    // Both files exist, so the refusals below come from their names. The upper-case extension is
    // refused too, even though the logged line shows the path in lower case.
    AddModelFile("cube_coloured.gltf");
    AddModelFile("cube_coloured_upper.GLB");
    const struct
    {
        const wchar_t* file;
        const wchar_t* line;
    } cases[] = {
        {L"cube_coloured.gltf", L"CModelBuffer::loadModelFromFile. unsupported format: /models/cube_coloured.gltf"},
        {L"cube_coloured_upper.GLB",
         L"CModelBuffer::loadModelFromFile. unsupported format: /models/cube_coloured_upper.glb"},
        {L"nosuch.glb", L"[CModelBuffer::getNewResource] loadFromStream FAILED. filepath:/models/nosuch.glb"},
    };
    for (const auto& c : cases)
    {
        // Cleared for each file, so that the counts of exactly 1 below refer to this request and
        // not to the previous one.
        _log.Clear();
        EXPECT_FALSE(AddModel(L"m", c.file)) << c.file;
        EXPECT_EQ(_log.Count(c.line), 1u) << c.file;
        EXPECT_TRUE(_log.ErrorsLoggedIn(c.line, L"loadModelFromFile")) << c.file;
        // A failure leaves two lines: the buffer's, with the cause, and a general one saying that
        // no model was created.
        EXPECT_EQ(_log.Count(L"could not create model"), 1u) << c.file;
    }
    // A failed load is tried again by the next request.
    EXPECT_FALSE(CBufferMgr::GetInstance().GetModelBuffer(NFilepath(L"Models/nosuch.glb")));
    // The file appears under the path that has just failed. Had the manager kept the failure, the
    // next request would still return nothing.
    _engine.Game().Data("Models/nosuch.glb", Fixture("cube_coloured.glb"));
    EXPECT_TRUE(CBufferMgr::GetInstance().GetModelBuffer(NFilepath(L"Models/nosuch.glb")));
}

TEST_F(ModelBufferTest, WithoutATransformTheComponentAccessorReportsAndNothingIsDrawn)
{
    // The buffer is fetched directly from the manager because the object below has none of its
    // own; it is then handed to Render by hand.
    std::shared_ptr<CModelBuffer> buffer = CBufferMgr::GetInstance().GetModelBuffer(NFilepath(L"Models/cube_coloured.glb"));
    ASSERT_TRUE(buffer);
    auto unplaced = Add(L"unplaced", nullptr, 0, 0, {0.f, 0.f, 1.f, 1.f}, NType::cg,
                        spritetest::kOmitAnimation | spritetest::kOmitBuffer | spritetest::kOmitTransform);
    // Clears the picture first, so that any pixel other than black afterwards comes from the
    // direct Render call. The target is bound again after it because that call runs outside the
    // frame.
    Frame();
    Render().BindForRendering();
    // Created after the frame, so it records just the checks that fail in the Render call below.
    krwtest::FailedCheckRecorder checks;
    buffer->Render(*unplaced, false);
    EXPECT_EQ(CountOtherThan({0, 0, 1280, 720}, kBlack), 0);
    // Asserted rather than expected, because the lines below read element 0.
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_TRUE(checks.Texts()[0].starts_with(L"FAILED CHECK: false \n")) << NHelper::toUtf8(checks.Texts()[0]);
    EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:GetComponent\n"), std::wstring::npos);
}

TEST_F(ModelBufferTest, SkinsOfThreeAndFiveJoints)
{
    AddModelFile("skins_3_5.glb");
    auto model = AddModel(L"skinned", L"skins_3_5.glb");
    ASSERT_TRUE(model);
    const CModelBuffer& buffer = *model->GetModelBuffer();
    // The largest skin, not the total, is what this count gives: of 3 and 5 joints it is 5. The
    // matrices of all the skins lie one after the other in one array, which makes 3 + 5 = 8.
    EXPECT_EQ(buffer.MaxJointCount(), 5u);
    ASSERT_EQ(buffer.JointMatrices().size(), 8u);
    EXPECT_TRUE(buffer.HasSkinnedPrograms());
    ASSERT_EQ(buffer.Drawables().size(), 2u);
    // Each drawable names its own stretch of the shared matrix array: the first skin takes indices
    // 0 to 2, the second starts where it ends and takes 3 to 7. An overlap would move one skin by
    // the other's joints.
    EXPECT_EQ(buffer.Drawables()[0].joints.first, 0u);
    EXPECT_EQ(buffer.Drawables()[0].joints.count, 3u);
    EXPECT_EQ(buffer.Drawables()[1].joints.first, 3u);
    EXPECT_EQ(buffer.Drawables()[1].joints.count, 5u);
    EXPECT_NE(LibraryText().find("Loaded 2 skins with 8 joints in total and at most 5 joints per skin"),
              std::string::npos);
    // Both squares draw through the skinned program, in white (no material).
    Frame();
    EXPECT_EQ(At(640, 360), Rgba(255, 255, 255, 255));
}

TEST_F(ModelBufferTest, APartNamingAJointPastItsSkinIsLeftOutAndPlainPartsDrawWithoutSkinning)
{
    AddModelFile("skin_mixed.glb");
    auto model = AddModel(L"m", L"skin_mixed.glb", 640, 360, 100);
    ASSERT_TRUE(model);
    const CModelBuffer& buffer = *model->GetModelBuffer();
    EXPECT_TRUE(buffer.HasSkinnedPrograms());
    // The faulty part is dropped while the file still loads. The part left has a joint count of 0
    // and must be drawn without skinning, although the buffer also holds skinned programs.
    ASSERT_EQ(buffer.Drawables().size(), 1u);
    EXPECT_EQ(buffer.Drawables()[0].joints.count, 0u);
    // A skin of 2 joints has the indices 0 and 1, so joint 2 is the first one past its end.
    EXPECT_NE(LibraryText().find("Mesh past names joint 2 but the skin of object skinned has 2 joints"),
              std::string::npos)
        << LibraryText();
    Frame();
    // With 100 pixels to a unit, the two squares sit one unit to the right (740) and one to the
    // left (540) of the centre at 640.
    EXPECT_EQ(At(740, 360), Rgba(255, 255, 255, 255)) << "the plain square";
    EXPECT_EQ(At(540, 360), kBlack) << "the square that would read past its joints";
}

TEST_F(ModelBufferTest, AFileWithoutDefaultSceneLoadsAndDrawsNothing)
{
    AddModelFile("no_default_scene.glb");
    auto model = AddModel(L"m", L"no_default_scene.glb");
    // A file without a default scene is not an error: the model exists, with an empty list of
    // things to draw.
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->GetModelBuffer()->Drawables().empty());
    Frame();
    EXPECT_EQ(CountOtherThan({440, 160, 400, 400}, kBlack), 0);
}

TEST_F(ModelBufferTest, ASceneWithoutMeshesDrawsTheFirstMeshOnce)
{
    AddModelFile("scene_without_mesh.glb");
    auto model = AddModel(L"m", L"scene_without_mesh.glb");
    ASSERT_TRUE(model);
    // The fallback applies to a scene that has no mesh in it, and not to a file without a default
    // scene, which draws nothing.
    EXPECT_NE(LibraryText().find("No scene, loading the first mesh"), std::string::npos);
    ASSERT_EQ(model->GetModelBuffer()->Drawables().size(), 1u);
    Frame();
    EXPECT_EQ(At(640, 360), Rgba(255, 255, 255, 255));
    // The square spans x 540 to 740, so x = 790 is 50 pixels outside it; a larger or repeated mesh
    // would reach that point.
    EXPECT_EQ(At(640 + 150, 360), kBlack) << "a unit square of 200 pixels";
}

TEST_F(ModelBufferTest, StripsWithoutNormalsDrawLitWithGeneratedNormals)
{
    // With an index buffer the shared vertices allow smooth normals; without one, flat normals are
    // made. The logged line shows which of the two ways was taken.
    const struct
    {
        const char* file;
        const char* line;
    } cases[] = {
        {"strip_indexed.glb", "Mesh strip doesn't have normals, generating smooth ones using information from the "
                              "index buffer for a MeshPrimitive::TriangleStrip"},
        {"strip_plain.glb", "Mesh strip doesn't have normals, generating flat ones for a MeshPrimitive::TriangleStrip"},
    };
    LightMode(1);
    AddLight(L"light", CoreMath::Colour(255, 0, 255, 255));
    for (const auto& c : cases)
    {
        AddModelFile(c.file);
        // The library's text piles up over a test, so it is emptied before each file; otherwise a
        // message from the earlier one could satisfy the search.
        _library.str("");
        // Widens the name character by character, which is enough because these file names are
        // plain ASCII.
        auto model = AddModel(L"strip", std::wstring(c.file, c.file + std::strlen(c.file)));
        ASSERT_TRUE(model) << c.file;
        EXPECT_NE(LibraryText().find(c.line), std::string::npos) << LibraryText();
        Frame();
        // Both triangles face the light: the whole square in the light's colour.
        EXPECT_EQ(At(640 - 80, 360 + 80), Rgba(255, 0, 255, 255)) << c.file;
        // The points (560, 440) and (720, 280) lie near opposite corners, one in each triangle.
        // Every second triangle of a strip has its winding reversed; normals generated without
        // regard to that would leave one of the two points dark.
        EXPECT_EQ(At(640 + 80, 360 - 80), Rgba(255, 0, 255, 255)) << c.file;
        // Ends this model so that the next file's square is not judged by pixels the previous one
        // still draws.
        model->setRunState(NRunState::terminated_gameplay);
    }
}

TEST_F(ModelBufferTest, TranslationRotationAndScalingWinOverAMatrix)
{
    AddModelFile("trs_and_matrix.glb");
    ASSERT_TRUE(AddModel(L"m", L"trs_and_matrix.glb", 640, 360, 100));
    Frame();
    // At 100 pixels to a unit, the translation puts the square one unit right of the centre, while
    // the matrix would put it one unit left, so the two points tell which was used.
    EXPECT_EQ(At(740, 360), Rgba(255, 255, 255, 255)) << "moved right by its translation";
    EXPECT_EQ(At(540, 360), kBlack) << "not left by its matrix";
}

TEST_F(ModelBufferTest, OneMeshAtTwoNodesIsTwoDrawsOfOneMesh)
{
    AddModelFile("mesh_twice.glb");
    auto model = AddModel(L"m", L"mesh_twice.glb", 640, 360, 100);
    ASSERT_TRUE(model);
    const CModelBuffer& buffer = *model->GetModelBuffer();
    // The mesh is stored once however many nodes name it; the two drawables carry the same mesh id
    // and differ in where they place it.
    ASSERT_EQ(buffer.Meshes().size(), 1u);
    ASSERT_EQ(buffer.Drawables().size(), 2u);
    EXPECT_EQ(buffer.Drawables()[0].meshId, buffer.Drawables()[1].meshId);
    Frame();
    EXPECT_EQ(At(540, 360), Rgba(255, 255, 255, 255));
    EXPECT_EQ(At(740, 360), Rgba(255, 255, 255, 255));
    // The gap between the two squares shows that neither node's placement was lost, which would
    // put a square in the centre.
    EXPECT_EQ(At(640, 360), kBlack);
}

TEST_F(ModelBufferTest, ASixteenBitTextureDrawsWhite)
{
    AddModelFile("texture_16bit.glb");
    auto model = AddModel(L"m", L"texture_16bit.glb");
    ASSERT_TRUE(model);
    // A texture that cannot be read is skipped and does not fail the model: the part is drawn in
    // plain white instead.
    EXPECT_NE(LibraryText().find("Cannot load texture image, skipping"), std::string::npos);
    Frame();
    EXPECT_EQ(At(640, 360), Rgba(255, 255, 255, 255));
}

TEST_F(ModelBufferTest, TheTexturedCubeShowsItsTexture)
{
    AddModelFile("cube_textured.glb");
    ASSERT_TRUE(AddModel(L"m", L"cube_textured.glb"));
    Frame();
    // The 8 x 8 checker of 2 x 2 squares over the 200 x 200 front face: its top-left square
    // is light, the next one to the right dark (read where two texels of one square meet).
    EXPECT_TRUE(spritetest::Near(At(565, 285), Rgba(240, 200, 80, 255), 2)) << At(565, 285);
    // The face starts at (540, 260) and has 200 / 8 = 25 pixels to a texel, 50 to a square. The
    // point (565, 285) is where texels 0 and 1 meet, and x = 615 where texels 2 and 3 meet. Both
    // neighbours have the same colour there, so filtering between them does not change it.
    EXPECT_TRUE(spritetest::Near(At(615, 285), Rgba(40, 90, 200, 255), 2)) << At(615, 285);
}

TEST_F(ModelBufferTest, OutsideUrisFailTheLoad)
{
    // The file they name is even there: it is still not read.
    _engine.Game().Data("Models/outside.bin", std::string(36, '\0'));
    _engine.Game().Data("Models/outside.png", spritetest::PngOf(2, 2));
    for (const char* file : {"external_buffer.glb", "external_image.glb"})
    {
        AddModelFile(file);
        _library.str("");
        // An outside name fails the whole model, for buffers and images alike, unlike an embedded
        // picture that cannot be decoded, which is skipped.
        EXPECT_FALSE(AddModel(L"m", std::wstring(file, file + std::strlen(file)))) << file;
        EXPECT_NE(LibraryText().find("outside"), std::string::npos) << LibraryText();
    }
}

TEST_F(ModelBufferTest, ASkinLargerThanTheDriverAllowsIsRefused)
{
    AddModelFile("skin_too_large.glb");
    EXPECT_FALSE(AddModel(L"m", L"skin_too_large.glb"));
    // The line goes on with the driver's own limit, which differs between machines, so the text is
    // matched only up to that point.
    EXPECT_EQ(_log.Count(L"/models/skin_too_large.glb: a skin of 5000 joints is more than the"), 1u) << LibraryText();
}

// A binary glTF file of one triangle mesh whose position accessor is the given JSON
// object, over one buffer of 44 bytes (each float 0.25).
std::string GlbWithPositionAccessor(const std::string& accessor, const std::string& bufferView)
{
    // The scene leads to node 0, its mesh and one primitive whose positions are accessor 0, the
    // one passed in. The buffer view passed in is number 0 as well, so an accessor that reads data
    // must name view 0.
    std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
                       R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                       R"("buffers":[{"byteLength":44}],"bufferViews":[)" +
                       bufferView + R"(],"accessors":[)" + accessor + "]}";
    // Chunks of a binary glTF file must be multiples of 4 bytes long, and JSON is filled up with
    // spaces. This has to come before the lengths below are written, since they count the padding.
    while (json.size() % 4 != 0)
        json += ' ';
    std::string bin;
    // 11 floats of 4 bytes are the 44 bytes the JSON declares, which need no padding. Three
    // positions of 12 bytes fit in them, four do not.
    for (int i = 0; i < 11; ++i)
    {
        const float value = 0.25f;
        bin.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    std::string glb;
    // Copies the number in the machine's byte order. The format wants the lowest byte first, so
    // this relies on a little-endian machine.
    const auto put = [&glb](uint32_t value) { glb.append(reinterpret_cast<const char*>(&value), 4); };
    glb += "glTF";
    put(2);
    // The total length covers the 12-byte file header, and for both chunks an 8-byte header and
    // the content.
    put(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    put(uint32_t(json.size()));
    glb += "JSON";
    glb += json;
    put(uint32_t(bin.size()));
    // The length is given because the chunk's name ends in a zero byte, at which a string made
    // from the plain literal would stop after three characters.
    glb += std::string("BIN\0", 4);
    glb += bin;
    return glb;
}

// Every size an accessor declares is held against the bytes the file has before anything is
// allocated: a count of 2^28 would otherwise ask for gigabytes of zeros.
TEST_F(ModelBufferTest, AccessorsThatDoNotFitTheirDataAreRefusedBeforeAnyAllocation)
{
    // Without a stride of its own, the view holds tightly packed positions: 3 floats of 4 bytes,
    // the stride of 12 that the expected lines name.
    const std::string view = R"({"buffer":0,"byteLength":44})";
    const std::string stridedView = R"({"buffer":0,"byteLength":44,"byteStride":252})";
    // Without a view there is no data to compare with, so a fixed bound of 65536 applies. With
    // one, the last element must end inside its 44 bytes: 4 positions of 12 need 48, and one
    // position at offset 40 ends at 52. The strided case runs past the view by gigabytes.
    const struct
    {
        const char* file;
        std::string accessor;
        std::string view;
        std::wstring line;
    } cases[] = {
        {"no_view.glb", R"({"componentType":5126,"count":268435456,"type":"VEC3"})", view,
         L"model '/models/no_view.glb', mesh #0: accessor 0: count 268435456 without a buffer view exceeds the bound "
         L"of 65536"},
        {"stride.glb", R"({"bufferView":0,"componentType":5126,"count":268435456,"type":"VEC3"})", stridedView,
         L"model '/models/stride.glb', mesh #0: accessor 0: count 268435456 with byte stride 252 at offset 0 exceeds "
         L"its buffer view of 44 bytes"},
        {"long.glb", R"({"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"})", view,
         L"model '/models/long.glb', mesh #0: accessor 0: count 4 with byte stride 12 at offset 0 exceeds its buffer "
         L"view of 44 bytes"},
        {"past_view.glb", R"({"bufferView":0,"byteOffset":40,"componentType":5126,"count":1,"type":"VEC3"})", view,
         L"model '/models/past_view.glb', mesh #0: accessor 0: count 1 with byte stride 12 at offset 40 exceeds its "
         L"buffer view of 44 bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        _engine.Game().Data(std::string("Models/") + c.file, GlbWithPositionAccessor(c.accessor, c.view));
        _log.Clear();
        // The result is not looked at: what counts here is the one line that names the model, the
        // mesh and the accessor.
        AddModel(L"m", NHelper::fromUtf8(c.file));
        EXPECT_EQ(_log.Count(c.line), 1u) << LibraryText();
    }
    // Three positions fill 36 of the 44 bytes: the mesh loads.
    _engine.Game().Data("Models/fits.glb",
                        GlbWithPositionAccessor(R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"})", view));
    _log.Clear();
    EXPECT_TRUE(AddModel(L"fits", L"fits.glb"));
    // Searches for the common start of the refusals, so any complaint about the accessor would be
    // found.
    EXPECT_EQ(_log.Count(L"accessor 0:"), 0u);
}

// Sparse accessors are not read: the mesh that uses one is refused with a line naming the
// model and left out of the model.
TEST_F(ModelBufferTest, AMeshReadingASparseAccessorIsRefused)
{
    const std::string view = R"({"buffer":0,"byteLength":44})";
    // Three positions at stride 12 would fit the view, so the sparse part is the one reason left
    // for a refusal.
    _engine.Game().Data("Models/sparse.glb",
                        GlbWithPositionAccessor(R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
                                                R"("sparse":{"count":1,"indices":{"bufferView":0,"componentType":5125},)"
                                                R"("values":{"bufferView":0}}})",
                                                view));
    _log.Clear();
    AddModel(L"m", L"sparse.glb");
    EXPECT_EQ(_log.Count(L"model '/models/sparse.glb', mesh #0: accessor 0: sparse accessors are not read"), 1u)
        << LibraryText();
    EXPECT_NE(LibraryText().find("Cannot load the mesh, skipping"), std::string::npos) << LibraryText();
}

// A JSON chunk nested deeper than any exporter writes is refused before the parser walks it
// (thirty thousand levels overflowed its stack): the model fails with the cause and the
// game goes on; one nested to the bound still loads.
TEST_F(ModelBufferTest, DeeplyNestedJsonIsRefusedBeforeItIsParsed)
{
    // The accessor is the third level of the document; its extras add the rest.
    const auto accessor = [](size_t levels) {
        // The document's object, its accessors array and the accessor itself are three levels, and
        // the nested arrays supply the rest: for 256 levels, 253 arrays. The count must be at
        // least 3, as the subtraction is unsigned.
        return R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","extras":)" +
               std::string(levels - 3, '[') + std::string(levels - 3, ']') + "}";
    };
    const std::string view = R"({"buffer":0,"byteLength":44})";
    _engine.Game().Data("Models/deep.glb", GlbWithPositionAccessor(accessor(30000), view));
    // Exactly 256 levels must pass, so the bound itself is allowed and 257 is the first depth
    // refused.
    _engine.Game().Data("Models/bound.glb", GlbWithPositionAccessor(accessor(256), view));
    _library.str("");
    _log.Clear();
    EXPECT_FALSE(AddModel(L"deep", L"deep.glb"));
    EXPECT_NE(LibraryText().find("Trade::GltfImporter::openData(): the JSON chunk nests arrays and objects deeper "
                                 "than 256 levels (line 1)"),
              std::string::npos)
        << LibraryText();
    // The cause is expected twice: in the library's text, from the importer, and in the game's
    // log, with the model's path in front.
    EXPECT_EQ(_log.Count(L"[CModelBuffer::loadModelFromFile] /models/deep.glb: the JSON chunk nests arrays and objects "
                         L"deeper than 256 levels (line 1)"),
              1u);
    _log.Clear();
    EXPECT_TRUE(AddModel(L"bound", L"bound.glb"));
    EXPECT_EQ(_log.Count(L"nests arrays"), 0u);
}

// A model's textures that show one picture share one decoded picture and one GL texture,
// whichever way the file names it.
TEST_F(ModelBufferTest, APictureSeveralTexturesNameIsDecodedAndUploadedOnce)
{
    // The colours are written as red, green, blue, alpha: opaque red for the upper half and opaque
    // blue for the lower.
    const std::string png = krwfixtures::TwoColourPng(16, 16, 0xff0000ff, 0x0000ffff);
    // Three ways for five textures to show one picture: all naming one image, five images over one
    // buffer view, and five images repeating the same data URI.
    const struct
    {
        const char* file;
        krwfixtures::PictureSharing sharing;
    } cases[] = {
        {"one_image.glb", krwfixtures::PictureSharing::OneImage},
        {"images_of_one_view.glb", krwfixtures::PictureSharing::ImagesOfOneView},
        {"images_of_one_uri.glb", krwfixtures::PictureSharing::ImagesOfOneDataUri},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        _engine.Game().Data(std::string("Models/") + c.file, krwfixtures::SharedPictureModel(png, 5, c.sharing));
        auto model = AddModel(L"m", NHelper::fromUtf8(c.file));
        ASSERT_TRUE(model);
        const CModelBuffer& buffer = *model->GetModelBuffer();
        ASSERT_EQ(buffer.TextureCount(), 5u);
        // Checked before the comparison below, since five missing textures would also be equal to
        // each other.
        ASSERT_NE(buffer.TextureAt(0), nullptr);
        for (size_t t = 1; t < 5; ++t)
            EXPECT_EQ(buffer.TextureAt(t), buffer.TextureAt(0)) << "texture " << t;
        Frame();
        // The square of 200 pixels shows the picture: red above, blue below.
        EXPECT_EQ(At(640, 300), Rgba(255, 0, 0, 255));
        // The two points are 60 pixels above and below the centre at y = 360, well inside the
        // square, so the shared texture is also seen the right way up.
        EXPECT_EQ(At(640, 420), Rgba(0, 0, 255, 255));
        model->setRunState(NRunState::terminated_gameplay);
    }
}

// The decoded pictures of one model take at most two pictures of the largest size one may
// have; a picture several images name counts once. A model past the bound is refused, with
// a line naming it, before the picture past the bound is decoded.
TEST_F(ModelBufferTest, TheDecodedPicturesOfAModelAreBounded)
{
    // The bound holds for the whole process. The destructor sets the default back even when a
    // failed ASSERT leaves the test early, so later tests do not inherit the small bound.
    struct RestoreBound
    {
        ~RestoreBound() { ImageDecoder::SetMaxPixels(0); }
    } restore;
    // 16 x 16 pixels at most: 2 x 256 pixels x 4 bytes for a model.
    ImageDecoder::SetMaxPixels(256);
    ASSERT_EQ(GlbReader::MaxPictureBytes(), 2048u);
    const std::string png = krwfixtures::TwoColourPng(16, 16, 0xff0000ff, 0x0000ffff);
    // One picture takes 16 x 16 x 4 = 1024 bytes, so two reach the bound of 2048 exactly and are
    // accepted, and a third would make 3072. Five images of one picture count as 1024. With
    // several samplers the picture is still decoded once, but each texture made from it adds 1024.
    const struct
    {
        const char* file;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"one_picture_five_images.glb",
         krwfixtures::SharedPictureModel(png, 5, krwfixtures::PictureSharing::ImagesOfOneView), true},
        {"one_picture_five_uris.glb",
         krwfixtures::SharedPictureModel(png, 5, krwfixtures::PictureSharing::ImagesOfOneDataUri), true},
        {"two_pictures.glb", krwfixtures::LargeTexturedModel(200, 2, 16), true},
        {"three_pictures.glb", krwfixtures::LargeTexturedModel(200, 3, 16), false},
        // Each sampling of a picture is a texture of its own, and counts on its own.
        {"one_picture_two_samplers.glb",
         krwfixtures::SharedPictureModel(png, 2, krwfixtures::PictureSharing::OneImageManySamplers), true},
        {"one_picture_three_samplers.glb",
         krwfixtures::SharedPictureModel(png, 3, krwfixtures::PictureSharing::OneImageManySamplers), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        _engine.Game().Data(std::string("Models/") + c.file, c.bytes);
        _log.Clear();
        auto model = AddModel(L"m", NHelper::fromUtf8(c.file));
        EXPECT_EQ(model != nullptr, c.loads);
        const std::wstring prefix = L"[CModelBuffer::loadModelFromFile] /models/" + NHelper::fromUtf8(c.file) + L": ";
        // A refused model gives one of two lines, depending on whether its pictures or its
        // textures pass the bound, so the two counts are added: 1 for a refusal, 0 for a model
        // that loads. Numbering starts at 0, so image 2 and texture 2 are the third.
        EXPECT_EQ(_log.Count(prefix + L"the pictures of the model decode to more than 2048 bytes: image 2 of 16 x 16 "
                                      L"pixels would bring them to 3072 bytes") +
                      _log.Count(prefix + L"the textures of the model take more than 2048 bytes (texture 2)"),
                  c.loads ? 0u : 1u)
            << LibraryText();
        // Ends a loaded model before the next case; a refused one left nothing to end.
        if (model)
            model->setRunState(NRunState::terminated_gameplay);
    }
}

TEST_F(ModelBufferTest, BrokenFilesGiveTheirLinesAndTheGameGoesOn)
{
    const std::string cube = Fixture("cube_coloured.glb");
    // Half of the file keeps the header, which still declares the full length, so the importer
    // meets a file shorter than it claims.
    _engine.Game().Data("Models/truncated.glb", cube.substr(0, cube.size() / 2));
    AddModelFile("json_named_binary.glb");
    for (const wchar_t* file : {L"truncated.glb", L"json_named_binary.glb"})
    {
        _library.str("");
        _log.Clear();
        EXPECT_FALSE(AddModel(L"m", file));
        EXPECT_NE(LibraryText().find("Trade::GltfImporter::openData(): "), std::string::npos) << LibraryText();
        // When the importer itself reports the fault, the buffer adds no line with its own cause;
        // the object's general line is still expected once.
        EXPECT_EQ(_log.Count(L"[CModelBuffer::loadModelFromFile]"), 0u) << "the importer's error alone";
        EXPECT_EQ(_log.Count(L"could not create model"), 1u);
    }
    // A good model still loads and draws afterwards.
    ASSERT_TRUE(AddModel(L"cube", L"cube_coloured.glb"));
    Frame();
    EXPECT_TRUE(spritetest::Near(At(640, 360), kCubeUnlit, 1));
}

} // namespace

namespace {

// The textured cube turned towards the viewer, lit by a red, a green and a blue light, in
// front of a skybox; written as <build>/test-output/model_lit.png and, with lighting off,
// model_unlit.png, for a person to look at.
TEST_F(ModelBufferTest, ThePicturesOfALitAndAnUnlitModel)
{
    AddModelFile("cube_textured.glb");
    // One colour for each side of the sky, as red, green, blue, alpha. The loop takes 0x20 off
    // red, green and blue for the second colour: 0x304060ff becomes 0x102040ff. Every channel must
    // be at least 0x20, or the subtraction would borrow from its neighbour.
    const unsigned faces[6] = {0x304060ff, 0x8090b0ff, 0x506080ff, 0x405070ff, 0x607090ff, 0x506070ff};
    for (int i = 0; i < 6; ++i)
        _engine.Game().Data("Images/sky" + std::to_string(i) + ".png",
                            krwfixtures::TwoColourPng(64, 64, faces[i], faces[i] - 0x20202000));
    auto sky = NSkybox::Create(L"sky", L"sky0.png", L"sky1.png", L"sky2.png", L"sky3.png", L"sky4.png", L"sky5.png");
    ASSERT_TRUE(sky);
    // The sky is created on its own and has to be hung under the root node to become part of the
    // scene.
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(sky);
    auto model = AddModel(L"cube", L"cube_textured.glb", 640, 360, 260);
    ASSERT_TRUE(model);
    model->GetState().FindComponent<CTransform>()->SetRotation({25.0f, 35.0f, 0.0f});
    AddLight(L"red", CoreMath::Colour(255, 60, 60, 255), 300, 200, 600);
    AddLight(L"green", CoreMath::Colour(60, 255, 60, 255), 980, 200, 600);
    AddLight(L"blue", CoreMath::Colour(60, 60, 255, 255), 640, 650, 600);

    const std::filesystem::path folder = spritetest::BuildFolder() / "test-output";
    // Creates missing parent folders as well, and an existing folder is no error, so the test can
    // run repeatedly.
    std::filesystem::create_directories(folder);
    std::map<int, Rgba> centre;
    // Lit first, then unlit, in the same scene; the centre pixel of each is kept under its mode
    // for the comparison at the end.
    for (int mode : {1, 0})
    {
        LightMode(mode);
        Frame();
        centre.emplace(mode, At(640, 360));
        const GL::Image2D image = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
        std::vector<uint8_t> pixels;
        // The rows read from GL start at the bottom while a PNG starts at the top, so they are
        // copied from last to first; otherwise the picture would be upside down.
        for (int y = kHeight - 1; y >= 0; --y)
            pixels.insert(pixels.end(), image.PixelAt(0, y), image.PixelAt(0, y) + size_t(kWidth) * 4);
        const std::string png = spritetest::EncodePng(kWidth, kHeight, 4, pixels.data());
        const std::filesystem::path file = folder / (mode ? "model_lit.png" : "model_unlit.png");
        // The stream is a temporary, closed at the end of this statement, so the file is
        // completely written before its size is asked for below.
        std::ofstream(file, std::ios::binary).write(png.data(), std::streamsize(png.size()));
        EXPECT_GT(std::filesystem::file_size(file), 0u);
        // The sky fills the corners.
        EXPECT_NE(At(20, 20), Rgba(0, 0, 0, 255));
    }
    // The exact colours are left to the person looking at the pictures; the test itself demands no
    // more than that lighting changes the centre pixel.
    EXPECT_NE(centre.at(1), centre.at(0)) << "the lights change the cube";
}

} // namespace
