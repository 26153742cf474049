// Every skeleton the animation tool exported (two format versions, each as JSON and as
// binary, with its atlas and page picture) made into a skeletal sprite, drawn and read back.
// One test per behaviour, each over the table of exports: every file loads; the binary file
// and its JSON twin draw the same pixels at the setup pose and at three times of two
// animations; the setup pose fills the box the file states; a premultiplied twin of the
// atlas draws the picture the straight one draws; and the atlases the tool packed for the
// other version (other regions turned, other places) draw the same picture. One export with
// a slot changed to a blend the format does not have draws that slot as normal.
//
// Each skeleton is scaled so the box its file states (the setup pose's bounds) fills at most
// 1200 x 224 pixels in the middle of the scene; that box with a margin of 8 pixels is all
// that is read back (a tall character fills a column of 240 rows, the tank a strip).

#include "sprites/EffectObjectFixture.h"

#include "buffers/ImageDecoder.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "sprites/NSprite_Spine.h"
#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "support/FileBytes.h"
#include "support/SkeletonExports.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

using namespace krw;
using namespace effectobjtest;

namespace {

const Rgba kBackdrop{20, 40, 60, 255};
// The most the stated box may cover of the scene, and the margin read back around it.
constexpr float kMaxBoxWidth = 1200.f;
constexpr float kMaxBoxHeight = 224.f;
constexpr int kMargin = 8;

// Where a skeleton is shown: its scale, and the read-back rectangle in scene pixels (row 0
// at the top), the stated box with the margin, in the middle of the scene.
struct Framing
{
    float scale = 1.f;
    int x = 0, y = 0, width = 0, height = 0;
};

// A read-back rectangle, top row first.
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<Rgba> rgba;
};

// The rows of the table: "4.2/spineboy-pro" and the like.
std::vector<krwtest::SkeletonExport> Exports() { return krwtest::SkeletonExportFiles(); }

// The export of the same character and file name in the other format version.
const krwtest::SkeletonExport* OtherVersion(const std::vector<krwtest::SkeletonExport>& all,
                                            const krwtest::SkeletonExport& file)
{
    for (const krwtest::SkeletonExport& other : all)
        if (other.version != file.version && other.name == file.name)
            return &other;
    return nullptr;
}

// Pixels whose channels differ by more than a tolerance, and pixels drawn in either picture.
struct Difference
{
    int differing = 0;
    int drawn = 0;
    double Share() const { return drawn == 0 ? 0.0 : double(differing) / drawn; }
};

bool MatchNear(const Pixels& in, int x, int y, const Rgba& colour, int tolerance, int reach)
{
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
        {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < in.width && ny < in.height &&
                spritetest::Near(in.rgba[size_t(ny) * size_t(in.width) + size_t(nx)], colour, tolerance))
                return true;
        }
    return false;
}

// Whether the colour lies, channel by channel and within the tolerance, between the least
// and the most of the pixel's and its eight neighbours' in the picture: what the picture
// shows there when it is drawn a fraction of a pixel away.
bool BlendNear(const Pixels& in, int x, int y, const Rgba& colour, int tolerance)
{
    for (size_t channel = 0; channel < 4; ++channel)
    {
        int least = 255, most = 0;
        for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, in.height - 1); ++ny)
            for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, in.width - 1); ++nx)
            {
                const int value = in.rgba[size_t(ny) * size_t(in.width) + size_t(nx)][channel];
                least = std::min(least, value);
                most = std::max(most, value);
            }
        if (colour[channel] < least - tolerance || colour[channel] > most + tolerance)
            return false;
    }
    return true;
}

// With a reach, a pixel that differs still counts as the same when each picture has a
// matching pixel within that many pixels of it: edges moved that far do not count. With
// moved, it also counts as the same when each picture's colour is one the other shows
// there drawn a fraction of a pixel away (BlendNear).
Difference Compare(const Pixels& a, const Pixels& b, int tolerance, int reach = 0, bool moved = false)
{
    Difference d;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.width != b.width || a.height != b.height)
        return {int(a.rgba.size()), int(a.rgba.size())};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const size_t i = size_t(y) * size_t(a.width) + size_t(x);
            if (a.rgba[i] != kBackdrop || b.rgba[i] != kBackdrop)
                ++d.drawn;
            if (!spritetest::Near(a.rgba[i], b.rgba[i], tolerance) &&
                (!MatchNear(b, x, y, a.rgba[i], tolerance, reach) || !MatchNear(a, x, y, b.rgba[i], tolerance, reach)) &&
                (!moved || !BlendNear(b, x, y, a.rgba[i], tolerance) || !BlendNear(a, x, y, b.rgba[i], tolerance)))
                ++d.differing;
        }
    return d;
}

// The atlas text with "pma: true" under every page name (the first line, and each line
// after a blank one).
std::string PremultipliedAtlas(const std::string& text)
{
    std::string out;
    bool pageNext = true;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        out += line + "\n";
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            pageNext = true;
        else if (pageNext)
        {
            out += "pma: true\n";
            pageNext = false;
        }
    }
    return out;
}

// The picture as a PNG file whose colours are multiplied by their alpha.
std::string PremultipliedPng(const std::string& png)
{
    std::optional<RgbaImage> image = ImageDecoder::Decode(png);
    if (!image)
        return {};
    std::vector<uint8_t>& p = image->pixels;
    for (size_t i = 0; i + 3 < p.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            p[i + c] = uint8_t((p[i + c] * p[i + 3] + 127) / 255);
    return spritetest::EncodePng(image->width, image->height, 4, p.data());
}

// Up to two animations of the export, read from its JSON file with its atlas.
std::vector<std::string> AnimationsOf(const krwtest::SkeletonExport& file)
{
    std::vector<std::string> names;
    const std::optional<std::string> atlasText = krwtest::ReadFileBytes(file.atlas);
    const std::optional<std::string> json = krwtest::ReadFileBytes(file.json);
    if (!atlasText || !json)
        return names;
    std::string error;
    const std::unique_ptr<skeleton::Atlas> atlas =
        skeleton::Atlas::Read(atlasText->data(), int32_t(atlasText->size()), "", nullptr, error);
    skeleton::SkeletonJson reader(atlas.get());
    const std::shared_ptr<skeleton::SkeletonData> data = reader.ReadSkeletonData(*json);
    if (data)
        for (const skeleton::Animation& animation : data->animations)
            if (names.size() < 2)
                names.push_back(animation.name);
    return names;
}

// The updates (milliseconds) after an animation is set at whose ends it is drawn: at 150,
// 400 and 700 ms.
// Moments between whole frames of the tool's 30 and 60 frames a second: on a key's frame,
// the last float digit of the key's time decides whether it shows, and the JSON file's
// rounded times and the binary's floats may decide it differently (the format's runtime
// shows the twins differently there too).
constexpr double kMoments[] = {140, 250, 300};

// Both files of an export, JSON first.
std::vector<std::filesystem::path> BothFormats(const krwtest::SkeletonExport& file) { return {file.json, file.skel}; }

std::string ScriptPath(const std::string& folder, const std::filesystem::path& file)
{
    return folder + "/" + file.filename().string();
}

// A picture of the same size, white and opaque throughout.
std::string OpaquePng(const std::string& png)
{
    std::optional<RgbaImage> image = ImageDecoder::Decode(png);
    if (!image)
        return {};
    std::fill(image->pixels.begin(), image->pixels.end(), uint8_t(255));
    return spritetest::EncodePng(image->width, image->height, 4, image->pixels.data());
}

// How a copied export's pages are written: as they are; as a premultiplied twin (colours
// multiplied by alpha, the atlas saying "pma: true"); opaque white.
enum class PageCopy
{
    Same,
    Premultiplied,
    Opaque,
};

class SkeletonExportsDrawTest : public EffectObjectTest
{
protected:
    void SetUp() override
    {
        EffectObjectTest::SetUp();
        KRW_NEEDS_SKELETON_EXPORTS();
        Vars().clear.setCurVal(CoreMath::Colour(float(kBackdrop[0]), float(kBackdrop[1]), float(kBackdrop[2]), 255.f));
        // Pages sampled smoothly (with mipmaps), as a game shows them: the skeletons are
        // drawn at a quarter of their size or less, where nearest texels would flicker with
        // every hundredth of a pixel.
        Vars().imageDefaultQuality.setCurVal(ImageQuality::high);
    }

    // Copies the export's folder (skeletons, atlas, pages) into the game's Images/ under
    // <prefix><version>/<character>/, the pages as the copy asks. The folder's script path.
    std::string Install(const krwtest::SkeletonExport& file, const std::string& prefix = "",
                        PageCopy copy = PageCopy::Same)
    {
        const bool premultiplied = copy == PageCopy::Premultiplied;
        const std::string folder = prefix + file.version + "/" + file.character;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(file.skel.parent_path(), error))
        {
            const std::optional<std::string> bytes = krwtest::ReadFileBytes(entry.path());
            EXPECT_TRUE(bytes) << entry.path();
            if (!bytes)
                continue;
            const std::string extension = entry.path().extension().string();
            std::string written = *bytes;
            if (premultiplied && extension == ".atlas")
                written = PremultipliedAtlas(*bytes);
            else if (premultiplied && extension == ".png")
                written = PremultipliedPng(*bytes);
            else if (copy == PageCopy::Opaque && extension == ".png")
                written = OpaquePng(*bytes);
            EXPECT_FALSE(written.empty()) << entry.path();
            _engine.Game().Data("Images/" + folder + "/" + entry.path().filename().string(), written);
        }
        return folder;
    }

    // How a skeleton of this data is shown.
    static Framing FramingOf(const skeleton::SkeletonData& data)
    {
        Framing f;
        f.scale = std::min(kMaxBoxWidth / std::max(data.width, 1.f), kMaxBoxHeight / std::max(data.height, 1.f));
        f.width = int(std::ceil(data.width * f.scale)) + 2 * kMargin;
        f.height = int(std::ceil(data.height * f.scale)) + 2 * kMargin;
        f.x = (kWidth - f.width) / 2;
        f.y = (kHeight - f.height) / 2;
        return f;
    }

    // The sprite of a skeleton file and an atlas (script paths under Images/) playing the
    // animation, or showing its setup pose; scaled and placed so the box its file states
    // fills the middle of the read-back rectangle. Pictures to be compared are framed
    // alike: by the framing given, else by this skeleton's.
    std::shared_ptr<NSprite_Spine> Show(const std::string& skeleton, const std::string& atlas,
                                        const std::string& animation, bool setupPose,
                                        const std::optional<Framing>& framing = std::nullopt)
    {
        ClearTree();
        auto sprite = NSprite_Spine::Create(L"skeleton", NHelper::fromUtf8(skeleton), NHelper::fromUtf8(atlas),
                                            NHelper::fromUtf8(animation));
        EXPECT_TRUE(sprite) << skeleton << " with " << atlas;
        if (!sprite)
            return nullptr;
        const skeleton::SkeletonData& data = sprite->GetSkeleton()->GetData();
        EXPECT_GT(data.width, 0.f) << skeleton;
        EXPECT_GT(data.height, 0.f) << skeleton;
        _framing = framing.value_or(FramingOf(data));
        const float scale = _framing.scale;
        CTransform& transform = *sprite->GetState().FindComponent<CTransform>();
        transform.SetScalePercent({scale * 100.f, scale * 100.f, 100.f});
        // y grows upwards in the skeleton, downwards on the screen.
        transform.SetPositionXY(float(_framing.x) + _framing.width / 2.f - scale * (data.x + data.width / 2.f),
                                float(_framing.y) + _framing.height / 2.f + scale * (data.y + data.height / 2.f));
        sprite->GetState().FindComponent<CRenderable>()->_camera_relationship =
            static_cast<int32_t>(CameraRelationship::on_camera);
        if (setupPose)
        {
            sprite->GetSkeleton()->SetToSetupPose();
            sprite->GetSkeleton()->UpdateWorldTransform(skeleton::Physics::None);
        }
        Attach(sprite);
        return sprite;
    }

    // The export's JSON skeleton (installed in folder) drawn with an atlas at its setup pose
    // and 300 ms into its last animation, framed alike.
    struct AtlasPictures
    {
        std::string moments[2];
        Pixels pictures[2];
        // Every page of the atlas says "pma: true".
        bool premultiplied = false;
    };
    AtlasPictures DrawWith(const krwtest::SkeletonExport& file, const std::string& folder, const std::string& atlas)
    {
        AtlasPictures drawn;
        const std::vector<std::string> animations = AnimationsOf(file);
        if (animations.empty())
        {
            ADD_FAILURE() << "no animation read from " << file.json;
            return drawn;
        }
        const std::string skeleton = ScriptPath(folder, file.json);
        const auto sprite = Show(skeleton, atlas, animations[0], true);
        if (!sprite)
            return drawn;
        const std::vector<skeleton::AtlasPage>& pages = sprite->GetAtlas()->GetPages();
        drawn.premultiplied = std::all_of(pages.begin(), pages.end(), [](const skeleton::AtlasPage& p) { return p.pma; });
        drawn.moments[0] = "setup pose";
        drawn.pictures[0] = View();
        if (!Show(skeleton, atlas, animations.back(), false, LastFraming()))
            return drawn;
        Tick(kMoments[2]);
        drawn.moments[1] = animations.back();
        drawn.pictures[1] = View();
        return drawn;
    }
    // Both drawings alike but for at most 0.2 % of their pixels (tolerance and reach as
    // Compare takes them).
    static void ExpectAlike(const AtlasPictures& a, const AtlasPictures& b, int tolerance, int reach)
    {
        for (size_t i = 0; i < 2; ++i)
        {
            const Difference d = Compare(a.pictures[i], b.pictures[i], tolerance, reach);
            EXPECT_GT(d.drawn, 0) << a.moments[i];
            EXPECT_LE(d.Share(), 0.002) << a.moments[i] << ": " << d.differing << " of " << d.drawn
                                        << " pixels differ";
        }
    }

    const Framing& LastFraming() const { return _framing; }

    // The last shown skeleton's read-back rectangle after one drawn frame.
    Pixels View()
    {
        Frame();
        const Framing& f = _framing;
        const GL::Image2D image = Render().GetFrameBuffer()->read({f.x, kHeight - f.y - f.height, f.width, f.height});
        Pixels pixels{f.width, f.height, std::vector<Rgba>(size_t(f.width) * size_t(f.height))};
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
            {
                const uint8_t* p = image.PixelAt(x, f.height - 1 - y);
                pixels.rgba[size_t(y) * size_t(f.width) + size_t(x)] = Rgba(p[0], p[1], p[2], p[3]);
            }
        return pixels;
    }

    // The first error line, for a failure's message.
    std::string FirstError() const
    {
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.type == LogType::Error)
                return NHelper::toUtf8(line.text);
        return {};
    }

private:
    Framing _framing;
};

TEST_F(SkeletonExportsDrawTest, EveryExportLoadsInBothFormats)
{
    for (const krwtest::SkeletonExport& file : Exports())
    {
        SCOPED_TRACE(file.Label());
        const std::string folder = Install(file);
        const std::vector<std::string> animations = AnimationsOf(file);
        EXPECT_FALSE(animations.empty()) << "no animation read from " << file.json;
        if (animations.empty())
            continue;
        for (const std::filesystem::path& skeleton : BothFormats(file))
        {
            _log.Clear();
            const auto sprite = NSprite_Spine::Create(L"skeleton", NHelper::fromUtf8(ScriptPath(folder, skeleton)),
                                                      NHelper::fromUtf8(ScriptPath(folder, file.atlas)),
                                                      NHelper::fromUtf8(animations[0]));
            EXPECT_TRUE(sprite) << skeleton.filename() << ": " << FirstError();
            EXPECT_EQ(Errors(L""), 0u) << skeleton.filename() << ": " << FirstError();
            for (const krwtest::LogCapture::Line& line : _log.Lines())
                EXPECT_NE(line.type, LogType::Warning) << skeleton.filename() << ": " << line.text;
            if (!sprite)
                continue;
            const skeleton::SkeletonData& data = sprite->GetSkeleton()->GetData();
            EXPECT_FALSE(data.bones.empty()) << skeleton.filename();
            EXPECT_FALSE(data.slots.empty()) << skeleton.filename();
            // Every page of the atlas has its picture.
            for (const skeleton::AtlasPage& page : sprite->GetAtlas()->GetPages())
                EXPECT_TRUE(page.texture) << page.name;
        }
    }
}

TEST_F(SkeletonExportsDrawTest, TheBinaryAndJsonTwinsDrawTheSamePixels)
{
    for (const krwtest::SkeletonExport& file : Exports())
    {
        SCOPED_TRACE(file.Label());
        const std::string folder = Install(file);
        const std::string atlas = ScriptPath(folder, file.atlas);
        const std::vector<std::string> animations = AnimationsOf(file);
        if (animations.empty())
        {
            ADD_FAILURE() << "no animation read from " << file.json;
            continue;
        }
        std::vector<std::string> moments{"setup pose"};
        std::vector<Pixels> pictures[2];
        // Both formats framed by the JSON file's box.
        std::optional<Framing> framing;
        for (size_t format = 0; format < 2; ++format)
        {
            const std::string skeleton = ScriptPath(folder, BothFormats(file)[format]);
            if (!Show(skeleton, atlas, animations[0], true, framing))
                break;
            framing = LastFraming();
            pictures[format].push_back(View());
            for (const std::string& animation : animations)
            {
                Show(skeleton, atlas, animation, false, framing);
                double time = 0;
                for (const double ms : kMoments)
                {
                    Tick(ms);
                    time += ms;
                    pictures[format].push_back(View());
                    if (format == 0)
                        moments.push_back(fmt::format("{} at {} ms", animation, time));
                }
            }
        }
        if (pictures[0].size() != pictures[1].size())
            continue;
        for (size_t i = 0; i < pictures[0].size(); ++i)
        {
            // The JSON file keeps fewer digits than the binary's floats (a key's scale of
            // 1.0045 is written 1.005, a coin's edge moves a pixel for it; a curve's handle
            // at 0.0806 s is written 0.081, which moves a falling character's bones by up to
            // a quarter of a pixel, and their textures' lines blend anew): edges may move by
            // two pixels, and anything by a fraction of one. The format's own runtime poses
            // the twins as far apart: up to a unit in spineboy-pro's `death` in its first
            // half second, as Bézier curves, drawn as ten straight pieces, follow the rounded
            // handles.
            const Difference d = Compare(pictures[0][i], pictures[1][i], 8, 2, true);
            EXPECT_GT(d.drawn, 0) << moments[i];
            // Thin slivers (a coin seen edge-on) are all edge: at least 48 pixels may differ.
            EXPECT_LE(d.differing, std::max(48, d.drawn / 150))
                << moments[i] << ": " << d.differing << " of " << d.drawn << " pixels differ";
        }
    }
}

// The smallest rectangle holding every pixel other than the backdrop: left, top, right,
// bottom (the last two one past), on the read-back rectangle.
std::array<int, 4> DrawnBounds(const Pixels& pixels)
{
    std::array<int, 4> bounds{pixels.width, pixels.height, -1, -1};
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.rgba[size_t(y) * size_t(pixels.width) + size_t(x)] != kBackdrop)
                bounds = {std::min(bounds[0], x), std::min(bounds[1], y), std::max(bounds[2], x + 1),
                          std::max(bounds[3], y + 1)};
    return bounds;
}

TEST_F(SkeletonExportsDrawTest, TheSetupPoseFillsTheBoxItsFileStates)
{
    // The stated box is the setup pose's attachments' outline, clear texels included: drawn
    // from pages whose every texel is opaque the pose fills it to the pixel (and a little for
    // the edge pixels' rounding); drawn from the real pages it stays inside.
    constexpr float kSlack = 2.f;
    const char* const sides[] = {"left", "top", "right", "bottom"};
    for (const krwtest::SkeletonExport& file : Exports())
    {
        SCOPED_TRACE(file.Label());
        const std::string folder = Install(file);
        const std::string opaque = Install(file, "opaque/", PageCopy::Opaque);
        const std::vector<std::string> animations = AnimationsOf(file);
        if (animations.empty())
        {
            ADD_FAILURE() << "no animation read from " << file.json;
            continue;
        }
        for (const std::filesystem::path& skeleton : BothFormats(file))
            for (const std::string& pages : {opaque, folder})
            {
                const auto sprite =
                    Show(ScriptPath(folder, skeleton), ScriptPath(pages, file.atlas), animations[0], true);
                if (!sprite)
                    continue;
                const skeleton::SkeletonData& data = sprite->GetSkeleton()->GetData();
                const Framing f = FramingOf(data);
                const float box[] = {f.width / 2.f - f.scale * data.width / 2.f,
                                     f.height / 2.f - f.scale * data.height / 2.f,
                                     f.width / 2.f + f.scale * data.width / 2.f,
                                     f.height / 2.f + f.scale * data.height / 2.f};
                const std::array<int, 4> drawn = DrawnBounds(View());
                for (size_t side = 0; side < 4; ++side)
                {
                    const float outwards = side < 2 ? box[side] - float(drawn[side]) : float(drawn[side]) - box[side];
                    if (pages == opaque)
                        EXPECT_NEAR(outwards, 0.f, kSlack)
                            << skeleton.filename() << " " << sides[side] << ": drawn " << drawn[side] << ", stated "
                            << box[side];
                    else
                        EXPECT_LE(outwards, kSlack) << skeleton.filename() << " with its own pages, "
                                                    << sides[side] << ": drawn " << drawn[side] << ", stated "
                                                    << box[side];
                }
            }
    }
}

TEST_F(SkeletonExportsDrawTest, APremultipliedAtlasDrawsThePictureOfTheStraightOne)
{
    // Texel for texel: smooth sampling of a straight page blends the colour of its clear
    // texels into the edges, which a premultiplied page rightly does not.
    Vars().imageDefaultQuality.setCurVal(ImageQuality::low);
    for (const krwtest::SkeletonExport& file : Exports())
    {
        SCOPED_TRACE(file.Label());
        const std::string folder = Install(file);
        const std::string twin = Install(file, "premultiplied/", PageCopy::Premultiplied);
        const AtlasPictures straight = DrawWith(file, folder, ScriptPath(folder, file.atlas));
        const AtlasPictures premultiplied = DrawWith(file, folder, ScriptPath(twin, file.atlas));
        EXPECT_FALSE(straight.premultiplied);
        EXPECT_TRUE(premultiplied.premultiplied);
        ExpectAlike(straight, premultiplied, 3, 0);
    }
}

TEST_F(SkeletonExportsDrawTest, TheAtlasOfTheOtherVersionDrawsTheSamePicture)
{
    const std::vector<krwtest::SkeletonExport> all = Exports();
    for (const krwtest::SkeletonExport& file : all)
    {
        SCOPED_TRACE(file.Label());
        const krwtest::SkeletonExport* other = OtherVersion(all, file);
        if (!other)
            continue;
        const std::string folder = Install(file);
        const std::string otherFolder = Install(*other);
        // Regions packed apart sample their neighbours differently at the very edge.
        ExpectAlike(DrawWith(file, folder, ScriptPath(folder, file.atlas)),
                    DrawWith(file, folder, ScriptPath(otherFolder, file.atlas)), 8, 1);
    }
}

// Where a binary export stores the slot's blend: after the slot's name (a length one more
// than the text's, then the text), its bone, its colour and dark colour (four bytes each) and
// its attachment (a string reference, a varint). The first place where the name is followed
// by the slot's bone and colour; none when there is none (or the slot's bone index or name
// would take more than one length byte).
std::optional<size_t> SlotBlendOffset(const std::string& bytes, const skeleton::SlotData& slot)
{
    if (slot.bone >= 0x80 || slot.name.size() + 1 >= 0x80)
        return std::nullopt;
    const std::string name = char(slot.name.size() + 1) + slot.name;
    const skeleton::Color& c = slot.color;
    const uint8_t colour[4] = {uint8_t(std::lround(c.r * 255.f)), uint8_t(std::lround(c.g * 255.f)),
                               uint8_t(std::lround(c.b * 255.f)), uint8_t(std::lround(c.a * 255.f))};
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1))
    {
        size_t p = at + name.size();
        if (p + 10 > bytes.size() || uint8_t(bytes[p]) != uint8_t(slot.bone) ||
            !std::equal(colour, colour + 4, bytes.begin() + std::ptrdiff_t(p + 1),
                        [](uint8_t a, char b) { return a == uint8_t(b); }))
            continue;
        p += 1 + 4 + 4;
        while (p < bytes.size() && (uint8_t(bytes[p]) & 0x80))
            ++p;
        return p + 1 < bytes.size() ? std::optional<size_t>(p + 1) : std::nullopt;
    }
    return std::nullopt;
}

// A slot blend the format does not have (it has four) is read as the number stored, in a
// real export whose slot was changed to blend 7: the skeleton loads, the slot draws as a
// normal one, which is the picture of the unchanged file, and the number is said once
// however many frames draw it, by the mapping of slot blends. So with the export's own
// pages and with a premultiplied twin of them, which blend by factors of their own.
TEST_F(SkeletonExportsDrawTest, ASlotBlendTheFormatDoesNotHaveIsDrawnAsNormalAfterOneLine)
{
    const std::vector<krwtest::SkeletonExport> all = Exports();
    const auto owl = std::find_if(all.begin(), all.end(),
                                  [](const krwtest::SkeletonExport& e) { return e.Label() == "4.2/owl-pro"; });
    ASSERT_NE(owl, all.end());
    const std::string folder = Install(*owl);
    const std::vector<std::string> animations = AnimationsOf(*owl);
    ASSERT_FALSE(animations.empty());

    std::string bytes = krwtest::ReadFileBytes(owl->skel).value_or("");
    std::optional<size_t> blend;
    std::vector<skeleton::SlotData> expected;
    const struct
    {
        const char* what;
        PageCopy pages;
    } cases[] = {{"straight pages", PageCopy::Same}, {"premultiplied pages", PageCopy::Premultiplied}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string pages = c.pages == PageCopy::Same ? folder : Install(*owl, "premultiplied/", c.pages);
        const std::string atlas = ScriptPath(pages, owl->atlas);
        const auto original = Show(ScriptPath(folder, owl->skel), atlas, animations[0], true);
        ASSERT_TRUE(original);
        const std::vector<skeleton::AtlasPage>& atlasPages = original->GetAtlas()->GetPages();
        EXPECT_TRUE(std::all_of(atlasPages.begin(), atlasPages.end(), [&](const skeleton::AtlasPage& page) {
            return page.pma == (c.pages == PageCopy::Premultiplied);
        }));
        const Pixels picture = View();
        if (!blend)
        {
            const std::vector<skeleton::SlotData> slots = original->GetSkeleton()->GetData().slots;
            const auto body = std::find_if(slots.begin(), slots.end(),
                                           [](const skeleton::SlotData& slot) { return slot.name == "body"; });
            ASSERT_NE(body, slots.end());
            ASSERT_EQ(body->blend, skeleton::SlotBlend::Normal);
            ASSERT_FALSE(body->attachmentName.empty());
            blend = SlotBlendOffset(bytes, *body);
            ASSERT_TRUE(blend);
            ASSERT_EQ(bytes[*blend], 0);
            bytes[*blend] = 7;
            _engine.Game().Data("Images/" + folder + "/blend7.skel", bytes);
            expected = slots;
            expected[size_t(body - slots.begin())].blend = skeleton::SlotBlend(7);
        }

        _log.Clear();
        const auto changed = Show(folder + "/blend7.skel", atlas, animations[0], true, LastFraming());
        ASSERT_TRUE(changed) << FirstError();
        EXPECT_EQ(changed->GetSkeleton()->GetData().slots, expected);
        EXPECT_EQ(Errors(L""), 0u) << FirstError();
        for (int frame = 0; frame < 3; ++frame)
        {
            const Difference d = Compare(picture, View(), 0);
            EXPECT_GT(d.drawn, 0);
            EXPECT_EQ(d.differing, 0) << "frame " << frame;
        }
        EXPECT_EQ(Errors(L"to_krw_blendmode unhandled: 7"), 1u);
        EXPECT_EQ(Errors(L""), 1u) << FirstError();
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.text.find(L"to_krw_blendmode unhandled: 7") != std::wstring::npos)
            {
                EXPECT_TRUE(line.text.ends_with(L":to_krw_blendmode)")) << NHelper::toUtf8(line.text);
            }
    }
}

} // namespace
