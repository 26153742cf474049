// The skeleton layer on its own: the atlas reader and its page loading, the JSON reader and
// what it refuses or skips, posing (world transforms, key sampling, attachment keys),
// cross-fading, and the render commands of a pose.

#include "sprites/SkeletonFixture.h"

#include "buffers/Texture.h"
#include "foundation/Log.h"
#include "sprites/skeleton/AnimationState.h"
#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "sprites/skeleton/SkeletonRenderer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

using namespace krw;
using namespace krw::skeleton;

namespace {

// Gives every page a texture, except the images named missing; records what it was asked.
class RecordingLoader : public TextureLoader
{
public:
    // Notes the path before deciding anything, so an image that gives no texture still shows up as
    // asked for. A page whose path holds "missing" is left untouched. The page gets only a raw
    // pointer, while ownership stays in textures, so the loader has to live as long as anything
    // uses its pages.
    void Load(AtlasPage& page, const std::string& path) override
    {
        loaded.push_back(path);
        if (path.find("missing") != std::string::npos)
            return;
        textures.push_back(std::make_shared<Texture>());
        page.texture = textures.back().get();
    }
    // Frees nothing: the texture stays alive in textures, so a test can still compare the pointers
    // after the atlas is gone.
    void Unload(Texture* texture) override { unloaded.push_back(texture); }

    // Full paths in the order the pages asked for them, failed ones included.
    std::vector<std::string> loaded;
    std::vector<Texture*> unloaded;
    // One entry for each texture handed out. Paths with "missing" add none, so an index here
    // matches the page index only while no page has failed.
    std::vector<std::shared_ptr<Texture>> textures;
};

// Page names are resolved against the fixed folder /images/hero, which is why the tests expect
// paths such as /images/hero/one.png. A refused text gives a null result and its reason in error.
std::unique_ptr<Atlas> ReadAtlas(const std::string& text, RecordingLoader& loader, std::string& error)
{
    return Atlas::Read(text.data(), int32_t(text.size()), "/images/hero", &loader, error);
}

class SkeletonLayerTest : public ::testing::Test
{
protected:
    // Other tests leave the process-wide switch on.
    void SetUp() override { Bone::SetYDown(false); }
    // The y direction is static state of Bone, and a test here may end with it switched to down,
    // so it is put back for whatever runs next in the process.
    void TearDown() override { Bone::SetYDown(false); }

    krwtest::LogCapture _log;
    // Lives in the base fixture, so it outlasts both the atlases local to a test and the one held
    // by the derived render fixture. Destroying an atlas calls Unload on it.
    RecordingLoader _loader;
};

// An aggregate, so that a table row can spell out a whole region in braces. The braces are
// positional: adding or moving a field means changing Fields and each expected row in the same
// order.
struct RegionFields
{
    int x, y, width, height;
    bool rotated;
    float offsetX, offsetY, originalWidth, originalHeight;
    float u, v, u2, v2;
};

RegionFields Fields(const AtlasRegion& r)
{
    return {r.x, r.y, r.width, r.height, r.rotated, r.offsetX, r.offsetY, r.originalWidth, r.originalHeight,
            r.u, r.v, r.u2, r.v2};
}

// Takes the actual fields first and the expected ones second. Whole pixels and offsets are
// compared exactly. The texture coordinates come from divisions and are allowed a few units of
// rounding.
void ExpectFields(const RegionFields& a, const RegionFields& b, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height, a.rotated), std::tie(b.x, b.y, b.width, b.height, b.rotated));
    EXPECT_EQ(std::tie(a.offsetX, a.offsetY, a.originalWidth, a.originalHeight),
              std::tie(b.offsetX, b.offsetY, b.originalWidth, b.originalHeight));
    EXPECT_FLOAT_EQ(a.u, b.u);
    EXPECT_FLOAT_EQ(a.v, b.v);
    EXPECT_FLOAT_EQ(a.u2, b.u2);
    EXPECT_FLOAT_EQ(a.v2, b.v2);
}

TEST_F(SkeletonLayerTest, AtlasRegionsInEverySpelling)
{
    // With bounds 8,4,16,8 on the 64 x 32 page, u runs from 8/64 to (8+16)/64 and v from 4/32 to
    // (4+8)/32. Turned a quarter, the extents swap, so u ends at (8+8)/64 and v at (4+16)/32,
    // while width and height stay 16 and 8. The row near the largest int expects the far corner
    // 2147483000 + 2000 = 2147485000, more than a 32-bit int holds, hence the 64-bit literals.
    const struct
    {
        const char* what;
        const char* region;
        RegionFields expected;
    } cases[] = {
        {"bounds and offsets", "bounds: 8, 4, 16, 8\noffsets: 1, 2, 20, 10",
         {8, 4, 16, 8, false, 1, 2, 20, 10, 8 / 64.f, 4 / 32.f, 24 / 64.f, 12 / 32.f}},
        {"xy, size, offset and orig", "xy: 8, 4\nsize: 16, 8\noffset: 1, 2\norig: 20, 10",
         {8, 4, 16, 8, false, 1, 2, 20, 10, 8 / 64.f, 4 / 32.f, 24 / 64.f, 12 / 32.f}},
        {"no blanks after the colons", "bounds:8,4,16,8\noffsets:1,2,20,10\nindex:3",
         {8, 4, 16, 8, false, 1, 2, 20, 10, 8 / 64.f, 4 / 32.f, 24 / 64.f, 12 / 32.f}},
        {"nothing stripped", "bounds: 8,4,16,8", {8, 4, 16, 8, false, 0, 0, 16, 8, 8 / 64.f, 4 / 32.f, 24 / 64.f, 12 / 32.f}},
        // Turned a quarter, the region covers 8 by 16 pixels of the page.
        {"rotated", "bounds: 8,4,16,8\nrotate: true", {8, 4, 16, 8, true, 0, 0, 16, 8, 8 / 64.f, 4 / 32.f, 16 / 64.f, 20 / 32.f}},
        {"rotated in degrees", "rotate: 90\nbounds: 8,4,16,8\nunknown: key",
         {8, 4, 16, 8, true, 0, 0, 16, 8, 8 / 64.f, 4 / 32.f, 16 / 64.f, 20 / 32.f}},
        // Upside down it covers its own width and height; three quarters as one.
        {"upside down", "bounds: 8,4,16,8\nrotate: 180", {8, 4, 16, 8, false, 0, 0, 16, 8, 8 / 64.f, 4 / 32.f, 24 / 64.f, 12 / 32.f}},
        {"three quarters", "bounds: 8,4,16,8\nrotate: 270", {8, 4, 16, 8, true, 0, 0, 16, 8, 8 / 64.f, 4 / 32.f, 16 / 64.f, 20 / 32.f}},
        {"the older spelling turned", "xy: 8, 4\nsize: 16, 8\norig: 16, 8\noffset: 0, 0\nrotate: true\nsplit: 1, 1, 1, 1\npad: 0, 0, 0, 0\nindex: -1",
         {8, 4, 16, 8, true, 0, 0, 16, 8, 8 / 64.f, 4 / 32.f, 16 / 64.f, 20 / 32.f}},
        // Its far corner lies past the largest int.
        {"near the largest int", "bounds: 2147483000,2147483000,2000,1000",
         {2147483000, 2147483000, 2000, 1000, false, 0, 0, 2000, 1000, 2147483000 / 64.f, 2147483000 / 32.f,
          float(int64_t{2147485000}) / 64.f, float(int64_t{2147484000}) / 32.f}},
    };
    for (const auto& c : cases)
    {
        std::string error;
        // Each case sits behind the same page header, so the header's properties, among them the
        // unknown key "other", must be got past before region r begins. The size given here is
        // what the expected coordinates are divided by.
        const auto atlas = ReadAtlas(fmt::format("page.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear, Linear\n"
                                                 "repeat: none\npma: true\nscale: 0.5\nother: 1, 2\nr\n{}\n",
                                                 c.region),
                                     _loader, error);
        // Stops the test here on failure, because the lines below dereference the atlas and the
        // region.
        ASSERT_TRUE(atlas) << c.what << ": " << error;
        ASSERT_TRUE(atlas->FindRegion("r")) << c.what;
        ExpectFields(Fields(*atlas->FindRegion("r")), c.expected, c.what);
        EXPECT_TRUE(atlas->GetPages()[0].pma);
    }
}

TEST_F(SkeletonLayerTest, PagesLoadBesideTheAtlasAndAreGivenBackWithIt)
{
    std::string error;
    // The blank line ends the first page. Without it, two.png would stand where a region name is
    // expected instead of opening a second page.
    auto atlas = ReadAtlas("one.png\nsize: 8,8\na\nbounds: 0,0,8,8\n\ntwo.png\nsize: 16,16\nb\nbounds: 0,0,16,16\n",
                           _loader, error);
    ASSERT_TRUE(atlas) << error;
    EXPECT_EQ(_loader.loaded, (std::vector<std::string>{"/images/hero/one.png", "/images/hero/two.png"}));
    ASSERT_EQ(atlas->GetPages().size(), 2u);
    EXPECT_EQ(atlas->FindRegion("a")->page, 0);
    EXPECT_EQ(atlas->FindRegion("b")->page, 1);
    // Both pages got a texture, so the loader's second texture belongs to the second page.
    EXPECT_EQ(atlas->FindRegion("b")->atlasPage->texture, _loader.textures[1].get());
    EXPECT_TRUE(_loader.unloaded.empty());
    // Destroying the atlas is what gives the textures back, one Unload for each page in page
    // order. The check just before shows that none was given back earlier.
    atlas.reset();
    EXPECT_EQ(_loader.unloaded, (std::vector<Texture*>{_loader.textures[0].get(), _loader.textures[1].get()}));
}

TEST_F(SkeletonLayerTest, PagesThatGiveNoTexture)
{
    std::string error;
    const auto atlas = ReadAtlas("missing.png\nsize: 8,8\na\nbounds: 0,0,8,8\n\n../up.png\nsize: 8,8\nb\nbounds: 0,0,8,8\n\n"
                                 "/abs.png\nsize: 8,8\nc\nbounds: 0,0,8,8\n",
                                 _loader, error);
    // A page without a texture does not make the atlas fail; reading goes on with the pages after
    // it.
    ASSERT_TRUE(atlas) << error;
    // The two names that leave the folder are never asked for.
    EXPECT_EQ(_loader.loaded, (std::vector<std::string>{"/images/hero/missing.png"}));
    for (const AtlasPage& page : atlas->GetPages())
        EXPECT_EQ(page.texture, nullptr) << page.name;
    // Exactly one log line for each refused page. The image that simply was not found is a
    // different case: its name was accepted and passed to the loader.
    EXPECT_EQ(_log.Count(L"atlas page refused, its name leaves the atlas folder: ../up.png"), 1u);
    EXPECT_EQ(_log.Count(L"atlas page refused, its name leaves the atlas folder: /abs.png"), 1u);
    // Their regions are still known; they draw nothing.
    EXPECT_TRUE(atlas->FindRegion("b"));
}

TEST_F(SkeletonLayerTest, AtlasTextThatIsRefusedOrTrimmed)
{
    const struct
    {
        const char* text;
        const char* reason;
    } refused[] = {
        {"size: 8,8\npage.png\n", "atlas line 1: a property before the first page"},
        {"page.png\nsize: 8\n", "atlas line 2: a page size is two whole numbers"},
        {"page.png\na\nbounds: 1,2,3\n", "atlas line 3: expected whole numbers"},
        {"page.png\na\nbounds: 0,0,-4,4\n", "a region size is not negative"},
        {"page.png\na\nrotate: 45\n", "atlas line 3: rotate is true, false or a whole multiple of 90 degrees"},
        {"page.png\na\nrotate: yes\n", "rotate is true, false or a whole multiple of 90 degrees"},
        {"page.png\na\noffsets: 0,0,nan,4\n", "expected numbers"},
    };
    for (const auto& c : refused)
    {
        std::string error;
        EXPECT_FALSE(ReadAtlas(c.text, _loader, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }

    std::string many = "page.png\nsize: 4,4\n";
    // The loop runs through kMaxRegions itself, so the text holds one region more than allowed:
    // 10001 against a limit of 10000.
    for (size_t i = 0; i <= Atlas::kMaxRegions; ++i)
        many += "r" + std::to_string(i) + "\nbounds: 0,0,1,1\n";
    std::string error;
    EXPECT_FALSE(ReadAtlas(many, _loader, error));
    EXPECT_NE(error.find("more than 10000 regions"), std::string::npos) << error;

    // A region that reaches past its page is taken as written, without a line of its own.
    _log.Clear();
    const auto atlas = ReadAtlas("page.png\nsize: 16,16\nin\nbounds: 0,0,16,16\nout\nbounds: 8,8,16,4\n", _loader, error);
    ASSERT_TRUE(atlas) << error;
    EXPECT_TRUE(atlas->FindRegion("in"));
    const AtlasRegion* out = atlas->FindRegion("out");
    ASSERT_TRUE(out);
    // On the 16 x 16 page, bounds 8,8,16,4 give u = 8/16 = 0.5, u2 = (8+16)/16 = 1.5 and v2 =
    // (8+4)/16 = 0.75. The value above 1 is kept and not clamped to the page edge.
    EXPECT_FLOAT_EQ(out->u, 0.5f);
    EXPECT_FLOAT_EQ(out->u2, 1.5f);
    EXPECT_FLOAT_EQ(out->v2, 0.75f);
    // The log was cleared just before this atlas was read, so only lines written since then are
    // looked at.
    for (const krwtest::LogCapture::Line& line : _log.Lines())
        EXPECT_NE(line.type, LogType::Warning) << line.text;
}

// ---- the JSON reader

struct ReadResult
{
    // Null when the document was refused; error then says why.
    std::shared_ptr<SkeletonData> data;
    std::string error;
    std::vector<std::string> skipped;
};

// Copies everything out of the reader, which ends with this call. Attachments in the result point
// at regions owned by the atlas, so the atlas must outlive the data. Without an atlas, only
// documents whose regions do not matter to the test are read.
ReadResult Read(const std::string& json, const Atlas* atlas = nullptr)
{
    SkeletonJson reader(atlas);
    ReadResult result;
    result.data = reader.ReadSkeletonData(json);
    result.error = reader.GetError();
    result.skipped = reader.GetSkipped();
    return result;
}

TEST_F(SkeletonLayerTest, TheFixtureReads)
{
    std::string error;
    const auto atlas = ReadAtlas(skeletontest::kHeroAtlas, _loader, error);
    ASSERT_TRUE(atlas) << error;
    const ReadResult read = Read(skeletontest::kHeroJson, atlas.get());
    ASSERT_TRUE(read.data) << read.error;
    EXPECT_TRUE(read.skipped.empty());
    const SkeletonData& data = *read.data;
    ASSERT_EQ(data.bones.size(), 3u);
    // A parent is stored as an index into the bone list, and it is always smaller than the bone's
    // own, since a parent listed later is refused.
    EXPECT_EQ(data.bones[2].parent, 1);
    EXPECT_EQ(data.bones[2].y, 40.f);
    EXPECT_EQ(data.bones[2].scaleX, 1.f);
    ASSERT_EQ(data.slots.size(), 3u);
    EXPECT_EQ(data.slots[2].blend, SlotBlend::Additive);
    EXPECT_EQ(data.slots[2].bone, 2);
    const Skin* skin = data.DefaultSkin();
    ASSERT_TRUE(skin);
    // A skin keeps one attachment list for each slot index, so this is the list of slot 1, whose
    // two entries are alternatives for the same slot.
    ASSERT_EQ(skin->attachments[1].size(), 2u);
    EXPECT_EQ(data.slots[1].attachmentName, "head");
    // Compared by address: the attachment refers to the atlas's own region, not to a copy of it.
    EXPECT_EQ(skin->Find(1, "head2")->region, atlas->FindRegion("head2"));
    EXPECT_EQ(skin->Find(2, "glow")->x, 40.f);
    ASSERT_TRUE(data.FindAnimation("walk"));
    EXPECT_FLOAT_EQ(data.FindAnimation("walk")->duration, 1.f);
    EXPECT_FLOAT_EQ(data.FindAnimation("idle")->duration, 2.f);
    EXPECT_EQ(data.FindAnimation("run"), nullptr);
}

TEST_F(SkeletonLayerTest, MalformedSkeletonsFailWithTheirReason)
{
    // The numbers fail at two different stages. 1e999 is too large even for a double, so the JSON
    // parser rejects it. 1e39 parses as a double but lies beyond the largest float, about 3.4e38,
    // so the reader rejects it and can name the bone and the field.
    const struct
    {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"({"bones": [)", "parse error"},
        {R"([1, 2])", "the document is not a JSON object"},
        {R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})", "bone a: parent b is unknown or listed after it"},
        {R"({"bones": [{"name": "a", "parent": "a"}]})", "bone a: parent a is unknown or listed after it"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})", "slot s: bone x is unknown"},
        {R"({"bones": [{"name": "a", "x": 1e999}]})", "number overflow"},
        {R"({"bones": [{"name": "a", "x": 1e39}]})", "bone a: 'x' is not a finite number"},
        {R"({"bones": [{"name": "a", "rotation": "ten"}]})", "bone a: 'rotation' is not a number"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": {"default": {"s": {"r": {"width": 1e40}}}}})", "attachment r of slot s: 'width' is not a finite number"},
        {R"({"bones": [{"name": "a"}], "skins": {"default": {"nope": {}}}})", "skin default: slot nope is unknown"},
        {R"({"bones": [{"name": "a"}], "animations": {"run": {"bones": {"b": {}}}}})", "animation run, bone b: the bone is unknown"},
        {R"({"bones": [{"name": "a"}], "animations": {"run": {"bones": {"a": {"rotate": [{"time": -1e39}]}}}}})",
         "'time' is not a finite number"},
        {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "bone a: listed twice"},
    };
    for (const auto& c : cases)
    {
        const ReadResult read = Read(c.json);
        // A failure leaves no partly filled skeleton behind, only the message.
        EXPECT_FALSE(read.data) << c.json;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.json << "\n" << read.error;
    }
}

TEST_F(SkeletonLayerTest, CountsBeyondTheBoundsFail)
{
    std::string bones = R"({"bones": [)";
    // Counts up to and including kMaxBones, giving 10001 bones, the smallest number that has to
    // fail. The message is compared whole, so it must carry the real count.
    for (size_t i = 0; i <= SkeletonJson::kMaxBones; ++i)
        bones += fmt::format(R"({}{{"name": "b{}"}})", i ? "," : "", i);
    bones += "]}";
    ReadResult read = Read(bones);
    EXPECT_FALSE(read.data);
    EXPECT_EQ(read.error, "10001 bones, more than 10000");

    std::string keys = R"({"bones": [{"name": "a"}], "animations": {"run": {"bones": {"a": {"rotate": [)";
    // The keys are empty objects, enough to be counted, and there is one more than the limit of
    // 100000. These strings are appended without formatting, so their braces are single, unlike
    // those of the bones above.
    for (size_t i = 0; i <= SkeletonJson::kMaxKeys; ++i)
        keys += i ? ",{}" : "{}";
    keys += "]}}}}}";
    read = Read(keys);
    EXPECT_FALSE(read.data);
    EXPECT_EQ(read.error, "more than 100000 keys");
}

TEST_F(SkeletonLayerTest, BlendNamesAndUnknownOnesDrawnAsNormal)
{
    const struct
    {
        const char* name;
        SlotBlend blend;
    } cases[] = {
        {"normal", SlotBlend::Normal},     {"additive", SlotBlend::Additive}, {"multiply", SlotBlend::Multiply},
        {"screen", SlotBlend::Screen},     {"", SlotBlend::Normal},           {"overlay", SlotBlend::Normal},
        {"Additive", SlotBlend::Normal},   {"lighten", SlotBlend::Normal},
    };
    std::string slots;
    // All the names go into one document, a slot for each, so slot i answers for row i below.
    for (size_t i = 0; i < std::size(cases); ++i)
        slots += fmt::format(R"({}{{"name": "s{}", "bone": "a", "blend": "{}"}})", i ? "," : "", i, cases[i].name);
    const ReadResult read = Read(fmt::format(R"({{"bones": [{{"name": "a"}}], "slots": [{}]}})", slots));
    ASSERT_TRUE(read.data) << read.error;
    ASSERT_EQ(read.data->slots.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        // Names are matched with their case: "additive" is known, while "Additive" falls back to
        // Normal just like "overlay" or an empty name.
        EXPECT_EQ(read.data->slots[i].blend, cases[i].blend);
    }
    // Falling back to Normal is not reported as something skipped.
    EXPECT_TRUE(read.skipped.empty());
}

// ---- posing

// Keys of one timeline, linear unless curves says otherwise.
Timeline MakeTimeline(TimelineType type, int32_t index, int32_t stride, std::vector<float> times,
                      std::vector<float> values, std::vector<CurveType> curves = {})
{
    Timeline t;
    t.type = type;
    t.index = index;
    // The number of floats stored for each key: 1 for a rotation, 2 for x and y, 0 for attachment
    // keys, which carry names instead. The values must therefore hold times.size() * stride
    // floats; three translate keys need six.
    t.stride = stride;
    t.curveStride = stride;
    t.times = std::move(times);
    t.values = std::move(values);
    t.curves = std::move(curves);
    // Fills up a short list of curves with Linear. For three times and the single curve Stepped,
    // the result is Stepped, Linear, Linear.
    t.curves.resize(t.times.size(), CurveType::Linear);
    return t;
}

// A skeleton made in code: parent and child bones, each slot a region attachment.
std::shared_ptr<SkeletonData> TwoBones(float parentRotation, float childX)
{
    auto data = std::make_shared<SkeletonData>();
    // The braces hold name, parent index (-1 for none), x, y, rotation and the two scales. The
    // parent comes first because the child refers to it by index 0.
    data->bones.push_back({"parent", -1, 0.f, 0.f, parentRotation, 1.f, 1.f});
    data->bones.push_back({"child", 0, childX, 0.f, 0.f, 1.f, 1.f});
    return data;
}

TEST_F(SkeletonLayerTest, WorldTransformsOfATurnedParent)
{
    // x and y are the child's offset from its parent. The child lies 10 along the x axis of a
    // parent turned by 90 degrees, so it ends up 10 above the parent, or at -10 when y points
    // down.
    const struct
    {
        bool yDown;
        float x, y;
    } cases[] = {{false, 0.f, 10.f}, {true, 0.f, -10.f}};
    for (const auto& c : cases)
    {
        Bone::SetYDown(c.yDown);
        Skeleton skeleton(TwoBones(90.f, 10.f));
        // Moves the bone of this skeleton, not the setup data it was made from. The world values
        // follow only once UpdateWorldTransform has run, so the move has to come before it.
        skeleton.GetBones()[0].x = 5.f;
        skeleton.GetBones()[0].y = 0.f;
        skeleton.UpdateWorldTransform(Physics::Update);
        const Bone& child = skeleton.GetBones()[1];
        EXPECT_NEAR(child.worldX, 5.f + c.x, 1e-4f) << c.yDown;
        EXPECT_NEAR(child.worldY, c.y, 1e-4f) << c.yDown;
        // The child's own x axis points along the parent's turned one.
        EXPECT_NEAR(child.a, 0.f, 1e-6f);
        EXPECT_NEAR(child.c, c.yDown ? -1.f : 1.f, 1e-6f);
    }
}

TEST_F(SkeletonLayerTest, KeysSampledLinearSteppedAndLooping)
{
    auto data = TwoBones(10.f, 0.f);
    // A setup scale other than 1 shows that scale keys multiply it. At 0.5 the key value is 1 + 2
    // * 0.25 = 1.5, which gives 3; at 1.75 it is 1 + 2 * 0.875 = 2.75, which gives 5.5.
    data->bones[1].scaleX = 2.f;
    Animation animation{"a", 2.f, {}};
    animation.timelines.push_back(MakeTimeline(TimelineType::Rotate, 1, 1, {0.f, 1.f, 1.5f, 2.f}, {0.f, 90.f, 350.f, 370.f}));
    animation.timelines.push_back(MakeTimeline(TimelineType::Translate, 1, 2, {0.5f, 1.5f, 2.f},
                                               {10.f, 0.f, 30.f, 4.f, 40.f, 8.f}, {CurveType::Stepped}));
    animation.timelines.push_back(MakeTimeline(TimelineType::Scale, 1, 2, {0.f, 2.f}, {1.f, 1.f, 3.f, 1.f}));
    data->animations.push_back(animation);
    const struct
    {
        float time;
        float rotation, x, y, scaleX;
    } cases[] = {
        {0.f, 0.f, 0.f, 0.f, 2.f},      // before the first translate key: the setup position
        {0.5f, 45.f, 10.f, 0.f, 3.f},   // linear half-way; the stepped key starts
        {1.f, 90.f, 10.f, 0.f, 4.f},    // a stepped key holds until the next
        {1.75f, 360.f, 35.f, 6.f, 5.5f}, // keys move linearly: an export writes a turn past 360 as 370
        {2.5f, 45.f, 10.f, 0.f, 3.f},   // looped: as at 0.5
    };
    Skeleton skeleton(data);
    for (const auto& c : cases)
    {
        // Each time starts from the setup pose. A timeline leaves the bone alone before its first
        // key, so otherwise the position of an earlier case could remain and pass for a sampled
        // one.
        skeleton.SetToSetupPose();
        AnimationState::ApplyAnimation(data->animations[0], c.time, true, skeleton, 1.f, true);
        const Bone& bone = skeleton.GetBones()[1];
        // The remainder brings the difference into -180 to 180, so angles a whole turn apart count
        // as equal and only the direction is checked.
        EXPECT_NEAR(std::remainder(bone.rotation - c.rotation, 360.f), 0.f, 1e-3f) << c.time;
        EXPECT_NEAR(bone.x, c.x, 1e-4f) << c.time;
        EXPECT_NEAR(bone.y, c.y, 1e-4f) << c.time;
        EXPECT_NEAR(bone.scaleX, c.scaleX, 1e-4f) << c.time;
    }
    // The parent has no timeline: its setup pose stays.
    EXPECT_EQ(skeleton.GetBones()[0].rotation, 10.f);
}

TEST_F(SkeletonLayerTest, AttachmentKeysSwitchAtTheirTimeAndNullHides)
{
    auto data = TwoBones(0.f, 0.f);
    SlotData slot;
    slot.name = "s";
    slot.attachmentName = "a";
    data->slots.push_back(slot);
    Skin skin;
    skin.name = "default";
    // One list for the one slot; the names a and b become its entries 0 and 1.
    skin.attachments.resize(1);
    for (const char* name : {"a", "b"})
        skin.attachments[0].emplace_back().name = name;
    data->skins.push_back(skin);
    Animation animation{"a", 2.f, {}};
    Timeline keys = MakeTimeline(TimelineType::Attachment, 0, 0, {0.5f, 1.f, 2.f}, {});
    // The empty name is the key that hides the slot. Before 0.5 no key applies, so the setup
    // attachment a is shown; time 2.5 wraps round to 0.5 and shows b.
    keys.names = {"b", "", "a"};
    // MakeTimeline has already filled the curves with Linear, so they are overwritten here: a name
    // cannot be blended and holds until the next key.
    keys.curves.assign(3, CurveType::Stepped);
    animation.timelines.push_back(keys);
    data->animations.push_back(animation);
    Skeleton skeleton(data);
    const struct
    {
        float time;
        int32_t shown;
    } cases[] = {{0.f, 0}, {0.49f, 0}, {0.5f, 1}, {0.99f, 1}, {1.f, -1}, {1.9f, -1}, {2.5f, 1}};
    for (const auto& c : cases)
    {
        skeleton.SetToSetupPose();
        AnimationState::ApplyAnimation(data->animations[0], c.time, true, skeleton, 1.f, true);
        const Attachment* shown = skeleton.GetSlots()[0].GetAttachment();
        if (c.shown >= 0)
        {
            // A slot that shows nothing compares as an empty name, so a wrong null is reported as
            // a mismatch instead of being dereferenced.
            EXPECT_EQ(shown ? shown->name : "", c.shown ? "b" : "a") << c.time;
        }
        EXPECT_EQ(skeleton.GetSlots()[0].GetAttachment() == nullptr, c.shown < 0) << c.time;
    }
}

TEST_F(SkeletonLayerTest, ANewAnimationFadesInLinearly)
{
    auto data = TwoBones(0.f, 0.f);
    data->animations.push_back({"from", 1.f,
                                {MakeTimeline(TimelineType::Rotate, 1, 1, {0.f}, {170.f}),
                                 MakeTimeline(TimelineType::Translate, 1, 2, {0.f}, {10.f, 0.f})}});
    data->animations.push_back({"to", 1.f,
                                {MakeTimeline(TimelineType::Rotate, 1, 1, {0.f}, {-170.f}),
                                 MakeTimeline(TimelineType::Translate, 1, 2, {0.f}, {30.f, 0.f})}});
    // Made after both animations are in the list. The state is given pointers to its elements, and
    // a later push_back could move them.
    auto mixing = std::make_shared<AnimationStateData>(data);
    // Half a second of fading, so the step of 0.25 below lands exactly in the middle: x is 10 +
    // (30 - 10) / 2 = 20. Each animation has a single key at 0, so its own time does not affect
    // the values.
    mixing->SetDefaultMix(0.5f);
    AnimationState state(mixing);
    Skeleton skeleton(data);
    ASSERT_TRUE(state.SetAnimation(0, &data->animations[0], true));
    state.Update(0.3f);
    // Only an animation that has been shown fades out.
    state.Apply(skeleton);
    ASSERT_TRUE(state.SetAnimation(0, &data->animations[1], true));
    // Tracks run from 0 to kMaxTracks - 1. The refused call must leave track 0 as it was, since
    // the steps below go on with it.
    EXPECT_FALSE(state.SetAnimation(AnimationState::kMaxTracks, &data->animations[1], true));
    const struct
    {
        float delta;
        float x, rotation;
    } steps[] = {
        {0.f, 10.f, 170.f},     // the switch: still the old pose
        {0.25f, 20.f, 180.f},   // half-way: 170 to -170 the short way passes 180
        {0.25f, 30.f, -170.f},  // done
        {0.25f, 30.f, -170.f},
    };
    for (const auto& s : steps)
    {
        // Time moves on first and the pose is taken after it, so each row describes the state at
        // the end of its step. The deltas add up: 0, 0.25, 0.5, 0.75.
        state.Update(s.delta);
        state.Apply(skeleton);
        const Bone& bone = skeleton.GetBones()[1];
        EXPECT_NEAR(bone.x, s.x, 1e-4f);
        EXPECT_NEAR(std::remainder(bone.rotation - s.rotation, 360.f), 0.f, 1e-3f);
    }
    // Once the fade is over the old animation is let go, and the current one has run for the sum
    // of the steps, 0.75.
    EXPECT_EQ(state.GetPrevious(), nullptr);
    EXPECT_FLOAT_EQ(state.GetCurrent(0)->time, 0.75f);
}

// ---- render commands

class SkeletonRenderTest : public SkeletonLayerTest
{
protected:
    // A page of 64 x 16 with the regions given (atlas region lines), one bone at (100, 50).
    void Make(const std::string& regions)
    {
        std::string error;
        // Adds a second page with a region called far to each atlas, so a test can force a change
        // of texture. Each call also adds two textures to the loader, whose list keeps growing
        // over the cases of one test.
        _atlas = ReadAtlas("page.png\nsize: 64,16\n" + regions + "\n\nother.png\nsize: 64,16\nfar\nbounds: 0,0,4,4\n",
                           _loader, error);
        ASSERT_TRUE(_atlas) << error;
        _data = std::make_shared<SkeletonData>();
        _data->bones.push_back({"bone", -1, 100.f, 50.f, 0.f, 1.f, 1.f});
        _data->skins.push_back({});
        _data->skins[0].name = "default";
    }
    void AddSlot(const std::string& region, float width, float height, SlotBlend blend = SlotBlend::Normal)
    {
        SlotData slot;
        slot.name = "s" + std::to_string(_data->slots.size());
        slot.blend = blend;
        RegionAttachment attachment;
        attachment.name = region;
        attachment.region = _atlas->FindRegion(region);
        attachment.width = width;
        attachment.height = height;
        slot.attachmentName = region;
        // Slots and attachment lists grow together, because a slot finds its list by its own
        // index. Adding to one without the other shifts the slots that come after.
        _data->skins[0].attachments.push_back({attachment});
        _data->slots.push_back(std::move(slot));
    }
    // Poses a fresh skeleton from the current data, with world transforms computed before
    // rendering because the quads are built from them. The span refers to the renderer's own
    // storage, so it holds only until the next call.
    std::span<const RenderCommand> Commands()
    {
        _skeleton = std::make_unique<Skeleton>(_data);
        _skeleton->UpdateWorldTransform(Physics::Update);
        return _renderer.Render(*_skeleton);
    }

    // Declared before the data and the skeleton, and so destroyed after them, since the
    // attachments point at its regions.
    std::unique_ptr<Atlas> _atlas;
    std::shared_ptr<SkeletonData> _data;
    std::unique_ptr<Skeleton> _skeleton;
    SkeletonRenderer _renderer;
};

void ExpectFloats(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    // The sizes have to agree before the loop, which indexes both lists by the length of the
    // first.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

TEST_F(SkeletonRenderTest, TheQuadOfARegion)
{
    // The quad is centred on the bone at (100, 50), so 20 x 10 spans 90 to 110 and 45 to 55. For
    // the stripped region the scale is 32/16 = 2. Its left edge is 100 - 16 + 2*2 = 88 and its
    // bottom is 50 - 8 + 1*2 = 44, with the offset counted from the bottom left. The size 8 x 4
    // becomes 16 x 8, up to 104 and 52.
    const struct
    {
        const char* what;
        const char* region;
        float width, height;
        std::vector<float> positions, uvs;
    } cases[] = {
        // Corners: bottom left, top left, top right, bottom right (y up).
        {"plain", "r\nbounds: 0,0,16,8", 20.f, 10.f, {90, 45, 90, 55, 110, 55, 110, 45}, {0, .5f, 0, 0, .25f, 0, .25f, .5f}},
        // Packed 8 x 4 at (2, 1) of a 16 x 8 original, shown twice as large.
        {"stripped", "r\nbounds: 16,0,8,4\noffsets: 2,1,16,8", 32.f, 16.f,
         {88, 44, 88, 52, 104, 52, 104, 44}, {.25f, .25f, .25f, 0, .375f, 0, .375f, .25f}},
        // Turned a quarter counter-clockwise it covers 4 x 8 of the page, its top edge up the
        // left side: the top left corner at the area's bottom left.
        {"rotated", "r\nbounds: 0,0,8,4\nrotate: true", 8.f, 4.f,
         {96, 48, 96, 52, 104, 52, 104, 48}, {1 / 16.f, .5f, 0, .5f, 0, 0, 1 / 16.f, 0}},
        {"turned 90", "r\nbounds: 0,0,8,4\nrotate: 90", 8.f, 4.f,
         {96, 48, 96, 52, 104, 52, 104, 48}, {1 / 16.f, .5f, 0, .5f, 0, 0, 1 / 16.f, 0}},
        // Upside down it covers 8 x 4: the top left corner at the area's bottom right.
        {"turned 180", "r\nbounds: 0,0,8,4\nrotate: 180", 8.f, 4.f,
         {96, 48, 96, 52, 104, 52, 104, 48}, {.125f, 0, .125f, .25f, 0, .25f, 0, 0}},
        // Turned clockwise: the top edge runs down the right side.
        {"turned 270", "r\nbounds: 0,0,8,4\nrotate: 270", 8.f, 4.f,
         {96, 48, 96, 52, 104, 52, 104, 48}, {0, 0, 1 / 16.f, 0, 1 / 16.f, .5f, 0, .5f}},
        {"turned -90", "r\nbounds: 0,0,8,4\nrotate: -90", 8.f, 4.f,
         {96, 48, 96, 52, 104, 52, 104, 48}, {0, 0, 1 / 16.f, 0, 1 / 16.f, .5f, 0, .5f}},
    };
    for (const auto& c : cases)
    {
        Make(c.region);
        AddSlot("r", c.width, c.height);
        const std::span<const RenderCommand> commands = Commands();
        ASSERT_EQ(commands.size(), 1u) << c.what;
        const RenderCommand& command = commands[0];
        EXPECT_EQ(command.vertexCount, 4) << c.what;
        EXPECT_EQ(command.indexCount, 6) << c.what;
        // Two triangles that share the diagonal from corner 0 to corner 2.
        EXPECT_EQ(command.indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0})) << c.what;
        ExpectFloats(command.positions, c.positions, c.what);
        ExpectFloats(command.uvs, c.uvs, c.what);
        // Make has just added two textures, that of page.png and then that of other.png, so the
        // one before last belongs to the page with r. A fixed index would be right only for the
        // first case.
        EXPECT_EQ(command.texture, _loader.textures[_loader.textures.size() - 2].get()) << c.what;
    }
}

TEST_F(SkeletonLayerTest, MeshUvsFollowTheirRegionHoweverItIsPacked)
{
    // A mesh whose corners are its picture's top left, top right, bottom right and bottom
    // left, on a 16 x 8 region at (8, 4) of a 64 x 32 page.
    constexpr const char* kMeshJson = R"({"bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
      "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "r", "hull": 4,
        "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0], "vertices": [0, 8, 16, 8, 16, 0, 0, 0],
        "width": 16, "height": 8}}}}]})";
    // Unturned, the area spans 8/64 to 24/64 across and 4/32 to 12/32 down. After a quarter turn
    // it spans 8/64 to 16/64 and 4/32 to 20/32, that is .125 to .25 and .125 to .625. The
    // picture's top left corner then moves around the area with the rotation.
    const struct
    {
        const char* rotate;
        std::vector<float> uvs;
    } cases[] = {
        {"0", {.125f, .125f, .375f, .125f, .375f, .375f, .125f, .375f}},
        // Turned counter-clockwise into 8 x 16 pixels: the top left at the area's bottom left.
        {"90", {.125f, .625f, .125f, .125f, .25f, .125f, .25f, .625f}},
        {"true", {.125f, .625f, .125f, .125f, .25f, .125f, .25f, .625f}},
        {"180", {.375f, .375f, .125f, .375f, .125f, .125f, .375f, .125f}},
        {"270", {.25f, .125f, .25f, .625f, .125f, .625f, .125f, .125f}},
    };
    for (const auto& c : cases)
    {
        std::string error;
        const auto atlas =
            ReadAtlas(fmt::format("page.png\nsize: 64,32\nr\nbounds: 8,4,16,8\nrotate: {}\n", c.rotate), _loader, error);
        ASSERT_TRUE(atlas) << error;
        // The mesh coordinates are turned into page coordinates while reading, so no skeleton has
        // to be posed or rendered to check them.
        const ReadResult read = Read(kMeshJson, atlas.get());
        ASSERT_TRUE(read.data) << read.error;
        const Attachment* mesh = read.data->DefaultSkin()->Find(0, "m");
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->uvs.size(), c.uvs.size()) << c.rotate;
        for (size_t i = 0; i < c.uvs.size(); ++i)
            EXPECT_FLOAT_EQ(mesh->uvs[i], c.uvs[i]) << "rotate " << c.rotate << ", uv " << i;
    }
}

TEST_F(SkeletonRenderTest, CommandsFollowSlotOrderAndMergeByPageAndBlend)
{
    Make("a\nbounds: 0,0,4,4\nb\nbounds: 4,0,4,4");
    AddSlot("a", 4, 4);
    AddSlot("b", 4, 4);
    AddSlot("a", 4, 4, SlotBlend::Additive);
    AddSlot("far", 4, 4, SlotBlend::Additive);
    AddSlot("b", 4, 4, SlotBlend::Additive);
    // A slot showing nothing leaves no trace.
    SlotData empty;
    // Added without an attachment list in the skin, unlike the slots from AddSlot. It comes last,
    // so the lists of the other slots still match their indices.
    empty.name = "empty";
    _data->slots.push_back(empty);
    const std::span<const RenderCommand> commands = Commands();
    ASSERT_EQ(commands.size(), 4u);
    // Only neighbours merge. The first two slots share page and blend and make 8 vertices; the
    // third changes the blend and the fourth the page. The fifth matches the third again but opens
    // a new command, because joining it to the earlier one would draw it before the fourth.
    const struct
    {
        int32_t vertices;
        SlotBlend blend;
        size_t page;
    } expected[] = {{8, SlotBlend::Normal, 0}, {4, SlotBlend::Additive, 0}, {4, SlotBlend::Additive, 1},
                    {4, SlotBlend::Additive, 0}};
    for (size_t i = 0; i < commands.size(); ++i)
    {
        EXPECT_EQ(commands[i].vertexCount, expected[i].vertices) << i;
        EXPECT_EQ(commands[i].blendMode, expected[i].blend) << i;
        EXPECT_EQ(commands[i].texture, _atlas->GetPages()[expected[i].page].texture) << i;
    }
    // The second quad repeats the pattern of the first with 4 added, the number of vertices
    // already in the command.
    EXPECT_EQ(commands[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    // The second slot's quad lies right of the first (its region is the page's next 4 pixels).
    EXPECT_FLOAT_EQ(commands[0].uvs[8], 4 / 64.f);
}

TEST_F(SkeletonRenderTest, ACommandClosesBeforeSixteenBitIndicesRunOut)
{
    Make("a\nbounds: 0,0,4,4");
    // Two quads more than one command can take. A full command holds 16383 whole quads, 65532
    // vertices, and the other two make up the 8 vertices of the second command.
    const int32_t quads = SkeletonRenderer::kMaxVertices / 4 + 2;
    for (int32_t i = 0; i < quads; ++i)
        AddSlot("a", 4, 4);
    const std::span<const RenderCommand> commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].vertexCount, 65532);
    // A quad's indices end on its own first vertex, so the last index is four below the vertex
    // count: 65528.
    EXPECT_EQ(commands[0].indices.back(), 65532 - 4);
    EXPECT_EQ(commands[1].vertexCount, 8);
    // Indices count from 0 again in each command, relative to that command's own vertices.
    EXPECT_EQ(commands[1].indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    // The storage is reused by the next pose.
    EXPECT_EQ(Commands().size(), 2u);
}

} // namespace
