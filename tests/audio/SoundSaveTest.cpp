// The save records of music and sound objects, and what a loaded save brings back.

#include "audio/BGVoice.h"
#include "audio/Music.h"
#include "audio/Sound.h"
#include "audio/SoundTestEngine.h"
#include "audio/SyncSound.h"
#include "audio/Voice.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <functional>

using namespace krwtest;
using krw::NObj;
using krw::PlayState;
using soundtest::Gain;
using soundtest::PlayerOf;
using soundtest::SoundTestEngine;
using soundtest::SourceState;

namespace {

// Saves a running game with six kinds of sound, loads it again and checks both the XML records and
// the objects that come back. MakeGame fills the tree, and SaveAndLoad or Load replaces it, while
// SavedObj picks one record from the saved document so that a test can compare, alter or break it.
// Find must be asked anew after a load, since the tree then holds other objects. Golden supplies
// the expected record text; if its file is missing, it returns a message naming the file, so the
// comparison fails with the reason in view.
std::string Golden(const std::string& file)
{
    return ReadSourceFile("tests/audio/golden/" + file).value_or("golden file missing: " + file);
}

class SoundSaveTest : public ::testing::Test
{
protected:
    // Each file lasts 10 s, so that no sound, the one-shot ones included, ends by itself before
    // the save.
    SoundSaveTest()
        : engine({
              {"BGM/theme.wav", Encode(Sine(300, 0.5, 10.0, 8000), Container::wav16)},
              {"SFX/rain.wav", Encode(Sine(600, 0.5, 10.0, 8000), Container::wav16)},
              {"SFX/knock.wav", Encode(Sine(600, 0.5, 10.0, 8000), Container::wav16)},
              {"Voices/murmur.wav", Encode(Sine(200, 0.5, 10.0, 8000), Container::wav16)},
              {"Voices/line.wav", Encode(Sine(700, 0.5, 10.0, 8000), Container::wav16)},
              {"SFX/drums.wav", Encode(Sine(900, 0.5, 10.0, 8000), Container::wav16)},
          })
    {
    }
    void SetUp() override { ASSERT_TRUE(engine.Started()); }

    // A game with music, a looping effect (own 70), a background voice, a synchronised
    // sound, a one-shot effect and a voice.
    void MakeGame()
    {
        auto theme = krw::NMusic::Create(L"theme", krw::NFilepath(L"/bgm/theme.wav"), true, 100.0f);
        ASSERT_TRUE(engine.Add(theme));
        theme->SetLoopRegion(2000, 8000);
        ASSERT_TRUE(engine.Add(krw::NSound::Create(L"rain", L"rain.wav", true, 70.0f)));
        auto murmur = krw::NBGVoice::Create(L"murmur", L"murmur.wav");
        ASSERT_NE(murmur, nullptr);
        // These values differ from what a new object would have, as far as the tests rely on it:
        // the fade of 500 can be told from the default of 300.
        murmur->pause_on_voice_with_prefix = L"ch";
        murmur->volume_var = L"bg_level";
        murmur->fade_total_ms = 500.0f;
        soundtest::VolumeOf(*murmur) = 100.0f;
        ASSERT_TRUE(engine.Add(murmur));
        // The synchronised sound refers to its target by name, "theme", and that name is also what
        // its record has to carry.
        ASSERT_TRUE(engine.Add(krw::NSyncSound::Create(L"drums", L"/sfx/drums.wav", L"theme", 50.0f)));
        ASSERT_TRUE(engine.Add(krw::NSound::Create(L"knock", L"knock.wav", false, 100.0f)));
        auto line = krw::NVoice::Create(L"xline", L"line.wav");
        ASSERT_TRUE(engine.Add(line));
        // One frame runs before anything is saved, so the records are those of objects that have
        // been updated.
        engine.Tick();
    }

    // The tree saved and loaded again in place of the running one. The sounds that are not
    // restored count as objects the load lost.
    void SaveAndLoad()
    {
        pugi::xml_document saved;
        ASSERT_TRUE(krw::CObjMgr::GetInstance().SaveToData(saved.append_child("save")));
        Load(saved);
    }
    // Expects the element "save" directly under the document, the same one SaveToData was given.
    static void Load(const pugi::xml_document& saved)
    {
        krw::CObjMgr::GetInstance().CreateFromData(saved.child("save"));
    }

    // The first obj under Entities is the root, and the sounds are its children. If a step of the
    // path is missing, pugixml returns an empty node instead of failing, so a wrong name shows up
    // only when the result is tested.
    static pugi::xml_node SavedObj(const pugi::xml_document& saved, const char* name)
    {
        return saved.child("save").child("Entities").child("obj").child("children").find_child_by_attribute("obj", "name",
                                                                                                           name);
    }
    static std::shared_ptr<NObj> Find(const std::wstring& name) { return krw::CObjHelper::getObjWithName(name); }

    SoundTestEngine engine;
};

// Each looping sound's record must match its golden file as text, so any change to the attributes
// written for it has to be made in that file too.
TEST_F(SoundSaveTest, RecordsOfTheLoopingSounds)
{
    MakeGame();
    pugi::xml_document saved;
    ASSERT_TRUE(krw::CObjMgr::GetInstance().SaveToData(saved.append_child("save")));
    const struct
    {
        const char* name;
        const char* golden;
    } cases[] = {
        {"theme", "music.xml"},
        {"rain", "looping_effect.xml"},
        {"murmur", "background_voice.xml"},
        {"drums", "sync_sound.xml"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XmlText(SavedObj(saved, c.name), "  "), Golden(c.golden));
    }
    // Sounds that do not loop write no record of their own.
    for (const char* name : {"knock", "xline"})
    {
        SCOPED_TRACE(name);
        const pugi::xml_node obj = SavedObj(saved, name);
        // Without this check the next two would also pass for an object that is not in the save at
        // all, because an empty node has no children either.
        ASSERT_TRUE(obj);
        EXPECT_FALSE(obj.child("properties"));
        EXPECT_FALSE(obj.child("obj_properties"));
    }
}

// Only the sounds with a record of their own return; the one-shot effect and the voice are gone.
// Levels, loop region and the background voice's settings are restored, but the playing position
// is not.
TEST_F(SoundSaveTest, ALoadBringsBackTheLoopingSoundsFromTheirStart)
{
    MakeGame();
    engine.SetGroups(100, 100, 100, 100);
    // Six seconds in, a sound that resumed could be told from one that starts again, which must be
    // below 1000 ms.
    PlayerOf(*Find(L"rain")).SetPlayingOffsetMs(6000.0f);
    SaveAndLoad();
    engine.Tick();
    for (const wchar_t* gone : {L"knock", L"xline"})
    {
        SCOPED_TRACE(NHelper::toUtf8(gone));
        EXPECT_EQ(Find(gone), nullptr);
    }
    const std::shared_ptr<NObj> rain = Find(L"rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(SourceState(PlayerOf(*rain)), AL_PLAYING);
    // The own level of 70 came from the record: with all groups at 100 it gives 0.7.
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*rain)), 0.7f);
    EXPECT_LT(PlayerOf(*rain).GetPlayingOffsetMs(), 1000.0f);

    auto theme = std::dynamic_pointer_cast<krw::NMusic>(Find(L"theme"));
    ASSERT_NE(theme, nullptr);
    EXPECT_TRUE(PlayerOf(*theme).isLooping());
    EXPECT_EQ(theme->GetState()._loop_region, CoreMath::Vector2<int>(2000, 8000));

    auto murmur = std::dynamic_pointer_cast<krw::NBGVoice>(Find(L"murmur"));
    ASSERT_NE(murmur, nullptr);
    EXPECT_EQ(murmur->pause_on_voice_with_prefix, L"ch");
    EXPECT_EQ(murmur->volume_var, L"bg_level");
    EXPECT_EQ(murmur->fade_total_ms, 500.0f);
}

// The pause itself does not survive: the sound returns in the state stopped, not paused, and a
// tick neither starts it nor raises its gain from 0 to its own level of 70.
TEST_F(SoundSaveTest, APausedLoopingSoundComesBackStoppedAndSilent)
{
    MakeGame();
    soundtest::PlayableOf(*Find(L"rain")).SetPlayState(PlayState::paused);
    // The tick lets the pause take effect before the state is saved.
    engine.Tick();
    SaveAndLoad();
    engine.Tick();
    const std::shared_ptr<NObj> rain = Find(L"rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(soundtest::PlayableOf(*rain).GetPlayState(), PlayState::stopped);
    EXPECT_EQ(SourceState(PlayerOf(*rain)), AL_STOPPED);
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*rain)), 0.0f);
}

// After the load the sound plays at 0.8 * 0.5 = 0.4, from the group level of 80 and its own 50. It
// must also be tied to the newly loaded theme.
TEST_F(SoundSaveTest, ARestoredSynchronisedSoundFindsItsTargetAgain)
{
    MakeGame();
    engine.SetGroups(100, 80, 100, 100);
    SaveAndLoad();
    engine.Tick();
    const std::shared_ptr<NObj> drums = Find(L"drums");
    const std::shared_ptr<NObj> theme = Find(L"theme");
    ASSERT_NE(drums, nullptr);
    ASSERT_NE(theme, nullptr);
    EXPECT_TRUE(drums->IsAlive());
    EXPECT_EQ(SourceState(PlayerOf(*drums)), AL_PLAYING);
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*drums)), 0.4f);
    // Destroying the loaded target ends the synchronised sound within one tick, which shows that
    // the link was made again.
    theme->Destroy();
    engine.Tick();
    EXPECT_FALSE(drums->IsAlive());
}

// Attributes are taken out of a fresh save to stand for records that lack them. Since MakeGame set
// the fade to 500, the 300 found after the load can only be the default.
TEST_F(SoundSaveTest, OlderRecordsTakeTheDefaults)
{
    MakeGame();
    pugi::xml_document saved;
    ASSERT_TRUE(krw::CObjMgr::GetInstance().SaveToData(saved.append_child("save")));
    SavedObj(saved, "murmur").child("properties").remove_attribute("fade_total_ms");
    SavedObj(saved, "drums").child("properties").remove_attribute("target_name");
    krw::ForgetReportedDataChecks();
    engine.log.Clear();
    Load(saved);
    auto murmur = std::dynamic_pointer_cast<krw::NBGVoice>(Find(L"murmur"));
    ASSERT_NE(murmur, nullptr);
    EXPECT_EQ(murmur->fade_total_ms, 300.0f);
    // A synchronised sound that cannot know its target says so once and leaves its player
    // alone: it stays, at the gain 0 its load gave it.
    const std::shared_ptr<NObj> drums = Find(L"drums");
    ASSERT_NE(drums, nullptr);
    engine.Tick();
    engine.Tick();
    EXPECT_TRUE(drums->IsAlive());
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*drums)), 0.0f);
    EXPECT_EQ(engine.log.Count(L"!_target_name.empty()"), 1u);
}

// A record that cannot be restored is one failed check of the loader, in the loaders' own
// name, with the loader's expression alone.
TEST_F(SoundSaveTest, ARecordThatCannotBeRestoredIsTheLoadersFailedCheck)
{
    MakeGame();
    pugi::xml_document saved;
    ASSERT_TRUE(krw::CObjMgr::GetInstance().SaveToData(saved.append_child("save")));
    // The nodes below are only handles into this document, so it has to live as long as the table
    // that uses them. One copy has the wrong element name, the other a file that does not exist.
    pugi::xml_document broken;
    pugi::xml_node notAnObj = broken.append_copy(SavedObj(saved, "murmur"));
    notAnObj.set_name("object");
    pugi::xml_node missingFile = broken.append_copy(SavedObj(saved, "murmur"));
    missingFile.child("properties").attribute("m_filepath_from_root").set_value("/voices/gone.wav");
    // A failed check reports its expression as it is written in the source, so this text must
    // match the loader's call to the letter. The lifetime argument differs between the loaders and
    // is added for each: for NVoice it ends in "StreamLifetime::dont_cache )".
    const std::string load = "obj->loadSoundFromFile( tstring(properties_node.attribute(L\"m_filepath_from_root\")"
                             ".as_string()), properties_node.attribute(L\"repeat\").as_bool(), ";
    using Loader = std::function<bool(const pugi::xml_node&)>;
    // All three loaders are fed the record of the background voice, as they read the same two
    // attributes from it. The wrappers reduce their different return types to whether an object
    // was made.
    const struct
    {
        const char* name;
        Loader loader;
        const char* lifetime;
    } loaders[] = {
        {"NSound", [](const pugi::xml_node& n) { return krw::NSound::CreateFromData(n) != nullptr; },
         "StreamLifetime::temporary"},
        {"NVoice", [](const pugi::xml_node& n) { return krw::NVoice::CreateFromData(n) != nullptr; },
         "StreamLifetime::dont_cache"},
        {"NBGVoice", [](const pugi::xml_node& n) { return krw::NBGVoice::CreateFromData(n) != nullptr; },
         "StreamLifetime::temporary"},
    };
    for (const auto& l : loaders)
    {
        // This table sits inside the loop because the text for the missing file depends on the
        // loader's lifetime argument.
        const struct
        {
            const char* name;
            pugi::xml_node node;
            std::string check;
        } cases[] = {
            {"NoElement", pugi::xml_node(), "obj_node"},
            {"NotAnObjElement", notAnObj, "obj->InitFromData(obj_node)"},
            {"MissingFile", missingFile, load + l.lifetime + " )"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(l.name) + " " + c.name);
            krw::ForgetReportedDataChecks();
            engine.log.Clear();
            EXPECT_FALSE(l.loader(c.node));
            // The expression is followed directly by the empty line and FILE, so additional text
            // in between would not match.
            const std::wstring expected =
                NHelper::fromUtf8("FAILED CHECK: " + c.check + " \n\nFILE: ");
            // Other code may report the same failure too; only the checks raised in Sound_save.cpp
            // are counted, and there must be exactly one.
            std::vector<std::wstring> checks;
            for (const krwtest::LogCapture::Line& line : engine.log.Lines())
                if (line.text.find(L"FAILED CHECK: ") != std::wstring::npos &&
                    line.text.find(L"Sound_save.cpp") != std::wstring::npos)
                    checks.push_back(line.text);
            // Fatal, because the lines below read the first element.
            ASSERT_EQ(checks.size(), 1u);
            EXPECT_NE(checks[0].find(expected), std::wstring::npos) << NHelper::toUtf8(checks[0]);
            EXPECT_NE(checks[0].find(L"\nFUNCTION:CreateFromData\n"), std::wstring::npos) << NHelper::toUtf8(checks[0]);
            EXPECT_EQ(checks[0].find(L"INFO:"), std::wstring::npos) << NHelper::toUtf8(checks[0]);
        }
    }
}

// Music and synchronised sounds keep their file under attributes of their own, playFilename and
// filepath, and their loaders sit in files of their own. The failed load is again one check that
// quotes the loader's call and names CreateFromData.
TEST_F(SoundSaveTest, MusicOrASynchronisedSoundWhoseFileIsGoneIsTheLoadCallsFailedCheck)
{
    MakeGame();
    pugi::xml_document saved;
    ASSERT_TRUE(krw::CObjMgr::GetInstance().SaveToData(saved.append_child("save")));
    const struct
    {
        const char* name;
        const char* record;
        const char* attribute;
        std::function<bool(const pugi::xml_node&)> loader;
        const wchar_t* check;
        const wchar_t* file;
    } cases[] = {
        {"music", "theme", "playFilename",
         [](const pugi::xml_node& n) { return krw::NMusic::CreateFromData(n) != nullptr; },
         L"FAILED CHECK: obj->loadBgmStreamFromFile( tstring(properties_node.attribute(L\"playFilename\").as_string()), "
         L"properties_node.attribute(L\"repeat\").as_bool() ) \n",
         L"Music_save.cpp"},
        {"sync", "drums", "filepath",
         [](const pugi::xml_node& n) { return krw::NSyncSound::CreateFromData(n) != nullptr; },
         L"FAILED CHECK: obj->loadSoundFromFile( tstring(properties_node.attribute(L\"filepath\").as_string()), "
         L"properties_node.attribute(L\"repeat\").as_bool() ) \n",
         L"SyncSound_save.cpp"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pugi::xml_document broken;
        // The record is copied into a new document for each row, so breaking it leaves the save
        // untouched for the next one.
        pugi::xml_node record = broken.append_copy(SavedObj(saved, c.record));
        record.child("properties").attribute(c.attribute).set_value("/bgm/gone.wav");
        krw::ForgetReportedDataChecks();
        engine.log.Clear();
        EXPECT_FALSE(c.loader(record));
        // Every line that mentions the loader's source file is collected, so a second report from
        // there would fail the count.
        std::vector<std::wstring> checks;
        for (const krwtest::LogCapture::Line& line : engine.log.Lines())
            if (line.text.find(c.file) != std::wstring::npos)
                checks.push_back(line.text);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_NE(checks[0].find(c.check), std::wstring::npos) << NHelper::toUtf8(checks[0]);
        EXPECT_NE(checks[0].find(L"\nFUNCTION:CreateFromData\n"), std::wstring::npos) << NHelper::toUtf8(checks[0]);
        EXPECT_EQ(checks[0].find(L"INFO:"), std::wstring::npos) << NHelper::toUtf8(checks[0]);
    }
}

} // namespace
