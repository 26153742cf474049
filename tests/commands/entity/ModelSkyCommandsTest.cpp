// The commands that make a 3D model and the skybox, run through ExecuteLine on the engine
// started in-process on a temporary game folder with an offscreen GL context: their token
// layouts and number conversion, the "0" variants, the background fetch and its rerun,
// replacing, and the failures that leave the old object in place.

#include "buffers/SpriteScene.h"

#include "buffers/ModelBuffer.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "sprites/model/NModel.h"
#include "sprites/model/NSkybox.h"
#include "support/FetchedLine.h"
#include "support/SourceTree.h"

#include <cmath>

using namespace krw;
using namespace spritetest;

namespace {

// Fixture for models and skies. Its files are only written to the game folder, not cached, so a
// test chooses between Run, which may return CMD_WAIT_FETCH, and RunFetched, which carries the
// line past its fetch. Skies are drawn with plain colours, so that a single pixel tells which face
// or which sky is on screen.
class ModelSkyCommandsTest : public SpriteScene
{
protected:
    // The base SetUp must come first, as the parser and the game folder are used right after it.
    // The create origin is set to the centre, like the positions the tests expect.
    void SetUp() override
    {
        SpriteScene::SetUp();
        CParserMgr::GetInstance().MainParser()->obj_create_origin.setCurVal({0.5f, 0.5f, 0.f});
        _engine.Game().Data("Models/ship.glb", krwtest::ReadSourceFile("tools/model_fixtures/cube_coloured.glb").value());
        // Red, green, blue and alpha from the highest byte down. The fourth, 0xffff00ff, is yellow
        // and becomes f4.png; all six differ, so a face can be recognised by its colour.
        const unsigned colours[6] = {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffff00ff, 0x00ffffff, 0xff00ffff};
        for (int i = 0; i < 6; ++i)
            _engine.Game().Data("Images/f" + std::to_string(i + 1) + ".png", SolidPng(4, colours[i]));
        // Twice the side of the other images, for the case where the faces of a sky do not match
        // in size.
        _engine.Game().Data("Images/big.png", SolidPng(8, 0xffffffff));
        _engine.Game().Data("Images/grey.png", SolidPng(4, 0x808080ff));
    }

    // Makes a square image of one colour. The shifts take the bytes apart and the cast drops the
    // higher bits, so 0x808080ff gives the pixel 128, 128, 128, 255.
    static std::string SolidPng(int side, unsigned colour)
    {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < side * side; ++i)
            pixels.insert(pixels.end(), {uint8_t(colour >> 24), uint8_t(colour >> 16), uint8_t(colour >> 8),
                                         uint8_t(colour)});
        return EncodePng(side, side, 4, pixels.data());
    }

    static CommandResult Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }
    CommandResult RunFetched(const std::wstring& line) { return krwtest::RunFetched(_engine, line); }
    static std::shared_ptr<NObj> Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }
    // Searches by type and not by name, so a second skybox under another name would be seen as
    // well.
    static std::vector<std::shared_ptr<NObj>> Skyboxes()
    {
        return CObjHelper::getObjsWithNType(NType::sysSkybox);
    }
};

// The numbers are floored, not cut: -3.9 becomes -4 and -0.5 becomes -1. The path may be given
// with or without the Models folder and leads to the same file, and a word after the camera
// keyword is ignored. The tree is not cleared between rows, so each line also replaces the model
// of the row before.
TEST_F(ModelSkyCommandsTest, AModelIsPlacedAtTheFloorOfItsNumbers)
{
    const struct
    {
        const wchar_t* line;
        float x, y, r;
        int32_t camera;
        float alpha;
    } cases[] = {
        {L"model m ship.glb 10.7 -3.9 5.5", 10, -4, 5, 0, 255},
        {L"model m ship.glb 10 20 -0.5 on_camera", 10, 20, -1, 1, 255},
        {L"model m Models/ship.glb 1 2 3 on_camera extra", 1, 2, 3, 1, 255},
        {L"model0 m ship.glb 0 0 0", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(RunFetched(c.line), CMD_OK);
        // Sweeps the replaced model before the new one is looked up under the same name.
        CObjMgr::GetInstance().RemoveDead();
        auto model = std::dynamic_pointer_cast<NModel>(Find(L"m"));
        ASSERT_TRUE(model);
        CTransform& transform = *model->GetState().FindComponent<CTransform>();
        const CoreMath::Vector3<float> at = transform.GetPositionAtCreateOrigin();
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_FLOAT_EQ(at.y, c.y);
        EXPECT_FLOAT_EQ(transform.GetR(), c.r);
        EXPECT_EQ(model->GetState().FindComponent<CRenderable>()->_camera_relationship, c.camera);
        EXPECT_EQ(model->GetState().FindComponent<CColour>()->GetColour().a, c.alpha);
        // The path is reported from the top of the game folder and in lower case, however the line
        // wrote it.
        EXPECT_EQ(model->GetModelBuffer()->getFilepath().filepath_from_krw_top(), L"/models/ship.glb");
    }
    EXPECT_EQ(CObjHelper::getObjsWithNType(NType::model).size(), 1u) << "each replaced the one before";
}

// Uses Run and not RunFetched, so that the waiting result of the first run is visible. That run
// must leave no object behind.
TEST_F(ModelSkyCommandsTest, AModelWaitsForItsFileOnce)
{
    EXPECT_EQ(Run(L"model m ship.glb 0 0 0"), CMD_WAIT_FETCH);
    EXPECT_FALSE(Find(L"m"));
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(Run(L"model m ship.glb 0 0 0"), CMD_OK);
    EXPECT_TRUE(Find(L"m"));
}

// Each row fails at another point: unreadable content, an unsupported format, a missing file, a
// path that leads upwards and a word in place of a number. The same old model has to survive them
// all, so the rows share it and nothing is cleared.
TEST_F(ModelSkyCommandsTest, AModelThatCannotBeMadeLeavesTheOldOneInPlace)
{
    ASSERT_EQ(RunFetched(L"model m ship.glb 0 0 0"), CMD_OK);
    const std::shared_ptr<NObj> old = Find(L"m");
    _engine.Game().Data("Models/broken.glb", "not a model");
    // The file exists, so its row shows a refusal because of the format and not because nothing
    // was found.
    _engine.Game().Data("Models/ship.gltf", "{}");
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        // Null where the row makes no claim about the log.
        const wchar_t* logged;
    } cases[] = {
        {L"model m broken.glb 0 0 0", CMD_FAILED_HANDLED, L"could not create model"},
        {L"model m ship.gltf 0 0 0", CMD_FAILED_HANDLED, L"unsupported format: /models/ship.gltf"},
        {L"model m nothere.glb 0 0 0", CMD_FAILED_HANDLED, L"could not create model"},
        {L"model m ../ship.glb 0 0 0", CMD_ERROR, L"ship.glb"},
        {L"model m ship.glb x 0 0", CMD_INVALID_TOKENS, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        EXPECT_EQ(RunFetched(c.line), c.result);
        if (c.logged)
        {
            EXPECT_TRUE(_log.Contains(c.logged));
        }
        // The same pointer, so the model was neither removed nor made again.
        EXPECT_EQ(Find(L"m"), old);
        EXPECT_TRUE(old->IsAlive());
    }
}

TEST_F(ModelSkyCommandsTest, AModelNameHeldByAnotherTypeIsRefused)
{
    ASSERT_EQ(RunFetched(L"empty m 0 0 0"), CMD_OK);
    _log.Clear();
    EXPECT_EQ(RunFetched(L"model m ship.glb 0 0 0"), CMD_ERROR);
    // The log is cleared before the line, so the conflict may be reported only once even if the
    // line needs a second run for its fetch.
    EXPECT_EQ(_log.Count(L"name:'m' is being used by different ntype! (actual: empty) (search_range: model)"), 1u);
    EXPECT_EQ(Find(L"m")->GetNType(), NType::empty);
}

// The sky has no name in its command and goes by vn_skybox. The second command makes a sky with
// alpha 0, and the first is dead once it returns.
TEST_F(ModelSkyCommandsTest, ASecondSkyReplacesTheFirst)
{
    ASSERT_EQ(RunFetched(L"sky f1.png f2.png f3.png f4.png f5.png f6.png"), CMD_OK);
    const std::shared_ptr<NObj> first = Find(L"vn_skybox");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetNType(), NType::sysSkybox);
    ASSERT_EQ(RunFetched(L"sky0 grey.png grey.png grey.png grey.png grey.png grey.png"), CMD_OK);
    EXPECT_FALSE(first->IsAlive());
    const std::vector<std::shared_ptr<NObj>> alive = Skyboxes();
    ASSERT_EQ(alive.size(), 1u);
    EXPECT_EQ(alive[0]->GetName(), L"vn_skybox");
    EXPECT_EQ(alive[0]->GetAbstractState().FindComponent<CColour>()->GetColour().a, 0.0f) << "sky0";
    // With alpha 0 nothing of the new sky would show. Raising it lets the frame prove that the
    // grey images are the ones in use.
    alive[0]->GetAbstractState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255, 255, 255, 255));
    Frame();
    EXPECT_EQ(At(640, 360), Rgba(128, 128, 128, 255));
}

// The size mismatch is found while the cube texture is built and gives CMD_FAILED_HANDLED, whereas
// a missing image or a path that leads upwards ends in CMD_ERROR. After all three the first sky
// must still be alive, alone and drawn.
TEST_F(ModelSkyCommandsTest, ASkyThatCannotBeMadeLeavesTheOldOneDrawn)
{
    ASSERT_EQ(RunFetched(L"sky f1.png f2.png f3.png f4.png f5.png f6.png"), CMD_OK);
    const std::shared_ptr<NObj> old = Find(L"vn_skybox");
    // Its centre is at 0, 0 and it is only 4 pixels wide, so it does not cover the pixel read at
    // 100, 100.
    ASSERT_EQ(RunFetched(L"cg other f1.png 0 0 0"), CMD_OK);
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* logged;
    } cases[] = {
        {L"sky f1.png f2.png big.png f4.png f5.png f6.png", CMD_FAILED_HANDLED,
         L"[TextureCube] texture sizes are not equal"},
        {L"sky f1.png f2.png f3.png f4.png nothere.png f6.png", CMD_ERROR, L"failed to load: '/images/nothere.png'"},
        {L"sky f1.png f2.png f3.png f4.png ../f5.png f6.png", CMD_ERROR, L"f5.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        EXPECT_EQ(RunFetched(c.line), c.result);
        EXPECT_TRUE(_log.Contains(c.logged));
        EXPECT_TRUE(old->IsAlive());
        // Checked by type, so a failed sky left in the tree under whatever name would be counted.
        EXPECT_EQ(Skyboxes().size(), 1u);
    }
    Frame();
    EXPECT_EQ(At(100, 100), Rgba(255, 255, 0, 255)) << "the old sky's face p4";
}

// The old skybox goes even when the new one's name is refused.
TEST_F(ModelSkyCommandsTest, ASkyRefusedItsNameStillReplacesTheOld)
{
    // A skybox of another name, as a save could bring it, while a picture takes the name.
    const std::shared_ptr<NSkybox> old =
        NSkybox::Create(L"old_sky", L"f1.png", L"f2.png", L"f3.png", L"f4.png", L"f5.png", L"f6.png");
    // Added through the object manager, as the sky command could not give it this name.
    ASSERT_TRUE(old && CObjMgr::GetInstance().AddToEntities(old));
    // The picture holds vn_skybox, the name the next sky will ask for.
    ASSERT_EQ(RunFetched(L"cg vn_skybox f1.png 0 0 0"), CMD_OK);
    Frame();
    // Taken before the command, so that the last check of this test compares against a sky that
    // was really on screen.
    ASSERT_EQ(At(100, 100), Rgba(255, 255, 0, 255)) << "the old sky is drawn";
    _log.Clear();
    // The old sky is found by its type although its name differs, and it is removed before the new
    // one is refused by AddToEntities.
    EXPECT_EQ(RunFetched(L"sky grey.png grey.png grey.png grey.png grey.png grey.png"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"(AddToEntities) name:vn_skybox already exists at line:"));
    EXPECT_FALSE(old->IsAlive());
    // Accepts both states, the dead sky already swept or still listed.
    EXPECT_TRUE(Skyboxes().empty() || !Skyboxes().front()->IsAlive());
    Frame();
    EXPECT_NE(At(100, 100), Rgba(255, 255, 0, 255)) << "no sky is drawn";
}

} // namespace
