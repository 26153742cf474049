// The fuzz corpus and every input a fuzzer crashed on, replayed through the same entries
// the fuzz programs call (fuzz/FuzzEntries.h), so the ordinary suite keeps each fix.
//
//   fuzz/corpus/<target>/             valid inputs of the format: each must load
//   tests/fuzz/regressions/<target>/  inputs that once crashed, leaked or hung: each must
//                                     be handled, and the engine must load a valid input
//                                     right after it

#include "FuzzEntries.h"

#include "support/FileBytes.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Input
{
    std::filesystem::path path;
    std::string bytes;
};

// The files of a folder in name order; none when the folder does not exist.
std::vector<Input> InputsIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error))
        if (item.is_regular_file())
            paths.push_back(item.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Input> inputs;
    for (const std::filesystem::path& path : paths)
        inputs.push_back({path, krwtest::ReadFileBytes(path).value_or("")});
    return inputs;
}

krwfuzz::Verdict Feed(const krwfuzz::Entry& entry, const std::string& bytes)
{
    return entry.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

class FuzzReplay : public ::testing::Test
{
protected:
    void TearDown() override { krwfuzz::ShutDown(); }

    static std::vector<Input> Seeds(const krwfuzz::Entry& entry)
    {
        return InputsIn(krwtest::SourceTreePath() / "fuzz" / "corpus" / std::string(entry.name));
    }
    static std::vector<Input> Regressions(const krwfuzz::Entry& entry)
    {
        return InputsIn(krwtest::SourceTreePath() / "tests" / "fuzz" / "regressions" / std::string(entry.name));
    }
};

TEST_F(FuzzReplay, EveryTargetHasSeedsAndEachSeedLoads)
{
    ASSERT_FALSE(krwtest::SourceTreePath().empty());
    ASSERT_EQ(krwfuzz::Entries().size(), 17u);
    for (const krwfuzz::Entry& entry : krwfuzz::Entries())
    {
        SCOPED_TRACE(std::string(entry.name));
        const std::vector<Input> seeds = Seeds(entry);
        EXPECT_FALSE(seeds.empty()) << "no seeds for " << entry.name;
        for (const Input& seed : seeds)
            EXPECT_EQ(Feed(entry, seed.bytes), krwfuzz::Verdict::Accepted) << seed.path;
    }
}

TEST_F(FuzzReplay, SavedCrashesAreHandledAndTheNextInputStillLoads)
{
    for (const krwfuzz::Entry& entry : krwfuzz::Entries())
    {
        SCOPED_TRACE(std::string(entry.name));
        const std::vector<Input> seeds = Seeds(entry);
        ASSERT_FALSE(seeds.empty());
        for (const Input& input : Regressions(entry))
        {
            SCOPED_TRACE(input.path.string());
            // The same answer twice: nothing the first run left behind changes the second.
            const krwfuzz::Verdict first = Feed(entry, input.bytes);
            EXPECT_EQ(Feed(entry, input.bytes), first);
            EXPECT_EQ(Feed(entry, seeds.front().bytes), krwfuzz::Verdict::Accepted);
        }
    }
}

} // namespace
