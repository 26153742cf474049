/*
 * Tests a single command from matching to execution: whether a token list fits its name and count
 * bounds, how renames and registration fill the manager's maps, and what running it returns and
 * logs. try_ExecuteCommand answers with a pair, whether the command took the line and the
 * handler's result, and a line not taken gives false with CMD_OK. Tests that register through
 * createCommand need a CommandMgrScope first, while a directly constructed NCommand needs none.
 * The last tests add a real script parser, because some results and waits change the parser's
 * state.
 */
#include "commands/Command.h"

#include "commands/CommandMgr.h"
#include "commands/CommandsFixture.h"
#include "commands/ParseInfo.h"
#include "foundation/Helper.h"
#include "script/ParseHandler.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace krw;

CommandResult Succeed(const ParseInfo&) { return CMD_OK; }

// Gives a list of exactly the wanted length whose first token is the command name: 3 gives "cmd",
// "x", "x". A count of 0 gives an empty list, which is why the first element is guarded.
std::vector<std::wstring> Tokens(size_t count, const std::wstring& first = L"cmd")
{
    std::vector<std::wstring> tokens(count, L"x");
    if (count > 0)
        tokens[0] = first;
    return tokens;
}

// Builds the input of try_ExecuteCommand from a raw line. The defaults name no script parser; the
// parser tests pass type 0 with a parser's id for a line that a script issued.
ParseInfo Segment(std::wstring line, int32_t parseType = 1, int32_t source = -1)
{
    ParseInfo info;
    // The line must be tokenized before it is moved into the record, as its content can't be
    // relied on after the move.
    info.tokens = ParseHandler::Tokenize(line, false, false);
    info.line = std::move(line);
    info.parse_type = parseType;
    info.source_parser_unique_id = source;
    return info;
}

TEST(CommandTest, TokenCountBounds)
{
    const struct
    {
        int32_t min;
        int32_t max;
        size_t count;
        bool matches;
    } cases[] = {
        {1, 0, 1, true},   {1, 0, 2, false},                    // exactly one
        {2, -1, 1, false}, {2, -1, 2, true},  {2, -1, 9, true}, // two or more
        {-1, 0, 1, true},  {-1, 0, 7, true},                    // no test at all
        {-1, 5, 1, true},  {-1, 5, 6, true},                    // the maximum is ignored too
        {3, 5, 2, false},  {3, 5, 3, true},   {3, 5, 5, true},  {3, 5, 6, false},
    };
    for (const auto& c : cases)
    {
        // The bounds are inclusive, so (3, 5) takes 3 and 5 tokens but neither 2 nor 6. The tokens
        // after the name are filler, and the count alone decides each case.
        const NCommand command(L"cmd", Succeed, {}, c.min, c.max, 0);
        EXPECT_EQ(command.checkCommandMatch(Tokens(c.count)), c.matches)
            << "bounds (" << c.min << ", " << c.max << ") with " << c.count << " tokens";
    }
    // A maximum of 0 is stored as the minimum.
    EXPECT_EQ(NCommand(L"cmd", Succeed, {}, 3, 0, 0).GetMaxTokens(), 3);
    // With no count test the stored maximum becomes -1 as well, by the same rule that turns (3, 0)
    // into 3 and 3.
    EXPECT_EQ(NCommand(L"cmd", Succeed, {}, -1, 0, 0).GetMaxTokens(), -1);
}

// Holds even for a minimum of -1 or 0 and for prefix commands, where the count test alone would
// let an empty list through: without a first token there is no name to compare.
TEST(CommandTest, AnEmptyTokenListNeverMatches)
{
    for (const auto& [min, prefix] : {std::pair{-1, 0}, {-1, 1}, {0, 0}, {1, 0}})
        EXPECT_FALSE(NCommand(L"cmd", Succeed, {}, min, -1, prefix).checkCommandMatch({}));
}

// A prefix command needs only the start of the token to equal its name, while other commands need
// the whole token to be the name or the name plus one suffix. So "move2" matches through the
// suffix "2", but "move0" and "move22" don't. Case counts, and the number of tokens plays no part
// in this test.
TEST(CommandTest, NameTests)
{
    const NCommand quote(L"\"", Succeed, {}, -1, 0, 1);
    const NCommand continuation(L"-\"", Succeed, {}, -1, 0, 1);
    const NCommand comment(L"/*", Succeed, {}, 1, -1, 1);
    const NCommand jump(L"jump", Succeed, {}, 2, -1, 0);
    const NCommand move(L"move", Succeed, {L"2"}, 4, -1, 0);
    const struct
    {
        const NCommand& command;
        const wchar_t* token;
        bool matches;
    } cases[] = {
        {quote, L"\"Hello", true},       {quote, L"\"", true},         {quote, L"say\"", false},
        {quote, L"-\"more", false},      {continuation, L"-\"more", true}, {continuation, L"-", false},
        {comment, L"/*x", true},         {comment, L"/*", true},       {comment, L"/", false},
        {jump, L"jump", true},           {jump, L"Jump", false},       {jump, L"jumpx", false},
        {jump, L"jum", false},           {move, L"move2", true},       {move, L"move0", false},
        {move, L"move22", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.command.checkNameMatch(c.token), c.matches) << NHelper::toUtf8(c.token);
}

TEST(CommandTest, ConfigurationRenamesAndEveryNameFindsTheCommand)
{
    cmdtest::CommandMgrScope manager;
    // Goes through createCommand and not the constructor, because the test also looks up the names
    // in the manager's map.
    const std::shared_ptr<NCommand> empty = createCommand(L"empty", Succeed, {L"0"}, 5, 6, 0);
    ASSERT_TRUE(empty);

    StringConfiguration configuration;
    configuration.main_name = L"E";
    configuration.AddName(L"empty");
    configuration.AddName(L"E");
    configuration.AddName(L"F");
    empty->Reset_WithStringConfiguration(configuration);

    EXPECT_EQ(empty->GetTokenName(), L"E");
    EXPECT_EQ(empty->GetRegisteredName(), L"empty");
    // Each name is followed by its suffixed form, in the order the names were added, so three
    // names and one suffix give six entries. Adding the registered name again creates no second
    // entry. The name set below holds the names without their suffixed forms.
    EXPECT_EQ(empty->GetNames(), (std::vector<std::wstring>{L"empty", L"empty0", L"E", L"E0", L"F", L"F0"}));
    EXPECT_EQ(empty->GetNameSet(), (std::unordered_set<std::wstring>{L"empty", L"E", L"F"}));
    EXPECT_EQ(empty->GetStringConfiguration().main_name, L"E");
    for (const std::wstring& name : empty->GetNames())
        EXPECT_EQ(manager.Data().cmdNameMap.at(name), empty) << NHelper::toUtf8(name);
}

TEST(CommandTest, RenamesThatChangeNothing)
{
    cmdtest::CommandMgrScope manager;
    krwtest::LogCapture log;
    const std::shared_ptr<NCommand> bg = createCommand(L"bg", Succeed, {L"0"}, 3, 7, 0);

    // The registered name as main name: the maps hold what registration put there.
    StringConfiguration same;
    same.main_name = L"bg";
    same.AddName(L"bg");
    bg->Reset_WithStringConfiguration(same);
    EXPECT_EQ(bg->GetNames(), (std::vector<std::wstring>{L"bg", L"bg0"}));
    // The two entries are "bg" and "bg0" from registration; the rename added neither a duplicate
    // nor a new key.
    EXPECT_EQ(manager.Data().cmdNameMap.size(), 2u);

    // An empty main name is the configuration's fault: an error line, the record unchanged.
    StringConfiguration noMain;
    noMain.AddName(L"Hintergrund");
    // The alias is dropped together with the empty main name: the command still has its two names
    // afterwards, without "Hintergrund".
    bg->Reset_WithStringConfiguration(noMain);
    bg->Reset_WithCommandToken(L"");
    EXPECT_EQ(bg->GetTokenName(), L"bg");
    EXPECT_EQ(bg->GetNames().size(), 2u);
    // The two rename methods fail with different check texts. The leading "!" keeps the counts
    // apart, since the shorter text without it would also be found inside the longer one.
    EXPECT_EQ(log.Count(L"!main_new_token_name.empty()"), 1u);
    EXPECT_EQ(log.Count(L"!new_token_name.empty()"), 1u);
    EXPECT_FALSE(log.Contains(L"INFO:")) << "the checks carry their own text only";
}

// Registering a name twice isn't refused, but the maps resolve it differently. Lookup by token and
// the prefix order stay with the first command, while cmdMap is overwritten by the last, so code
// that uses both maps can get two different objects for one name.
TEST(CommandTest, RegistrationIntoTheMaps)
{
    cmdtest::CommandMgrScope manager;
    const std::shared_ptr<NCommand> first = createCommand(L"twice", Succeed, {L"2"}, 1, 0, 0);
    const std::shared_ptr<NCommand> second = createCommand(L"twice", Succeed, {L"2"}, 1, 0, 0);
    const std::shared_ptr<NCommand> quote = createCommand(L"\"", Succeed, {}, -1, 0, 1);
    const std::shared_ptr<NCommand> quoteAgain = createCommand(L"\"", Succeed, {}, -1, 0, 1);

    // The name maps keep the first; the map of registered names holds the last.
    EXPECT_EQ(manager.Data().cmdNameMap.at(L"twice"), first);
    EXPECT_EQ(manager.Data().cmdNameMap.at(L"twice2"), first);
    EXPECT_EQ(manager.Data().cmdMap.at(L"twice"), second);
    EXPECT_EQ(manager.Data().prefixCmdMap.at(L"\""), quote);
    EXPECT_EQ(manager.Data().cmdMap.at(L"\""), quoteAgain);
    EXPECT_EQ(manager.Data().prefixCmdOrder, (std::vector<std::shared_ptr<NCommand>>{quote}));
    // A prefix command stays out of the map of whole names, because its token usually continues
    // after the prefix, as in "\"Hello".
    EXPECT_EQ(manager.Data().cmdNameMap.count(L"\""), 0u);

    // Prefix aliases take part in the prefix test only.
    quote->AddAlias(L"\u300c");
    EXPECT_TRUE(quote->checkNameMatch(L"\u300cHello"));
    EXPECT_EQ(manager.Data().cmdNameMap.count(L"\u300c"), 0u);
}

// No CommandMgrScope is created here on purpose. Registration then returns a null pointer and
// reports one failed check, which the recorder catches.
TEST(CommandTest, RegistrationNeedsTheManager)
{
    krwtest::FailedCheckRecorder checks;
    EXPECT_EQ(createCommand(L"orphan", Succeed, {}, 1, 0, 0), nullptr);
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"CCommandMgr::Exists()"), std::wstring::npos);
}

TEST(CommandTest, ResultLogLines)
{
    const struct
    {
        CommandResult result;
        LogType type;
        const wchar_t* text; // empty: nothing logged
        bool withPosition;
    } cases[] = {
        {CMD_OK, LogType::Info, L"", false},
        {CMD_FAILED_HANDLED, LogType::Info, L"Command: Cmd failed. assuming handled", false},
        {CMD_PLAY_MODE_ONLY, LogType::Info, L"Command: Cmd only works in play mode.", false},
        {CMD_APP_MODE_ONLY, LogType::Info, L"Command: Cmd only works in app mode", false},
        {CMD_SCRIPT_ONLY, LogType::Info,
         L"Command: Cmd only works when executed within a script. will fail ex. through key triggers", false},
        {CMD_INVALID_SOURCE, LogType::Error, L"Command: Cmd triggered with invalid source_parser_unique_id: -1",
         true},
        {CMD_ERROR, LogType::Info, L"", false},
        {CMD_NOT_IMPLEMENTED, LogType::Error, L"Command: Cmd is not_implemented.", true},
        {CMD_DEPRECATED, LogType::Error, L"Command: Cmd is deprecated.", true},
        {CMD_INVALID_TOKENS, LogType::Error, L"Command: Cmd error. invalid tokens: cmd a {b}", true},
        {CMD_RETRY, LogType::Info, L"", false},
        {static_cast<CommandResult>(99), LogType::Info, L"", false},
    };
    for (const auto& c : cases)
    {
        // The handler just returns the result of the current case, so what is logged comes from
        // try_ExecuteCommand. With a minimum of 1 and no maximum, the three-token line below
        // matches.
        NCommand command(L"cmd", [&](const ParseInfo&) { return c.result; }, {}, 1, -1, 0);
        // Messages print the current name, not the registered one.
        command.Reset_WithCommandToken(L"Cmd");
        // Created after the rename, so that the capture holds only what the execution logs.
        krwtest::LogCapture log;
        // The line still starts with "cmd" although the command is now called "Cmd": a rename
        // keeps the registered name valid. The result comes back unchanged with a true match, even
        // for the value 99.
        EXPECT_EQ(command.try_ExecuteCommand(Segment(L"cmd a {b}")), std::make_pair(true, c.result));
        const auto lines = log.Lines();
        if (*c.text == L'\0')
        {
            EXPECT_TRUE(lines.empty()) << c.result;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.result;
        EXPECT_EQ(lines[0].type, c.type);
        if (c.withPosition)
        {
            // A search limited to position 0 is a starts-with test. The number after the file name
            // is left open, so edits that shift lines in the source don't break the expectation.
            EXPECT_EQ(lines[0].text.rfind(std::wstring(c.text) + L"\n(Kirrow/src/commands/Command.cpp:", 0), 0u)
                << NHelper::toUtf8(lines[0].text);
            EXPECT_TRUE(lines[0].text.ends_with(L":try_ExecuteCommand)")) << NHelper::toUtf8(lines[0].text);
        }
        else
        {
            EXPECT_EQ(lines[0].text, c.text);
        }
    }
}

TEST(CommandTest, NoMatchAndNoHandler)
{
    int runs = 0;
    // Bounds (2, 0) mean exactly two tokens. The first line fails by its count and the second by
    // its name. The handler would return CMD_ERROR, so a CMD_OK in the answer also shows that it
    // wasn't asked.
    const NCommand bounded(L"cmd", [&](const ParseInfo&) { ++runs; return CMD_ERROR; }, {}, 2, 0, 0);
    EXPECT_EQ(bounded.try_ExecuteCommand(Segment(L"cmd")), std::make_pair(false, CMD_OK));
    EXPECT_EQ(bounded.try_ExecuteCommand(Segment(L"other x")), std::make_pair(false, CMD_OK));
    EXPECT_EQ(runs, 0);

    krwtest::FailedCheckRecorder checks;
    const NCommand handless(L"cmd", nullptr, {}, 1, 0, 0);
    EXPECT_FALSE(handless.HasHandler());
    // The line fits by name and count, yet a null handler turns it into a failed check and an
    // answer of no match, the same pair as for a line that doesn't fit.
    EXPECT_EQ(handless.try_ExecuteCommand(Segment(L"cmd")), std::make_pair(false, CMD_OK));
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"_execfunc"), std::wstring::npos);
}

// Supplies a main script parser and a command whose behaviour each test sets through the fields
// before calling Run. The state is declared before the parser because the parser is constructed
// from it, and it is destroyed after it.
class CommandParserTest : public ::testing::Test
{
protected:
    // A command whose handler answers `result` and may first move the parser to `during`.
    std::pair<bool, CommandResult> Run(int32_t parseType, int32_t source)
    {
        const NCommand command(
            L"cmd",
            [this](const ParseInfo&) {
                // Changes the state while the command is running, which is how a command takes
                // over a pending wait. Left empty, the handler doesn't touch the parser.
                if (during)
                    parser.main->setParserState(*during);
                return result;
            },
            {}, 1, -1, 0);
        return command.try_ExecuteCommand(Segment(L"cmd", parseType, source));
    }

    cmdtest::GameState state;
    cmdtest::ScriptParser parser{state};
    krwtest::LogCapture log;
    CommandResult result = CMD_OK;
    std::optional<ParserState> during;
};

TEST_F(CommandParserTest, AFetchParksTheScriptThatIssuedTheLine)
{
    ASSERT_TRUE(parser.main);
    result = CMD_WAIT_FETCH;
    EXPECT_EQ(Run(0, parser.main->unique_id), std::make_pair(true, CMD_WAIT_FETCH));
    EXPECT_EQ(parser.main->getParserState(), ParserState::WAIT_THREADED_RESOURCE_FETCH);
}

// The parser's id is the same as in the test before, and only the parse type differs (1 instead of
// 0). So the type decides whether a fetch parks the parser, and an id alone isn't enough.
TEST_F(CommandParserTest, AFetchFromAnotherSourceChangesNoParser)
{
    ASSERT_TRUE(parser.main);
    result = CMD_WAIT_FETCH;
    EXPECT_EQ(Run(1, parser.main->unique_id), std::make_pair(true, CMD_WAIT_FETCH));
    EXPECT_EQ(parser.main->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(CommandParserTest, AFetchWhoseScriptIsGoneIsAFailedCheckAndNoMatch)
{
    ASSERT_TRUE(parser.main);
    krwtest::FailedCheckRecorder checks;
    result = CMD_WAIT_FETCH;
    // No parser has the id 57, so there is nothing to park. The answer becomes false with CMD_OK,
    // and CMD_WAIT_FETCH doesn't reach the caller.
    EXPECT_EQ(Run(0, 57), std::make_pair(false, CMD_OK));
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"target_parser"), std::wstring::npos);
    EXPECT_EQ(parser.main->getParserState(), ParserState::PARSE_CONT);
}

// TRY_WAIT_CMDFIN is a tentative wait that the running command may turn into WAIT_CMDFIN. If the
// state is still tentative once the command is done, the parser returns to PARSE_CONT, as
// otherwise the script would stay in a wait that no command had taken.
TEST_F(CommandParserTest, ASyncWaitNobodyTookIsReleased)
{
    ASSERT_TRUE(parser.main);
    ASSERT_TRUE(parser.main->setParserState(ParserState::TRY_WAIT_CMDFIN));
    EXPECT_EQ(Run(0, parser.main->unique_id), std::make_pair(true, CMD_OK));
    EXPECT_EQ(parser.main->getParserState(), ParserState::PARSE_CONT);

    // A command that took the wait over keeps it.
    ASSERT_TRUE(parser.main->setParserState(ParserState::TRY_WAIT_CMDFIN));
    during = ParserState::WAIT_CMDFIN;
    EXPECT_EQ(Run(0, parser.main->unique_id), std::make_pair(true, CMD_OK));
    EXPECT_EQ(parser.main->getParserState(), ParserState::WAIT_CMDFIN);
}

} // namespace
