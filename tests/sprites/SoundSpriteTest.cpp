// The sound-reactive sprite: which image an amplitude chooses, when the sprite chooses,
// where in the sound it reads, how it follows a sound that comes and goes, its refusals,
// and a sound played under OpenAL's silent back-end shown image after image.

#include "sprites/EffectObjectFixture.h"

#include "audio/Sound.h"
#include "buffers/TextureMgr.h"
#include "components/SpriteAnimation.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "resources/NFilepath.h"
#include "sprites/NSoundSprite.h"
#include "sprites/NSprite.h"
#include "support/AudioFiles.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace krw;
using namespace effectobjtest;

namespace {

using Infos = std::vector<NSoundSprite::ThresholdImage>;

// A mono sound of constant levels (0 to 1), each held for its seconds.
std::string Levels(const std::vector<std::pair<float, double>>& stretches)
{
    // Samples are appended stretch by stretch, so the order of the pairs is the order in time.
    // Each count is the stretch's seconds times the rate of 44100, cut to a whole number: 0.4 s
    // gives about 17640 samples.
    std::vector<float> samples;
    for (const auto& [level, seconds] : stretches)
        samples.insert(samples.end(), size_t(seconds * 44100), level);
    return krwtest::Encode(krwtest::Frames(std::move(samples), 44100, 1), krwtest::Container::wav16);
}

// The fixture writes the images and sounds which the tests load by name, and wraps the making of
// sprites and sounds so that a refused sprite comes back as null instead of being hung in the
// tree.
class SoundSpriteTest : public EffectObjectTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, before any image or sound file is written for the test.
        EffectObjectTest::SetUp();
        for (const char* image : {"a.png", "b.png", "c.png", "x.png", "y.png"})
            Solid(image, 8, 8, {255, 255, 255, 255});
        Solid("big.png", 16, 16, {255, 255, 255, 255});
        // Amplitudes 25 for 150 ms, then 229.
        _engine.Game().Data("SFX/levels.wav", Levels({{0.1f, 0.15}, {0.9f, 2.0}}));
        // On the scale of 0 to 255 the three levels are amplitudes 25, 127 and 229, one for each
        // of the three images of ABC().
        _engine.Game().Data("SFX/steps.wav", Levels({{0.1f, 0.4}, {0.5f, 0.4}, {0.9f, 0.4}}));
    }
    // An amplitude of 0 to 99 gives a.png, 100 to 199 b.png, and 200 or more c.png.
    static Infos ABC() { return {{0, L"a.png"}, {100, L"b.png"}, {200, L"c.png"}}; }
    // A sprite hung under the root without an extra update.
    std::shared_ptr<NSoundSprite> Sprite(const std::wstring& sound, int32_t interval, int32_t offset, const Infos& infos,
                                         int32_t transition = 0)
    {
        // Each sprite made here is named mouth, the name by which the load test finds it again.
        std::shared_ptr<NSoundSprite> sprite = NSoundSprite::Create(L"mouth", sound, interval, offset, infos, transition);
        if (sprite)
            Attach(sprite);
        return sprite;
    }
    std::shared_ptr<NSound> Sound(const std::wstring& name, const std::wstring& file)
    {
        // The third argument says whether the sound repeats. Here it does not, unlike the sound of
        // the last test.
        return Added(NSound::Create(name, file, false, 100.f));
    }
    static std::wstring Shown(NSoundSprite& sprite)
    {
        // This is the name the animation controller holds. The test with a transition reads the
        // destination from the transition's own record instead.
        return sprite.GetState().FindComponent<CSpriteAnimationCtrl>()->GetAnimName();
    }
};

// The choice is the image of the largest threshold not above the amplitude, or of the smallest
// threshold when all lie above it: with 50 and 120, amplitude 119 gives a.png and so does 10. The
// default follows another rule, the smallest threshold of 0 or more, so with -10 and 40 it is
// y.png although amplitude 20 gives x.png.
TEST_F(SoundSpriteTest, TheImageForAnAmplitude)
{
    const struct
    {
        const char* what;
        Infos infos;
        // Pairs of an amplitude and the image it must choose.
        std::vector<std::pair<int, const wchar_t*>> choices;
        // The image shown while there is no sound to read.
        const wchar_t* defaultImage;
    } cases[] = {
        {"three steps", ABC(), {{99, L"a.png"}, {100, L"b.png"}, {255, L"c.png"}, {0, L"a.png"}}, L"a.png"},
        {"below every threshold: the smallest", {{50, L"a.png"}, {120, L"b.png"}}, {{10, L"a.png"}, {119, L"a.png"}},
         L"a.png"},
        {"a negative threshold is chosen but not the default", {{-10, L"x.png"}, {40, L"y.png"}},
         {{20, L"x.png"}, {40, L"y.png"}}, L"y.png"},
        {"a repeated threshold keeps the later image", {{0, L"a.png"}, {0, L"b.png"}, {80, L"c.png"}},
         {{0, L"b.png"}, {79, L"b.png"}, {80, L"c.png"}}, L"b.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // No object is named nosound, so the sprite stays on its default, which the check after
        // the amplitudes relies on. The amplitudes are asked for directly and need no sound.
        std::shared_ptr<NSoundSprite> sprite = Sprite(L"nosound", 100, 0, c.infos);
        ASSERT_TRUE(sprite) << "a sound that does not exist yet is no reason to refuse";
        for (const auto& [amplitude, image] : c.choices)
            EXPECT_EQ(sprite->GetImageForAmplitude(amplitude), image) << amplitude;
        EXPECT_EQ(Shown(*sprite), c.defaultImage);
        // The next case makes a sprite of the same name and must start from an empty tree.
        ClearTree();
    }
    std::shared_ptr<NSoundSprite> twice = Sprite(L"nosound", 100, 0, {{5, L"a.png"}, {5, L"b.png"}});
    ASSERT_TRUE(twice) << "two pairs pass the count, however many thresholds they leave";
    EXPECT_EQ(twice->GetThresholds().size(), 1u);
}

// A timer that has passed the interval is noticed at the following update. After update 6 it
// stands at 96 ms, after update 7 at 112 ms, and update 8 chooses and sets it back to 0, which
// gives a period of eight updates.
TEST_F(SoundSpriteTest, AChoiceEveryEighthUpdateAtSixteenMilliseconds)
{
    std::shared_ptr<NSoundSprite> sprite = Sprite(L"nosound", 100, 0, ABC());
    // The counting below holds only if the timer starts at 0, so this is asserted and not merely
    // expected.
    ASSERT_EQ(sprite->_time_passed_since_texture_change, 0.f) << "Create's update chose";
    std::vector<int> choosing;
    for (int i = 1; i <= 24; ++i)
    {
        Tick(16);
        // An update that does not choose leaves at least 16 ms on the timer, so exactly 0 marks
        // one that chose.
        if (sprite->_time_passed_since_texture_change == 0.f)
            choosing.push_back(i);
    }
    EXPECT_EQ(choosing, (std::vector<int>{8, 16, 24})) << "seven updates gather 112 ms; the 12 ms over are dropped";
}

// Both sprites have an interval of 200 ms and an offset of 50 ms and differ only in the
// transition. Without one the sound is read at its place plus the offset; with one the interval is
// added too, so that the image fits the sound when the transition ends.
TEST_F(SoundSpriteTest, WhereInTheSoundTheAmplitudeIsRead)
{
    std::shared_ptr<NSound> sound = Sound(L"voice", L"levels.wav");
    ASSERT_TRUE(sound);
    // At once: 50 ms into the sound, the low level.
    std::shared_ptr<NSoundSprite> direct = Sprite(L"voice", 200, 50, ABC(), 0);
    ASSERT_TRUE(direct);
    // Create has already looked the sound up by its name, before any tick.
    EXPECT_EQ(direct->GetSoundObj(), std::shared_ptr<NObj>(sound));
    EXPECT_EQ(Shown(*direct), L"a.png");
    ClearTree();

    // A new sound of the same name starts from its beginning again, so the time spent on the first
    // half does not shift where the second one reads.
    sound = Sound(L"voice", L"levels.wav");
    // Through a transition: read 250 ms ahead, where the transition of 200 ms will end.
    std::shared_ptr<NSoundSprite> faded = Sprite(L"voice", 200, 50, ABC(), 1);
    ASSERT_TRUE(faded);
    // While a transition runs, the chosen image is its destination. 50 + 200 = 250 ms lies past
    // the 150 ms of the low level, so the amplitude is 229 and the destination c.png.
    const ImageTransitionInfo& transition =
        faded->GetState().FindComponent<CSpriteAnimationCtrl>()->_image_transition_info;
    EXPECT_TRUE(transition._is_image_transition);
    EXPECT_EQ(transition.dest_texture_name_in_images, L"c.png");
}

// The sprite's timer decides when a sound is picked up or let go. The sound appears after four
// updates (64 ms) but is found only at the eighth; later the dead sound is dropped at the eighth
// update after it was found.
TEST_F(SoundSpriteTest, ASoundThatAppearsAndThenDies)
{
    std::shared_ptr<NSoundSprite> sprite = Sprite(L"later", 100, 0, ABC());
    ASSERT_TRUE(sprite);
    EXPECT_EQ(Shown(*sprite), L"a.png");
    for (int i = 0; i < 4; ++i)
        Tick(16);
    std::shared_ptr<NSound> sound = Sound(L"later", L"levels.wav");
    for (int i = 0; i < 3; ++i)
        Tick(16);
    EXPECT_FALSE(sprite->GetSoundObj()) << "looked up again only when an image is due";
    Tick(16);
    EXPECT_EQ(sprite->GetSoundObj(), std::shared_ptr<NObj>(sound));

    // Showing something else than the default, the sound goes.
    sprite->GetState().FindComponent<CSpriteAnimationCtrl>()->loadTextureFromFile(L"c.png");
    sound->Destroy();
    CObjMgr::GetInstance().RemoveDead();
    // The test gives up its own pointer, so it is not what keeps the dead sound alive in the
    // checks below.
    sound.reset();
    for (int i = 0; i < 7; ++i)
        Tick(16);
    ASSERT_TRUE(sprite->GetSoundObj()) << "kept until the next due update";
    Tick(16);
    EXPECT_FALSE(sprite->GetSoundObj());
    EXPECT_EQ(Shown(*sprite), L"c.png");
    // The update that drops the sound leaves the image alone. The next one finds no sound and
    // shows the default at once, without waiting for the interval.
    Tick(16);
    EXPECT_EQ(Shown(*sprite), L"a.png") << "the default again";
}

// Create returns null for each case. The pair count is checked as well as the default: two
// negative thresholds are enough pairs, yet leave no default image to show.
TEST_F(SoundSpriteTest, Refusals)
{
    // This object takes the name picture but is no sound. A name held by the wrong kind of object
    // is refused, while a name nobody holds is accepted.
    ASSERT_TRUE(Added(NSprite::Create(NType::cg, L"picture", L"a.png")));
    const struct
    {
        const char* what;
        std::wstring sound;
        Infos infos;
        // Null means the refusal is silent: an empty list of pairs logs no error.
        const wchar_t* error;
    } cases[] = {
        {"no pairs", L"nosound", {}, nullptr},
        {"a sound name held by a picture", L"picture", ABC(), L"picture is not an audio object"},
        {"an empty sound name", L"", ABC(), L" is not an audio object"},
        {"one pair", L"nosound", {{0, L"a.png"}}, L"infos.size() >= 2"},
        {"no threshold of 0 or more", L"nosound", {{-10, L"a.png"}, {-5, L"b.png"}}, L"iter != _image_thresholds.end()"},
        {"a default image that does not load", L"nosound", {{0, L"gone.png"}, {10, L"b.png"}},
         L"texture does not exist:/images/gone.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The log is emptied for each case, so that the count of one belongs to this refusal
        // alone.
        _log.Clear();
        EXPECT_FALSE(NSoundSprite::Create(L"mouth", c.sound, 100, 0, c.infos, 0));
        if (c.error)
        {
            EXPECT_EQ(Errors(c.error), 1u);
        }
        else
        {
            EXPECT_EQ(Errors(L""), 0u);
        }
    }
    _log.Clear();
    EXPECT_FALSE(NSoundSprite::Create(L"mouth", L"picture", 100, 0, ABC(), 0));
    // Besides its text, the place of the error is checked: it is logged in Create.
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"picture is not an audio object", L"Create"));
}

// The loader brings back what was saved, thresholds and all: a sprite made with two pairs at
// one threshold holds a single one, and one without a threshold of 0 or more reports its
// missing default image at its updates (once).
TEST_F(SoundSpriteTest, ALoadBringsBackWhatWasSaved)
{
    // The later pair wins, so the saved text holds a single info element, threshold 0 with b.png.
    // The edits below search for exactly that text.
    ASSERT_TRUE(Sprite(L"voice", 100, 0, {{0, L"a.png"}, {0, L"b.png"}}));
    const std::string saved = SaveTree();
    const struct
    {
        const char* what;
        // Each pair is a text to find and its replacement, applied to the first place it occurs.
        std::vector<std::pair<std::string, std::string>> edits;
        bool loaded;
        std::vector<int32_t> thresholds;
        const wchar_t* error;
    } cases[] = {
        {"two pairs at one threshold", {}, true, {0}, nullptr},
        {"no threshold of 0 or more", {{R"(min_amplitude="0" filepath="b.png")", R"(min_amplitude="-1" filepath="b.png")"}},
         true, {-1}, L"iter != _image_thresholds.end()"},
        {"no thresholds", {{R"(<info min_amplitude="0" filepath="b.png" />)", ""}}, true, {},
         L"iter != _image_thresholds.end()"},
        {"a timer that is no number",
         {{R"(_time_passed_since_texture_change="0")", R"(_time_passed_since_texture_change="inf")"}}, true, {0},
         L"std::isfinite(value)"},
        {"a foreign element among the thresholds", {{R"(<info min_amplitude="0")", R"(<other min_amplitude="0")"}},
         false, {}, L"tstring(info.name()) == L\"info\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = saved;
        for (const auto& [from, to] : c.edits)
        {
            const size_t at = text.find(from);
            // Without this check a change in the saved format would leave the text unedited, and
            // the case would load a sound file while claiming to test a damaged one.
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        // The saved sprite must be gone before the load, or the search for mouth could find it in
        // place of the loaded one.
        ClearTree();
        _log.Clear();
        EXPECT_EQ(LoadTree(text), c.loaded);
        const auto loaded = std::dynamic_pointer_cast<NSoundSprite>(CObjHelper::getObjWithName(L"mouth"));
        EXPECT_EQ(loaded != nullptr, c.loaded);
        if (!loaded)
        {
            EXPECT_EQ(Errors(c.error), 1u);
            continue;
        }
        std::vector<int32_t> thresholds;
        for (const auto& [threshold, image] : loaded->GetThresholds())
            thresholds.push_back(threshold);
        EXPECT_EQ(thresholds, c.thresholds);
        EXPECT_EQ(loaded->GetHeldPictures().Count(), c.thresholds.size()) << "the thresholds' images are held again";
        EXPECT_EQ(Shown(*loaded), L"b.png") << "the saved image";
        // The timer saved as inf is reported and comes back as 0, like an undamaged one.
        EXPECT_EQ(loaded->_time_passed_since_texture_change, 0.f);
        // Five updates give a repeated error the chance to show. They add up to 80 ms, less than
        // the interval of 100.
        for (int i = 0; i < 5; ++i)
            Tick(16);
        if (c.error)
        {
            EXPECT_EQ(Errors(c.error), 1u);
        }
        else
        {
            EXPECT_EQ(Errors(L""), 0u);
        }
    }
}

// The type alone lets Create accept the object as a sound; the missing player shows only at the
// lookup, which then holds no sound.
TEST_F(SoundSpriteTest, ASoundWithoutPlayerIsReportedOnce)
{
    // An object of a sound type without a player.
    Add(L"mute", spritetest::MakeTexture(1, 1, [](int, int) { return Rgba(0, 0, 0, 0); }), 0, 0, {0.f, 0.f, 1.f, 1.f},
        NType::sound_effect);
    // With an interval of 0 a lookup is due at every update: one in Create and ten in the ticks
    // below.
    std::shared_ptr<NSoundSprite> sprite = Sprite(L"mute", 0, 0, ABC());
    ASSERT_TRUE(sprite);
    for (int i = 0; i < 10; ++i)
        Tick(16);
    EXPECT_FALSE(sprite->GetSoundObj());
    EXPECT_EQ(Errors(L"HasComponent<CSoundPlayer>()"), 1u) << "one line for eleven lookups";
}

TEST_F(SoundSpriteTest, APlayedSoundShowsItsImagesInOrder)
{
    // The sound repeats: a pass a busy machine ticks past a stretch of is followed by others.
    std::shared_ptr<NSound> sound = Added(NSound::Create(L"steps", L"steps.wav", true, 100.f));
    ASSERT_TRUE(sound);
    std::shared_ptr<NSoundSprite> sprite = Sprite(L"steps", 20, 0, ABC());
    ASSERT_TRUE(sprite);
    // Every threshold image stays pooled, whatever is released.
    CTextureMgr::GetInstance().ReleaseUnused(true);
    for (const wchar_t* image : {L"a.png", L"b.png", L"c.png"})
        EXPECT_TRUE(CTextureMgr::GetInstance().IsPooled(NFilepath::EvalKrwPath(L"Images/", image).filepath_from_krw_top()))
            << NHelper::toUtf8(image);

    // The silent back-end plays in real time, the stretches 400 ms each: the images are
    // watched until they have come as the stretches rise, a, b and c in a row, or a long
    // while has passed.
    const std::vector<std::wstring> rising{L"a.png", L"b.png", L"c.png"};
    std::vector<std::wstring> shown{Shown(*sprite)};
    // Only the last three images count, so a start in the middle of a pass does no harm: a, c, a,
    // b, c ends in a full rise. The size is tested first because stepping back three needs at
    // least three entries.
    const auto rose = [&shown, &rising] {
        return shown.size() >= rising.size() && std::equal(rising.begin(), rising.end(), shown.end() - 3);
    };
    EXPECT_EQ(shown.front(), L"a.png");
    // One pass lasts 1.2 s, so the limit leaves room for about sixteen passes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!rose() && std::chrono::steady_clock::now() < end)
    {
        // The sound moves on in real time and the sprite's timer by ticks, so both are advanced by
        // about 10 ms a round.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Tick(10);
        // Only changes are recorded, otherwise an image chosen many times within its stretch would
        // break up the row.
        if (Shown(*sprite) != shown.back())
            shown.push_back(Shown(*sprite));
    }
    EXPECT_TRUE(rose()) << shown.size() << " images shown, the last " << NHelper::toUtf8(shown.back());
}

} // namespace
