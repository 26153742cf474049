/*
 * Exercises the file layer on real temporary folders. The tests plant files, links and folders by
 * their exact names, call the layer with a base directory and a relative path, and then look at
 * the disk directly to see what really changed. Between them they cover name matching without
 * regard to case, refusal of paths that leave the base, whole-file replacement, and the clean-up
 * of temporary files. One test also drives the program-wide stop request and has to clear it
 * again. The last test covers turning a title into a folder name.
 */
#include "resources/FileLayer.h"

#include "foundation/Helper.h"
#include "foundation/StopRequest.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;
using krw::FileLayer::EntryKind;

namespace {

class FileLayerTest : public ::testing::Test
{
protected:
    std::string Base() const { return _dir.Path().string() + "/"; }
    // The result of the read is dropped, so a failed read looks like an empty file here. Tests
    // that care about the difference call ReadFile themselves.
    std::string Read(std::string_view relative) const
    {
        std::string bytes;
        krw::FileLayer::ReadFile(Base(), relative, bytes);
        return bytes;
    }
    // Returns the names as spelled on disk, sorted by byte value, so capitals come before small
    // letters. Names starting with a dot are included, which lets the listings reveal leftover
    // temporary files.
    std::vector<std::string> Names(std::string_view folder = "") const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(_dir.Path() / std::string(folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    krwtest::TempDir _dir;
};

TEST_F(FileLayerTest, ReadMatchesNamesWithoutRegardToAsciiCase)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> onDisk;
        std::string asked;
        // No value means that the read must fail and leave the output empty.
        std::optional<std::string> expected;
    };
    // For a.TXT there is no exact name and both files match, so A.txt wins because A sorts before
    // a. In the row with a plain file called Images, the path needs a folder there and the read
    // fails. Empty and single-dot parts of a path are ignored.
    const Case cases[] = {
        {{{"Images/BG.png", "bg"}}, "images/bg.png", "bg"},
        {{{"Data/Images/Sub/X.PNG", "x"}}, "data/images/sub/x.png", "x"},
        {{{"a.txt", "lower"}, {"A.txt", "upper"}}, "a.txt", "lower"},   // exact name first
        {{{"a.txt", "lower"}, {"A.txt", "upper"}}, "A.txt", "upper"},
        {{{"a.txt", "lower"}, {"A.txt", "upper"}}, "a.TXT", "upper"},   // first in byte order
        {{{"\xC3\x84.txt", "umlaut"}}, "\xC3\xA4.txt", std::nullopt},   // only A-Z fold
        {{{"Images/bg.png", "bg"}}, "images/other.png", std::nullopt},
        {{{"Images", "a file, not a folder"}}, "images/bg.png", std::nullopt},
        {{{"Images/BG.png", "bg"}}, "images//./bg.png", "bg"},
    };
    for (const Case& c : cases)
    {
        // A new folder for each row keeps files of an earlier row from matching.
        krwtest::TempDir dir;
        for (const auto& [name, bytes] : c.onDisk)
            dir.WriteFile(name, bytes);
        std::string bytes;
        const bool found = krw::FileLayer::ReadFile(dir.Path().string() + "/", c.asked, bytes);
        EXPECT_EQ(found, c.expected.has_value()) << c.asked;
        EXPECT_EQ(bytes, c.expected.value_or("")) << c.asked;
    }
}

// Once the program is ending a long read stops between its pieces; a short file is still
// read whole, and so is every file before the request and every file the close itself
// reads (the settings it rewrites may be large).
TEST_F(FileLayerTest, AReadOfManyPiecesGivesUpOnceTheProgramIsEndingButNotInTheClose)
{
    // This is 3,145,728 bytes, enough for the read to go through several pieces. The different
    // last byte would expose a result whose end is missing or wrong.
    std::string longBytes(size_t(3) << 20, 'x');
    longBytes.back() = 'y';
    _dir.WriteFile("long.bin", longBytes);
    _dir.WriteFile("short.xml", "<settings/>");
    EXPECT_EQ(Read("long.bin"), longBytes);
    krw::RequestStop();
    EXPECT_EQ(Read("short.xml"), "<settings/>");
    EXPECT_FALSE(krw::GivenUpForStop()) << "nothing was given up yet";
    std::string bytes = "old";
    EXPECT_FALSE(krw::FileLayer::ReadFile(Base(), "long.bin", bytes));
    EXPECT_TRUE(krw::GivenUpForStop()) << "the read says it gave up";
    EXPECT_EQ(Read("short.xml"), "<settings/>");
    {
        // Within this scope StopRequested answers false and long reads complete. The request
        // itself is only hidden, and it applies again when the scope ends.
        const krw::CloseWorkScope closing;
        EXPECT_EQ(Read("long.bin"), longBytes);
        EXPECT_FALSE(krw::StopRequested());
    }
    EXPECT_TRUE(krw::StopRequested()) << "the request outlives the close's scope";
    EXPECT_FALSE(krw::FileLayer::ReadFile(Base(), "long.bin", bytes));
    // The request is shared by the whole process, so it has to be withdrawn before the test ends
    // or long reads in later tests would give up too. Clearing it also resets the given-up mark.
    krw::ClearStopRequest();
    EXPECT_FALSE(krw::GivenUpForStop());
    EXPECT_EQ(Read("long.bin"), longBytes);
}

TEST_F(FileLayerTest, FolderChangesAreSeenAfterTheFirstLookup)
{
    _dir.WriteFile("Img/A.png", "first");
    EXPECT_EQ(Read("img/a.png"), "first");

    // Replaced by another case variant: the old table entry is gone from the disk.
    fs::remove(_dir.Path() / "Img/A.png");
    _dir.WriteFile("Img/a.PNG", "second");
    // The name asked for matches neither the file on disk exactly nor the one that was removed, so
    // the answer has to come from a fresh look at the folder.
    EXPECT_EQ(Read("img/A.png"), "second");

    // A name the table never saw.
    _dir.WriteFile("Img/NEW.png", "third");
    EXPECT_EQ(Read("img/new.png"), "third");

    fs::remove(_dir.Path() / "Img/NEW.png");
    // The earlier read had found this name. A remembered entry must not make a deleted file look
    // present.
    EXPECT_EQ(krw::FileLayer::Stat(Base(), "img/new.png"), EntryKind::Missing);
}

TEST_F(FileLayerTest, PathsLeavingTheirFolderAreRefusedWithOneLine)
{
    _dir.WriteFile("inside/x", "x");
    // The name of the temporary folder is part of this one, so the check at the end is not
    // confused by a file that another run left in the shared parent folder.
    const std::string outsideName = "outside-" + _dir.Path().filename().string();
    const fs::path outside = _dir.Path().parent_path() / outsideName;
    // The paths climb out directly, through an existing folder, and with backslashes; one is
    // absolute and one holds a zero character. The explicit length of 10 keeps that character:
    // without it the string would end at inside/x, a valid name.
    const std::string cases[] = {
        "../" + outsideName,
        "inside/../../" + outsideName,
        "inside\\..\\..\\" + outsideName,
        "/etc/passwd",
        std::string("inside/x\0y", 10),
    };
    for (const std::string& relative : cases)
    {
        krwtest::LogCapture log;
        std::string bytes = "untouched";
        EXPECT_FALSE(krw::FileLayer::ReadFile(Base(), relative, bytes)) << relative;
        // A refused read still empties the output, so a caller cannot mistake old content for the
        // file's.
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(krw::FileLayer::WriteFile(Base(), relative, "escaped")) << relative;
        EXPECT_FALSE(krw::FileLayer::RemoveFile(Base(), relative)) << relative;
        EXPECT_EQ(krw::FileLayer::Stat(Base(), relative), EntryKind::Missing) << relative;
        EXPECT_EQ(log.Count(std::wstring_view(L"\0", 1)), 0u) << "control characters are not written";
        EXPECT_FALSE(krw::FileLayer::CreateFolders(Base(), relative)) << relative;

        const auto lines = log.Lines();
        // One line for each of the five calls: read, write, remove, stat and create folders.
        ASSERT_EQ(lines.size(), 5u) << relative;
        for (const auto& line : lines)
        {
            EXPECT_EQ(line.type, krw::LogType::Error);
            EXPECT_TRUE(line.text.starts_with(L"refused path outside its folder: '")) << relative;
            EXPECT_NE(line.text.find(L"\n(Kirrow/src/resources/FileLayer.cpp:"), std::wstring::npos);
        }
    }
    EXPECT_FALSE(fs::exists(outside));
    // C file calls stop at a zero character, so the last path could have reached inside/x. Its
    // content shows that neither the write nor the remove did.
    EXPECT_EQ(Read("inside/x"), "x");
}

TEST_F(FileLayerTest, AnEmptyBaseDirectoryIsRefused)
{
    krwtest::LogCapture log;
    std::string bytes;
    // With an empty base a relative name would be resolved against the working directory. The
    // check below makes sure that no stray file appeared there.
    EXPECT_FALSE(krw::FileLayer::ReadFile("", "CMakeCache.txt", bytes));
    EXPECT_FALSE(krw::FileLayer::WriteFile("", "stray.txt", "x"));
    EXPECT_FALSE(fs::exists("stray.txt"));
    EXPECT_EQ(log.Count(L"refused path outside its folder: 'stray.txt'"), 1u);
}

TEST_F(FileLayerTest, WritesReplaceTheFileWholeOrNotAtAll)
{
    _dir.WriteFile("save/slot.xml", "old content");
    // A distinctive mode, so that the check at the end can tell whether the replacement file took
    // over the permissions of the old one.
    chmod((_dir.Path() / "save/slot.xml").c_str(), 0640);

    {
        // While this object lives, writes fail. One call replaces an existing file and the other
        // creates a new one; the first must keep the old content, the second must leave no file,
        // and neither may leave a temporary one.
        krw::FileLayer::ScopedWriteFault fault(4);
        EXPECT_FALSE(krw::FileLayer::WriteFile(Base(), "save/slot.xml", "new content"));
        EXPECT_FALSE(krw::FileLayer::WriteFile(Base(), "save/fresh.xml", "new content"));
    }
    EXPECT_EQ(Read("save/slot.xml"), "old content");
    EXPECT_EQ(Names("save"), std::vector<std::string>{"slot.xml"});

    ASSERT_TRUE(krw::FileLayer::WriteFile(Base(), "save/slot.xml", "new content"));
    EXPECT_EQ(Read("save/slot.xml"), "new content");
    EXPECT_EQ(Names("save"), std::vector<std::string>{"slot.xml"});
    struct stat st{};
    ASSERT_EQ(stat((_dir.Path() / "save/slot.xml").c_str(), &st), 0);
    // The mask drops the bits for the file type and compares only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A folder where the file should go: refused, nothing left behind.
    fs::create_directories(_dir.Path() / "save/busy.xml");
    // The folder cannot be replaced by a file, so the write fails late enough that a temporary
    // file could remain. The listing shows there is none.
    EXPECT_FALSE(krw::FileLayer::WriteFile(Base(), "save/busy.xml", "x"));
    EXPECT_EQ(Names("save"), (std::vector<std::string>{"busy.xml", "slot.xml"}));
}

TEST_F(FileLayerTest, WritesLandInExistingFoldersOfAnyCaseAndCreateMissingOnes)
{
    fs::create_directories(_dir.Path() / "SaveData");
    // The existing SaveData folder is used as it is spelled on disk. Folders that are missing, as
    // in the next write, are created with the spelling asked for.
    ASSERT_TRUE(krw::FileLayer::WriteFile(Base(), "savedata/slot1.mcdat", "a"));
    ASSERT_TRUE(krw::FileLayer::WriteFile(Base(), "Screens/New/shot.png", "b"));
    _dir.WriteFile("Config/Settings.XML", "old");
    ASSERT_TRUE(krw::FileLayer::WriteFile(Base(), "config/settings.xml", "new"));

    EXPECT_EQ(Names(), (std::vector<std::string>{"Config", "SaveData", "Screens"}));
    EXPECT_EQ(_dir.ReadFile("SaveData/slot1.mcdat"), "a");
    EXPECT_EQ(_dir.ReadFile("Screens/New/shot.png"), "b");
    // The old file keeps its own spelling and no second file appears beside it. Two variants would
    // make later lookups depend on which spelling was asked for.
    EXPECT_EQ(Names("Config"), std::vector<std::string>{"Settings.XML"});
    EXPECT_EQ(_dir.ReadFile("Config/Settings.XML"), "new");
}

TEST_F(FileLayerTest, FoldersAndRemoves)
{
    fs::create_directories(_dir.Path() / "savedata");
    _dir.WriteFile("Screenshots", "a file where a folder must go");
    _dir.WriteFile("Data/BG.png", "x");

    EXPECT_TRUE(krw::FileLayer::CreateFolders(Base(), "SaveData/"));
    // The call succeeded by finding savedata, not by making a second folder. This check relies on
    // a file system that tells the two spellings apart.
    EXPECT_FALSE(fs::exists(_dir.Path() / "SaveData"));
    EXPECT_FALSE(krw::FileLayer::CreateFolders(Base(), "Screenshots/"));
    EXPECT_TRUE(krw::FileLayer::CreateFolders(Base(), "Config/Deep/"));
    EXPECT_EQ(krw::FileLayer::Stat(Base(), "config/deep"), EntryKind::Folder);

    EXPECT_FALSE(krw::FileLayer::RemoveFile(Base(), "savedata"));  // never a folder
    EXPECT_TRUE(krw::FileLayer::RemoveFile(Base(), "data/bg.png"));
    EXPECT_FALSE(fs::exists(_dir.Path() / "Data/BG.png"));
    // The file is already gone, and removing a missing file counts as a failure.
    EXPECT_FALSE(krw::FileLayer::RemoveFile(Base(), "data/bg.png"));

    // The base directory itself is made when it is missing.
    EXPECT_TRUE(krw::FileLayer::CreateFolders(Base() + "new/base/", "SaveData/"));
    EXPECT_TRUE(fs::is_directory(_dir.Path() / "new/base/SaveData"));
}

// A link named as a file the engine rewrites (the log, a save, the settings) is replaced by
// the file: nothing is written through it, whatever kind of link it is and whichever way the
// file is written.
TEST_F(FileLayerTest, LinksAtTheLastComponentAreReplacedNeverWrittenThrough)
{
    enum class Link
    {
        Symbolic,
        Dangling,
        ToAFolder,
        Hard,
    };
    struct Case
    {
        const char* name;
        Link link;
        bool whole; // written whole through WriteFile, else through OpenForRewriting
    };
    const Case cases[] = {
        {"symbolic, whole", Link::Symbolic, true},   {"symbolic, rewritten", Link::Symbolic, false},
        {"dangling, whole", Link::Dangling, true},   {"dangling, rewritten", Link::Dangling, false},
        {"to a folder, whole", Link::ToAFolder, true}, {"to a folder, rewritten", Link::ToAFolder, false},
        {"hard, whole", Link::Hard, true},           {"hard, rewritten", Link::Hard, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The link targets live in a folder outside the base, new for each row, so damage done
        // through a link shows up there.
        krwtest::TempDir outside;
        const fs::path target = outside.WriteFile("precious.txt", "precious");
        const fs::path name = _dir.Path() / "debug.txt";
        // Clears the result of the previous row. For a symbolic link remove_all deletes the link
        // and not what it points to.
        fs::remove_all(name);
        switch (c.link)
        {
        case Link::Symbolic: fs::create_symlink(target, name); break;
        // The target does not exist. An open that followed the link and was allowed to create
        // files would make it, which the check for created.txt would notice.
        case Link::Dangling: fs::create_symlink(outside.Path() / "created.txt", name); break;
        case Link::ToAFolder: fs::create_directory_symlink(outside.Path(), name); break;
        case Link::Hard: fs::create_hard_link(target, name); break;
        }
        if (c.whole)
        {
            EXPECT_TRUE(krw::FileLayer::WriteFile(Base(), "debug.txt", "new"));
        }
        else
        {
            const int fd = krw::FileLayer::OpenForRewriting(name.string());
            ASSERT_GE(fd, 0) << strerror(errno);
            EXPECT_EQ(write(fd, "new", 3), 3);
            close(fd);
        }
        // symlink_status does not follow links, so a link that still led to a regular file would
        // fail here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        // A hard link is a regular file too and passes the check above. A count of 1 shows that
        // the name no longer shares its data with precious.txt.
        EXPECT_EQ(fs::hard_link_count(name), 1u);
        EXPECT_EQ(_dir.ReadFile("debug.txt"), "new");
        EXPECT_EQ(outside.ReadFile("precious.txt"), "precious");
        EXPECT_FALSE(fs::exists(outside.Path() / "created.txt"));
        std::vector<std::string> outsideNames;
        for (const auto& entry : fs::directory_iterator(outside.Path()))
            outsideNames.push_back(entry.path().filename().string());
        // Also catches a temporary file written into the linked folder, which the content check
        // above would miss.
        EXPECT_EQ(outsideNames, std::vector<std::string>{"precious.txt"});
    }
}

// OpenForRewriting empties a file of its own, and refuses what is not a file without waiting
// on it (a FIFO with no reader would hold an ordinary open for ever).
TEST_F(FileLayerTest, RewritingEmptiesAFileAndRefusesWhatIsNone)
{
    // The old text is longer than the new one, so a file that was not emptied would keep a visible
    // tail.
    const fs::path file = _dir.WriteFile("debug.txt", "an older and longer log");
    const int fd = krw::FileLayer::OpenForRewriting(file.string());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "new", 3), 3);
    close(fd);
    EXPECT_EQ(_dir.ReadFile("debug.txt"), "new");

    const fs::path fifo = _dir.Path() / "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(krw::FileLayer::OpenForRewriting(fifo.string()), -1);
    fs::create_directories(_dir.Path() / "folder.txt");
    EXPECT_EQ(krw::FileLayer::OpenForRewriting((_dir.Path() / "folder.txt").string()), -1);
    // What was refused must also be left in place, not deleted to make room for a file.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(_dir.Path() / "folder.txt"));
}

// A read refuses what is not a file without waiting on it: a FIFO that no one writes into
// held the read's open for good.
TEST_F(FileLayerTest, AReadRefusesAFifoWithoutWaitingForAWriter)
{
    const fs::path fifo = _dir.Path() / "Scripts" / "start.txt";
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The read runs on its own thread so that a blocked open holds up that thread and not the
    // test.
    std::future<bool> read = std::async(std::launch::async, [this] {
        std::string bytes;
        return krw::FileLayer::ReadFile(Base(), "scripts/start.txt", bytes);
    });
    // A bound on a hang, not on speed: a read held by the FIFO is let go before the case fails.
    if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        // Opening the write end frees a reader that is stuck in its open. This has to happen
        // before the test returns, because the destructor of a future from std::async waits for
        // its task and would hang.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        read.wait();
        close(writer);
        FAIL() << "the read waited for a writer of the FIFO";
    }
    EXPECT_FALSE(read.get());
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// The temporary files of writes whose process has ended go; everything else stays: other
// names, a living writer's file, links (not followed) and folders.
TEST_F(FileLayerTest, StaleTemporariesOfEndedWritersAreRemoved)
{
    // No process has an id above the kernel's largest.
    const std::string ended = std::to_string(std::stoll(krwtest::ReadFileBytes("/proc/sys/kernel/pid_max").value_or("4194304")) + 1);
    // The parent process is alive during the test, so it stands for another running writer. The
    // test's own id is covered by a separate row.
    const std::string living = std::to_string(getppid());
    krwtest::TempDir outside;
    const fs::path precious = outside.WriteFile("precious.txt", "precious");
    struct Entry
    {
        std::string name;
        enum Kind { File, Link, Folder } kind;
        bool removed;
    };
    // Only a regular file goes, and only if its name is exactly .krw-write-, an ended process id,
    // a dash, a number and .tmp. The rows that stay each break one of these conditions, for
    // example with a live id, id 0, no id, a letter for the number, something after .tmp or no
    // leading dot.
    const std::vector<Entry> entries = {
        {".krw-write-" + ended + "-0.tmp", Entry::File, true},
        {".krw-write-" + ended + "-17.tmp", Entry::File, true},
        {".krw-write-" + living + "-3.tmp", Entry::File, false},
        {".krw-write-" + std::to_string(getpid()) + "-3.tmp", Entry::File, false},
        {".krw-write-" + ended + "-1.tmp", Entry::Link, false},
        {".krw-write-" + ended + "-2.tmp", Entry::Folder, false},
        {".krw-write-0-1.tmp", Entry::File, false},
        {".krw-write--1.tmp", Entry::File, false},
        {".krw-write-" + ended + "-x.tmp", Entry::File, false},
        {".krw-write-" + ended + "-1.tmp.bak", Entry::File, false},
        {"krw-write-" + ended + "-1.tmp", Entry::File, false},
        {"slot1.mcdat", Entry::File, false},
    };
    // The same entries are planted in the base and in a subfolder, so the calls below can show
    // which folder each one cleans.
    for (const char* folder : {"", "SaveData/"})
        for (const Entry& e : entries)
        {
            const fs::path path = _dir.Path() / folder / e.name;
            fs::create_directories(path.parent_path());
            switch (e.kind)
            {
            case Entry::File: _dir.WriteFile(std::string(folder) + e.name, "x"); break;
            case Entry::Link: fs::create_symlink(precious, path); break;
            case Entry::Folder: fs::create_directories(path); break;
            }
        }
    EXPECT_EQ(krw::FileLayer::RemoveStaleTemporaries(Base(), "savedata"), 2u);
    // Two files are still found here, so the call for the subfolder did not touch the base. A
    // folder that does not exist simply counts 0.
    EXPECT_EQ(krw::FileLayer::RemoveStaleTemporaries(Base(), ""), 2u);
    EXPECT_EQ(krw::FileLayer::RemoveStaleTemporaries(Base(), "missing"), 0u);
    for (const char* folder : {"", "SaveData/"})
    {
        // The listing of the base also contains the subfolder itself. For the subfolder's own
        // listing this entry is taken out again, and that must happen before the sort, while it is
        // still the first element.
        std::vector<std::string> kept = {"SaveData"};
        for (const Entry& e : entries)
            if (!e.removed)
                kept.push_back(e.name);
        if (*folder)
            kept.erase(kept.begin());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(Names(folder), kept) << folder;
    }
    // The entry that is a link must not lead the clean-up to the file behind it.
    EXPECT_EQ(outside.ReadFile("precious.txt"), "precious");
}

} // namespace

namespace {

// Separators between parts become underscores, while parts made of one or two dots vanish along
// with the separators at the ends, so ../../x gives x. If nothing is left the result is empty.
TEST(SafeFolderName, ReducesANameToOneHarmlessPathComponent)
{
    struct Case
    {
        std::wstring_view name;
        std::wstring_view folder;
    };
    // In the row with tab, the literal is split before end because e is a hexadecimal digit and
    // would otherwise be read as part of the escape. In the row after it the control characters do
    // not keep the two dots from being recognised, and only ok remains.
    const Case cases[] = {
        {L"MyGame", L"MyGame"},
        {L"My Game: Part 2", L"My Game: Part 2"},
        {L"a/b", L"a_b"},
        {L"a\\b/c", L"a_b_c"},
        {L"../../x", L"x"},
        {L"/abs/path/", L"abs_path"},
        {L"./.", L""},
        {L"..\\..", L""},
        {L"", L""},
        {L"tab\tname\x7F\x85" L"end", L"tabnameend"},
        {L"\x01/..\x02/ok", L"ok"},
        {L"caf\u00e9 \u3042", L"caf\u00e9 \u3042"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(krw::FileLayer::SafeFolderName(c.name), c.folder) << NHelper::toUtf8(c.name);
}

} // namespace
