/*
 * Tests of how the lines read in a script are kept as ranges, stored in an XML document and used
 * to choose the text read method. A range maps its first line to its last, and the last line
 * itself still counts as unread. UpdateSkipMode records a new line and sets the read method, while
 * IsLineRead answers for a line and joins neighbouring ranges without recording anything. The
 * tests call these two alone or, through ReadLine, in the order the reading loop uses. Load and
 * Save carry the ranges between memory and the document, keyed by the script's name.
 */
#include "script/ReadLineTracker.h"

#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "support/LogCapture.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <limits>
#include <optional>
#include <vector>

using namespace krw;
namespace Tracker = NReadLineTracker;
using Ranges = Tracker::Ranges;

namespace {

// Both the name attribute of the stored element and the file name expected in the log texts, so
// changing it means changing those literals and the inline XML too.
const std::wstring kStart = L"/scripts/start.txt";

// Uses EXPECT because ASSERT needs a function returning void. When the file can't be read, the
// test is marked as failed and goes on with an empty document.
pugi::xml_document LoadFixture()
{
    pugi::xml_document doc;
    const std::optional<std::string> bytes = krwtest::ReadSourceFile("tests/script/golden/global0.xml");
    EXPECT_TRUE(bytes) << "fixture missing";
    // The failed EXPECT above doesn't stop the function, so an empty optional must not be
    // dereferenced.
    if (bytes)
    {
        EXPECT_TRUE(doc.load_buffer(bytes->data(), bytes->size()));
    }
    return doc;
}

// What the reading loop does for one line of the main parser: the skip mode first, then
// the read flag handed to the line.
bool ReadLine(Ranges& ranges, SysVars& sysvars, int32_t line)
{
    Tracker::UpdateSkipMode(ranges, sysvars, line, kStart);
    return Tracker::IsLineRead(ranges, line).read;
}

// ---- The stored form ---------------------------------------------------------------------

// The ranges stored for the script, as the document holds them.
std::string StoredRanges(const pugi::xml_document& doc)
{
    const pugi::xml_node script =
        doc.child("ReadTracker").find_child_by_attribute("Script", "name", NHelper::toUtf8(kStart).c_str());
    return krwtest::XmlText(script, "");
}

TEST(ReadLineTrackerDocument, LoadTakesTheStoredRangesAsTheyAreWithoutAWord)
{
    pugi::xml_document doc = LoadFixture();
    // Taken before Load, as the reference for the check that the document stays unchanged.
    const std::string stored = StoredRanges(doc);
    // An unrelated range to begin with shows that Load replaces the contents instead of adding to
    // them.
    Ranges ranges{{100, 200}};
    krwtest::LogCapture log;

    EXPECT_TRUE(Tracker::Load(ranges, doc, kStart));
    // Start 1 and start 0 come twice: the first of each stays; a missing start reads as 0; a
    // range that ends before it starts is kept as stored.
    EXPECT_EQ(ranges, (Ranges{{0, 4}, {1, 10}, {11, 20}, {30, 25}}));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Info);
    EXPECT_EQ(log.Lines()[0].text, L"\n\n[Parser::LoadCurReadlineTracker] loaded. filename: /scripts/start.txt\n\n");
    // Loading writes nothing back.
    EXPECT_EQ(StoredRanges(doc), stored);
}

TEST(ReadLineTrackerDocument, StoredNumbersAreReadAsIntegers)
{
    // Numbers saturate instead of wrapping: 99999999999 becomes 2147483647. Ranges are keyed by
    // their start, so of 1 to 3 and 1 to 10 the first is kept although the second is longer.
    // Overlaps such as 1 to 10 and 5 to 20 have different starts and are not merged on loading.
    const struct
    {
        const char* name;
        std::string stored;
        Ranges loaded;
    } cases[] = {
        {"an end at the largest integer", R"(<start-end start="1" end="2147483647"/>)", {{1, 2147483647}}},
        {"an end past any integer is read as the largest", R"(<start-end start="3" end="99999999999"/>)",
         {{3, 2147483647}}},
        {"a negative start", R"(<start-end start="-5" end="3"/>)", {{-5, 3}}},
        {"not numbers read as 0", R"(<start-end start="x" end="y"/>)", {{0, 0}}},
        {"overlapping ranges stay apart", R"(<start-end start="1" end="10"/><start-end start="5" end="20"/>)",
         {{1, 10}, {5, 20}}},
        {"of two with the same start the first stays", R"(<start-end start="1" end="3"/><start-end start="1" end="10"/>)",
         {{1, 3}}},
        {"any element name", R"(<range start="2" end="4"/>)", {{2, 4}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc;
        const std::string xml = R"(<ReadTracker><Script name="/scripts/start.txt">)" + c.stored + "</Script></ReadTracker>";
        // A failed ASSERT leaves the whole test, so the remaining cases would not run.
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        Ranges ranges;
        krwtest::LogCapture log;
        EXPECT_TRUE(Tracker::Load(ranges, doc, kStart));
        EXPECT_EQ(ranges, c.loaded);
        for (const krwtest::LogCapture::Line& line : log.Lines())
            EXPECT_EQ(line.type, LogType::Info);
    }
}

// Lines at the far end of the number range: recording and joining step back from the line,
// never forward from a range's end.
TEST(ReadLineTrackerLines, LinesAtTheLargestNumberNeitherOverflowNorJoinWrongly)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    SysVars sysvars;
    // One range up to the largest integer: 5 lies inside it and is read, while kMax is its end and
    // so unread. Neither call may change the range, as there is no next line to grow to.
    Ranges ranges{{1, kMax}};
    EXPECT_TRUE(ReadLine(ranges, sysvars, 5));
    EXPECT_FALSE(ReadLine(ranges, sysvars, kMax));
    EXPECT_EQ(ranges, (Ranges{{1, kMax}}));

    // The first range ends at kMax - 1 and the next starts right after it at kMax, so asking for
    // kMax - 1 joins them. The line is then below the new end kMax and counts as read.
    Ranges apart{{kMax - 2, kMax - 1}, {kMax, kMax}};
    EXPECT_TRUE(Tracker::IsLineRead(apart, kMax - 1).read);
    EXPECT_EQ(apart, (Ranges{{kMax - 2, kMax}}));
}

// A false result still has effects: the ranges passed in are emptied, so nothing of a previous
// script lingers, and a document without a ReadTracker element gets one.
TEST(ReadLineTrackerDocument, AScriptWithoutAnElementLoadsNothingAndAMissingTrackerIsAdded)
{
    pugi::xml_document doc = LoadFixture();
    Ranges ranges{{1, 2}};
    krwtest::LogCapture log;
    EXPECT_FALSE(Tracker::Load(ranges, doc, L"/scripts/none.txt"));
    EXPECT_TRUE(ranges.empty());
    EXPECT_TRUE(log.Lines().empty());

    pugi::xml_document empty;
    EXPECT_FALSE(Tracker::Load(ranges, empty, kStart));
    EXPECT_TRUE(empty.child("ReadTracker"));
}

TEST(ReadLineTrackerDocument, SaveReplacesTheScriptElementWithTheRangesInAscendingOrder)
{
    pugi::xml_document doc = LoadFixture();
    // Listed out of order on purpose: Ranges sorts by start, so 1 to 5 is written before 40 to 41.
    const Ranges ranges{{40, 41}, {1, 5}};
    krwtest::LogCapture log;
    Tracker::Save(ranges, doc, kStart);

    // The ranges the fixture held for the script are gone, not merged with the new ones, and the
    // element of the other script survives.
    EXPECT_EQ(krwtest::XmlText(doc.child("ReadTracker"), "\t"), "<ReadTracker>\n"
                                                 "\t<Script name=\"/scripts/other.txt\">\n"
                                                 "\t\t<start-end start=\"1\" end=\"5\" />\n"
                                                 "\t</Script>\n"
                                                 "\t<Script name=\"/scripts/start.txt\">\n"
                                                 "\t\t<start-end start=\"1\" end=\"5\" />\n"
                                                 "\t\t<start-end start=\"40\" end=\"41\" />\n"
                                                 "\t</Script>\n"
                                                 "</ReadTracker>\n");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, L"\n\n[Parser::SaveCurReadlineTracker] saved. filename: /scripts/start.txt\n\n");

    // Into a document without a tracker; what is saved loads back.
    pugi::xml_document fresh;
    // Save has to create the ReadTracker element itself here, since no Load has run on this
    // document.
    Tracker::Save(ranges, fresh, kStart);
    Ranges loaded;
    EXPECT_TRUE(Tracker::Load(loaded, fresh, kStart));
    EXPECT_EQ(loaded, ranges);
}

// ---- Lines read ------------------------------------------------------------------------

struct ReadingCase
{
    const char* name;
    Ranges stored;
    // Passed to ReadLine in this order on the same ranges, so a line sees what the ones before it
    // recorded.
    std::vector<int32_t> lines;
    // One flag per entry of lines; the vectors are compared whole, so a different count fails as
    // well.
    std::vector<bool> readFlags;
    Ranges after;
};

TEST(ReadLineTrackerLines, RangesGrowJoinAndStartAsLinesAreRead)
{
    const std::vector<ReadingCase> cases = {
        {"first run: the end line stays unread", {}, {1, 2, 3}, {false, false, false}, {{1, 3}}},
        {"read again after a first run", {{1, 3}}, {1, 2, 3}, {true, true, false}, {{1, 3}}},
        {"the line between two ranges joins them", {{1, 10}, {11, 20}}, {10}, {true}, {{1, 20}}},
        {"a jump starts a range", {{1, 5}}, {5, 40, 41}, {false, false, false}, {{1, 5}, {40, 41}}},
        {"reading on after the jump", {{1, 5}, {40, 41}}, {42, 43}, {false, false}, {{1, 5}, {40, 43}}},
        {"a line before every range", {{10, 20}}, {3}, {false}, {{3, 3}, {10, 20}}},
        {"a line right after a range extends it", {{1, 5}}, {6}, {false}, {{1, 6}}},
        {"inside a range nothing changes", {{1, 10}}, {4, 9}, {true, true}, {{1, 10}}},
        {"before the first line there is no line", {}, {0, 0, 1}, {false, false, false}, {{1, 1}}},
        {"nor with stored ranges", {{1, 10}}, {0}, {false}, {{1, 10}}},
    };
    for (const ReadingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No text variables are set, so skipping and auto are off and only the recording matters
        // here.
        SysVars sysvars;
        Ranges ranges = c.stored;
        std::vector<bool> flags;
        for (int32_t line : c.lines)
            flags.push_back(ReadLine(ranges, sysvars, line));
        EXPECT_EQ(flags, c.readFlags);
        EXPECT_EQ(ranges, c.after);
    }
}

TEST(ReadLineTrackerLines, TheRangeReportedIsTheOneAtTheLine)
{
    Ranges ranges{{1, 10}, {11, 20}, {30, 31}};
    const Tracker::LineRead inSecond = Tracker::IsLineRead(ranges, 15);
    EXPECT_EQ(inSecond.first, 11);
    EXPECT_EQ(inSecond.end, 20);
    EXPECT_TRUE(inSecond.read);
    const Tracker::LineRead past = Tracker::IsLineRead(ranges, 25);
    EXPECT_EQ(past.first, 11);
    EXPECT_FALSE(past.read);
    // Asking does not record.
    EXPECT_EQ(ranges, (Ranges{{1, 10}, {11, 20}, {30, 31}}));
}

// ---- The text read method --------------------------------------------------------------

struct SkipCase
{
    const char* name;
    int32_t line; // stored range 1 to 10: lines 1 to 9 read
    // Outranks the other settings: the method becomes normal on read and unread lines alike, and
    // the skip variable is left as it was.
    bool normalForce;
    bool skipOn;
    bool autoOn;
    // A double because the variable is narrowed to a byte before the comparison with 1: 1.9 loses
    // its fraction and 257 wraps to 1.
    double readVersion;
    TextReadMethod method;
    // With 0 a running skip goes on through unread lines; with 1 it stops at the first one.
    int8_t skipMethod;
    TextReadMethod methodAfter;
    bool skipOnAfter;
    // Expected just where a running skip, with its variable on, ends at an unread line. Skipping
    // that was off or had only been turned on ends without the message.
    bool skipFinLogged;
};

// On a read line skipping wins over auto, and auto over normal. On an unread line skipping goes on
// only if it was already the method, its variable is on and the skip method is 0. Otherwise the
// method falls to auto or normal and the skip variable is turned off, unless the read version is
// 1.
TEST(ReadLineTrackerSkipMode, TheReadMethodFollowsTheLineAndTheTextVariables)
{
    using M = TextReadMethod;
    const std::vector<SkipCase> cases = {
        {"normal forced on a read line", 5, true, true, true, 0, M::skip, 1, M::normal, true, false},
        {"normal forced on an unread line", 15, true, true, true, 0, M::skip, 1, M::normal, true, false},
        {"read line, skipping on", 5, false, true, true, 0, M::normal, 1, M::skip, true, false},
        {"read line, auto on", 5, false, false, true, 0, M::normal, 1, M::automatic, false, false},
        {"read line, nothing on", 5, false, false, false, 0, M::skip, 1, M::normal, false, false},
        {"skip every line goes on", 15, false, true, false, 0, M::skip, 0, M::skip, true, false},
        {"skip read lines stops", 15, false, true, false, 0, M::skip, 1, M::normal, false, true},
        {"skip read lines stops into auto", 15, false, true, true, 0, M::skip, 1, M::automatic, false, true},
        {"read version 1 keeps skipping on", 15, false, true, false, 1, M::skip, 1, M::normal, true, true},
        {"read version 1.9 is 1", 15, false, true, false, 1.9, M::skip, 1, M::normal, true, true},
        {"read version 257 is 1 as a byte", 15, false, true, false, 257, M::skip, 1, M::normal, true, true},
        {"skipping just turned on", 15, false, true, false, 0, M::normal, 0, M::normal, false, false},
        {"unread line, auto on", 15, false, false, true, 0, M::automatic, 1, M::automatic, false, false},
        {"unread line, skipping off", 15, false, false, false, 0, M::skip, 0, M::normal, false, false},
    };
    for (const SkipCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SysVars sysvars;
        SysVars::UserVars& vars = sysvars.variables.getCurVal();
        vars[L"vn_sysTextNormalForce"] = VNVar(c.normalForce, VNVarRange::SYSTEM);
        vars[L"vn_sysTextSkipOn"] = VNVar(c.skipOn, VNVarRange::SYSTEM);
        vars[L"vn_sysTextAutoOn"] = VNVar(c.autoOn, VNVarRange::SYSTEM);
        vars[L"vn_sysTextReadVersion"] = VNVar(c.readVersion, VNVarRange::SYSTEM);
        sysvars.sysTextReadMethod = c.method;
        sysvars.sysTextSkipMethod = c.skipMethod;
        Ranges ranges{{1, 10}};

        krwtest::LogCapture log;
        Tracker::UpdateSkipMode(ranges, sysvars, c.line, kStart);

        EXPECT_EQ(sysvars.sysTextReadMethod, c.methodAfter);
        EXPECT_EQ(sysvars.variables.getCurVal().at(L"vn_sysTextSkipOn").GetBool(), c.skipOnAfter);
        const std::wstring skipFin =
            fmt::format(L"\n...skip fin. out of range (skipmode:{}, s:/scripts/start.txt, l:{}) (skiprange:1~10)",
                        c.skipMethod, c.line);
        EXPECT_EQ(log.Contains(skipFin), c.skipFinLogged);
    }
}

TEST(ReadLineTrackerSkipMode, SkippingEveryLineRecordsTheUnreadLinesItPasses)
{
    SysVars sysvars;
    sysvars.variables.getCurVal()[L"vn_sysTextSkipOn"] = VNVar(true, VNVarRange::SYSTEM);
    sysvars.sysTextReadMethod = TextReadMethod::skip;
    sysvars.sysTextSkipMethod = 0;
    Ranges ranges{{1, 3}};
    for (int32_t line = 3; line <= 6; ++line)
        Tracker::UpdateSkipMode(ranges, sysvars, line, kStart);
    EXPECT_EQ(sysvars.sysTextReadMethod, TextReadMethod::skip);
    EXPECT_EQ(ranges, (Ranges{{1, 6}}));
    // Read back from the top, lines 1 to 5 now count as read.
    for (int32_t line = 1; line <= 5; ++line)
        EXPECT_TRUE(Tracker::IsLineRead(ranges, line).read) << line;
}

// Line 0 is where a script just jumped to stands before its first line: skipping read text
// goes on there, and nothing is recorded.
TEST(ReadLineTrackerSkipMode, BeforeTheFirstLineTheReadMethodStays)
{
    for (const Ranges& stored : {Ranges{}, Ranges{{1, 50}}})
    {
        SysVars sysvars;
        sysvars.variables.getCurVal()[L"vn_sysTextSkipOn"] = VNVar(true, VNVarRange::SYSTEM);
        sysvars.sysTextReadMethod = TextReadMethod::skip;
        sysvars.sysTextSkipMethod = 1;
        Ranges ranges = stored;
        krwtest::LogCapture log;
        Tracker::UpdateSkipMode(ranges, sysvars, 0, kStart);
        EXPECT_EQ(sysvars.sysTextReadMethod, TextReadMethod::skip);
        EXPECT_TRUE(sysvars.variables.getCurVal().at(L"vn_sysTextSkipOn").GetBool());
        EXPECT_EQ(ranges, stored);
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(ReadLineTrackerSkipMode, MissingTextVariablesCountAsOffAndAreNotMade)
{
    SysVars sysvars;
    sysvars.sysTextReadMethod = TextReadMethod::skip;
    Ranges ranges;
    Tracker::UpdateSkipMode(ranges, sysvars, 1, kStart);
    EXPECT_EQ(sysvars.sysTextReadMethod, TextReadMethod::normal);
    // The lookup must not insert: operator[] on the map would leave a new variable behind for
    // every name asked for.
    EXPECT_EQ(sysvars.variables.getCurVal().count(L"vn_sysTextSkipOn"), 0u);

    // A variable of another kind counts as off too, without a failed check per line.
    sysvars.variables.getCurVal()[L"vn_sysTextSkipOn"] = VNVar(L"yes", VNVarRange::SYSTEM);
    sysvars.sysTextReadMethod = TextReadMethod::skip;
    krwtest::LogCapture log;
    Tracker::UpdateSkipMode(ranges, sysvars, 1, kStart);
    EXPECT_EQ(sysvars.sysTextReadMethod, TextReadMethod::normal);
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
