// The particle maker and its particles: when the maker spawns (delays, catch-up, the count
// limit, play state and alpha), how a particle ages, blends and moves, the rules the maker
// draws its values by, the mask effect each particle gets, and a save with live particles.

#include "sprites/EffectObjectFixture.h"

#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Playable.h"
#include "components/ShaderCtrl.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"
#include "render/effects/NShader_AlphaMask.h"
#include "sprites/NEmpty.h"
#include "sprites/effects/NMask.h"
#include "sprites/particles/NParticle.h"
#include "sprites/particles/NParticleMaker.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace krw;
using namespace effectobjtest;

namespace {

using Vector3 = CoreMath::Vector3<float>;
using Colour = CoreMath::Colour;

// Runs particle makers and lone particles through frames of a given length and compares the live
// objects with counts and values worked out by hand. Maker and Particle set an object's values
// before hanging it under the root, so they hold from its first update; Tick then runs the frames,
// and Particles picks the living particles out of the maker's children. Tests that loop over cases
// clear the tree after each one, since a maker left behind would go on being updated.
class ParticleTest : public EffectObjectTest
{
protected:
    void SetUp() override
    {
        EffectObjectTest::SetUp();
        Solid("dot.png", 4, 4, {255, 255, 255, 255});
    }

    // A maker of long-lived particles, hung under the root without an update.
    std::shared_ptr<NParticleMaker> Maker(float delayMin, float delayMax, int32_t countMax)
    {
        // Lifetimes of 100000 ms outlast the few hundred ms of frames run here, so a count falls
        // short only when a particle was not spawned.
        std::shared_ptr<NParticleMaker> maker =
            NParticleMaker::Create(L"maker", L"dot.png", 100, 100, 0, 100000, 100000, countMax);
        EXPECT_TRUE(maker);
        // The ASSERT macros need a function returning void, so EXPECT records the failure and the
        // caller gets a null pointer.
        if (!maker)
            return nullptr;
        maker->GetState().spawn_delay_min_ms = delayMin;
        maker->GetState().spawn_delay_max_ms = delayMax;
        Attach(maker);
        return maker;
    }
    static std::vector<std::shared_ptr<NParticle>> Particles(NParticleMaker& maker)
    {
        std::vector<std::shared_ptr<NParticle>> particles;
        for (const std::shared_ptr<NObj>& child : maker.GetState().FindComponent<CNode>()->GetChildren())
            if (auto particle = std::dynamic_pointer_cast<NParticle>(child); particle && particle->IsAlive())
                particles.push_back(particle);
        return particles;
    }
    // A particle of its own under the root (playing by itself), living lifetimeMs.
    std::shared_ptr<NParticle> Particle(float lifetimeMs)
    {
        std::shared_ptr<NParticle> particle = NParticle::Create(L"dot.png");
        EXPECT_TRUE(particle);
        if (!particle)
            return nullptr;
        particle->lifetime_ms = lifetimeMs;
        Attach(particle);
        return particle;
    }
};

// The first update of a visible maker with room spawns at once and leaves the timer at 0. At 16 ms
// a frame the delay of 100 is passed after seven more updates (112 ms); the 12 ms over are
// dropped, since carrying them would bring the third particle one update earlier (12 + 6 * 16 =
// 108). One long update makes up several delays: 35 ms holds three of 10. A delay of 0 gives one
// particle an update.
TEST_F(ParticleTest, SpawnTiming)
{
    const struct
    {
        const char* what;
        float delayMin;
        float delayMax;
        int32_t countMax;
        std::vector<double> updates;
        // Living particles after each update.
        std::vector<size_t> counts;
        // Runs before the update of that index.
        std::function<void(NParticleMaker&, size_t)> before;
    } cases[] = {
        {"delay 100 at 16 ms: the first update, then every seventh",
         100, 100, 1000, std::vector<double>(15, 16.0), {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3}, nullptr},
        {"delay 10, then one update of 35 ms catches up three", 10, 10, 1000, {16, 35}, {1, 4}, nullptr},
        {"count_max 5", 0, 0, 5, std::vector<double>(8, 16.0), {1, 2, 3, 4, 5, 5, 5, 5}, nullptr},
        {"count_max 0", 0, 0, 0, std::vector<double>(3, 16.0), {0, 0, 0}, nullptr},
        {"a child of another type counts", 0, 0, 3, std::vector<double>(4, 16.0), {1, 1, 1, 1},
         [](NParticleMaker& maker, size_t i) {
             if (i == 0)
             {
                 ASSERT_TRUE(maker.GetState().FindComponent<CNode>()->AddChild(NEmpty::Create(L"foreign")));
             }
             // The limit of 3 is on the maker's children, not only its particles: the first
             // object, one particle and this second object fill it before the second update.
             if (i == 1)
             {
                 ASSERT_TRUE(maker.GetState().FindComponent<CNode>()->AddChild(NEmpty::Create(L"foreign2")));
             }
         }},
        {"negative delays: nothing after the first", -20, -10, 1000, std::vector<double>(5, 16.0), {1, 1, 1, 1, 1},
         nullptr},
        {"alpha 0 gathers nothing until raised", 100, 100, 1000, std::vector<double>(4, 16.0), {0, 0, 1, 1},
         [](NParticleMaker& maker, size_t i) {
             CColour& colour = *maker.GetState().FindComponent<CColour>();
             // Alpha is 0 for the first two updates and 255 from the third on, which then spawns
             // at once without waiting for the delay of 100.
             colour.SetColour(Colour(255.f, 255.f, 255.f, i < 2 ? 0.f : 255.f));
             if (i == 2)
             {
                 EXPECT_EQ(maker.GetTimeSinceSpawnMs(), 0.f) << "no time gathered while transparent";
             }
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NParticleMaker> maker = Maker(c.delayMin, c.delayMax, c.countMax);
        ASSERT_TRUE(maker);
        std::vector<size_t> counts;
        for (size_t i = 0; i < c.updates.size(); ++i)
        {
            if (c.before)
                c.before(*maker, i);
            Tick(c.updates[i]);
            counts.push_back(Particles(*maker).size());
        }
        EXPECT_EQ(counts, c.counts);
        ClearTree();
    }
}

TEST_F(ParticleTest, NegativeDelaysDrawANewDelayEveryUpdate)
{
    std::shared_ptr<NParticleMaker> maker = Maker(-400, -10, 1000);
    std::vector<float> delays;
    for (int i = 0; i < 12; ++i)
    {
        Tick(16);
        delays.push_back(maker->GetSpawnDelayMs());
        EXPECT_LE(delays.back(), -10.f);
        EXPECT_GE(delays.back(), -400.f);
        // A negative delay holds the timer at 0, so no time gathers towards a spawn while the
        // delay is redrawn.
        EXPECT_EQ(maker->GetTimeSinceSpawnMs(), 0.f);
    }
    // std::unique drops only neighbouring equals, so the values are sorted first; the distance to
    // its result is then the number of different delays.
    std::sort(delays.begin(), delays.end());
    EXPECT_GT(std::unique(delays.begin(), delays.end()) - delays.begin(), 1) << "drawn anew, not kept";
}

TEST_F(ParticleTest, PausedMakersKeepTheirTimeAndStoppedOnesLoseIt)
{
    for (const PlayState state : {PlayState::paused, PlayState::stopped})
    {
        SCOPED_TRACE(int(state));
        std::shared_ptr<NParticleMaker> maker = Maker(100, 100, 1000);
        // The first update spawns and leaves the timer at 0; the next two add 16 ms each, which
        // gives the 32 below.
        Tick(16);
        Tick(16);
        Tick(16);
        ASSERT_EQ(maker->GetTimeSinceSpawnMs(), 32.f);
        const std::shared_ptr<NParticle> particle = Particles(*maker).at(0);
        particle->FindComponent<CTransform>()->SetPositionXYR(5.f, 6.f, 0.f);
        // A particle still moving would travel 16 units in the 160 ms that follow, so the
        // unchanged position shows that the maker's state holds its particles too.
        particle->velocity = {100.f, 0.f, 0.f};
        const float age = particle->time_passed_ms;
        maker->GetState().FindComponent<CPlayable>()->SetPlayState(state);
        for (int i = 0; i < 10; ++i)
            Tick(16);
        EXPECT_EQ(Particles(*maker).size(), 1u) << "nothing spawned";
        EXPECT_EQ(maker->GetTimeSinceSpawnMs(), state == PlayState::paused ? 32.f : 0.f);
        // Stopping the maker also sets its particle's age back to 0, while pausing leaves the age
        // where it was.
        EXPECT_EQ(particle->time_passed_ms, state == PlayState::paused ? age : 0.f);
        EXPECT_EQ(particle->FindComponent<CTransform>()->GetPositionXYR(), (Vector3{5.f, 6.f, 0.f}))
            << "the position stays";
        EXPECT_EQ(particle->velocity, (Vector3{100.f, 0.f, 0.f})) << "the velocity stays";
        ClearTree();
    }
}

TEST_F(ParticleTest, ParticleLife)
{
    // A lifetime of 1000 ms at 16 ms a frame: the 63rd update reaches 1008 ms and ends it,
    // after 62 updates of motion.
    std::shared_ptr<NParticle> particle = Particle(1000);
    particle->velocity = {100.f, 0.f, 0.f};
    for (int i = 1; i <= 62; ++i)
        Tick(16);
    EXPECT_TRUE(particle->IsAlive());
    // Read before the last frame, in which the age is checked ahead of the motion: 1008 ms passes
    // the lifetime and x stays at 99.2.
    const float x = particle->FindComponent<CTransform>()->GetPositionXYR().x;
    EXPECT_NEAR(x, 62 * 1.6f, 1e-3f);
    Tick(16);
    EXPECT_FALSE(particle->IsAlive()) << "destroyed in the 63rd update";
    EXPECT_EQ(particle->FindComponent<CTransform>()->GetPositionXYR().x, x) << "no motion in the last frame";
    ClearTree();

    const struct
    {
        const char* what;
        std::function<void(NParticle&)> set;
        // In ms, run in steps of 50, so a multiple of 50 is reached exactly: 500 takes ten
        // updates, 750 fifteen.
        double elapsed;
        std::function<void(NParticle&)> check;
    } blends[] = {
        {"alpha 127.5 at half life",
         [](NParticle& p) { p.colour_end = Colour(255.f, 255.f, 255.f, 0.f); }, 500,
         [](NParticle& p) { EXPECT_FLOAT_EQ(p.FindComponent<CColour>()->GetColour().a, 127.5f); }},
        {"zoom 100 to 0 keeps the scale's z at 100 %",
         [](NParticle& p) {
             p.zoom_start = {100.f, 100.f, 100.f};
             // The end z of 50 would blend to 75 at half life; the check expects 100, so only x
             // and y reach the scale.
             p.zoom_end = {0.f, 0.f, 50.f};
         },
         500,
         [](NParticle& p) {
             EXPECT_EQ(p.FindComponent<CTransform>()->GetScalePercent(), (Vector3{50.f, 50.f, 100.f}));
         }},
        {"rotation 0 to 720 turns twice, wrapped",
         [](NParticle& p) { p.rotation_end = {720.f, 0.f, 0.f}; }, 750,
         [](NParticle& p) { EXPECT_NEAR(p.FindComponent<CTransform>()->GetRotation().z, 180.f, 1e-3f); }},
    };
    for (const auto& b : blends)
    {
        SCOPED_TRACE(b.what);
        std::shared_ptr<NParticle> p = Particle(1000);
        // Keeps the scale still in the cases that set no zoom; it must come before b.set, which
        // overwrites it in the zoom case.
        p->zoom_start = p->zoom_end = {100.f, 100.f, 100.f};
        b.set(*p);
        for (double t = 0; t < b.elapsed; t += 50)
            Tick(50);
        // In the rotation case 750 of 1000 ms is three quarters of 720, or 540 degrees, which
        // wraps to 180; the x of the particle's rotation is the z of the transform's.
        b.check(*p);
        ClearTree();
    }
}

TEST_F(ParticleTest, MotionDoesNotDependOnHowTheTimeIsSplit)
{
    // Each split adds up to 1000 ms, the last as 62 * 16 + 8.
    const std::vector<std::vector<double>> splits = {
        {1000}, {250, 250, 250, 250}, std::vector<double>(100, 10.0), [] {
            std::vector<double> frames(62, 16.0);
            frames.push_back(8.0);
            return frames;
        }()};
    for (const std::vector<double>& frames : splits)
    {
        SCOPED_TRACE(frames.size());
        std::shared_ptr<NParticle> falling = Particle(5000);
        // The fall in one second is 0.5 * 200 = 100. Adding each step's final speed times its
        // length would give 200 in a single step and 125 in four, so the speed gained within a
        // step has to count by half.
        falling->acceleration = {0.f, 200.f, 0.f};
        std::shared_ptr<NParticle> sinking = Particle(5000);
        sinking->velocity = {0.f, 0.f, 1.f};
        for (double ms : frames)
            Tick(ms);
        EXPECT_NEAR(falling->FindComponent<CTransform>()->GetPositionXYR().y, 100.f, 1e-2f) << "half a t squared";
        EXPECT_NEAR(sinking->FindComponent<CTransform>()->GetPositionXYR().z, 1.f, 1e-4f) << "depth 1 a second";
        ClearTree();
    }
}

TEST_F(ParticleTest, ZoomAndEqualRangeRules)
{
    const struct
    {
        const char* what;
        Vector3 min, max, endMin, endMax;
        // Some x above the maximum's y: only the maximum's x bounds a shared value.
        bool someAboveMaxY;
        std::function<void(const NParticle&)> check;
    } cases[] = {
        {"equal minimum components: one value for all three", {50, 50, 50}, {150, 80, 80}, {50, 50, 50}, {150, 80, 80}, true,
         [](const NParticle& p) {
             EXPECT_EQ(p.zoom_start.x, p.zoom_start.y);
             EXPECT_EQ(p.zoom_start.x, p.zoom_start.z);
             EXPECT_GE(p.zoom_start.x, 50.f);
             EXPECT_LE(p.zoom_start.x, 150.f);
             // When both ranges agree, the end takes the value already drawn for the start; a
             // second draw would make the zoom change over the particle's life.
             EXPECT_EQ(p.zoom_end, p.zoom_start) << "end range equal to the start range";
         }},
        {"equal x and y minimum: x and y share a value", {50, 50, 100}, {150, 150, 100}, {0, 0, 0}, {10, 10, 10}, false,
         [](const NParticle& p) {
             EXPECT_EQ(p.zoom_start.x, p.zoom_start.y);
             EXPECT_EQ(p.zoom_start.z, 100.f);
             EXPECT_LE(p.zoom_end.x, 10.f) << "an end range of its own is drawn from";
         }},
        {"otherwise each on its own", {10, 20, 30}, {40, 50, 60}, {10, 20, 30}, {40, 50, 60}, false,
         [](const NParticle& p) {
             EXPECT_TRUE(p.zoom_start.x >= 10 && p.zoom_start.x <= 40);
             EXPECT_TRUE(p.zoom_start.y >= 20 && p.zoom_start.y <= 50);
             EXPECT_TRUE(p.zoom_start.z >= 30 && p.zoom_start.z <= 60);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NParticleMaker> maker = Maker(0, 0, 40);
        sParticleMaker& s = maker->GetState();
        s.zoom_range_min = c.min;
        s.zoom_range_max = c.max;
        s.zoom_range_end_min = c.endMin;
        s.zoom_range_end_max = c.endMax;
        // A start colour range with an end range equal to it: the drawn colour stays.
        s.colour_range_start_min = s.colour_range_end_min = Colour(0.f, 0.f, 0.f, 255.f);
        s.colour_range_start_max = s.colour_range_end_max = Colour(255.f, 255.f, 255.f, 255.f);
        s.lifetime_min_ms = 500;
        s.lifetime_max_ms = 1500;
        for (int i = 0; i < 40; ++i)
        {
            // Only the maker is updated, not the whole tree: 40 frames are 640 ms, in which a
            // particle drawn near the minimum lifetime of 500 could end, and the count of 40 would
            // fail.
            Next(16);
            maker->Update();
        }
        const std::vector<std::shared_ptr<NParticle>> particles = Particles(*maker);
        ASSERT_EQ(particles.size(), 40u);
        bool aboveMaxY = false;
        for (const std::shared_ptr<NParticle>& p : particles)
        {
            c.check(*p);
            EXPECT_EQ(p->colour_end, p->colour_start);
            EXPECT_EQ(p->lifetime_ms, std::trunc(p->lifetime_ms));
            EXPECT_TRUE(p->lifetime_ms >= 500 && p->lifetime_ms <= 1500);
            // In the first case x is drawn up to 150 while the maximum's y is 80, so among 40
            // draws one above 80 is all but certain. In the others x cannot pass the maximum's y.
            aboveMaxY = aboveMaxY || p->zoom_start.x > c.max.y;
        }
        if (c.someAboveMaxY)
        {
            EXPECT_TRUE(aboveMaxY) << "the maximum's x bounds the draw";
        }
        ClearTree();
    }
}

TEST_F(ParticleTest, EachParticleGetsAMaskEffectOfItsOwn)
{
    Solid("maskimg.png", 8, 8, {255, 255, 255, 255});
    std::shared_ptr<NMask> mask = Added(NMask::Create(L"m", L"maskimg.png", L""));
    std::shared_ptr<NParticleMaker> maker = Maker(0, 0, 10);
    // This effect belongs to the maker; each particle must get a new one with the same mask object
    // and apply type, but aimed at the particle.
    std::shared_ptr<NShader_AlphaMask> makerMask = NShader_AlphaMask::Create(maker.get(), mask, 1);
    ASSERT_TRUE(makerMask);
    ASSERT_TRUE(maker->GetState().FindComponent<CShaderCtrl>()->SetShader(makerMask, {}));
    Tick(16);
    Tick(16);
    const std::vector<std::shared_ptr<NParticle>> particles = Particles(*maker);
    ASSERT_EQ(particles.size(), 2u);
    std::vector<const NShader*> seen;
    for (const std::shared_ptr<NParticle>& p : particles)
    {
        const auto& shaders = p->FindComponent<CShaderCtrl>()->GetShaders();
        ASSERT_EQ(shaders.size(), 1u);
        const auto* own = dynamic_cast<const NShader_AlphaMask*>(shaders[0].get());
        ASSERT_TRUE(own);
        EXPECT_NE(own, makerMask.get());
        EXPECT_EQ(own->mask_obj, std::shared_ptr<NObj>(mask));
        EXPECT_EQ(own->apply_type, 1);
        EXPECT_EQ(own->GetTarget(), p.get());
        seen.push_back(own);
    }
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(ParticleTest, SaveAndLoadBringParticlesBackUnderTheirMaker)
{
    // At 16 ms a frame the delay of 50 is passed every fourth update, so the first, fifth and
    // ninth of ten updates spawn, three particles in all.
    std::shared_ptr<NParticleMaker> maker = Maker(50, 50, 10);
    maker->GetState().velocity_range_min = {10, 20, 0};
    maker->GetState().velocity_range_max = {30, 40, 0};
    maker->GetState().colour_range_end_min = Colour(0.f, 0.f, 0.f, 0.f);
    for (int i = 0; i < 10; ++i)
        Tick(16);
    // These pointers keep the old particles readable after the tree is cleared, for the comparison
    // with the loaded ones.
    const std::vector<std::shared_ptr<NParticle>> before = Particles(*maker);
    ASSERT_EQ(before.size(), 3u);
    const std::string saved = SaveTree();

    ClearTree();
    ASSERT_TRUE(LoadTree(saved));
    // Saving the loaded tree again must give the same text, so a saved value dropped by the load
    // fails here even when no check below names it.
    EXPECT_EQ(SaveTree(), saved);
    auto loaded = std::dynamic_pointer_cast<NParticleMaker>(CObjHelper::getObjWithName(L"maker"));
    ASSERT_TRUE(loaded);
    const std::vector<std::shared_ptr<NParticle>> after = Particles(*loaded);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(after[i]->time_passed_ms, before[i]->time_passed_ms);
        EXPECT_EQ(after[i]->velocity, before[i]->velocity);
        EXPECT_EQ(after[i]->colour_end, before[i]->colour_end);
        EXPECT_EQ(after[i]->FindComponent<CTransform>()->GetPositionXYR(),
                  before[i]->FindComponent<CTransform>()->GetPositionXYR());
    }
    EXPECT_EQ(loaded->GetState().velocity_range_max, (Vector3{30, 40, 0}));
    // The spawn timer is not saved: the first update spawns at once.
    Tick(16);
    // Before the save the timer stood at 16 ms; kept, it would reach only 32 of 50 here and
    // nothing would spawn.
    EXPECT_EQ(Particles(*loaded).size(), before.size() + 1);
}

TEST_F(ParticleTest, CreationAndLoadRefusals)
{
    EXPECT_FALSE(NParticleMaker::Create(L"a", L"dot.png", 0, 0, 0, 0, 100, 5));
    EXPECT_FALSE(NParticleMaker::Create(L"b", L"dot.png", 0, 0, 0, 100, -1, 5));
    EXPECT_EQ(Errors(L"lifetime_min_ms <= 0 || lifetime_max_ms <= 0"), 2u);
    EXPECT_FALSE(NParticleMaker::Create(L"c", L"missing.png", 0, 0, 0, 100, 100, 5));

    // A save's count is bounded, and a float that is no number takes the default.
    std::shared_ptr<NParticleMaker> maker = Maker(0, 0, 3);
    std::string saved = SaveTree();
    const auto replace = [&saved](const std::string& from, const std::string& to) {
        // ASSERT returns from the lambda only: a text not found fails the test but leaves the save
        // as it was and the test running.
        const size_t at = saved.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        saved.replace(at, from.size(), to);
    };
    replace("count_max=\"3\"", "count_max=\"99999999\"");
    replace("lifetime_min_ms=\"100000\"", "lifetime_min_ms=\"nan\"");
    ClearTree();
    // Errors counts over the log, so the refusals above are cleared to leave only what the load
    // reports.
    _log.Clear();
    ASSERT_TRUE(LoadTree(saved));
    auto loaded = std::dynamic_pointer_cast<NParticleMaker>(CObjHelper::getObjWithName(L"maker"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetState().count_max, NParticleMaker::kMaxSavedCount);
    EXPECT_EQ(loaded->GetState().lifetime_min_ms, 0.f);
    EXPECT_EQ(Errors(L"count_max"), 1u);
    EXPECT_EQ(Errors(L"std::isfinite(value)"), 1u);
}

} // namespace
