#include "platform/MessageBox.h"

#include "platform/BlockingBoxHelper.h"
#include "support/StderrPipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

using krwtest::BlockingBoxHelper;

TEST(MessageBox, TextReachesStderrAndReturnsWithoutADisplay)
{
    krwtest::WaitForStderrCopy();
    testing::internal::CaptureStderr();
    krw::ShowMessageBox("Kirrow FATAL", "something broke\nsecond line");
    krwtest::WaitForStderrCopy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kirrow FATAL\nsomething broke\nsecond line\n");
}

// The program is ending: the box open now goes, with the process that shows it, and later
// boxes show nothing but their text on stderr.
void CloseEndsTheOpenBoxAndItsHelperAndEveryLaterBox()
{
    BlockingBoxHelper helper;
    // Shared with the thread, which outlives this function.
    auto returned = std::make_shared<std::promise<void>>();
    std::future<void> done = returned->get_future();
    // The thread that shows the box stays until the process ends: SDL keeps what it stores
    // for a thread it did not start after that thread ends, and the leak check of the
    // sanitizer build would report it.
    std::thread box([returned] {
        krw::ShowMessageBox("Kirrow ERROR", "held open");
        returned->set_value();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    });
    box.detach();
    if (!helper.WaitForStarted(1))
        FAIL() << "no box was shown";
    const pid_t shown = helper.Started().front();
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "the box did not wait";

    krw::CloseMessageBoxes();
    const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended)
        ::kill(shown, SIGKILL); // lets the box go
    EXPECT_TRUE(ended);
    EXPECT_FALSE(BlockingBoxHelper::IsRunning(shown));

    krwtest::WaitForStderrCopy();
    testing::internal::CaptureStderr();
    krw::ShowMessageBox("Kirrow FATAL", "after the close");
    krwtest::WaitForStderrCopy();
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
