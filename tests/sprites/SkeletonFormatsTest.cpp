// The two skeleton readers: the JSON and the binary export of one skeleton (written by
// tools/make_skeleton_fixture.py, in the layout the skeleton tool writes, from
// tests/sprites/skeleton_fixture/rig.description.json and skins.description.json) read into
// equal data, in both format versions; a hostile file fails with the element and the cause
// and never reads past its bytes. The tool's own exports are read in
// SkeletonBinaryExportsTest.cpp.

#include "foundation/Helper.h"
#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/SkeletonBinary.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "support/SkeletonDataDiff.h"
#include "support/SkeletonExports.h"
#include "support/FileBytes.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace krw::skeleton;

namespace {

constexpr const char* kRigAtlas = "rig.png\nsize: 64,16\nred\nbounds: 0,0,16,16\ngreen\nbounds: 16,0,16,16\n"
                                  "blue\nbounds: 32,0,16,16\nwhite\nbounds: 48,0,16,16\nrotate: true\n"
                                  "flag01\nbounds: 0,0,8,8\nflag02\nbounds: 16,0,8,8\nflag03\nbounds: 32,0,8,8\n";

std::unique_ptr<Atlas> RigAtlas()
{
    std::string error;
    return Atlas::Read(kRigAtlas, int32_t(std::char_traits<char>::length(kRigAtlas)), "", nullptr, error);
}

std::string Fixture(const std::string& name)
{
    const std::optional<std::string> text = krwtest::ReadSourceFile("tests/sprites/skeleton_fixture/" + name);
    EXPECT_TRUE(text) << name;
    return text.value_or(std::string());
}

std::span<const uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class SkeletonFormatsTest : public ::testing::Test
{
protected:
    std::unique_ptr<Atlas> _atlas = RigAtlas();
};

TEST_F(SkeletonFormatsTest, BothExportsReadIntoEqualDataInBothVersions)
{
    ASSERT_TRUE(_atlas);
    // rig: every kind of element and timeline; skins: linked meshes whose parent is in another
    // skin (one read after it), deform and sequence keys of a named skin, Bézier and stepped
    // curves of packed IK keys, colour keys of every width, events with audio, a UTF-8 name.
    for (const char* base : {"rig", "rig41", "skins", "skins41"})
    {
        SkeletonJson json(_atlas.get());
        const std::shared_ptr<SkeletonData> fromJson = json.ReadSkeletonData(Fixture(std::string(base) + ".json"));
        ASSERT_TRUE(fromJson) << base << ": " << json.GetError();
        SkeletonBinary binary(_atlas.get());
        const std::string bytes = Fixture(std::string(base) + ".skel");
        const std::shared_ptr<SkeletonData> fromBinary = binary.ReadSkeletonData(Bytes(bytes));
        ASSERT_TRUE(fromBinary) << base << ": " << binary.GetError();

        // Part by part first, so a difference says where it is.
        EXPECT_EQ(fromJson->bones, fromBinary->bones) << base;
        EXPECT_EQ(fromJson->slots, fromBinary->slots) << base;
        EXPECT_EQ(fromJson->ik, fromBinary->ik) << base;
        EXPECT_EQ(fromJson->transform, fromBinary->transform) << base;
        EXPECT_EQ(fromJson->path, fromBinary->path) << base;
        EXPECT_EQ(fromJson->physics, fromBinary->physics) << base;
        EXPECT_EQ(fromJson->events, fromBinary->events) << base;
        ASSERT_EQ(fromJson->skins.size(), fromBinary->skins.size()) << base;
        for (size_t i = 0; i < fromJson->skins.size(); ++i)
            EXPECT_EQ(fromJson->skins[i], fromBinary->skins[i]) << base << " skin " << fromJson->skins[i].name;
        ASSERT_EQ(fromJson->animations.size(), fromBinary->animations.size()) << base;
        for (size_t a = 0; a < fromJson->animations.size(); ++a)
        {
            const Animation& j = fromJson->animations[a];
            const Animation& b = fromBinary->animations[a];
            ASSERT_EQ(j.timelines.size(), b.timelines.size()) << base << " " << j.name;
            for (size_t t = 0; t < j.timelines.size(); ++t)
                EXPECT_EQ(j.timelines[t], b.timelines[t]) << base << " " << j.name << " timeline " << t << " type "
                                                          << int(j.timelines[t].type);
        }
        std::string listed;
        for (const std::string& line : krwtest::SkeletonDataDifferences(*fromJson, *fromBinary))
            listed += "\n  " + line;
        EXPECT_EQ(*fromJson, *fromBinary) << base << listed;
    }
}

TEST_F(SkeletonFormatsTest, TheBenchmarkCharacterReadsInBothFormats)
{
    // The skeleton benchmark loads this binary export: it must be the layout read here.
    const std::optional<std::string> json = krwtest::ReadSourceFile("bench/skeleton_fixture/character.json");
    const std::optional<std::string> skel = krwtest::ReadSourceFile("bench/skeleton_fixture/character.skel");
    ASSERT_TRUE(json && skel);
    SkeletonJson jsonReader(nullptr);
    const std::shared_ptr<SkeletonData> fromJson = jsonReader.ReadSkeletonData(*json);
    ASSERT_TRUE(fromJson) << jsonReader.GetError();
    SkeletonBinary binaryReader(nullptr);
    const std::shared_ptr<SkeletonData> fromBinary = binaryReader.ReadSkeletonData(Bytes(*skel));
    ASSERT_TRUE(fromBinary) << binaryReader.GetError();
    std::string listed;
    for (const std::string& line : krwtest::SkeletonDataDifferences(*fromJson, *fromBinary))
        listed += "\n  " + line;
    EXPECT_EQ(*fromJson, *fromBinary) << listed;
    EXPECT_EQ(fromBinary->bones.size(), 30u);
}

TEST_F(SkeletonFormatsTest, LinkedMeshesAndKeysAcrossSkins)
{
    for (const char* base : {"skins", "skins41"})
    {
        SkeletonBinary binary(_atlas.get());
        const std::string bytes = Fixture(std::string(base) + ".skel");
        const std::shared_ptr<SkeletonData> data = binary.ReadSkeletonData(Bytes(bytes));
        ASSERT_TRUE(data) << base << ": " << binary.GetError();
        const Skin* later = data->FindSkin("later");
        ASSERT_TRUE(data->DefaultSkin() && later) << base;
        // The default skin's linked mesh takes its parent from the skin after it.
        const Attachment* linked = data->DefaultSkin()->Find(1, "lm");
        ASSERT_TRUE(linked) << base;
        EXPECT_EQ(linked->parentSkin, "later") << base;
        EXPECT_EQ(linked->bones, later->Find(1, "m2")->bones) << base;
        EXPECT_EQ(linked->timelineAttachment, "m2") << base;
        const Attachment* back = later->Find(0, "l2");
        ASSERT_TRUE(back) << base;
        EXPECT_EQ(back->parentSkin, "default") << base;
        EXPECT_EQ(back->timelineAttachment, "l2") << base << ": keeps its own deform keys";
        EXPECT_EQ(back->sequence.count, 2) << base;
        // A region named apart from its key: found by the key, its name naming its region.
        const Attachment* flag = later->Find(2, "key");
        ASSERT_TRUE(flag) << base;
        EXPECT_EQ(flag->path, "flag") << base;
        EXPECT_EQ(flag->region, _atlas->FindRegion("flag03")) << base << ": the setup frame";
        EXPECT_FLOAT_EQ(flag->rotation, 12.f) << base;
        EXPECT_EQ(flag->sequence.setupIndex, 2) << base;
        EXPECT_EQ(data->bones[2].name, "h\xc3\xa4nd") << base;
        EXPECT_EQ(data->events[1].audioPath, "step.ogg") << base;
        const Animation* wave = data->FindAnimation("wave");
        ASSERT_TRUE(wave) << base;
        const auto deform = std::find_if(wave->timelines.begin(), wave->timelines.end(), [&](const Timeline& t) {
            return t.type == TimelineType::Deform && t.skin == int32_t(later - data->skins.data());
        });
        ASSERT_NE(deform, wave->timelines.end()) << base;
        // x, y of five weights a key; the first key changes four numbers from the third, the
        // second none, the last the first two.
        std::vector<float> values(30, 0.f);
        const float changed[] = {1, 2, 3, 4};
        std::copy(std::begin(changed), std::end(changed), values.begin() + 2);
        values[20] = values[21] = 0.5f;
        EXPECT_EQ(deform->stride, 10) << base;
        EXPECT_EQ(deform->values, values) << base;
        EXPECT_EQ(deform->curves, (std::vector<CurveType>{CurveType::Bezier, CurveType::Stepped, CurveType::Linear}))
            << base;
        const auto ik = std::find_if(wave->timelines.begin(), wave->timelines.end(),
                                     [](const Timeline& t) { return t.type == TimelineType::IkConstraint; });
        ASSERT_NE(ik, wave->timelines.end()) << base;
        EXPECT_EQ(ik->values, (std::vector<float>{0.25f, 4, 1, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 1})) << base;
        EXPECT_EQ(ik->curves, (std::vector<CurveType>{CurveType::Bezier, CurveType::Stepped, CurveType::Linear}))
            << base;
        EXPECT_EQ(std::vector<float>(ik->beziers.begin(), ik->beziers.begin() + 8),
                  (std::vector<float>{0.1f, 0.25f, 0.2f, 1, 0.1f, 4, 0.2f, 0}))
            << base;
    }
}

TEST_F(SkeletonFormatsTest, TheRigHasEveryKindItDescribes)
{
    SkeletonBinary binary(_atlas.get());
    const std::string bytes = Fixture("rig.skel");
    const std::shared_ptr<SkeletonData> data = binary.ReadSkeletonData(Bytes(bytes));
    ASSERT_TRUE(data) << binary.GetError();
    EXPECT_EQ(data->version, "4.2.0");
    ASSERT_EQ(data->bones.size(), 7u);
    EXPECT_EQ(data->bones[3].inherit, Inherit::OnlyTranslation);
    EXPECT_EQ(data->slots[1].darkColor, (Color{0x10 / 255.f, 0x20 / 255.f, 0x30 / 255.f, 1.f}));
    EXPECT_TRUE(data->slots[1].hasDarkColor);
    const Skin* skin = data->DefaultSkin();
    ASSERT_TRUE(skin);
    const Attachment* arm = skin->Find(1, "arm");
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->type, AttachmentType::Mesh);
    EXPECT_EQ(arm->worldVerticesLength, 12);
    EXPECT_EQ(arm->bones.size(), 6u + 8u);
    EXPECT_EQ(arm->hullLength, 12);
    // The rotated region's page coordinates: the mesh's uvs follow the region.
    const Attachment* linked = data->FindSkin("alt")->Find(1, "arm");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->type, AttachmentType::LinkedMesh);
    EXPECT_EQ(linked->triangles, arm->triangles);
    EXPECT_EQ(linked->timelineAttachment, "arm");
    EXPECT_EQ(linked->region, _atlas->FindRegion("green"));
    EXPECT_FLOAT_EQ(linked->uvs[0], 16 / 64.f) << "u of the region's bottom left";
    EXPECT_FLOAT_EQ(linked->uvs[1], 1.f) << "v of the region's bottom left";
    EXPECT_EQ(skin->Find(0, "clip")->endSlot, 2);
    EXPECT_EQ(skin->Find(3, "rail")->lengths.size(), 2u);
    EXPECT_EQ(skin->Find(4, "tip")->type, AttachmentType::Point);
    EXPECT_EQ(skin->Find(5, "box")->type, AttachmentType::BoundingBox);
    EXPECT_EQ(data->ik[0].bendDirection, -1);
    EXPECT_FLOAT_EQ(data->physics[0].step, 1.f / 30.f);
    EXPECT_FLOAT_EQ(data->physics[0].massInverse, 0.5f);
    // Which values the keys that name no constraint move: one flag each, jiggle and sway
    // holding the others.
    ASSERT_EQ(data->physics.size(), 2u);
    for (const PhysicsConstraintData& c : data->physics)
    {
        const bool jiggle = c.name == "jiggle";
        EXPECT_EQ(c.inertiaGlobal, jiggle) << c.name;
        EXPECT_EQ(c.strengthGlobal, !jiggle) << c.name;
        EXPECT_EQ(c.dampingGlobal, jiggle) << c.name;
        EXPECT_EQ(c.massGlobal, !jiggle) << c.name;
        EXPECT_EQ(c.windGlobal, jiggle) << c.name;
        EXPECT_EQ(c.gravityGlobal, !jiggle) << c.name;
        EXPECT_EQ(c.mixGlobal, jiggle) << c.name;
    }
    EXPECT_FLOAT_EQ(data->physics[1].mix, 0.8f);
    EXPECT_FLOAT_EQ(data->physics[1].limit, 800.f);
    const Animation* pose = data->FindAnimation("pose");
    ASSERT_TRUE(pose);
    EXPECT_FLOAT_EQ(pose->duration, 2.f);
    size_t kinds = 0;
    for (int type = 0; type <= int(TimelineType::PhysicsReset); ++type)
        kinds += std::any_of(pose->timelines.begin(), pose->timelines.end(),
                             [type](const Timeline& t) { return int(t.type) == type; });
    EXPECT_EQ(kinds, size_t(TimelineType::PhysicsReset) + 1) << "every timeline kind once at least";
    const auto drawOrder = std::find_if(pose->timelines.begin(), pose->timelines.end(),
                                        [](const Timeline& t) { return t.type == TimelineType::DrawOrder; });
    ASSERT_NE(drawOrder, pose->timelines.end());
    EXPECT_EQ(drawOrder->drawOrders[0], (std::vector<int32_t>{0, 4, 1, 2, 3, 5}));
    EXPECT_TRUE(drawOrder->drawOrders[1].empty());
}

TEST_F(SkeletonFormatsTest, ASlotInEditorFoldersKeepsItsWholeName)
{
    // 4.2 names a slot after the editor folders holding it: the rig's first slot, "clip",
    // put in folders a/b, in both formats, reads as the rig with only that name changed.
    const std::string skel = Fixture("rig.skel");
    const size_t at = skel.find(std::string("\x05" "clip\0", 6));
    ASSERT_NE(at, std::string::npos);
    std::string folderedSkel = skel;
    folderedSkel.replace(at, 5, "\x09" "a/b/clip");
    const std::string json = Fixture("rig.json");
    const size_t jsonAt = json.find("\"name\": \"clip\"");
    ASSERT_NE(jsonAt, std::string::npos);
    std::string folderedJson = json;
    folderedJson.replace(jsonAt, 14, "\"name\": \"a/b/clip\"");
    SkeletonBinary plain(_atlas.get());
    SkeletonBinary binary(_atlas.get());
    SkeletonJson fromJson(_atlas.get());
    const std::shared_ptr<SkeletonData> expected = plain.ReadSkeletonData(Bytes(skel));
    const std::shared_ptr<SkeletonData> readSkel = binary.ReadSkeletonData(Bytes(folderedSkel));
    const std::shared_ptr<SkeletonData> readJson = fromJson.ReadSkeletonData(folderedJson);
    ASSERT_TRUE(expected && readSkel && readJson) << binary.GetError() << fromJson.GetError();
    EXPECT_EQ(readSkel->slots[0].name, "a/b/clip");
    EXPECT_EQ(readJson->slots[0].name, "a/b/clip");
    expected->slots[0].name = "a/b/clip";
    EXPECT_EQ(*expected, *readSkel);
    // The JSON's skins and keys still name the slot "clip": one slot alone has that name.
    EXPECT_EQ(expected->skins, readJson->skins);
    EXPECT_EQ(expected->animations.size(), readJson->animations.size());
    EXPECT_EQ(readJson->FindSlot("a/b/clip"), 0);
    EXPECT_EQ(readJson->FindSlot("clip"), 0);
}

TEST_F(SkeletonFormatsTest, AJsonSlotInEditorFoldersIsNamedWholeOrByAnOwnNameNoOtherSlotHas)
{
    // As the tool's 4.2 JSON writes it: the slot listed under its folders, its skin
    // attachments and keys under that whole name; a hand-edited file may use its own name
    // where no other slot has it.
    const auto excerpt = [](const std::string& skinSlot, const std::string& keySlot, const std::string& other) {
        return R"({
"skeleton": { "spine": "4.2.22" },
"bones": [ { "name": "root" }, { "name": "rain-blue", "parent": "root", "x": 102.49, "y": -26 } ],
"slots": [ { "name": "rain/rain-blue", "bone": "rain-blue", "attachment": "rain-blue" }, )" +
               other + R"( ],
"skins": [ { "name": "default", "attachments": {
    ")" + skinSlot + R"(": { "rain-blue": { "width": 23, "height": 36 } } } } ],
"animations": { "rain": {
    "slots": { ")" + keySlot + R"(": { "rgba": [ { "color": "ffffffff" }, { "time": 0.5, "color": "ffffff00" } ] } },
    "drawOrder": [ { "time": 0.25, "offsets": [ { "slot": ")" + keySlot + R"(", "offset": 1 } ] } ] } }
})";
    };
    const std::string snow = R"({ "name": "snow", "bone": "root" })";
    for (const auto& [skinSlot, keySlot] : {std::pair{"rain/rain-blue", "rain/rain-blue"}, std::pair{"rain-blue", "rain-blue"}})
    {
        SCOPED_TRACE(skinSlot);
        SkeletonJson reader(nullptr);
        const std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(excerpt(skinSlot, keySlot, snow));
        ASSERT_TRUE(data) << reader.GetError();
        EXPECT_EQ(data->slots[0].name, "rain/rain-blue");
        ASSERT_EQ(data->skins.size(), 1u);
        EXPECT_NE(data->skins[0].Find(0, "rain-blue"), nullptr);
        ASSERT_EQ(data->animations.size(), 1u);
        ASSERT_EQ(data->animations[0].timelines.size(), 2u);
        EXPECT_EQ(data->animations[0].timelines[0].index, 0);
        EXPECT_EQ(data->animations[0].timelines[1].drawOrders, (std::vector<std::vector<int32_t>>{{1, 0}}));
    }
    // Another slot of that own name in another folder: "rain-blue" names neither.
    SkeletonJson reader(nullptr);
    EXPECT_FALSE(reader.ReadSkeletonData(
        excerpt("rain-blue", "rain/rain-blue", R"({ "name": "storm/rain-blue", "bone": "root" })")));
    EXPECT_NE(reader.GetError().find("slot rain-blue is unknown"), std::string::npos) << reader.GetError();
}

TEST_F(SkeletonFormatsTest, ASequenceKeyWithoutDelayKeepsThePreviousKeysDelay)
{
    // The JSON export leaves out a delay equal to the previous key's (the binary writes
    // every one): the rig's second sequence key without its delay reads with the first's.
    std::string rig = Fixture("rig.json");
    const std::string second = "\"index\": 2,\n         \"delay\": 0.1";
    const size_t at = rig.find(second);
    ASSERT_NE(at, std::string::npos);
    rig.replace(at, second.size(), "\"index\": 2");
    SkeletonJson reader(_atlas.get());
    const std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(rig);
    ASSERT_TRUE(data) << reader.GetError();
    const Timeline* keys = nullptr;
    for (const Animation& animation : data->animations)
        for (const Timeline& timeline : animation.timelines)
            if (timeline.type == TimelineType::Sequence)
                keys = &timeline;
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->times.size(), 2u);
    // mode, index, delay per key.
    EXPECT_EQ(keys->values, (std::vector<float>{float(SequenceMode::Loop), 0.f, 0.25f,
                                                float(SequenceMode::PingpongReverse), 2.f, 0.25f}));
}

TEST_F(SkeletonFormatsTest, EditorColoursOfOutlinesAreNotSkeletonData)
{
    // The tool's JSON gives bounding boxes, paths, points and clippings the colour the
    // editor draws their outline in (its binary export only with nonessential data): the
    // rig's JSON with such colours still reads as its binary twin does.
    std::string coloured = Fixture("rig.json");
    for (const char* type : {"\"type\": \"clipping\",", "\"type\": \"path\",", "\"type\": \"point\",",
                             "\"type\": \"boundingbox\","})
    {
        const size_t at = coloured.find(type);
        ASSERT_NE(at, std::string::npos) << type;
        coloured.insert(at + std::char_traits<char>::length(type), " \"color\": \"ff8000ff\",");
    }
    SkeletonJson json(_atlas.get());
    SkeletonBinary binary(_atlas.get());
    const std::string bytes = Fixture("rig.skel");
    const std::shared_ptr<SkeletonData> fromJson = json.ReadSkeletonData(coloured);
    const std::shared_ptr<SkeletonData> fromBinary = binary.ReadSkeletonData(Bytes(bytes));
    ASSERT_TRUE(fromJson && fromBinary) << json.GetError() << binary.GetError();
    EXPECT_EQ(fromJson->skins, fromBinary->skins);
    // A region's and a mesh's colour tints them: that one is kept.
    const std::string tinted = R"({
"bones": [ { "name": "root" } ],
"slots": [ { "name": "s", "bone": "root", "attachment": "r" } ],
"skins": [ { "name": "default", "attachments": { "s": {
    "r": { "color": "ff000080", "width": 2, "height": 2 },
    "b": { "type": "boundingbox", "color": "60f000ff", "vertexCount": 3, "vertices": [ 0, 0, 1, 0, 0, 1 ] } } } } ]
})";
    SkeletonJson reader(nullptr);
    const std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(tinted);
    ASSERT_TRUE(data) << reader.GetError();
    const Attachment* region = data->skins[0].Find(0, "r");
    const Attachment* box = data->skins[0].Find(0, "b");
    ASSERT_TRUE(region && box);
    EXPECT_EQ(region->color, (Color{1.f, 0.f, 0.f, 128.f / 255.f}));
    EXPECT_EQ(box->color, Color{});
}

// The rig's binary export with its bytes changed by edit.
std::string Edited(const std::string& bytes, size_t at, std::string replacement, size_t length)
{
    std::string copy = bytes;
    copy.replace(at, length, replacement);
    return copy;
}

TEST_F(SkeletonFormatsTest, HostileBinaryFilesFailWithElementAndCause)
{
    const std::string rig = Fixture("rig.skel");
    ASSERT_FALSE(rig.empty());
    // The version string follows the 8-byte hash: one length byte, then "4.2.0".
    ASSERT_EQ(rig.substr(9, 5), "4.2.0");
    const size_t bones = rig.find(std::string("\x07\x05root", 6));
    ASSERT_NE(bones, std::string::npos);
    const struct
    {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "header: the data ends early (byte 0 of 0)"},
        {"another version", Edited(rig, 9, "3.8.9", 5), "header: format version 3.8.9 is not read (4.1 and 4.2 are)"},
        {"4.3", Edited(rig, 9, "4.3.0", 5), "format version 4.3.0 is not read"},
        // 3.8 and before: the hash and the version as two strings, then the skeleton.
        {"a 3.8 export", std::string("\x0c" "pBcKDaDFdRo" "\x07" "3.8.55" "\x00\x00\x00\x00\x01\x43\x48\x00\x00", 27),
         "header: format version 3.8.55 is not read (4.1 and 4.2 are)"},
        {"a long run of bytes for a version", Edited(rig, 8, std::string("\x51") + std::string(80, 'x'), 6),
         "header: format version xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... is not read (4.1 and 4.2 are)"},
        {"too many bones", Edited(rig, bones, "\xff\xff\x03", 1), "bones: 65535 bones, more than 10000"},
        {"a varint too long", Edited(rig, bones, "\xff\xff\xff\xff\xff\xff", 1), "bones: a varint runs past 5 bytes"},
        // The second bone ("hip") names bone 7 as its parent, then itself.
        {"bone index out of range", Edited(rig, bones + 6 + 40 + 4, "\x07", 1),
         "bone hip: parent index 7 is out of range"},
        {"a cycle of parents", Edited(rig, bones + 6 + 40 + 4, "\x01", 1),
         "bone hip: parent hip is not listed before it (a cycle of parents or a broken order)"},
        {"trailing bytes", rig + "x", "the end: 1 bytes follow the last animation"},
        // Bytes of a broken file in the message are escaped, so a log stays text.
        {"an unprintable version", Edited(rig, 9, "\x01\xff.\x7f\n", 5),
         "format version \\x01\\xff.\\x7f\\x0a is not read"},
        {"a name of invalid UTF-8", Edited(Edited(rig, bones + 6 + 40, "\x04h\xc3\x28", 4), bones + 6 + 40 + 4, "\x07", 1),
         "bone h\\xc3(: parent index 7 is out of range"},
        // Counts are bound by the bytes left before anything is allocated.
        {"more bones than bytes", Edited(rig, bones, "\xd0\x0f", 1), "bones: 2000 bones, more than the"},
    };
    for (const auto& c : cases)
    {
        SkeletonBinary reader(_atlas.get());
        EXPECT_FALSE(reader.ReadSkeletonData(Bytes(c.bytes))) << c.what;
        EXPECT_NE(reader.GetError().find(c.error), std::string::npos) << c.what << ": " << reader.GetError();
    }
    // Every cut of the file fails cleanly, naming where it ended.
    for (size_t length = 0; length < rig.size(); ++length)
    {
        SkeletonBinary reader(_atlas.get());
        const std::string cut = rig.substr(0, length);
        ASSERT_FALSE(reader.ReadSkeletonData(Bytes(cut))) << length;
        EXPECT_NE(reader.GetError().find("ends early"), std::string::npos) << length << ": " << reader.GetError();
    }
}

TEST_F(SkeletonFormatsTest, DrawOrderKeysAreBoundedBeforeTheyAreAllocated)
{
    // 10000 slots and 401 draw-order keys that each move one of them: every such key holds a
    // whole order of 10000 slots, more than the 4 million numbers a file may hold in all.
    std::string bytes(8, '\0');
    bytes += std::string("\x06" "4.2.0") + std::string(5 * 4, '\0') + '\0' + '\0'; // bounds, no extras, no strings
    bytes += std::string("\x01\x02r") + std::string(8 * 4, '\0') + std::string(2, '\0');
    bytes += "\x90\x4e"; // 10000 slots
    for (int i = 0; i < 10000; ++i)
        bytes += std::string("\x02s\0\xff\xff\xff\xff\xff\xff\xff\xff\0\0", 13);
    bytes += std::string(4, '\0'); // no constraints
    bytes += std::string(3, '\0'); // no skins, no events
    bytes += std::string("\x01\x02" "a") + std::string(8, '\0'); // one animation: no other keys
    bytes += "\x91\x03"; // 401 draw-order keys
    for (int i = 0; i < 401; ++i)
        bytes += std::string("\0\0\0\0\x01\0\0", 7);
    bytes += '\0'; // no events
    SkeletonBinary reader(nullptr);
    EXPECT_FALSE(reader.ReadSkeletonData(Bytes(bytes)));
    EXPECT_EQ(reader.GetError(), "animation a, draw order: more than 4000000 slot indices in draw-order keys");
    // One key fewer reads.
    bytes.erase(bytes.size() - 8, 7);
    bytes[bytes.size() - 1 - 400 * 7 - 2] = '\x90';
    SkeletonBinary fewer(nullptr);
    EXPECT_TRUE(fewer.ReadSkeletonData(Bytes(bytes))) << fewer.GetError();
}

TEST_F(SkeletonFormatsTest, JsonDrawOrderKeysAreBoundedAsTheBinarysAre)
{
    // 10000 slots and 401 draw-order keys that each move one of them: each such key holds a
    // whole order of 10000 slots, more than the 4 million numbers a file may hold in all.
    const auto file = [](int keys) {
        std::string json = R"({"bones": [{"name": "r"}], "slots": [)";
        for (int i = 0; i < 10000; ++i)
            json += fmt::format(R"({}{{"name": "s{}", "bone": "r"}})", i ? "," : "", i);
        json += R"(], "animations": {"a": {"drawOrder": [)";
        for (int i = 0; i < keys; ++i)
            json += fmt::format(R"({}{{"time": {}, "offsets": [{{"slot": "s0", "offset": 1}}]}})", i ? "," : "", i);
        return json + "]}}}";
    };
    SkeletonJson reader(nullptr);
    EXPECT_FALSE(reader.ReadSkeletonData(file(401)));
    EXPECT_EQ(reader.GetError(), "animation a, draw order: more than 4000000 slot indices in draw-order keys");
    SkeletonJson fewer(nullptr);
    const std::shared_ptr<SkeletonData> data = fewer.ReadSkeletonData(file(400));
    ASSERT_TRUE(data) << fewer.GetError();
    // A key without offsets holds no order of its own, as in the binary export.
    SkeletonJson setup(nullptr);
    const std::shared_ptr<SkeletonData> unmoved = setup.ReadSkeletonData(
        R"({"slots": [], "animations": {"a": {"drawOrder": [{"time": 0, "offsets": []}, {"time": 1}]}}})");
    ASSERT_TRUE(unmoved) << setup.GetError();
    ASSERT_EQ(unmoved->animations[0].timelines.size(), 1u);
    for (const std::vector<int32_t>& order : unmoved->animations[0].timelines[0].drawOrders)
        EXPECT_TRUE(order.empty());
}

TEST_F(SkeletonFormatsTest, CutAndFlippedExportsOfTheToolFailCleanly)
{
    KRW_NEEDS_SKELETON_EXPORTS();
    // The tool's smallest exports of both versions: every cut fails saying the data ends
    // early, and a flipped byte anywhere either still reads or fails with a cause in text.
    for (const krwtest::SkeletonExport& file : krwtest::SkeletonExportFiles())
    {
        if (file.character != "coin")
            continue;
        SCOPED_TRACE(file.Label());
        const std::string bytes = krwtest::ReadFileBytes(file.skel).value_or(std::string());
        ASSERT_FALSE(bytes.empty());
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            SkeletonBinary reader(nullptr);
            ASSERT_FALSE(reader.ReadSkeletonData(Bytes(bytes.substr(0, length)))) << length;
            EXPECT_NE(reader.GetError().find("ends early"), std::string::npos) << length << ": " << reader.GetError();
        }
        for (size_t at = 0; at < bytes.size(); ++at)
        {
            std::string flipped = bytes;
            flipped[at] = char(~uint8_t(flipped[at]));
            SkeletonBinary reader(nullptr);
            if (reader.ReadSkeletonData(Bytes(flipped)))
                continue;
            const std::string& error = reader.GetError();
            EXPECT_FALSE(error.empty()) << at;
            std::wstring decoded;
            EXPECT_TRUE(NHelper::tryFromUtf8(error, decoded) &&
                        std::none_of(error.begin(), error.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7f; }))
                << at << ": " << error;
        }
    }
}

TEST_F(SkeletonFormatsTest, HostileJsonFilesFailWithElementAndCause)
{
    const std::string rig = Fixture("rig.json");
    const auto replaced = [&rig](const std::string& from, const std::string& to) {
        std::string copy = rig;
        const size_t at = copy.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? copy : copy.replace(at, from.size(), to);
    };
    const struct
    {
        const char* what;
        std::string json;
        const char* error;
    } cases[] = {
        {"truncated", rig.substr(0, rig.size() / 2), "parse error"},
        {"another version", replaced("\"4.2.0\"", "\"3.8.99\""), "skeleton: format version 3.8.99 is not read"},
        {"missing region", replaced("\"path\": \"blue\"", "\"path\": \"nowhere\""),
         "attachment body of slot body in skin alt: the atlas has no region nowhere"},
        {"weighted bone out of range", replaced("[\n       1,\n       2,", "[\n       1,\n       9,"),
         "bone index 9 is out of range"},
        {"triangle out of range", replaced("\"triangles\": [\n       0,", "\"triangles\": [\n       60,"),
         "attachment arm of slot arm in skin default: triangle vertex 60 is out of range"},
        {"unknown IK target", replaced("\"target\": \"target\"", "\"target\": \"nobody\""),
         "IK constraint reach: bone nobody is unknown"},
        {"unknown timeline", replaced("\"translatex\"", "\"wiggle\""), "animation pose, bone hip: unknown timeline wiggle"},
        {"deform of a region", replaced("\"arm\": {\n       \"deform\"", "\"body\": {\n       \"deform\""),
         "is not a vertex attachment of the skin"},
        {"a sequence frame missing", replaced("\"count\": 3", "\"count\": 4"),
         "attachment flag of slot hitbox in skin default: the atlas has no region flag04 (frame 3 of its sequence)"},
        {"a sequence set up past its end", replaced("\"setup\": 1", "\"setup\": 3"),
         "attachment flag of slot hitbox in skin default: a sequence of 3 frames from 1 in 2 digits, set up at frame "
         "3, is out of range"},
        {"sequence digits", replaced("\"digits\": 2", "\"digits\": 200"), "in 200 digits"},
        {"physics stepped too often", replaced("\"fps\": 30", "\"fps\": 5000"),
         "physics constraint jiggle: 5000 steps a second, more than 1000"},
        {"an unknown sequence mode", replaced("\"pingpongReverse\"", "\"bounce\""),
         "animation pose, deform: unknown sequence mode bounce"},
        {"sequence keys of a mesh without one", replaced("\"flag\": {\n       \"sequence\": [",
                                                         "\"box\": {\n       \"sequence\": ["),
         "attachment box is not a region or mesh of the skin"},
    };
    for (const auto& c : cases)
    {
        SkeletonJson reader(_atlas.get());
        EXPECT_FALSE(reader.ReadSkeletonData(c.json)) << c.what;
        EXPECT_NE(reader.GetError().find(c.error), std::string::npos) << c.what << ": " << reader.GetError();
    }
}

TEST_F(SkeletonFormatsTest, DepthAndCountBounds)
{
    // A chain deeper than the bound.
    std::string bones = R"({"bones": [{"name": "b0"})";
    for (size_t i = 1; i <= SkeletonLimits::kMaxDepth + 1; ++i)
        bones += fmt::format(R"(, {{"name": "b{}", "parent": "b{}"}})", i, i - 1);
    bones += "]}";
    SkeletonJson reader(nullptr);
    EXPECT_FALSE(reader.ReadSkeletonData(bones));
    EXPECT_EQ(reader.GetError(), fmt::format("bone b{}: more than {} ancestors", SkeletonLimits::kMaxDepth + 1,
                                             SkeletonLimits::kMaxDepth));
    std::string animations = R"({"animations": {)";
    for (size_t i = 0; i <= SkeletonLimits::kMaxAnimations; ++i)
        animations += fmt::format(R"({}"a{}": {{}})", i ? "," : "", i);
    animations += "}}";
    EXPECT_FALSE(reader.ReadSkeletonData(animations));
    EXPECT_EQ(reader.GetError(), "10001 animations, more than 10000");
}

} // namespace
