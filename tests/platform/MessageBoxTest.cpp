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
    // The box is shown on this thread and closed from another: what SDL stores for a thread
    // it did not start stays allocated after that thread ends, and the leak check of the
    // sanitizer build would report it.
    bool started = false;
    bool waited = false;
    bool ended = false;
    pid_t shown = 0;
    std::thread closer([&] {
        started = helper.WaitForStarted(1);
        if (!started)
            return;
        shown = helper.Started().front();
        waited = done.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
        krw::CloseMessageBoxes();
        ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!ended)
            ::kill(shown, SIGKILL); // lets the box go
    });
    krw::ShowMessageBox("Kirrow ERROR", "held open");
    returned.set_value();
    closer.join();
    if (!started)
        FAIL() << "no box was shown";
    EXPECT_TRUE(waited) << "the box did not wait";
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
