// The saved elements of the effect and particle objects (golden files, attribute and child
// order exact), and a tree of all of them saved, loaded and saved again to the same bytes.

#include "sprites/EffectObjectFixture.h"

#include "components/ColourComponent.h"
#include "components/Transform.h"
#include "objects/ObjHelper.h"
#include "sprites/NSoundSprite.h"
#include "sprites/effects/NFlowCG.h"
#include "sprites/effects/NMask.h"
#include "sprites/effects/NNineCG.h"
#include "sprites/particles/NParticle.h"
#include "sprites/particles/NParticleMaker.h"
#include "support/SourceTree.h"

#include <functional>

using namespace krw;
using namespace effectobjtest;

namespace {

// Builds objects of five effect kinds through static factories and checks how they are written
// out. A factory's object goes under the root with Attach, which skips the first update, so apart
// from the particle maker its saved element shows the state the factory gave it. One test compares
// single elements with golden files and empties the tree between them. The other saves the whole
// tree, loads it back and saves it again. SetUp has to write the pictures before a factory runs.
class EffectSaveTest : public EffectObjectTest
{
protected:
    void SetUp() override
    {
        EffectObjectTest::SetUp();
        for (const char* image : {"a.png", "b.png", "ring.png", "cover.png", "dot.png"})
            Solid(image, 8, 8, {255, 255, 255, 255});
        Solid("frame.png", 30, 30, {255, 255, 255, 255});
    }

    static std::shared_ptr<NObj> SoundSprite()
    {
        auto sprite = NSoundSprite::Create(L"mouth", L"voice", 120, 30, {{100, L"b.png"}, {0, L"a.png"}}, 1);
        sprite->GetState().FindComponent<CTransform>()->SetPositionXY(10, 20);
        return sprite;
    }
    static std::shared_ptr<NObj> Maker()
    {
        auto maker = NParticleMaker::Create(L"sparks", L"dot.png", 100, 200, 3, 500, 1500, 20);
        sParticleMaker& s = maker->GetState();
        // Minimum and maximum are equal here, as for velocity and end colour below, so those
        // ranges leave one possible value. The position range stays open, so the particle in the
        // golden file relies on the fixture's seeded random numbers.
        s.spawn_delay_min_ms = s.spawn_delay_max_ms = 40;
        s.pos_range_min = {-5, -6, 0};
        s.pos_range_max = {5, 6, 0};
        s.velocity_range_min = s.velocity_range_max = {10, -20, 0};
        s.acceleration = {0, 98, 0};
        s.colour_range_end_min = s.colour_range_end_max = CoreMath::Colour(255.f, 128.f, 0.f, 0.f);
        return maker;
    }
    static std::shared_ptr<NObj> Nine()
    {
        // The width 95 is not what gets saved: the 10 px borders leave 75 px for a 10 px middle,
        // 7.5 copies, which becomes 8 copies and a width of 100.
        return NNineCG::Create(L"window", 1, L"frame.png", {10, 20}, {10, 20}, {95, 60});
    }
    static std::shared_ptr<NObj> Mask()
    {
        auto mask = NMask::Create(L"spot", L"ring.png", L"cover.png");
        // Placed and sized as the mask command does.
        mask->GetState().FindComponent<CTransform>()->SetBoundsCentered(8, 8);
        mask->GetState().FindComponent<CTransform>()->SetPositionXYR(640, 360, 10);
        mask->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255.f, 255.f, 255.f, 128.f));
        return mask;
    }
    static std::shared_ptr<NObj> Flow()
    {
        auto flow = NFlowCG::Create(L"river", L"a.png");
        flow->GetState().move_units_per_second = -12.5f;
        flow->GetState().direction = 1;
        flow->GetState().offset_px = {0.f, -3.25f};
        return flow;
    }
};

TEST_F(EffectSaveTest, SavedElementsMatchTheirGoldenFiles)
{
    const struct
    {
        const char* golden;
        std::function<std::shared_ptr<NObj>()> make;
    } cases[] = {
        {"sound_cg.xml", &SoundSprite},
        // With one particle of its own: particles are saved as the maker's children.
        {"particle_maker.xml", &Maker},
        {"nine_cg.xml", &Nine},
        {"mask.xml", &Mask},
        {"flow_cg.xml", &Flow},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.golden);
        std::shared_ptr<NObj> obj = c.make();
        ASSERT_TRUE(obj);
        Attach(obj);
        // The maker has no particle until it is updated. Next sets the frame length, and the
        // direct Update leaves the rest of the tree alone.
        if (obj->GetNType() == NType::particle_maker)
        {
            Next(16);
            obj->Update();
        }
        EXPECT_EQ(SavedElement(),
                  krwtest::ReadSourceFile(std::string("tests/sprites/golden/") + c.golden).value_or("missing"));
        // SavedElement reads the first object under the root, so the previous one has to go.
        ClearTree();
    }
}

TEST_F(EffectSaveTest, SaveLoadSaveGivesTheSameBytes)
{
    for (const auto& make : {&SoundSprite, &Maker, &Nine, &Mask, &Flow})
        Attach(make());
    // 80 ms in all: the flow at -12.5 per second moves by -1, from -3.25 to -4.25, so the save
    // holds values that updates have changed.
    for (int i = 0; i < 5; ++i)
        Tick(16);
    const std::string saved = SaveTree();
    ClearTree();
    ASSERT_TRUE(LoadTree(saved));
    EXPECT_EQ(SaveTree(), saved);
    const struct
    {
        const wchar_t* name;
        NType type;
    } expected[] = {
        {L"mouth", NType::sound_cg}, {L"sparks", NType::particle_maker}, {L"window", NType::nine_cg},
        {L"spot", NType::mask},      {L"river", NType::flow_cg},
    };
    // Two saves that both lost an object would still be equal, so names and types are checked as
    // well.
    for (const auto& e : expected)
    {
        const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(e.name);
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->GetNType(), e.type);
    }
    EXPECT_EQ(Errors(L""), 0u);
}

} // namespace
