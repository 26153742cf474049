/*
 * Checks the static command rows in kCommandRows against the command objects that a CommandTable
 * builds from them. Tallies over the rows come first, then a row-by-row comparison with the
 * members and with the manager's maps, which the table's construction fills. The last two tests
 * run the commands whose result is fixed and compare the order of types with the order of rows. A
 * table is built only while a CommandMgrScope is alive, because its commands register with that
 * manager.
 */
#include "commands/CommandTable.h"

#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/CommandsFixture.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/Helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace krw;

// Tallies a transcription slip in the row list would upset.
TEST(CommandTableTest, RowTallies)
{
    size_t noCountTest = 0, open = 0, exact = 0, ranged = 0, suffix0 = 0, suffix2 = 0, prefix = 0;
    for (const CommandRow& row : kCommandRows)
    {
        // The minimum is tested first because -1 there switches off the count test whatever the
        // maximum is, so such a row must not also be tallied by its maximum. The four groups
        // exclude one another and add up to the row count: 4 + 147 + 113 + 53 = 317.
        if (row.minTokens == -1)
            ++noCountTest;
        else if (row.maxTokens == -1)
            ++open;
        else if (row.maxTokens == 0)
            ++exact;
        else
            ++ranged;
        suffix0 += row.suffix == L"0";
        suffix2 += row.suffix == L"2";
        prefix += row.isPrefix != 0;
        EXPECT_TRUE(row.suffix.empty() || row.suffix == L"0" || row.suffix == L"2");
        // Maxima of -1 (no upper bound) and 0 (same as the minimum) are markers, so just a
        // positive maximum is compared with the minimum.
        EXPECT_TRUE(row.maxTokens <= 0 || row.maxTokens >= row.minTokens) << row.member;
    }
    EXPECT_EQ(kCommandRowCount, 317u);
    EXPECT_EQ(noCountTest, 4u);
    EXPECT_EQ(open, 147u);
    EXPECT_EQ(exact, 113u);
    EXPECT_EQ(ranged, 53u);
    EXPECT_EQ(suffix0, 26u);
    EXPECT_EQ(suffix2, 27u);
    EXPECT_EQ(prefix, 3u);
}

TEST(CommandTableTest, MembersAreTheRowsInOrder)
{
    cmdtest::CommandMgrScope manager;
    const CommandTable table;
    const std::vector<std::shared_ptr<NCommand>> members = table.InTableOrder();
    // Stops the test on a mismatch, since the loop below indexes the members by row number.
    ASSERT_EQ(members.size(), kCommandRowCount);

    std::set<std::wstring> names;
    std::set<std::wstring> renamedRows;
    size_t variantNames = 0;
    for (size_t i = 0; i < kCommandRowCount; ++i)
    {
        const CommandRow& row = kCommandRows[i];
        const std::shared_ptr<NCommand>& command = members[i];
        ASSERT_TRUE(command) << row.member;
        EXPECT_EQ(command->GetRegisteredName(), row.name) << row.member;
        EXPECT_EQ(command->GetTokenName(), row.name) << row.member;
        EXPECT_EQ(command->GetMinTokens(), row.minTokens) << row.member;
        // A row's maximum of 0 reaches the command as its minimum: bounds (3, 0) are read back as
        // 3 and 3.
        EXPECT_EQ(command->GetMaxTokens(), row.maxTokens == 0 ? row.minTokens : row.maxTokens) << row.member;
        EXPECT_EQ(command->IsPrefix(), row.isPrefix != 0) << row.member;
        const std::vector<std::wstring> variants =
            row.suffix.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{std::wstring(row.suffix)};
        EXPECT_EQ(command->GetVariants(), variants) << row.member;
        EXPECT_TRUE(command->HasHandler()) << row.member;
        EXPECT_EQ(manager.Data().cmdMap.at(std::wstring(row.name)), command);
        EXPECT_TRUE(names.insert(std::wstring(row.name)).second) << "two rows named " << row.member;
        variantNames += command->GetVariants().size();
        // Collects the rows whose member identifier differs from the command name. The set is
        // compared further down with the hand-written list of renamed members.
        if (row.member != NHelper::toUtf8(std::wstring(row.name)))
            renamedRows.insert(std::wstring(row.name));
    }
    // No name or name-plus-suffix of one row is another's: every one is in the name map.
    EXPECT_EQ(manager.Data().cmdNameMap.size(), kCommandRowCount - 3 + variantNames);
    // Prefix commands are kept in an ordered list, so the sequence matters here and not just the
    // membership. These three are also the 3 subtracted from the name map's size above, which
    // gives 317 - 3 + 53 = 367.
    EXPECT_EQ(manager.Data().prefixCmdOrder,
              (std::vector<std::shared_ptr<NCommand>>{table.blockCommentStart, table.line, table.lineCont}));

    const std::map<std::wstring, const std::shared_ptr<NCommand>*> renamed = {
        {L"if", &table.vif},           {L"elseif", &table.velseif},    {L"else", &table.velse},
        {L"/*", &table.blockCommentStart}, {L"{", &table.blockStart},  {L"}", &table.blockEnd},
        {L"\"", &table.line},          {L"-\"", &table.lineCont},
    };
    // A member bears its command's name wherever that name can be an identifier.
    std::set<std::wstring> renamedNames;
    for (const auto& [name, member] : renamed)
    {
        EXPECT_EQ((*member)->GetRegisteredName(), name);
        renamedNames.insert(name);
    }
    // Comparing whole sets works both ways: a listed command must really differ from its member's
    // name, and a row that differs without being listed fails too.
    EXPECT_EQ(renamedRows, renamedNames);
    EXPECT_EQ(table.bg->GetRegisteredName(), L"bg");
    EXPECT_EQ(table.textColour->GetRegisteredName(), L"textColour");
}

TEST(CommandTableTest, FixedResultRows)
{
    cmdtest::CommandMgrScope manager;
    const CommandTable table;
    const struct
    {
        // Refers to the table's own pointer, so the table has to outlive this array.
        const std::shared_ptr<NCommand>& command;
        CommandResult result;
    } cases[] = {
        {table.bookmark, CMD_OK},
        {table.setState, CMD_OK},
        {table.defaultTweenSkipCondition, CMD_OK},
        {table.directionTrack, CMD_OK},
        {table.onCameraToFront, CMD_OK},
        {table.errorOnSameLayerObjects, CMD_OK},
        {table.blockCommentStart, CMD_IN_BLOCK_COMMENT},
        {table.filepathPrefix, CMD_NOT_IMPLEMENTED},
        {table.textItalic, CMD_NOT_IMPLEMENTED},
        {table.textUnderline, CMD_NOT_IMPLEMENTED},
        {table.textStrike, CMD_NOT_IMPLEMENTED},
        {table.createDummyCG, CMD_DEPRECATED},
        {table.clearVarContents, CMD_DEPRECATED},
        {table.keyTriggersActive, CMD_DEPRECATED},
    };
    for (const auto& c : cases)
    {
        ParseInfo info;
        // Builds the shortest token list that the command's count test accepts, with at least one
        // token so that the name can be put at index 0. A minimum of 3 gives the name followed by
        // two "a" tokens, and a minimum of -1 gives the name alone.
        info.tokens.assign(static_cast<size_t>(std::max(c.command->GetMinTokens(), 1)), L"a");
        info.tokens[0] = c.command->GetRegisteredName();
        info.line = NHelper::joinWithSpaces(info.tokens);
        EXPECT_EQ(c.command->try_ExecuteCommand(info), std::make_pair(true, c.result))
            << NHelper::toUtf8(c.command->GetRegisteredName());
    }
}

// The types are visited in a fixed order: the three fixed words, then the creating commands
// in table order.
TEST(CommandTableTest, TypeOrder)
{
    cmdtest::ConfiguredGame game(krwtest::kCommandFileSettings, krwtest::CommandFile());
    ASSERT_TRUE(game.initialised);
    const std::span<const NType> order = CCommandMgr::TypeOrder();
    ASSERT_EQ(order.size(), 30u);
    EXPECT_EQ(order[0], NType::all);
    EXPECT_EQ(order[1], NType::sysBacklog);
    EXPECT_EQ(order[2], NType::sysCamera);
    // Because the comparison below is strict, the first creating command must stand after row 0,
    // and two types can't share a row.
    size_t previousRow = 0;
    for (size_t i = 3; i < order.size(); ++i)
    {
        // Without aliases a type's word is its creating command's registered name.
        const std::wstring word = GetTypeString(order[i]);
        const auto row = std::find_if(std::begin(kCommandRows), std::end(kCommandRows),
                                      [&](const CommandRow& r) { return r.name == word; });
        // Stops before an index is computed from the end iterator, which would pass as a row
        // number.
        ASSERT_NE(row, std::end(kCommandRows)) << NHelper::toUtf8(word);
        const size_t index = static_cast<size_t>(row - std::begin(kCommandRows));
        EXPECT_GT(index, previousRow) << NHelper::toUtf8(word);
        previousRow = index;
    }
    // The order has 30 entries, three fixed words and 27 creating commands, and the type map must
    // hold just as many.
    EXPECT_EQ(game.Mgr().GetTypeMap().size(), 30u);
}

} // namespace
