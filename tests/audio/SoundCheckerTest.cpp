// Sound checkers: a command line run once when the target's position reaches the trigger.

#include "audio/Music.h"
#include "audio/Sound.h"
#include "audio/SoundChecker.h"
#include "audio/SoundTestEngine.h"
#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "foundation/DataCheck.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

using namespace krwtest;
using krw::NSoundChecker;
using soundtest::PlayerOf;
using soundtest::SoundTestEngine;

namespace {

// Supplies a 300 ms file that loops quickly and a 10 s file that stays far from its end during a
// test. Commands fired by a checker end up in recorded, which the tests compare as a whole, so a
// missing, repeated or altered line fails.
class SoundCheckerTest : public ::testing::Test
{
protected:
    SoundCheckerTest()
        : engine({
              {"BGM/loop.wav", Encode(Sine(300, 0.5, 0.3, 8000), Container::wav16)},
              {"BGM/long.wav", Encode(Sine(300, 0.5, 10.0, 8000), Container::wav16)},
          })
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(engine.Started());
        // The handler keeps a pointer to this fixture, so each test registers the command anew and
        // its lines reach that test's own list.
        krw::createCommand(
            L"t_rec",
            [this](const krw::ParseInfo& info) {
                // Keeps the whole line with the command's name in front, so expected values begin
                // with t_rec.
                recorded.push_back(info.line);
                return krw::CMD_OK;
            },
            {}, -1, -1, 0);
    }

    // Creates music that repeats and hands it to the engine, where a checker finds it by name. A
    // caller may drop the returned pointer, as the first test does.
    std::shared_ptr<krw::NMusic> Music(const std::wstring& name, const std::wstring& file)
    {
        auto music = krw::NMusic::Create(name, krw::NFilepath(L"/bgm/" + file), true, 100.0f);
        EXPECT_TRUE(engine.Add(music));
        return music;
    }

    SoundTestEngine engine;
    std::vector<std::wstring> recorded;
};

TEST_F(SoundCheckerTest, ATriggerAtZeroFiresInTheFirstUpdate)
{
    ASSERT_NE(Music(L"theme", L"long.wav"), nullptr);
    const auto checker = NSoundChecker::Create(L"check", L"theme", 0.0f, L"t_rec at zero");
    ASSERT_NE(checker, nullptr);
    ASSERT_TRUE(engine.Add(checker));
    // The checker is finished as soon as it has been added, before any tick. The recorded line is
    // looked at only after the tick that follows.
    EXPECT_FALSE(checker->IsAlive());
    engine.Tick();
    EXPECT_EQ(recorded, std::vector<std::wstring>{L"t_rec at zero"});
}

TEST_F(SoundCheckerTest, ItFiresOnceOnLoopingMusic)
{
    const auto music = Music(L"theme", L"loop.wav");
    ASSERT_NE(music, nullptr);
    const auto checker = NSoundChecker::Create(L"check", L"theme", 200.0f, L"t_rec reached");
    ASSERT_TRUE(engine.Add(checker));
    // Frames until the 300 ms file has played past the trigger three times in real time (two
    // wraps of the position, then the trigger's place again), or a long while has passed.
    const krw::SoundPlayer& player = PlayerOf(*music);
    const soundtest::Stopwatch played;
    int wraps = 0;
    float last = player.GetPlayingOffsetMs();
    // The position must be past 250 ms after two wraps, 50 ms beyond the trigger on the third
    // pass, so a checker that fired on every pass would have had three chances.
    while (!(wraps >= 2 && last > 250.0f) && !played.Expired())
    {
        engine.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const float at = player.GetPlayingOffsetMs();
        // A position lower than the last one read means the file began again: 290 ms followed by
        // 10 ms counts as one wrap. The 10 ms sleep keeps the reads much closer together than the
        // 300 ms length.
        wraps += at < last ? 1 : 0;
        last = at;
    }
    ASSERT_GE(wraps, 2) << "the music did not loop";
    EXPECT_EQ(recorded, std::vector<std::wstring>{L"t_rec reached"});
    EXPECT_FALSE(checker->IsAlive());
}

TEST_F(SoundCheckerTest, ItEvaluatesItsBracesWhenItFires)
{
    const auto music = Music(L"theme", L"long.wav");
    ASSERT_NE(music, nullptr);
    // Set before the checker exists, so braces evaluated at creation would record "t_rec early"
    // and fail the test.
    engine.Sys().variables.pushCurVal()[L"word"] = krw::VNVar(L"early", krw::VNVarRange::DATA);
    const auto checker = NSoundChecker::Create(L"check", L"theme", 5000.0f, L"t_rec {{word}}");
    ASSERT_TRUE(engine.Add(checker));
    // The music is still near its start, far below 5000 ms, so this update passes without firing
    // while the old value holds.
    engine.Tick();
    engine.Sys().variables.pushCurVal()[L"word"] = krw::VNVar(L"late", krw::VNVarRange::DATA);
    // Jumps over the trigger without ever standing on 5000 ms: having passed it is enough to fire.
    PlayerOf(*music).SetPlayingOffsetMs(6000.0f);
    engine.Tick();
    engine.Tick();
    EXPECT_EQ(recorded, std::vector<std::wstring>{L"t_rec late"});
    // Firing leaves the stored text as it was written, braces included.
    EXPECT_EQ(checker->GetCommand(), L"t_rec {{word}}");
}

TEST_F(SoundCheckerTest, ItEndsWithItsTargetWithoutFiring)
{
    struct Case
    {
        const char* what;
        bool withPlayer;
    };
    const Case cases[] = {{"a playing target", true}, {"a target without a player", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<krw::NObj> target;
        if (c.withPlayer)
            target = Music(L"target", L"long.wav");
        else
        {
            // A sound built directly, with no audio given to it, stands for the target that has no
            // position to read.
            target = std::make_shared<krw::NSound>(L"target", krw::NType::sound_effect);
            ASSERT_TRUE(engine.Add(target));
        }
        ASSERT_NE(target, nullptr);
        // The trigger lies 5 s in and only a few ticks run, so playback cannot reach it and the
        // target's end is the only thing that can end the checker.
        const auto checker = NSoundChecker::Create(L"check", L"target", 5000.0f, L"t_rec never");
        ASSERT_TRUE(engine.Add(checker));
        engine.Tick();
        EXPECT_TRUE(checker->IsAlive());
        target->Destroy();
        engine.Tick();
        engine.Tick();
        EXPECT_FALSE(checker->IsAlive());
        EXPECT_TRUE(recorded.empty());
    }
}

TEST_F(SoundCheckerTest, OnlyASoundObjectIsWatched)
{
    // Emptied first so that the error found below can only come from this Create call.
    engine.log.Clear();
    EXPECT_EQ(NSoundChecker::Create(L"check", L"nobody", 0.0f, L"t_rec x"), nullptr);
    EXPECT_TRUE(engine.log.ErrorsLoggedIn(L"could not find proper target: nobody", L"Create"));
}

TEST_F(SoundCheckerTest, ARestoredCheckerKeepsItsCommandButKnowsNoTarget)
{
    ASSERT_NE(Music(L"theme", L"long.wav"), nullptr);
    const auto checker = NSoundChecker::Create(L"check", L"theme", 2500.0f, L"t_rec \"quoted words\"");
    ASSERT_NE(checker, nullptr);
    pugi::xml_document saved;
    // The name and type are put on the node by hand; SaveToData then adds the properties child,
    // and CreateFromData reads the same node back.
    pugi::xml_node obj = saved.append_child("obj");
    obj.append_attribute("name").set_value("check");
    obj.append_attribute("nType").set_value(16);
    checker->SaveToData(obj);
    // The target's name is not among the saved properties, which is why the restored checker has
    // nothing to watch. The quotes of the command are escaped in the XML and come back as plain
    // quotes.
    EXPECT_EQ(XmlText(obj.child("properties")),
              "<properties _command_trigger_ms=\"2500\" _command=\"t_rec &quot;quoted words&quot;\"/>");

    // A failed data check is reported once and then remembered, so an earlier report in the same
    // process could otherwise leave the count below at 0.
    krw::ForgetReportedDataChecks();
    engine.log.Clear();
    const auto restored = NSoundChecker::CreateFromData(obj);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetTriggerMs(), 2500.0f);
    EXPECT_EQ(restored->GetCommand(), L"t_rec \"quoted words\"");
    ASSERT_TRUE(engine.Add(restored));
    // Two updates with an empty target name must still give a single report, and the command must
    // not run.
    engine.Tick();
    engine.Tick();
    EXPECT_EQ(engine.log.Count(L"!_target_name.empty()"), 1u);
    EXPECT_TRUE(recorded.empty());
}

} // namespace
