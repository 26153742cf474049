#include "platform/MessageBox.h"

#include <gtest/gtest.h>

TEST(MessageBox, TextReachesStderrAndReturnsWithoutADisplay)
{
    testing::internal::CaptureStderr();
    krw::ShowMessageBox("Kirrow FATAL", "something broke\nsecond line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kirrow FATAL\nsomething broke\nsecond line\n");
}
