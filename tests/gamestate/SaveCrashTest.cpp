// A save slot written by a process that dies in the middle of the write: the slot keeps a
// whole document, the old or the new one, never a cut one. The writer is a child process
// killed with SIGKILL; the test process reads the slot afterwards.

#include "gamestate/GameStateMgr.h"

#include "resources/FileLayerHold.h"
#include "resources/NFilepath.h"
#include "resources/XmlFile.h"
#include "support/GameFolder.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace krw;

namespace {

const NFilepath kSlot(L"SaveData/saveslot1.xml");

// A document of the size of a small game's save, told apart by its label.
std::string Document(const char* label)
{
    pugi::xml_document doc;
    pugi::xml_node info = doc.append_child("Info");
    info.append_attribute("date").set_value(label);
    pugi::xml_node entities = doc.append_child("Entities");
    for (int i = 0; i < 400; ++i)
    {
        pugi::xml_node obj = entities.append_child("obj");
        obj.append_attribute("name").set_value((std::string(label) + std::to_string(i)).c_str());
        obj.append_attribute("x").set_value(i * 3);
    }
    return krwtest::XmlText(doc, "\t");
}

int g_signalFd = -1;

void Signal(char what)
{
    while (write(g_signalFd, &what, 1) < 0 && errno == EINTR)
    {
    }
}

// Tells the test process that the write is held, and waits to be killed.
void HoldForEver()
{
    Signal('h');
    for (;;)
        pause();
}

bool SaveText(const std::string& text)
{
    pugi::xml_document doc;
    return doc.load_string(text.c_str()) && NHelperXML::SaveFile(doc, kSlot);
}

// What the child process does; it never returns.
[[noreturn]] void RunChild(const krwtest::GameFolder& game, bool holdTheSecondWrite, const std::string& a,
                           const std::string& b)
{
    {
        krwtest::LoaderSession loader(game);
        if (!loader.Started() || !SaveText(a))
            _exit(2);
        if (holdTheSecondWrite)
        {
            FileLayer::SetWriteHoldForTest(b.size() / 2, &HoldForEver);
            Signal('a');
            SaveText(b);
            _exit(3);
        }
        Signal('a');
        for (unsigned i = 1;; ++i)
            if (!SaveText(i % 2 ? b : a))
                _exit(4);
    }
}

// Starts the child and waits for its first whole save; the child's pid.
pid_t StartChild(const krwtest::GameFolder& game, bool holdTheSecondWrite, const std::string& a, const std::string& b,
                 int& readFd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        g_signalFd = fds[1];
        RunChild(game, holdTheSecondWrite, a, b);
    }
    close(fds[1]);
    readFd = fds[0];
    return pid;
}

char ReadSignal(int fd)
{
    char what = 0;
    while (read(fd, &what, 1) < 0 && errno == EINTR)
    {
    }
    return what;
}

void Kill(pid_t pid, int fd)
{
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
}

// The slot's document as text; empty when it does not load.
std::string SlotText(const krwtest::GameFolder& game)
{
    krwtest::LoaderSession loader(game);
    pugi::xml_document doc;
    if (!NHelperXML::LoadFile_FromWriteDirectory(doc, kSlot))
        return {};
    return krwtest::XmlText(doc, "\t");
}

bool HasLeftoverTemporary(const krwtest::GameFolder& game)
{
    for (const auto& entry : std::filesystem::directory_iterator(game.WritePath() / "SaveData"))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

TEST(SaveCrashTest, AWriteKilledHalfwayLeavesTheOldDocument)
{
    const std::string a = Document("A");
    const std::string b = Document("B");
    krwtest::GameFolder game;
    game.Settings();
    int fd = -1;
    const pid_t pid = StartChild(game, true, a, b, fd);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ReadSignal(fd), 'a');
    EXPECT_EQ(ReadSignal(fd), 'h');
    Kill(pid, fd);

    EXPECT_TRUE(HasLeftoverTemporary(game));
    EXPECT_EQ(SlotText(game), a);
    krwtest::LoaderSession loader(game);
    EXPECT_TRUE(CGameStateMgr::SaveSlotExists(L"1"));
    EXPECT_FALSE(CGameStateMgr::SaveSlotExists(L"2"));
}

TEST(SaveCrashTest, WritesKilledAtAnyMomentLeaveAWholeDocument)
{
    const std::string a = Document("A");
    const std::string b = Document("B");
    krwtest::GameFolder game;
    game.Settings();
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    for (int run = 0; run < 20; ++run)
    {
        SCOPED_TRACE(run);
        int fd = -1;
        const pid_t pid = StartChild(game, false, a, b, fd);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(ReadSignal(fd), 'a');
        usleep(static_cast<useconds_t>(delayUs(random)));
        Kill(pid, fd);
        const std::string slot = SlotText(game);
        EXPECT_TRUE(slot == a || slot == b) << slot.size() << " bytes";
    }
}

} // namespace
