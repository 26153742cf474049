// A skeleton of 40 bones (a spine of 10 with three limbs of 10) and 30 slots, each showing a
// 16 x 16 region of one 256 x 256 page; its "walk" animation turns every bone and moves the
// root, 4 keys a timeline:
//   BM_ApplyAndWorldTransforms  the animation advanced by 16 ms, applied from the setup pose,
//                               and the world transforms computed
//   BM_RenderCommands           the render commands of the pose
//   BM_HundredSprites           100 such sprites in a 1280 x 720 offscreen window (SDL's
//                               offscreen driver, Mesa's software rasteriser): one update of
//                               the tree (16 ms) and one CRenderMgr::Render, the frame
//                               submitted, not waited for (argument 1 waits with glFinish)
//   BM_MeshCharacterBinaryLoad  the binary export of the mesh character read (30 bones, 4
//                               weighted meshes of 36 vertices, 1 IK; in the skeleton tool's
//                               4.2 layout with its nonessential data; see
//                               bench/skeleton_fixture/make_character.py)
//   BM_MeshCharacterPose        one mesh character advanced 16 ms, posed (IK included) and
//                               turned into render commands (CPU skinning)
//   BM_HundredMeshCharacters    100 mesh characters updated and drawn as BM_HundredSprites
//   BM_HundredPhysicsRigs       100 copies of the skeleton tool's celestial-circus-pro export
//                               (4.2 binary, 30 physics constraints) playing "swing", each
//                               advanced 1/60 s and posed with physics, per iteration; read
//                               from shared/skeleton-exports (found beside the checkout or
//                               above it, or named by KIRROW_SKELETON_EXPORTS), skipped
//                               without it

#include "BenchSupport.h"

#include "components/Transform.h"
#include "core/TimeMgr.h"
#include "objects/ObjMgr.h"
#include "sprites/NSprite_Spine.h"
#include "sprites/skeleton/AnimationState.h"
#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonBinary.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "sprites/skeleton/SkeletonRenderer.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>

#include "support/FileBytes.h"
#include "support/SourceTree.h"

namespace {

using namespace krw;

// SkeletonText builds the hierarchy for exactly this count: 10 spine bones and three limbs of 10.
constexpr int kBones = 40;
// Slot i hangs on bone i + 10, so kSlots + 10 must not exceed kBones; now the last slot, 29, uses
// the last bone, 39.
constexpr int kSlots = 30;

// Lays the regions out in rows of 16 cells of 16 pixels: part17 sits at 16,16. The 30 regions fill
// the first row and 14 cells of the second. The part names must match the attachment names in
// SkeletonText.
std::string AtlasText()
{
    std::string text = "sheet.png\nsize: 256,256\n";
    for (int i = 0; i < kSlots; ++i)
        text += fmt::format("part{}\nbounds: {},{},16,16\n", i, (i % 16) * 16, (i / 16) * 16);
    return text;
}

std::string SkeletonText()
{
    std::string bones;
    std::string slots;
    std::string skin;
    std::string timelines;
    // The limbs start at bones 10, 20 and 30, whose parents are (i / 10) * 3, that is bones 3, 6
    // and 9; any other bone but the root follows the one before it, such as 11 on 10. A parent's
    // index is lower than its child's, so the parent is listed first.
    for (int i = 0; i < kBones; ++i)
    {
        // Bone 0 is the root; 1 to 9 the spine; then three limbs of 10 hanging off the spine.
        const int parent = i == 0 ? -1 : (i < 10 ? i - 1 : (i % 10 == 0 ? (i / 10) * 3 : i - 1));
        // The root is written without a "parent" key. The rotations run from 0 to 6 and repeat
        // every seven bones.
        bones += fmt::format(R"({}{{"name": "b{}"{}, "x": 12, "rotation": {}}})", i ? "," : "", i,
                             parent < 0 ? "" : fmt::format(R"(, "parent": "b{}")", parent), i % 7);
        // The rotation begins and ends at 0, so it loops without a jump. The root's x moves
        // through 10 and 20 to 30 and starts over with each loop.
        timelines += fmt::format(R"({}"b{}": {{"rotate": [{{"time": 0, "value": 0}}, {{"time": 0.3, "value": 20}},
            {{"time": 0.6, "value": -15}}, {{"time": 1, "value": 0}}]{}}})",
                                 i ? "," : "", i,
                                 i == 0 ? R"(, "translate": [{"time": 0}, {"time": 0.3, "x": 10}, {"time": 0.6, "x": 20}, {"time": 1, "x": 30}])"
                                        : "");
    }
    for (int i = 0; i < kSlots; ++i)
    {
        // Adding 10 skips the spine, so just the limb bones 10 to 39 carry slots.
        slots += fmt::format(R"({}{{"name": "s{}", "bone": "b{}", "attachment": "part{}"}})", i ? "," : "", i, i + 10, i);
        // The same part name is used by the slot, the skin and the atlas region; renaming it in
        // one place breaks the lookup in the others.
        skin += fmt::format(R"({}"s{}": {{"part{}": {{"width": 16, "height": 16, "rotation": 10}}}})", i ? "," : "", i, i);
    }
    // In a format string doubled braces stand for literal ones, even inside a raw string. The four
    // single pairs take the lists in argument order.
    return fmt::format(R"({{"bones": [{}], "slots": [{}], "skins": {{"default": {{{}}}}},
        "animations": {{"walk": {{"bones": {{{}}}}}}}}})",
                       bones, slots, skin, timelines);
}

// The skeleton layer alone, its page without texture.
struct LayerSkeleton
{
    // Each step that fails returns early, and pose is set last, so a non-null pose means that the
    // atlas, the data and the state were all made. The benchmarks test only that.
    LayerSkeleton()
    {
        const std::string atlasText = AtlasText();
        std::string error;
        atlas = skeleton::Atlas::Read(atlasText.data(), int32_t(atlasText.size()), "", nullptr, error);
        if (!atlas)
            return;
        skeleton::SkeletonJson reader(atlas.get());
        data = reader.ReadSkeletonData(SkeletonText());
        if (!data)
            return;
        auto mixing = std::make_shared<skeleton::AnimationStateData>(data);
        mixing->SetDefaultMix(0.5f);
        state = std::make_unique<skeleton::AnimationState>(mixing);
        state->SetAnimation(0, data->FindAnimation("walk"), true);
        pose = std::make_unique<skeleton::Skeleton>(data);
        // This is a setting of the Bone class, not of this skeleton, and BM_HundredPhysicsRigs
        // sets it to false. Benchmarks run in one process, so it is set again here, before the
        // first world transform is computed.
        skeleton::Bone::SetYDown(true);
    }
    // The order matters: the animation time advances, Apply writes the animated values into the
    // pose, the pose is told the elapsed time, and only then are the world transforms computed
    // from the result. Computing them earlier would show the previous step's values.
    void Step()
    {
        state->Update(0.016f);
        state->Apply(*pose);
        pose->Update(0.016f);
        pose->UpdateWorldTransform(skeleton::Physics::Update);
    }

    // Members are destroyed in reverse order, so the pose and the state go first and the atlas,
    // which the reader was given as a bare pointer, goes last.
    std::unique_ptr<skeleton::Atlas> atlas;
    std::shared_ptr<skeleton::SkeletonData> data;
    std::unique_ptr<skeleton::AnimationState> state;
    std::unique_ptr<skeleton::Skeleton> pose;
};

void BM_ApplyAndWorldTransforms(benchmark::State& state)
{
    LayerSkeleton skeleton;
    if (!skeleton.pose)
    {
        state.SkipWithError("the benchmark skeleton did not load");
        return;
    }
    // The animation time carries on from one iteration to the next. The walk lasts 1 s, so at 16
    // ms a step one loop takes about 62 iterations, and the result is an average over the whole
    // movement.
    for (auto _ : state)
    {
        skeleton.Step();
        // Reading the last bone, at the end of a limb, gives the computed transforms a visible
        // use, so the compiler cannot discard them.
        benchmark::DoNotOptimize(skeleton.pose->GetBones().back().worldX);
    }
    state.counters["bones"] = kBones;
}
BENCHMARK(BM_ApplyAndWorldTransforms)->Unit(benchmark::kMicrosecond);

void BM_RenderCommands(benchmark::State& state)
{
    LayerSkeleton skeleton;
    if (!skeleton.pose)
    {
        state.SkipWithError("the benchmark skeleton did not load");
        return;
    }
    // The renderer needs world transforms, so the pose is stepped once. It is not changed
    // afterwards, and each iteration builds the commands of the same pose.
    skeleton.Step();
    skeleton::SkeletonRenderer renderer;
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.Render(*skeleton.pose).size());
    state.counters["slots"] = kSlots;
    // One more render outside the timed loop, just to report how many commands the 30 slots end up
    // as.
    state.counters["commands"] = double(renderer.Render(*skeleton.pose).size());
}
BENCHMARK(BM_RenderCommands)->Unit(benchmark::kMicrosecond);

// A clock that stands still until SpriteScene::Update moves it, so the animation advances by the
// same amount each frame however long the frame really takes.
class StepClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    // In nanoseconds: the clock starts at 1,000 s rather than at zero.
    std::atomic<int64_t> now{1'000'000'000'000};
};

constexpr const char* kCharacterAtlas = "skin.png\nsize: 64,64\nskin\nbounds: 0,0,64,64\n";

std::string CharacterBinary()
{
    // A file that cannot be read becomes an empty string, which the callers turn into a skipped
    // benchmark.
    return krwtest::ReadSourceFile("bench/skeleton_fixture/character.skel").value_or(std::string());
}

void BM_MeshCharacterBinaryLoad(benchmark::State& state)
{
    const std::string bytes = CharacterBinary();
    std::string error;
    const auto atlas = skeleton::Atlas::Read(kCharacterAtlas, int32_t(std::strlen(kCharacterAtlas)), "", nullptr, error);
    // The span only points into bytes, which must therefore stay alive and unchanged for as long
    // as the span is read.
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Loads the character once before timing, so a bad file causes a skip instead of a measurement
    // of failing loads. The atlas is tested first because the reader is built from it.
    if (bytes.empty() || !atlas || !skeleton::SkeletonBinary(atlas.get()).ReadSkeletonData(span))
    {
        state.SkipWithError("the mesh character did not load");
        return;
    }
    for (auto _ : state)
    {
        // A new reader is made for each load, while the atlas is parsed once outside the loop. The
        // loaded data is a temporary, so letting go of it is timed too.
        skeleton::SkeletonBinary reader(atlas.get());
        benchmark::DoNotOptimize(reader.ReadSkeletonData(span));
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_MeshCharacterBinaryLoad)->Unit(benchmark::kMicrosecond);

void BM_MeshCharacterPose(benchmark::State& state)
{
    const std::string bytes = CharacterBinary();
    std::string error;
    const auto atlas = skeleton::Atlas::Read(kCharacterAtlas, int32_t(std::strlen(kCharacterAtlas)), "", nullptr, error);
    // A missing atlas also gives null data, so the single test below covers both failures.
    std::shared_ptr<skeleton::SkeletonData> data =
        atlas ? skeleton::SkeletonBinary(atlas.get())
                    .ReadSkeletonData({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})
              : nullptr;
    if (!data)
    {
        state.SkipWithError("the mesh character did not load");
        return;
    }
    auto mixing = std::make_shared<skeleton::AnimationStateData>(data);
    skeleton::AnimationState animation(mixing);
    animation.SetAnimation(0, data->FindAnimation("walk"), true);
    skeleton::Skeleton pose(data);
    skeleton::SkeletonRenderer renderer;
    skeleton::Bone::SetYDown(true);
    // Unlike LayerSkeleton::Step, this loop does not call Update on the pose itself; only the
    // animation is given the elapsed time.
    for (auto _ : state)
    {
        animation.Update(0.016f);
        animation.Apply(pose);
        pose.UpdateWorldTransform(skeleton::Physics::Update);
        benchmark::DoNotOptimize(renderer.Render(pose).size());
    }
}
BENCHMARK(BM_MeshCharacterPose)->Unit(benchmark::kMicrosecond);

// Filled by position in the benchmarks, so the order of the fields matters.
struct SceneSkeleton
{
    std::string file;
    std::string bytes;
    std::string atlas;
    // Must be the page name on the first line of the atlas text, sheet.png or skin.png, and
    // imageSide must agree with the size given there, 256 or 64.
    std::string image;
    int imageSide;
};

// The command scene with 100 sprites of the skeleton on a grid, on the camera.
class SpriteScene : public krwbench::CommandScene
{
public:
    // _made turns true only after all 100 sprites have been created and added. An early return
    // leaves it false, and the destructor clears away the sprites added so far.
    explicit SpriteScene(const SceneSkeleton& skeleton)
        : CommandScene({.name = "skeleton", .image = skeleton.image, .imageSide = skeleton.imageSide})
    {
        if (!Usable() || skeleton.bytes.empty())
            return;
        // StepClock holds an atomic and cannot be copied, so the time manager works with this very
        // object. The clock is in place before the first sprite is created.
        CTimeMgr::CreateInstance(_clock);
        // The skeleton and atlas files must be on disk before the sprites are created, since
        // Create is given only their names.
        krwbench::WriteFile(GameDir() / ("Data/Images/" + skeleton.file), skeleton.bytes);
        krwbench::WriteFile(GameDir() / "Data/Images/walker.atlas", skeleton.atlas);
        // Widens the name character by character, which is correct only for plain ASCII names such
        // as the two used here.
        const std::wstring file(skeleton.file.begin(), skeleton.file.end());
        for (int i = 0; i < 100; ++i)
        {
            std::shared_ptr<NSprite_Spine> sprite =
                NSprite_Spine::Create(fmt::format(L"walker{}", i), file, L"walker.atlas", L"walk");
            if (!sprite || !CObjMgr::GetInstance().AddToEntities(sprite))
                return;
            CTransform* transform = sprite->GetState().FindComponent<CTransform>();
            // Ten columns 120 apart and ten rows 70 apart: sprite 37 stands at 64 + 7 * 120 = 904
            // and 40 + 3 * 70 = 250, and the last one at 1144, 670, within the 1280 x 720 window.
            transform->SetPositionAtCreateOriginXY(float(64 + (i % 10) * 120), float(40 + (i / 10) * 70));
        }
        _made = true;
    }
    ~SpriteScene()
    {
        // The sprites are removed while the time manager still exists. That manager must then be
        // destroyed in this body, because _clock, which it was given, is a member and goes as soon
        // as the body ends.
        if (CObjMgr::Exists())
        {
            CObjMgr::GetInstance().RemoveEntities();
            CObjMgr::GetInstance().RemoveDead();
        }
        if (CTimeMgr::Exists())
            CTimeMgr::DestroyInstance();
    }
    bool Made() const { return _made; }
    void Update()
    {
        // Moves the clock by 16 ms before the time manager registers the frame and the objects
        // update. In another order the sprites would advance by the time of an earlier frame.
        _clock.now += 16'000'000;
        CTimeMgr::GetInstance().AddUpdateFrame();
        CObjMgr::GetInstance().Update();
    }

private:
    StepClock _clock;
    bool _made = false;
};

void BM_HundredSprites(benchmark::State& state)
{
    SpriteScene scene({"walker.json", SkeletonText(), AtlasText(), "sheet.png", 256});
    if (!scene.Made())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or the sprites were not made");
        return;
    }
    krwbench::TimeRenderFrames(state, [&scene] { scene.Update(); });
}
BENCHMARK(BM_HundredSprites)->ArgName("glFinish")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void BM_HundredMeshCharacters(benchmark::State& state)
{
    // The same scene class with binary skeleton data. If the character file could not be read, the
    // bytes are empty, the scene is not made, and the benchmark is skipped.
    SpriteScene scene({"walker.skel", CharacterBinary(), kCharacterAtlas, "skin.png", 64});
    if (!scene.Made())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or the sprites were not made");
        return;
    }
    krwbench::TimeRenderFrames(state, [&scene] { scene.Update(); });
}
BENCHMARK(BM_HundredMeshCharacters)->ArgName("glFinish")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The exports folder: KIRROW_SKELETON_EXPORTS, else shared/skeleton-exports beside the source
// tree or beside a folder above it; empty when there is none.
std::filesystem::path ExportsFolder()
{
    // A variable that is unset or empty falls through to the search. A set one is returned without
    // checking that the folder exists.
    if (const char* named = std::getenv("KIRROW_SKELETON_EXPORTS"); named && *named)
        return named;
    // With an error code, is_directory reports a folder it cannot examine as false instead of
    // throwing.
    std::error_code error;
    // Looks beside the source tree, then beside each folder above it: for /a/b/c it tries /a/b, /a
    // and / in turn. It stops at the root, which is its own parent, or at an empty path.
    for (std::filesystem::path dir = krwtest::SourceTreePath(); !dir.empty() && dir != dir.parent_path();
         dir = dir.parent_path())
        if (std::filesystem::is_directory(dir.parent_path() / "shared" / "skeleton-exports", error))
            return dir.parent_path() / "shared" / "skeleton-exports";
    return {};
}

void BM_HundredPhysicsRigs(benchmark::State& state)
{
    const std::filesystem::path folder = ExportsFolder() / "4.2" / "celestial-circus";
    const std::optional<std::string> atlasText = krwtest::ReadFileBytes(folder / "celestial-circus.atlas");
    const std::optional<std::string> bytes = krwtest::ReadFileBytes(folder / "celestial-circus-pro.skel");
    if (!atlasText || !bytes)
    {
        state.SkipWithError("no shared/skeleton-exports/4.2/celestial-circus (KIRROW_SKELETON_EXPORTS names it)");
        return;
    }
    std::string error;
    const auto atlas = skeleton::Atlas::Read(atlasText->data(), int32_t(atlasText->size()), "", nullptr, error);
    std::shared_ptr<skeleton::SkeletonData> data =
        atlas ? skeleton::SkeletonBinary(atlas.get())
                    .ReadSkeletonData({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()})
              : nullptr;
    // Checking for "swing" here means the lookup for each rig below is known to find it.
    if (!data || !data->FindAnimation("swing"))
    {
        state.SkipWithError("celestial-circus-pro.skel did not load");
        return;
    }
    // Changes the setting for the whole Bone class, so other benchmarks that pose a skeleton
    // directly set their own value first.
    skeleton::Bone::SetYDown(false);
    // The skeleton data and the mixing table are shared by all 100 rigs; each rig has just its own
    // animation state and pose.
    auto mixing = std::make_shared<skeleton::AnimationStateData>(data);
    constexpr int kRigs = 100;
    std::vector<std::unique_ptr<skeleton::AnimationState>> animations;
    std::vector<std::unique_ptr<skeleton::Skeleton>> rigs;
    for (int i = 0; i < kRigs; ++i)
    {
        animations.push_back(std::make_unique<skeleton::AnimationState>(mixing));
        animations.back()->SetAnimation(0, data->FindAnimation("swing"), true);
        rigs.push_back(std::make_unique<skeleton::Skeleton>(data));
        rigs.back()->SetToSetupPose();
    }
    constexpr double kFrame = 1.0 / 60.0;
    for (auto _ : state)
    {
        // The same order of calls as in LayerSkeleton::Step. The pose's own Update passes on the
        // 1/60 s, so physics has elapsed time to work with. One iteration covers all 100 rigs;
        // divide the result by 100 for the cost of one.
        for (int i = 0; i < kRigs; ++i)
        {
            animations[size_t(i)]->Update(kFrame);
            animations[size_t(i)]->Apply(*rigs[size_t(i)]);
            rigs[size_t(i)]->Update(kFrame);
            rigs[size_t(i)]->UpdateWorldTransform(skeleton::Physics::Update);
        }
        benchmark::DoNotOptimize(rigs.back()->GetBones().back().worldX);
    }
}
BENCHMARK(BM_HundredPhysicsRigs)->Unit(benchmark::kMillisecond);

} // namespace
