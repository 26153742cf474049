// Built-ins in a running script: values substituted into recorded lines (t_rec stands in
// for the text line, whose handler arrives with the textboxes), a list variable changed in
// place, a hash map read from the game's data folder, and a broken call that logs its
// texts while the script reads on.

#include "support/ScriptRunner.h"

#include "foundation/Helper.h"
#include "script/ParserMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kMain = "var items = krCreateVarHashMapFromJson(\"Maps/items.json\")\n"
                              "var l = krCreateVarList(0)\n"
                              "t_rec dice {{krRandom(1, 6)}}\n"
                              "t_rec pushed {{krSize(krListPushBack(l, \"sword\"))}} {{krSize(krListPushBack(l, 2))}}\n"
                              "t_rec list {{l[0]}} {{l[1]}} item {{items[\"name\"]}} {{items[\"price\"]}}\n"
                              "var m = krCreateVarHashMap()\n"
                              "var m[1] = \"one\"\n"
                              "t_rec key {{krHashMapHasKey(m, 1)}} {{krHashMapHasKey(m, \"1\")}} {{m[1]}}\n"
                              "t_rec broken {{krListPopFront(krCreateVarList(0))}}\n"
                              "t_rec still running {{krSize(l)}}\n";

TEST(ScriptedGameTest, BuiltinsInAScript)
{
    krwtest::ScriptRunner run;
    run.game.Data("Maps/items.json", R"({"name": "lamp", "price": 30})");
    run.Script("main.txt", kMain);
    ASSERT_TRUE(run.Start());
    run.TickUntilSettled();

    const std::vector<std::wstring>& lines = run.Recorded();
    ASSERT_EQ(lines.size(), 6u);
    const std::wstring dice = lines[0].substr(std::wstring(L"t_rec dice ").size());
    ASSERT_EQ(dice.size(), 1u) << NHelper::toUtf8(lines[0]);
    EXPECT_GE(dice[0], L'1');
    EXPECT_LE(dice[0], L'6');
    EXPECT_EQ(lines[1], L"t_rec pushed 1 2");
    EXPECT_EQ(lines[2], L"t_rec list sword 2 item lamp 30");
    EXPECT_EQ(lines[3], L"t_rec key true true one");
    EXPECT_EQ(lines[4], L"t_rec broken invalid");
    EXPECT_EQ(lines[5], L"t_rec still running 2");
    EXPECT_TRUE(run.log.Contains(
        L"invalid calc expression: krListPopFront(krCreateVarList(0)) \nerror "
        L"info: \nlist is empty"));
}

} // namespace
