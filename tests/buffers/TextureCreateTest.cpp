// Textures made by scripts: a rectangle of one colour through its command, the pool entry
// and the record it leaves, the re-creation from that record, names still in use, and
// image files that do not load.

#include "TextureCreateFixture.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"

#include <fmt/format.h>

using krw::NFilepath;
using krw::Texture;
using texcreatetest::Picture;
using texcreatetest::Rgba;

namespace {

// Run parses a line and calls the rectangle command directly, without the script loop. Records
// hands out the live map from texture path to creation tokens by reference, so a test can both
// check what a command left there and plant a record of its own.
class TextureCreateTest : public texcreatetest::TextureCreateFixture
{
protected:
    krw::CommandResult Run(const std::wstring& line)
    {
        return krw::NCommands::Execute_textureCreateRect(krw::ParseInfo(line));
    }
    krw::SysVars::CustomTextures& Records()
    {
        return krw::CoreHelper::SysVars().customTextures.getCurVal();
    }
};

// The command's result, the pool entry and the record must agree for each line: a refused line
// leaves neither texture nor record behind, and does so without a failed check.
TEST_F(TextureCreateTest, ARectangleCommandMakesOneColourAtTheGivenSizeOrNothing)
{
    struct Case
    {
        std::wstring line;
        bool made;
        int width;
        int height;
        Rgba colour;
    };
    // Eight hex digits carry alpha last, so 80 gives 128, while six digits mean 255. For the
    // wrapped line, 300 - 256 = 44, -5 + 256 = 251 and 999 - 768 = 231. The tall case has sides
    // and a pixel count (600,000,000) that fit in 32 signed bits; at four bytes per pixel it needs
    // 2,400,000,000 bytes, which is above 2,147,483,647.
    const Case cases[] = {
        {L"textureCreateRect red 2 3 #FF000080", true, 2, 3, {255, 0, 0, 128}},
        {L"textureCreateRect orange 4 1 255 128 0", true, 4, 1, {255, 128, 0, 255}},
        {L"textureCreateRect faint 1 4 255 128 0 64", true, 1, 4, {255, 128, 0, 64}},
        {L"textureCreateRect cut 12.7 2 #00FF00", true, 12, 2, {0, 255, 0, 255}},
        {L"textureCreateRect \"quoted\" 3 3 #0000FF", true, 3, 3, {0, 0, 255, 255}},
        // Each component is stored in one byte: out of range it wraps.
        {L"textureCreateRect wrapped 1 1 300 -5 0 999", true, 1, 1, {44, 251, 0, 231}},
        // Sides below 1, and more bytes than a signed 32-bit count holds, make nothing.
        {L"textureCreateRect zero 0 2 #FFFFFF", false, 0, 0, {}},
        {L"textureCreateRect negative -3 2 #FFFFFF", false, 0, 0, {}},
        {L"textureCreateRect huge 40000 40000 #FFFFFF", false, 0, 0, {}},
        {L"textureCreateRect tall 2 300000000 #FFFFFF", false, 0, 0, {}},
        {L"textureCreateRect word wide 2 #FFFFFF", false, 0, 0, {}},
        // The colour word is read up to its first character that is no hexadecimal digit.
        {L"textureCreateRect badhex 2 2 #GG0000", true, 2, 2, {0, 0, 0, 255}},
        {L"textureCreateRect twonumbers 2 2 10 20", false, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        // Parsed here a second time to learn the tokens. Pool and records are keyed by the path of
        // the unquoted name, while the record must keep the tokens exactly as the parser gave
        // them.
        const krw::ParseInfo info(c.line);
        const std::wstring pathText =
            NFilepath(L"Images/" + NHelper::unquoteString(info.tokens.at(1))).filepath_from_krw_top();

        EXPECT_EQ(Run(c.line), c.made ? krw::CMD_OK : krw::CMD_ERROR);
        std::shared_ptr<Texture> pooled = Mgr().FindPooled(pathText);
        EXPECT_EQ(pooled != nullptr, c.made);
        EXPECT_EQ(Records().contains(pathText), c.made);
        EXPECT_TRUE(NoFailedCheck());
        if (!c.made)
            continue;

        EXPECT_EQ(Records().at(pathText), info.tokens) << "the command's own tokens are recorded";
        EXPECT_EQ(pooled->GetSize(), (CoreMath::Vector2<int>{c.width, c.height}));
        std::optional<Picture> picture = ReadBack(*pooled);
        ASSERT_TRUE(picture.has_value());
        // ASSERT rather than EXPECT, so that a wrong colour is reported once and not for every
        // pixel.
        for (const Rgba& pixel : picture->pixels)
            ASSERT_EQ(pixel, c.colour);
    }
}

// A custom texture that cannot be made (its base picture is missing) falls through to the
// picture file of that path.
TEST_F(TextureCreateTest, ARefusedCustomTextureFallsThroughToTheFileOfItsPath)
{
    AddImage("glow.png", Picture::Filled(2, 2, {9, 8, 7, 255}));
    // A record without a command word is the form textureCreate leaves: the base picture first,
    // then the overlays. Here it holds a base alone, and no such file exists. The unusual colour
    // 9, 8, 7 then proves that the pixels came from glow.png.
    Records()[L"/images/glow.png"] = {L"missing.png"};
    std::shared_ptr<Texture> texture = Mgr().GetResource(NFilepath(L"Images/glow.png"), krw::LIFETIME_DEFAULT);
    ASSERT_NE(texture, nullptr);
    std::optional<Picture> picture = ReadBack(*texture);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->At(1, 1), (Rgba{9, 8, 7, 255}));
}

// Replacing a texture under a sprite that shows it is refused. The test runs the same command
// twice, once while a reference is held and once after it is released, so the reference is the one
// thing that differs.
TEST_F(TextureCreateTest, ANameStillShownCannotBeMadeAgainUntilItIsLetGo)
{
    ASSERT_EQ(Run(L"textureCreateRect glow 2 2 #FF0000"), krw::CMD_OK);
    // What a sprite showing the texture holds.
    std::shared_ptr<Texture> shown = Mgr().GetResource(NFilepath(L"Images/glow"), krw::LIFETIME_DEFAULT);
    ASSERT_NE(shown, nullptr);

    _log.Clear();
    EXPECT_EQ(Run(L"textureCreateRect glow 4 4 #00FF00"), krw::CMD_ERROR);
    // The expected count of 2 is the pool's own reference plus the one in shown.
    const std::wstring warning =
        L"cannot create custom texture: '/images/glow'. previous creation still in use. usages: 2";
    ASSERT_EQ(_log.Count(warning), 1u);
    // Count finds the warning as part of a line; this loop demands the whole line, so a prefix or
    // a suffix such as a source location would fail the test.
    for (const auto& line : _log.Lines())
        if (line.text.find(warning) != std::wstring::npos)
        {
            EXPECT_EQ(line.type, krw::LogType::Warning);
            EXPECT_EQ(line.text, warning) << "no source location";
        }
    // The refused command must change neither side. Token 2 of the record is the width, after the
    // command word and the name, so it still reads 2 and not the 4 of the refused line.
    EXPECT_EQ(Mgr().FindPooled(L"/images/glow"), shown);
    EXPECT_EQ(Records().at(L"/images/glow")[2], L"2") << "the record still makes the shown texture";

    // Drops the last reference outside the pool; without this the second run would be refused like
    // the first.
    shown.reset();
    _log.Clear();
    EXPECT_EQ(Run(L"textureCreateRect glow 4 4 #00FF00"), krw::CMD_OK);
    EXPECT_FALSE(_log.Contains(L"cannot create custom texture"));
    std::shared_ptr<Texture> replaced = Mgr().FindPooled(L"/images/glow");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->GetSize(), (CoreMath::Vector2<int>{4, 4}));
    std::optional<Picture> picture = ReadBack(*replaced);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->At(3, 3), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Records().at(L"/images/glow")[2], L"4");
}

// Records outlive the pooled textures: when a path is requested that is no longer pooled, the
// texture is made from its record. Each case plants a record by hand, requests the path and checks
// size and colour.
TEST_F(TextureCreateTest, AReleasedTextureIsMadeAgainFromItsRecord)
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> record; // as a save would bring it
        bool made;
        CoreMath::Vector2<int> size;
        Rgba colour;
    };
    // The colour #10203040 reads as 16, 32, 48, 64. In the oversized record 70000 x 70000 is
    // 4,900,000,000 pixels, already above 4,294,967,295 before the four bytes of each are counted,
    // so a product kept in 32 bits would wrap to a smaller, wrong size.
    const Case cases[] = {
        {"as the command recorded it",
         {L"textureCreateRect", L"dot", L"3", L"2", L"#10203040"},
         true,
         {3, 2},
         {16, 32, 48, 64}},
        {"under another name of the command",
         {L"rechteck", L"dot", L"3", L"2", L"#10203040"},
         true,
         {3, 2},
         {16, 32, 48, 64}},
        {"more bytes than 32 bits count", {L"textureCreateRect", L"dot", L"70000", L"70000", L"#FFFFFF"}, false, {}, {}},
        {"a negative size", {L"textureCreateRect", L"dot", L"-1", L"5", L"#FFFFFF"}, false, {}, {}},
    };
    // A name the command configuration could give the command in another language.
    krw::CCommandMgr::GetInstance().Commands()->textureCreateRect->AddAlias(L"rechteck");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The texture of the previous case went out of scope with its loop pass, so the pool can
        // release it. The assertion after this makes sure that the request below cannot be
        // answered from the pool.
        Mgr().ReleaseUnused(true);
        ASSERT_FALSE(Mgr().IsPooled(L"/images/dot"));
        // Assigns the whole map, so no record of an earlier case or command remains.
        Records() = {{L"/images/dot", c.record}};
        _log.Clear();

        std::shared_ptr<Texture> texture = Mgr().GetResource(NFilepath(L"/images/dot"), krw::LIFETIME_DEFAULT);
        EXPECT_EQ(texture != nullptr, c.made);
        EXPECT_EQ(Mgr().IsPooled(L"/images/dot"), c.made);
        // A record that makes nothing falls through to the picture file of its path, here
        // missing; one that makes a texture is never taken for a file.
        EXPECT_EQ(_log.Contains(L"loadFromStream FAILED"), !c.made);
        EXPECT_TRUE(NoFailedCheck());
        if (!texture)
            continue;
        EXPECT_EQ(texture->GetSize(), c.size);
        std::optional<Picture> picture = ReadBack(*texture);
        ASSERT_TRUE(picture.has_value());
        // Opposite corners are enough for one colour, and the second also proves that the data
        // reach the full width and height.
        EXPECT_EQ(picture->At(0, 0), c.colour);
        EXPECT_EQ(picture->At(c.size.x - 1, c.size.y - 1), c.colour);
    }
}

// A bad image must give a null texture, a log line with its path and no pool entry, whether it is
// requested directly or as the base of a composed texture. Afterwards an update and a good image
// show that nothing was left broken.
TEST_F(TextureCreateTest, ImagesThatDoNotDecodeAreLoggedWithTheirPathAndTheGameGoesOn)
{
    AddImage("good.png", Picture::Filled(2, 2, {1, 2, 3, 255}));
    // The first 50 bytes hold the 8-byte signature, the 25-byte header chunk and 17 bytes more, so
    // the file is recognised as a PNG and its size is readable, but the pixel data break off.
    _engine.Game().Data("Images/cut.png", EncodePng(Picture::Filled(16, 16, {9, 9, 9, 255})).substr(0, 50));
    _engine.Game().Data("Images/notes.png", "a text file, not a picture");
    struct Case
    {
        std::wstring_view path;
    };
    const Case cases[] = {{L"/images/cut.png"}, {L"/images/notes.png"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        _log.Clear();
        EXPECT_EQ(Mgr().GetResource(NFilepath(c.path), krw::LIFETIME_DEFAULT), nullptr);
        // Through a composed texture as well: its base is the bad image.
        EXPECT_EQ(Mgr().CreateKrwCustomTexture(NFilepath(L"Images/combo"),
                                               {std::wstring(c.path), L"good.png", L"0", L"0"},
                                               krw::LIFETIME_DEFAULT),
                  nullptr);
        const std::wstring line = fmt::format(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:{}", c.path);
        // Each creation that fails is logged: the request, then the composed texture's base.
        EXPECT_EQ(_log.Count(line), 2u);
        // The text names getNewResource, while the function checked here is CreateKrwTexture; a
        // change to either string has to be matched in this test.
        EXPECT_TRUE(_log.ErrorsLoggedIn(line, L"CreateKrwTexture"));
        EXPECT_TRUE(NoFailedCheck());
        // A failed image must not stay in the pool, or a later request would find an entry with no
        // picture behind it.
        EXPECT_FALSE(Mgr().IsPooled(std::wstring(c.path)));
        EXPECT_FALSE(Mgr().IsPooled(L"/images/combo"));
    }
    // The engine ticks on and the next image loads.
    _engine.Harness().clock.AdvanceMs(20);
    krw::CoreMgr::GetInstance().Update();
    std::shared_ptr<Texture> good = Mgr().GetResource(NFilepath(L"/images/good.png"), krw::LIFETIME_DEFAULT);
    ASSERT_NE(good, nullptr);
    EXPECT_NE(good->GetGLTexture(), nullptr);
    EXPECT_TRUE(NoFailedCheck());
}

// The first case is the control: a picture inside SaveData loads, so the refusals of the others
// come from their paths and not from the image or the folder.
TEST_F(TextureCreateTest, PathsLeavingTheGameFoldersAreRefused)
{
    // A picture that exists beside the folders, where no path of a script may reach.
    _engine.Game().Temp().WriteFile("outside.png", EncodePng(Picture::Filled(2, 2, {7, 7, 7, 255})));
    // The path /SaveData stands for write/SaveData in the temporary folder. Two steps up from
    // there lead to the folder that holds outside.png, so the second case names a file that really
    // exists.
    _engine.Game().Temp().WriteFile("write/SaveData/inside.png", EncodePng(Picture::Filled(2, 2, {7, 7, 7, 255})));
    struct Case
    {
        std::wstring path;
        bool loads;
    };
    const Case cases[] = {
        {L"/SaveData/inside.png", true},
        {L"/SaveData/../../outside.png", false},
        {L"/Images/../../../outside.png", false},
        {L"/SaveData/../../../../../../../../tmp/outside.png", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        // Without this, Images/copy from the first case could still be pooled and affect the later
        // ones.
        Mgr().ReleaseUnused(true);
        EXPECT_EQ(Mgr().CreateKrwTexture(NFilepath(c.path), krw::LIFETIME_DEFAULT) != nullptr, c.loads);
        // A record with one token is a base alone, which sends the same path through the composing
        // function too; both ways must give the same answer.
        EXPECT_EQ(Mgr().CreateKrwCustomTexture(NFilepath(L"Images/copy"), {c.path}, krw::LIFETIME_DEFAULT) != nullptr,
                  c.loads);
        EXPECT_TRUE(NoFailedCheck());
    }
}

// The command does not block on loading. It returns CMD_WAIT_FETCH until its images are there, and
// the caller has to run the same line again after the worker has finished.
TEST_F(TextureCreateTest, TheOverlayCommandWaitsForItsImagesAndRecordsItsOwnTokens)
{
    AddImage("base.png", Picture::Filled(3, 3, {0, 0, 255, 255}));
    AddImage("top.png", Picture::Filled(1, 1, {255, 0, 0, 255}));
    const krw::ParseInfo info(L"textureCreate badge base.png top.png 1 1");

    EXPECT_EQ(krw::NCommands::Execute_textureCreate(info), krw::CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    krw::CommandResult result = krw::NCommands::Execute_textureCreate(info);
    // The limit of three repeats makes a command that keeps waiting fail at the assertion below
    // instead of hanging the test.
    for (int run = 0; run < 3 && result == krw::CMD_WAIT_FETCH; ++run)
    {
        ASSERT_TRUE(_engine.DrainWorker());
        result = krw::NCommands::Execute_textureCreate(info);
    }
    ASSERT_EQ(result, krw::CMD_OK);
    // Unlike the rectangle command, this one records neither its command word nor the name, so the
    // list starts with the base.
    EXPECT_EQ(Records().at(L"/images/badge"), (std::vector<std::wstring>{L"base.png", L"top.png", L"1", L"1"}));

    std::shared_ptr<Texture> badge = Mgr().FindPooled(L"/images/badge");
    ASSERT_NE(badge, nullptr);
    std::optional<Picture> picture = ReadBack(*badge);
    ASSERT_TRUE(picture.has_value());
    // The 1 x 1 overlay at offset 1, 1 covers just the centre of the 3 x 3 base; two opposite
    // corners must keep the blue.
    EXPECT_EQ(picture->At(1, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(picture->At(0, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(picture->At(2, 2), (Rgba{0, 0, 255, 255}));
}

} // namespace

namespace {

// The same helpers as above, with Run calling textureCreate. A line may have to be run several
// times, with the worker drained in between, before it gives its final result.
class ComposedTextureCommandTest : public texcreatetest::TextureCreateFixture
{
protected:
    krw::CommandResult Run(const std::wstring& line)
    {
        return krw::NCommands::Execute_textureCreate(krw::ParseInfo(line));
    }
    krw::SysVars::CustomTextures& Records() { return krw::CoreHelper::SysVars().customTextures.getCurVal(); }
};

// Three images take three waiting runs, and the fourth run makes the picture. Offsets are pairs
// after each overlay: a.png goes to column 1, row 2 and b.png to column 3, row 0, counted from the
// top left.
TEST_F(ComposedTextureCommandTest, ImagesAreFetchedInOrderBeforeThePictureIsMadeAndItsTimeIsLogged)
{
    AddImage("base.png", Picture::Filled(4, 4, {0, 0, 255, 255}));
    AddImage("a.png", Picture::Filled(1, 1, {255, 0, 0, 255}));
    AddImage("b.png", Picture::Filled(1, 1, {0, 255, 0, 255}));
    const std::wstring line = L"textureCreate face base.png a.png 1 2 b.png 3 0";
    // One fetch per run, in the order base, a, b; nothing is made or recorded meanwhile.
    const std::vector<std::vector<bool>> pooledAfterRun = {
        {true, false, false},
        {true, true, false},
        {true, true, true},
    };
    for (const std::vector<bool>& pooled : pooledAfterRun)
    {
        ASSERT_EQ(Run(line), krw::CMD_WAIT_FETCH);
        // The worker must finish before the pool is looked at, since the run itself has just asked
        // for the image.
        ASSERT_TRUE(_engine.DrainWorker());
        EXPECT_EQ((std::vector<bool>{Mgr().IsPooled(L"/images/base.png"), Mgr().IsPooled(L"/images/a.png"),
                                     Mgr().IsPooled(L"/images/b.png")}),
                  pooled);
        EXPECT_FALSE(Records().contains(L"/images/face"));
    }
    // Clears what the waiting runs logged, so the counts below belong to the run that makes the
    // picture.
    _log.Clear();
    ASSERT_EQ(Run(line), krw::CMD_OK);
    EXPECT_EQ(Records().at(L"/images/face"),
              (std::vector<std::wstring>{L"base.png", L"a.png", L"1", L"2", L"b.png", L"3", L"0"}));
    EXPECT_EQ(_log.Count(L"CalcTimePassed: "), 1u);
    EXPECT_EQ(_log.Count(L" ms ([Execute_textureCreate: face])"), 1u);

    std::shared_ptr<Texture> face = Mgr().FindPooled(L"/images/face");
    ASSERT_NE(face, nullptr);
    std::optional<Picture> picture = ReadBack(*face);
    ASSERT_TRUE(picture.has_value());
    // Both offsets have unequal parts, so swapped axes or rows counted from the bottom would put
    // the colours elsewhere.
    EXPECT_EQ(picture->At(1, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(picture->At(3, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(picture->At(0, 0), (Rgba{0, 0, 255, 255}));
}

// Runs each line to its final result and checks that a record and a pool entry exist exactly when
// that result is CMD_OK. A missing base, a missing overlay and offsets that are words are errors.
TEST_F(ComposedTextureCommandTest, WhatTheLineGivesAndWhatIsRecorded)
{
    // Each pixel encodes its own position: column 2, row 1 is 100, 50, 7. A copy that was mirrored
    // or turned over would show.
    AddImage("base.png", Picture::Generated(3, 2, [](int x, int y) { return Rgba{x * 50, y * 50, 7, 255}; }));
    AddImage("a.png", Picture::Filled(1, 1, {255, 0, 0, 255}));
    struct Case
    {
        std::wstring line;
        krw::CommandResult result;
        std::wstring name;
    };
    const Case cases[] = {
        // A base alone is a copy of it under the new name.
        {L"textureCreate copy base.png", krw::CMD_OK, L"/images/copy"},
        {L"textureCreate \"quoted\" base.png a.png 0 0", krw::CMD_OK, L"/images/quoted"},
        {L"textureCreate gone nosuch.png", krw::CMD_ERROR, L"/images/gone"},
        {L"textureCreate gone base.png nosuch.png 0 0", krw::CMD_ERROR, L"/images/gone"},
        {L"textureCreate offsets base.png a.png left top", krw::CMD_ERROR, L"/images/offsets"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        const krw::ParseInfo info(c.line);
        krw::CommandResult result = Run(c.line);
        // The lines name at most two images, so four repeats leave room to spare while still
        // ending the loop.
        for (int run = 0; run < 4 && result == krw::CMD_WAIT_FETCH; ++run)
        {
            ASSERT_TRUE(_engine.DrainWorker());
            result = Run(c.line);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Records().contains(c.name), c.result == krw::CMD_OK);
        EXPECT_EQ(Mgr().IsPooled(c.name), c.result == krw::CMD_OK);
        if (c.result != krw::CMD_OK)
            continue;
        // Skips the command word and the name; the remaining tokens are what the record holds.
        EXPECT_EQ(Records().at(c.name), std::vector<std::wstring>(info.tokens.begin() + 2, info.tokens.end()));
    }
    std::optional<Picture> copy = ReadBack(*Mgr().FindPooled(L"/images/copy"));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->At(2, 1), (Rgba{100, 50, 7, 255}));
    EXPECT_EQ(copy->At(0, 0), (Rgba{0, 0, 7, 255}));

    // A name still shown cannot be made again until it is let go.
    std::shared_ptr<Texture> shown = Mgr().GetResource(NFilepath(L"Images/copy"), krw::LIFETIME_DEFAULT);
    ASSERT_NE(shown, nullptr);
    _log.Clear();
    EXPECT_EQ(Run(L"textureCreate copy base.png a.png 0 0"), krw::CMD_ERROR);
    EXPECT_EQ(_log.Count(L"cannot create custom texture: '/images/copy'. previous creation still in use. usages: 2"),
              1u);
    // The refused line named an overlay, so a record that still lists the base alone proves it was
    // not overwritten.
    EXPECT_EQ(Records().at(L"/images/copy"), (std::vector<std::wstring>{L"base.png"}));
    // From here the pool has the sole reference, and the same line now replaces both the texture
    // and its record.
    shown.reset();
    EXPECT_EQ(Run(L"textureCreate copy base.png a.png 0 0"), krw::CMD_OK);
    EXPECT_EQ(Records().at(L"/images/copy"), (std::vector<std::wstring>{L"base.png", L"a.png", L"0", L"0"}));
}

} // namespace
