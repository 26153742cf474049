#include "platform/MessageBox.h"

#include "platform/BlockingBoxHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>

using krwtest::BlockingBoxHelper;

TEST(MessageBox, TextReachesStderrAndReturnsWithoutADisplay)
{
    testing::internal::CaptureStderr();
    krw::ShowMessageBox("Kirrow FATAL", "something broke\nsecond line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kirrow FATAL\nsomething broke\nsecond line\n");
}

// The program is ending: the box open now goes, with the process that shows it, and later
// boxes show nothing but their text on stderr.
void CloseEndsTheOpenBoxAndItsHelperAndEveryLaterBox()
{
    BlockingBoxHelper helper;
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread box([&returned] {
        krw::ShowMessageBox("Kirrow ERROR", "held open");
        returned.set_value();
    });
    if (!helper.WaitForStarted(1))
    {
        box.join();
        FAIL() << "no box was shown";
    }
    const pid_t shown = helper.Started().front();
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "the box did not wait";

    krw::CloseMessageBoxes();
    const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended)
        ::kill(shown, SIGKILL); // lets the thread go
    box.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(BlockingBoxHelper::IsRunning(shown));

    testing::internal::CaptureStderr();
    krw::ShowMessageBox("Kirrow FATAL", "after the close");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kirrow FATAL\nafter the close\n");
    EXPECT_EQ(helper.Started().size(), 1u);
}

// In a process of its own: closing the boxes cannot be undone.
TEST(MessageBox, ClosingEndsTheOpenBoxAndItsHelperAndEveryLaterBox)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CloseEndsTheOpenBoxAndItsHelperAndEveryLaterBox();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
