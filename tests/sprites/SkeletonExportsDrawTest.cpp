// Every skeleton the animation tool exported (two format versions, each as JSON and as
// binary, with its atlas and page picture) made into a skeletal sprite, drawn and read back.
// One test per behaviour, each over the table of exports: every file loads; the binary file
// and its JSON twin draw the same pixels at the setup pose and at three times of two
// animations; the setup pose fills the box the file states; a premultiplied twin of the
// atlas draws the picture the straight one draws; and the atlases the tool packed for the
// other version (other regions turned, other places) draw the same picture.
//
// Each skeleton is scaled so the box its file states (the setup pose's bounds) fills most of
// a 256 x 256 square of the scene, which is all that is read back.

#include "sprites/EffectObjectFixture.h"

#include "buffers/ImageDecoder.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "sprites/NSprite_Spine.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "support/FileBytes.h"
#include "support/SkeletonExports.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <sstream>

using namespace krw;
using namespace effectobjtest;

namespace {

const Rgba kBackdrop{20, 40, 60, 255};
// The read-back square, in scene pixels (row 0 at the top).
constexpr int kView = 256;
constexpr int kViewX = 512;
constexpr int kViewY = 232;
// The stated box's longer side on screen: a margin of 8 pixels.
constexpr float kFit = 240.f;

using Pixels = std::vector<Rgba>;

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

// Pixels whose channels differ by more than the tolerance, and pixels drawn in either.
struct Difference
{
    int differing = 0;
    int drawn = 0;
    double Share() const { return drawn == 0 ? 0.0 : double(differing) / drawn; }
};

Difference Compare(const Pixels& a, const Pixels& b, int tolerance)
{
    Difference d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        if (a[i] != kBackdrop || b[i] != kBackdrop)
            ++d.drawn;
        if (!spritetest::Near(a[i], b[i], tolerance))
            ++d.differing;
    }
    return d;
}

// The page names of an atlas text: its first line and each line after a blank one.
bool IsPageLine(const std::vector<std::string>& lines, size_t i)
{
    const auto blank = [](const std::string& line) {
        return line.find_first_not_of(" \t\r") == std::string::npos;
    };
    if (blank(lines[i]))
        return false;
    for (size_t k = 0; k < i; ++k)
        if (!blank(lines[k]))
            return !blank(lines[i - 1]) ? false : true;
    return true;
}

// The atlas text with "pma: true" under every page name.
std::string PremultipliedAtlas(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        out += lines[i] + "\n";
        if (IsPageLine(lines, i))
            out += "pma: true\n";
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
        Vars().clear.setCurVal(CoreMath::Colour(float(kBackdrop[0]), float(kBackdrop[1]), float(kBackdrop[2]), 255.f));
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

    // The sprite of a skeleton file and an atlas (script paths under Images/) playing the
    // animation, or showing its setup pose; scaled and placed so the box its file states
    // fills the read-back square.
    std::shared_ptr<NSprite_Spine> Show(const std::string& skeleton, const std::string& atlas,
                                        const std::string& animation, bool setupPose)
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
        const float scale = kFit / std::max({data.width, data.height, 1.f});
        CTransform& transform = *sprite->GetState().FindComponent<CTransform>();
        transform.SetScalePercent({scale * 100.f, scale * 100.f, 100.f});
        // y grows upwards in the skeleton, downwards on the screen.
        transform.SetPositionXY(float(kViewX) + kView / 2.f - scale * (data.x + data.width / 2.f),
                                float(kViewY) + kView / 2.f + scale * (data.y + data.height / 2.f));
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

    // The scene's read-back square after one drawn frame, top row first.
    Pixels View()
    {
        Frame();
        const GL::Image2D image = Render().GetFrameBuffer()->read({kViewX, kHeight - kViewY - kView, kView, kView});
        Pixels pixels(size_t(kView) * kView);
        for (int y = 0; y < kView; ++y)
            for (int x = 0; x < kView; ++x)
            {
                const uint8_t* p = image.PixelAt(x, kView - 1 - y);
                pixels[size_t(y) * kView + size_t(x)] = Rgba(p[0], p[1], p[2], p[3]);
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
};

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

// The moments each picture comparison draws: the setup pose, then three times of each of
// two animations (milliseconds of update after the animation is set).
constexpr double kMoments[] = {150, 250, 300};

// Both files of an export, JSON first.
std::vector<std::filesystem::path> BothFormats(const krwtest::SkeletonExport& file) { return {file.json, file.skel}; }

std::string ScriptPath(const std::string& folder, const std::filesystem::path& file)
{
    return folder + "/" + file.filename().string();
}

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
        for (size_t format = 0; format < 2; ++format)
        {
            const std::string skeleton = ScriptPath(folder, BothFormats(file)[format]);
            if (!Show(skeleton, atlas, animations[0], true))
                break;
            pictures[format].push_back(View());
            for (const std::string& animation : animations)
            {
                const auto sprite = Show(skeleton, atlas, animation, false);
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
            const Difference d = Compare(pictures[0][i], pictures[1][i], 8);
            EXPECT_GT(d.drawn, 0) << moments[i];
            // The JSON file keeps fewer digits than the binary's floats: a few edge pixels.
            EXPECT_LE(d.Share(), 0.01) << moments[i] << ": " << d.differing << " of " << d.drawn << " pixels differ";
        }
    }
}

// The smallest rectangle holding every pixel other than the backdrop: left, top, right,
// bottom (the last two one past), on the read-back square.
std::array<int, 4> DrawnBounds(const Pixels& pixels)
{
    std::array<int, 4> bounds{kView, kView, -1, -1};
    for (int y = 0; y < kView; ++y)
        for (int x = 0; x < kView; ++x)
            if (pixels[size_t(y) * kView + size_t(x)] != kBackdrop)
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
                const float scale = kFit / std::max(data.width, data.height);
                const float centre = kView / 2.f;
                const float box[] = {centre - scale * data.width / 2.f, centre - scale * data.height / 2.f,
                                     centre + scale * data.width / 2.f, centre + scale * data.height / 2.f};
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
    for (const krwtest::SkeletonExport& file : Exports())
    {
        SCOPED_TRACE(file.Label());
        const std::string folder = Install(file);
        const std::string twin = Install(file, "premultiplied/", PageCopy::Premultiplied);
        const std::vector<std::string> animations = AnimationsOf(file);
        if (animations.empty())
        {
            ADD_FAILURE() << "no animation read from " << file.json;
            continue;
        }
        Pixels pictures[2][2];
        for (size_t k = 0; k < 2; ++k)
        {
            const std::string atlas = ScriptPath(k == 0 ? folder : twin, file.atlas);
            const std::string skeleton = ScriptPath(folder, file.json);
            const auto sprite = Show(skeleton, atlas, animations[0], true);
            if (!sprite)
                break;
            for (const skeleton::AtlasPage& page : sprite->GetAtlas()->GetPages())
                EXPECT_EQ(page.pma, k == 1) << atlas;
            pictures[k][0] = View();
            if (!Show(skeleton, atlas, animations.back(), false))
                break;
            Tick(kMoments[2]);
            pictures[k][1] = View();
        }
        for (size_t i = 0; i < 2; ++i)
        {
            const Difference d = Compare(pictures[0][i], pictures[1][i], 3);
            EXPECT_GT(d.drawn, 0) << (i == 0 ? "setup pose" : animations.back());
            EXPECT_LE(d.Share(), 0.002) << (i == 0 ? "setup pose" : animations.back()) << ": " << d.differing
                                        << " of " << d.drawn << " pixels differ";
        }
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
        const std::vector<std::string> animations = AnimationsOf(file);
        if (animations.empty())
        {
            ADD_FAILURE() << "no animation read from " << file.json;
            continue;
        }
        Pixels pictures[2][2];
        for (size_t k = 0; k < 2; ++k)
        {
            const std::string atlas = ScriptPath(k == 0 ? folder : otherFolder, file.atlas);
            const std::string skeleton = ScriptPath(folder, file.json);
            if (!Show(skeleton, atlas, animations[0], true))
                break;
            pictures[k][0] = View();
            if (!Show(skeleton, atlas, animations.back(), false))
                break;
            Tick(kMoments[2]);
            pictures[k][1] = View();
        }
        for (size_t i = 0; i < 2; ++i)
        {
            const Difference d = Compare(pictures[0][i], pictures[1][i], 8);
            EXPECT_GT(d.drawn, 0) << (i == 0 ? "setup pose" : animations.back());
            // Regions packed apart sample their neighbours differently at the very edge.
            EXPECT_LE(d.Share(), 0.01) << (i == 0 ? "setup pose" : animations.back()) << ": " << d.differing
                                       << " of " << d.drawn << " pixels differ";
        }
    }
}

} // namespace
