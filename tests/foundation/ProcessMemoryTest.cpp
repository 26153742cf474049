#include "foundation/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// The figure follows what the process holds: 64 MiB written to raise it by about as much,
// and released to lower it again.
TEST(ProcessMemoryTest, ResidentMemoryFollowsPagesTheProcessTouches)
{
    const std::optional<double> before = krw::ResidentMemoryMiB();
    ASSERT_TRUE(before.has_value());
    EXPECT_GT(*before, 1.0);

    constexpr std::size_t kBytes = std::size_t(64) << 20;
    auto block = std::make_unique<char[]>(kBytes);
    std::memset(block.get(), 1, kBytes);
    const std::optional<double> touched = krw::ResidentMemoryMiB();
    ASSERT_TRUE(touched.has_value());
    EXPECT_NEAR(*touched - *before, 64.0, 8.0) << *before << " MiB before";

    block.reset();
    const std::optional<double> released = krw::ResidentMemoryMiB();
    ASSERT_TRUE(released.has_value());
    EXPECT_LT(*released, *touched - 48.0);
}

} // namespace
