#pragma once
// The media command tests: the engine started in-process on a game folder of tones the
// tests write, on OpenAL's silent back-end, with command lines run through the dispatcher
// as lines from another source (a fetch to wait for answers 19 without holding the main
// script).
//
//   class SomeTest : public mediatest::MediaFixture {};
//   EXPECT_EQ(Run(L"bgm title theme.ogg repeat"), CMD_OK);
//   NMusic* music = FindAs<NMusic>(L"title");
//
// Every file but those under "late" names is decoded and pooled before the test, so lines
// run at once; a late file must be fetched first (RunFetched).

#include "audio/SoundTestEngine.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "objects/NObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mediatest {

// Length of the music files, and the rate of every file (kept low: the tones stay small).
inline constexpr double kMusicSeconds = 6.0;
inline constexpr int kRate = 8000;

class MediaFixture : public ::testing::Test
{
protected:
    MediaFixture();
    ~MediaFixture() override;
    void SetUp() override;

    // The line through the dispatcher (parse type 1).
    static krw::CommandResult Run(std::wstring_view line);
    // The line run again while it waits for its fetch, the loader idle in between.
    static krw::CommandResult RunFetched(std::wstring_view line);
    static void WaitFetchIdle();

    static std::shared_ptr<krw::NObj> Find(const std::wstring& name);
    template <class T>
    static std::shared_ptr<T> FindAs(const std::wstring& name)
    {
        return std::dynamic_pointer_cast<T>(Find(name));
    }
    // The living objects of the type, by name.
    static std::vector<std::wstring> NamesOf(krw::NType type);

    // The file the object's player plays ("/bgm/theme.ogg"); empty without one.
    static std::wstring FileOf(krw::NObj& obj);
    static float VolumeOf(krw::NObj& obj);
    static krw::PlayState PlayStateOf(krw::NObj& obj);

    // The lines of the test command t_rec, in order.
    std::vector<std::wstring> recorded;
    soundtest::SoundTestEngine engine;

private:
    // The pooled files stay pooled while the fixture holds them.
    std::vector<std::shared_ptr<krw::AudioData>> _held;
};

} // namespace mediatest
