#include "foundation/LibraryOutput.h"
#include "foundation/Singleton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using krw::LibraryOutput::ScopedRedirect;
using krw::LibraryOutput::Stream;

// What each constructor and destructor of a probe saw, in the order they ran.
std::vector<std::string> g_events;

// A manager that records its constructions and destructions and what Exists answered
// for its own type while they ran.
template <int Tag>
class Probe : public CoreUtility::Singleton<Probe<Tag>>
{
public:
    Probe() : Probe(0) {}
    explicit Probe(int id) : id(id)
    {
        g_events.push_back("ctor " + std::to_string(id) + " exists=" + (Probe::Exists() ? "1" : "0"));
    }
    ~Probe() { g_events.push_back("dtor " + std::to_string(id) + " exists=" + (Probe::Exists() ? "1" : "0")); }

    int id;
};

// Each test gets probe types of its own, so no instance leaks from one test into another.
class SingletonTest : public ::testing::Test
{
protected:
    void SetUp() override { g_events.clear(); }

    std::ostringstream errors;
    ScopedRedirect redirect{Stream::Error, &errors};
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "<expression>  file: <header path>  line: <n>", the layout of every trace line.
std::string TracePattern(const std::string& expression)
{
    return expression + "  file: Kirrow/src/foundation/Singleton\\.h  line: [0-9]+";
}

// The error output is one trace line, of the expression.
testing::AssertionResult OneTrace(const std::string& errors, const std::string& expression)
{
    const auto lines = Lines(errors);
    if (lines.size() != 1)
        return testing::AssertionFailure() << lines.size() << " lines: " << errors;
    if (!std::regex_match(lines[0], std::regex(TracePattern(expression))))
        return testing::AssertionFailure() << lines[0];
    return testing::AssertionSuccess();
}

TEST_F(SingletonTest, CreateGetDestroyRoundTrip)
{
    using P = Probe<1>;
    EXPECT_FALSE(P::Exists());
    P& created = P::CreateInstance(7);
    EXPECT_TRUE(P::Exists());
    EXPECT_EQ(&P::GetInstance(), &created);
    EXPECT_EQ(P::GetInstance().id, 7);
    P::DestroyInstance();
    EXPECT_FALSE(P::Exists());
    EXPECT_EQ(g_events, (std::vector<std::string>{"ctor 7 exists=0", "dtor 7 exists=0"}));
    EXPECT_EQ(errors.str(), "");
}

TEST_F(SingletonTest, SecondCreateTracesAndBuildsTheNewObjectBeforeDeletingTheOld)
{
    using P = Probe<2>;
    P::CreateInstance(1);
    EXPECT_EQ(errors.str(), "");

    P& second = P::CreateInstance(2);

    // The old object goes only once the new one is the instance.
    EXPECT_EQ(g_events, (std::vector<std::string>{"ctor 1 exists=0", "ctor 2 exists=1", "dtor 1 exists=1"}));
    EXPECT_EQ(&P::GetInstance(), &second);
    EXPECT_EQ(P::GetInstance().id, 2);
    EXPECT_TRUE(OneTrace(errors.str(), "!_instance"));
    P::DestroyInstance();
}

TEST_F(SingletonTest, ExistsIsFalseWhileResetSwapsTheObject)
{
    using P = Probe<3>;
    P::CreateInstance(5);
    g_events.clear();

    P& fresh = P::ResetInstance();

    // The new object's constructor and the old object's destructor both see no instance.
    EXPECT_EQ(g_events, (std::vector<std::string>{"ctor 0 exists=0", "dtor 5 exists=0"}));
    EXPECT_TRUE(P::Exists());
    EXPECT_EQ(&P::GetInstance(), &fresh);
    EXPECT_EQ(errors.str(), "");
    P::DestroyInstance();
}

TEST_F(SingletonTest, ResetOfAMissingInstanceTracesAndCreatesAnyway)
{
    using P = Probe<4>;
    P& fresh = P::ResetInstance();

    EXPECT_EQ(g_events, (std::vector<std::string>{"ctor 0 exists=0"}));
    EXPECT_TRUE(P::Exists());
    EXPECT_EQ(&P::GetInstance(), &fresh);
    EXPECT_TRUE(OneTrace(errors.str(), "_instance"));
    P::DestroyInstance();
}

TEST_F(SingletonTest, DestroyOfAnAbsentTypeDoesNothing)
{
    using P = Probe<5>;
    P::DestroyInstance(); // never created
    P::CreateInstance(1);
    P::DestroyInstance();
    P::DestroyInstance(); // already destroyed

    EXPECT_EQ(g_events, (std::vector<std::string>{"ctor 1 exists=0", "dtor 1 exists=0"}));
    EXPECT_FALSE(P::Exists());
    EXPECT_EQ(errors.str(), "");
}

TEST_F(SingletonTest, TypesAreIndependent)
{
    Probe<6>::CreateInstance(1);
    EXPECT_TRUE(Probe<6>::Exists());
    EXPECT_FALSE(Probe<7>::Exists());
    Probe<7>::CreateInstance(2);
    Probe<6>::DestroyInstance();
    EXPECT_FALSE(Probe<6>::Exists());
    EXPECT_TRUE(Probe<7>::Exists());
    EXPECT_EQ(Probe<7>::GetInstance().id, 2);
    Probe<7>::DestroyInstance();
    EXPECT_EQ(errors.str(), "");
}

// ---- Ending the process ------------------------------------------------------------------

class NeverCreatedMgr : public CoreUtility::Singleton<NeverCreatedMgr>
{
};

class SingletonDeathTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SingletonDeathTest, GetInstanceOfAMissingTypeEndsTheProcessWithTheTrace)
{
    const std::string trace = TracePattern("false") + "   .*NeverCreatedMgr";
    EXPECT_FALSE(NeverCreatedMgr::Exists());
    // Plain stderr, and a redirected error stream (the log manager's capture), which
    // would swallow the trace of a process that is about to end.
    EXPECT_DEATH(NeverCreatedMgr::GetInstance(), trace);
    EXPECT_DEATH(
        {
            std::ostringstream captured;
            ScopedRedirect redirect(Stream::Error, &captured);
            NeverCreatedMgr::GetInstance();
        },
        trace);
}

// Managers that report their exit-time deletion on stderr.
class ExitMgrA : public CoreUtility::Singleton<ExitMgrA>
{
public:
    ~ExitMgrA();
};
class ExitMgrB : public CoreUtility::Singleton<ExitMgrB>
{
public:
    ~ExitMgrB()
    {
        std::fprintf(stderr, "~B sees A=%d B=%d\n", int(ExitMgrA::Exists()), int(ExitMgrB::Exists()));
    }
};
ExitMgrA::~ExitMgrA()
{
    std::fprintf(stderr, "~A sees A=%d B=%d\n", int(ExitMgrA::Exists()), int(ExitMgrB::Exists()));
}

TEST_F(SingletonDeathTest, InstancesLeftAtExitAreDestroyedOnceLatestFirst)
{
    EXPECT_EXIT(
        {
            ExitMgrA::CreateInstance();
            ExitMgrB::CreateInstance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^~B sees A=1 B=0\n~A sees A=0 B=0\n$");
}

TEST_F(SingletonDeathTest, InstancesDestroyedBeforeExitAreNotDestroyedAgain)
{
    EXPECT_EXIT(
        {
            ExitMgrA::CreateInstance();
            ExitMgrB::CreateInstance();
            ExitMgrA::DestroyInstance();
            ExitMgrA::CreateInstance();
            ExitMgrA::DestroyInstance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^~A sees A=0 B=1\n~A sees A=0 B=1\n~B sees A=0 B=0\n$");
}

} // namespace
