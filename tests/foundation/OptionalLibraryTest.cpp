#include "foundation/OptionalLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using krw::OptionalLibrary;

// A library every system has, opened by the program itself, and its functions called.
TEST(OptionalLibraryTest, AnInstalledLibraryOpensAndItsFunctionsAreCalledThroughTheirTypes)
{
    OptionalLibrary library("libm.so.6");
    EXPECT_TRUE(library.Open());
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(library.Resolve(cosine, "cos"));
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.Failure(), "");

    // A function the library lacks is named; those found before stay usable.
    void (*missing)() = nullptr;
    EXPECT_FALSE(library.Resolve(missing, "kirrow_no_such_function"));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(library.Failure(), "libm.so.6 has no function kirrow_no_such_function");
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

// A missing library fails only what asks for it, with the loader's reason, every time.
TEST(OptionalLibraryTest, AMissingLibraryFailsEachAskWithTheLoadersReason)
{
    OptionalLibrary library("libkirrow-not-installed.so.9");
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_FALSE(library.Open()) << attempt;
        EXPECT_EQ(library.Find("anything"), nullptr) << attempt;
        const std::string failure = library.Failure();
        EXPECT_EQ(failure.rfind("cannot load libkirrow-not-installed.so.9 (", 0), 0u) << failure;
        EXPECT_NE(failure.find("cannot open shared object file"), std::string::npos) << failure;
    }
}

// Threads that ask at once all get the one opened library.
TEST(OptionalLibraryTest, ThreadsAskingAtOnceShareOneOpening)
{
    OptionalLibrary library("libm.so.6");
    std::vector<double (*)(double)> found(8, nullptr);
    std::vector<std::thread> threads;
    for (auto& function : found)
        threads.emplace_back([&library, &function] { library.Resolve(function, "sqrt"); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& function : found)
    {
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function, found.front());
        EXPECT_DOUBLE_EQ(function(16.0), 4.0);
    }
}

} // namespace
