#include "platform/XConnection.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using krw::FindLocalXConnections;
using krw::XConnectionDropped;

// The process's local X connections as FindLocalXConnections lists them.
std::vector<int> LocalXConnections()
{
    int fds[64];
    return std::vector<int>(fds, fds + FindLocalXConnections(fds, std::size(fds)));
}

// A Unix socket address with an abstract name (no file), as X servers on Linux listen on.
struct AbstractAddress
{
    sockaddr_un address{};
    socklen_t length = 0;

    explicit AbstractAddress(const std::string& name)
    {
        address.sun_family = AF_UNIX;
        address.sun_path[0] = '\0';
        name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

int Listen(const AbstractAddress& at)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, at.get(), at.length) != 0 || listen(fd, 1) != 0)
        return -1;
    return fd;
}

int Connect(const AbstractAddress& to)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, to.get(), to.length) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Our connection to a display's server tells that the server has gone, although another
// server has taken the display's number since and a new connection to it succeeds.
TEST(XConnectionTest, ADroppedConnectionIsSeenOnItsOwnSocketWhenAnotherServerHasTakenTheDisplay)
{
    const AbstractAddress display("/tmp/.X11-unix/X9" + std::to_string(getpid()));
    int server = Listen(display);
    ASSERT_GE(server, 0);
    const int ours = Connect(display);
    ASSERT_GE(ours, 0);
    int served = accept(server, nullptr, nullptr);
    ASSERT_GE(served, 0);
    EXPECT_EQ(XConnectionDropped(ours), false);
    EXPECT_EQ(LocalXConnections(), std::vector<int>{ours});

    // The server ends: its descriptors close.
    close(served);
    close(server);
    EXPECT_EQ(XConnectionDropped(ours), true);
    EXPECT_EQ(LocalXConnections(), std::vector<int>{ours});

    // Another server takes the display's number: a new connection succeeds, ours stays lost.
    server = Listen(display);
    ASSERT_GE(server, 0);
    const int fresh = Connect(display);
    EXPECT_GE(fresh, 0);
    EXPECT_EQ(XConnectionDropped(fresh), false);
    EXPECT_EQ(XConnectionDropped(ours), true);
    const std::vector<int> both = ours < fresh ? std::vector<int>{ours, fresh} : std::vector<int>{fresh, ours};
    EXPECT_EQ(LocalXConnections(), both);
    // No more than the room given is written.
    int first = -1;
    EXPECT_EQ(FindLocalXConnections(&first, 1), 1u);
    EXPECT_EQ(first, both.front());

    close(fresh);
    close(ours);
    close(server);
    EXPECT_EQ(LocalXConnections(), std::vector<int>{});
}

TEST(XConnectionTest, DescriptorsThatAreNoLocalXConnectionAreNotJudged)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const AbstractAddress elsewhere("/tmp/other-service-" + std::to_string(getpid()));
    const int server = Listen(elsewhere);
    ASSERT_GE(server, 0);
    const int client = Connect(elsewhere);
    ASSERT_GE(client, 0);
    close(server);

    for (const int fd : {pipeEnds[0], pair[0], client, -1})
        EXPECT_EQ(XConnectionDropped(fd), std::nullopt) << "descriptor " << fd;
    EXPECT_EQ(LocalXConnections(), std::vector<int>{});

    for (const int fd : {pipeEnds[0], pipeEnds[1], pair[0], pair[1], client})
        close(fd);
}

} // namespace
