// A save on a full disk, for real: the game folder lies on a small tmpfs that the test fills.
// The mount is made in a child process with a mount namespace of its own (root, or the right
// to mount, is needed; without it the test is skipped and says why): the child runs this
// same test again inside it, and the mount goes with the child whatever happens to it.

#include "gamestate/GameStateMgr.h"

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "support/EngineHarness.h"
#include "support/GameFolder.h"
#include "support/StderrPipe.h"
#include "support/TempDir.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace krw;

// Named, not anonymous: the files of this folder are compiled together.
namespace fulldisk {

// Set in the child: the folder the tmpfs is mounted on.
constexpr const char* kMountVariable = "KIRROW_TEST_FULL_DISK_MOUNT";
constexpr const char* kTmpfsOptions = "size=2m";
constexpr int kCannotMount = 77;

// Why the child could not get its mount, sent to the test process before the child ends.
struct MountFailure
{
    int step; // 0 unshare, 1 making the mounts private, 2 mounting the tmpfs, 3 exec
    int error;
};

std::string Describe(const MountFailure& failure)
{
    static const char* const kSteps[] = {"unshare(CLONE_NEWNS)", "mount --make-rprivate /",
                                         "mount -t tmpfs", "exec of the test program"};
    return fmt::format("{} failed: {}", kSteps[failure.step], std::strerror(failure.error));
}

// Fills the file system with one file until it takes no more.
void Fill(const std::filesystem::path& file)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(64 * 1024, 'x');
    for (;;)
    {
        const ssize_t wrote = write(fd, block.data(), block.size());
        if (wrote > 0)
            continue;
        EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
        break;
    }
    close(fd);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool Save1()
{
    ParseInfo command;
    command.tokens = {L"save", L"1"};
    return NCommands::Execute_save(command) == CMD_OK;
}

// Inside the mount namespace, the tmpfs mounted on mount.
void RunOnTheFullDisk(const std::filesystem::path& mount)
{
    // The game folder (read and write directory) goes on the tmpfs.
    krwtest::ScopedEnv onTheMount("TMPDIR", mount.string());
    krwtest::EngineHarness engine;
    ASSERT_TRUE(engine.Init());
    ASSERT_EQ(engine.game.WritePath().string().rfind(mount.string(), 0), 0u) << engine.game.WritePath();
    const std::filesystem::path log = engine.game.WritePath() / "debug.txt";

    ASSERT_TRUE(Save1());
    const std::string slot = engine.game.ReadWritten("SaveData/saveslot1.mcdat");
    ASSERT_FALSE(slot.empty());

    // The lines of the start and the save are written before the disk fills: on a busy machine
    // the log's worker may not have run yet, and its first write would meet the full disk.
    Log(LogType::Info, L"before the disk fills", true);
    krwtest::StderrPipe stderrText;
    Fill(mount / "filler");
    // The log's last block may have room left: lines fill it, and the log then stops taking
    // them. Each waits for itself, so none drops the one before.
    for (int i = 0; i < 100; ++i)
        Log(LogType::Info, fmt::format(L"a line the full disk takes or not, {:03} ..............................", i),
            true);
    Log(LogType::Info, L"the disk is full", true);
    const std::string logWhileFull = engine.game.ReadWritten("debug.txt");

    EXPECT_FALSE(Save1());
    Log(LogType::Info, L"after the failed save", true);
    const std::string stderrWhileFull = stderrText.Take();

    // The slot as it was, and no temporary file left.
    EXPECT_EQ(engine.game.ReadWritten("SaveData/saveslot1.mcdat"), slot);
    for (const auto& entry : std::filesystem::directory_iterator(engine.game.WritePath() / "SaveData"))
        EXPECT_EQ(entry.path().filename().string().rfind(".krw-write-", 0), std::string::npos) << entry.path();

    // stderr has the failed save: the failed check of the file write, with nothing after it.
    const std::string failedCheck = "FAILED CHECK: NHelperXML::SaveFile(doc, filename) \n";
    // The file layer's own error line.
    const std::string writeError = "(error) xml file: /savedata/saveslot1.mcdat could not be saved\n";
    // The log says nothing of the file it could not write: its copy on stderr holds every
    // line logged on the full disk, and no line names the log's file.
    EXPECT_EQ(Count(stderrWhileFull, "a line the full disk takes or not, "), 100u) << stderrWhileFull;
    EXPECT_EQ(Count(stderrWhileFull, "the disk is full\n"), 1u) << stderrWhileFull;
    EXPECT_EQ(Count(stderrWhileFull, "debug.txt"), 0u) << stderrWhileFull;
    const size_t checkAt = stderrWhileFull.find(failedCheck);
    ASSERT_NE(checkAt, std::string::npos) << stderrWhileFull;
    const std::string function = "\nFUNCTION:saveSaveData\n";
    const size_t functionAt = stderrWhileFull.find(function, checkAt);
    ASSERT_NE(functionAt, std::string::npos) << stderrWhileFull;
    EXPECT_NE(stderrWhileFull.compare(functionAt + function.size(), 5, "INFO:"), 0) << stderrWhileFull;
    // The file layer's line before it may be dropped by the failed check, which waits for its
    // own line and drops those queued before it.
    // The save's failure is not in the log.
    ASSERT_FALSE(logWhileFull.empty());
    EXPECT_EQ(logWhileFull.find(failedCheck), std::string::npos);
    EXPECT_EQ(logWhileFull.find(writeError), std::string::npos);
    EXPECT_EQ(engine.game.ReadWritten("debug.txt"), logWhileFull) << "a line went in on the full disk";

    // Room again: the log file keeps its failure, and later lines skip it without a report.
    std::filesystem::remove(mount / "filler");
    Log(LogType::Info, L"room again", true);
    EXPECT_EQ(engine.game.ReadWritten("debug.txt"), logWhileFull);

    // And the disk takes the save again.
    EXPECT_TRUE(Save1());
}

} // namespace fulldisk

TEST(FullDiskSave, TheSlotStaysWholeAndStderrThenTheLogSaySo)
{
    using namespace fulldisk;
    if (const char* mount = std::getenv(kMountVariable))
    {
        RunOnTheFullDisk(mount);
        return;
    }

    krwtest::TempDir folder;
    const std::filesystem::path mount = folder.Path() / "tmpfs";
    std::filesystem::create_directories(mount);

    // Everything the child needs is made before the fork: after it only system calls run.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = fmt::format("--gtest_filter={}.{}", test->test_suite_name(), test->name());
    std::vector<std::string> variables{fmt::format("{}={}", kMountVariable, mount.string())};
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string_view variable(*entry);
        // The child runs this one test: no shard of the parent's, no report file of its own.
        if (!variable.starts_with("GTEST_") && !variable.starts_with(kMountVariable))
            variables.emplace_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string selfArgument = self;
    std::string filterArgument = filter;
    char* argv[] = {selfArgument.data(), filterArgument.data(), nullptr};
    const std::string mountPath = mount.string();

    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0)
    {
        close(report[0]);
        // The child goes when the test process goes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const auto fail = [&report](int step) {
            const MountFailure failure{step, errno};
            (void)!write(report[1], &failure, sizeof failure);
            _exit(kCannotMount);
        };
        if (unshare(CLONE_NEWNS) != 0)
            fail(0);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail(1);
        if (::mount("tmpfs", mountPath.c_str(), "tmpfs", 0, kTmpfsOptions) != 0)
            fail(2);
        execve(argv[0], argv, envp.data());
        fail(3);
    }
    close(report[1]);
    MountFailure failure{};
    ssize_t got = 0;
    while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR)
    {
    }
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (got == ssize_t(sizeof failure) && failure.step < 3)
        GTEST_SKIP() << "no tmpfs can be mounted for the test here (it needs root or CAP_SYS_ADMIN): "
                     << Describe(failure);
    ASSERT_NE(got, ssize_t(sizeof failure)) << Describe(failure);
    ASSERT_TRUE(WIFEXITED(status)) << "the run on the full disk ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the run on the full disk failed: its output is above";
}
