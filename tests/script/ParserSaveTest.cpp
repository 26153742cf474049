/*
 * Saves a running stack of script parsers, with their queued lines and the script lock, to an XML
 * document and loads it back, checking both directions. Nearly all tests let the fixture's
 * BuildGame build one stack, save it with SaveToData, change the document or the running state,
 * and load into a manager from CParserMgr::CreateAside, which leaves the running stack in place
 * for comparison. The round trip goes one step further and hands its manager to InstallLoaded to
 * run it. BuildGame must come before any use of main, parallel and called, which are null until
 * then, and its push order gives the ids 0, 1 and 2 that the expectations use.
 */
#include "script/ParserMgr.h"

#include "core/CoreHelper.h"
#include "expr/Token.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/TemporaryParseInfo.h"
#include "support/FailedCheckRecorder.h"
#include "support/ScriptRunner.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <vector>

using namespace krw;

namespace {

// Each call allocates its own list, so a match between this value and a loaded variable has to
// come from the contents and not from a shared pointer.
VNVar ListVar()
{
    auto list = std::make_shared<Calc::ListToken>();
    list->elements = {Calc::Token::CreateNumber(1), Calc::Token::CreateString(L"two")};
    VNVar var;
    // The range has to be TEMP_LOCAL: the save refuses a parser variable of another range, as the
    // GLOBAL one in AVariableThatCannotBeWrittenFailsTheWholeSave shows.
    var.range = VNVarRange::TEMP_LOCAL;
    var.value = list;
    var.created_at = L"/scripts/called.txt:1";
    return var;
}

// Builds a queued-line record with its ids given by hand. sourceParser must be the unique_id of a
// parser in the stack. The caller also has to put id into that parser's
// waiting_for_temp_parse_ids, as nothing here links the two.
TemporaryParseInfo Temporary(std::wstring source, std::wstring line, int32_t sourceParser, int32_t id, bool saveCommand)
{
    TemporaryParseInfo info;
    info.source = std::move(source);
    info.line = std::move(line);
    info.parse_type = 1;
    // Index 0 is the first segment of the line. It differs from having no value, which is what a
    // record without the attribute loads with.
    info.continue_parsing_command_index = 0;
    info.source_parser_unique_id = sourceParser;
    info.unique_id = id;
    info.block_source_parser_until_finished = true;
    info.is_save_command = saveCommand;
    return info;
}

// Holds one runner and the three parsers of the built stack. The scripts are written anew for each
// test, and their line numbers and segments are what the saved positions refer to, so a changed
// script text also changes the golden file or the expected reading order.
class ParserSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The opening t_delay puts the main parser into a timed wait, so that a save taken during
        // it has a total and a passed time to store.
        run.Script("main.txt", "t_delay 100\nt_rec main2\nt_rec main3\n");
        // The second line has two segments parted by a bar, so a resume index of 1 means t_rec b2b
        // and leaves out t_rec b2a.
        run.Script("called.txt", "t_rec b1\nt_rec b2a | t_rec b2b\nt_rec b3\n");
        run.Script("par.txt", "t_rec p1\nt_rec p2\nt_rec p3\n");
        ASSERT_TRUE(run.Start());
        CGameStateMgr::CreateInstance();
        // Starts each test with an empty record of reported checks, so that an expected check line
        // does not depend on which tests ran before.
        ForgetReportedDataChecks();
    }
    void TearDown() override { CGameStateMgr::DestroyInstance(); }

    CParserMgr& Parsers() { return run.Parsers(); }

    // Puts a parser on the stack directly, without a call command in a script. Only the starting
    // point and the state are set here; the caller adds the line position and the links to other
    // parsers. Unique ids follow the order of the pushes.
    std::shared_ptr<Parser> Push(const wchar_t* path, uint8_t type)
    {
        const NFilepath filepath(path);
        std::shared_ptr<Parser> parser = Parser::Create(filepath.filepath_from_krw_top(), filepath, type);
        // EXPECT_TRUE and not ASSERT_TRUE, because the ASSERT macros return without a value and do
        // not compile in a function that returns one.
        EXPECT_TRUE(parser && Parsers().PushParser(parser));
        parser->starting_point = filepath.filepath_from_krw_top();
        parser->setParserState(ParserState::PARSE_CONT);
        return parser;
    }

    // The main parser (0) 40 ms into a 100 ms wait and waiting for the called script; the
    // parallel script (1); the called script (2, from 0) with two local variables, resuming
    // its second line at its second segment and waiting for a queued line; the queued line
    // and a blocking quickSave line of the main parser; the lock held by the called script,
    // the base of the topmost screen space.
    void BuildGame()
    {
        // The first tick reads t_delay 100 and begins the wait, and its 16 ms do not count towards
        // it. The second adds 40, which gives the 40 of 100 ms that the round trip expects.
        run.Tick(16);
        run.Tick(40);
        main = run.Main();
        ASSERT_EQ(main->getParserState(), ParserState::WAIT_TIME);

        // These values differ from those of a new parser (origin zero, macros on, camera auto
        // off), since a value lost on the way would otherwise come back as the default unnoticed.
        // 0.1f has no exact binary form, so it also needs enough digits in the text to load as the
        // same float.
        main->obj_create_origin.setCurVal({0.5f, 0.25f, 0.1f});
        main->using_macros.setCurVal(false);

        parallel = Push(L"Scripts/par.txt", Parser::kScriptTypeParallel);
        ASSERT_TRUE(parallel->warp_to_line(1));
        parallel->auto_on_camera.setCurVal(true);
        parallel->_wait_obj_names.setCurVal({L"sprite_b", L"sprite_a"});

        called = Push(L"Scripts/called.txt", Parser::kScriptTypeOrdinary);
        // A call has two halves, set by hand here: the called parser names its caller (0), and the
        // caller holds the called parser's id (2) in its waiting set. The main parser does not
        // read on while that id is there.
        called->source_script_id = main->unique_id;
        main->waiting_for_branch_script_ids.insert(called->unique_id);
        ASSERT_TRUE(called->warp_to_line(1));
        called->continue_parsing_command_index = 1;
        called->variables.getCurVal()[L"items"] = ListVar();
        called->variables.getCurVal()[L"who"] = VNVar(L"Ann", VNVarRange::TEMP_LOCAL);
        UIBasicRes resources;
        resources.image_untouched = L"Images/btn.png";
        resources.sound_clicked = L"Sounds/click.ogg";
        called->ui_basic_res.setCurVal(resources);

        // The new entry goes to the back of the list, behind the one owned by the main parser. The
        // front then names id 0 and the back id 2, which the failed-load test checks at both ends.
        run.Sys().screenSpaceStack.pushCurVal().push_back({L"menu", called->unique_id, true, L""});
        ASSERT_TRUE(Parsers().unique_script_lock(called->unique_id));

        // Temporary ids are counted apart from parser ids: this is temporary 0, and it belongs to
        // parser 2.
        Parsers().GetTemporaries().push_back(
            Temporary(L"obj: 'btn'", L"t_rec queued", called->unique_id, 0, false));
        called->waiting_for_temp_parse_ids.insert(0);
        // This line is still queued while the save runs. Marked as a save command, it is left out
        // of the document together with the main parser's wait for id 1; stored, it would be
        // queued again in the loaded game.
        Parsers().GetTemporaries().push_back(Temporary(L"key: 's' state: '1'", L"quickSave", main->unique_id, 1, true));
        main->waiting_for_temp_parse_ids.insert(1);
    }

    std::string Saved()
    {
        pugi::xml_document doc;
        EXPECT_TRUE(Parsers().SaveToData(doc));
        return krwtest::XmlText(doc.child("CParserMgr"), "\t");
    }

    // Members are destroyed in reverse order, so the parser pointers below are released while the
    // runner still exists.
    krwtest::ScriptRunner run;
    std::shared_ptr<Parser> main;
    std::shared_ptr<Parser> parallel;
    std::shared_ptr<Parser> called;
};

// ---- The round trip ----------------------------------------------------------------------

TEST_F(ParserSaveTest, TheSavedStackMatchesTheFixtureAndComesBackWhole)
{
    BuildGame();
    pugi::xml_document doc;
    ASSERT_TRUE(Parsers().SaveToData(doc));
    const std::string written = krwtest::XmlText(doc.child("CParserMgr"), "\t");
    // The comparison is on the whole text, so a change in attribute order, indentation or number
    // format fails here too and calls for a new golden file.
    const std::optional<std::string> golden = krwtest::ReadSourceFile("tests/script/golden/parser_stack.xml");
    ASSERT_TRUE(golden) << "fixture missing";
    EXPECT_EQ(written, *golden);

    // The save line no longer holds the main parser, in the running game either.
    EXPECT_TRUE(main->waiting_for_temp_parse_ids.empty());
    // Only the id of the save line is taken out; the wait for the ordinary queued line stays in
    // the running parser.
    EXPECT_EQ(called->waiting_for_temp_parse_ids, Parser::IdSet{0});

    std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
    // The second argument is the loaded game's system variables, the third the running game's.
    // They are the same object here; AdmissionFollowsTheSystemVariablesOfTheRunningGame tells them
    // apart.
    ASSERT_TRUE(loaded->InitFromData(doc, run.Sys(), &run.Sys()));
    pugi::xml_document again;
    ASSERT_TRUE(loaded->SaveToData(again));
    // Equal text proves that load and save agree with each other, but a field that both pass over
    // would not show. The checks below therefore compare single values with those BuildGame set.
    EXPECT_EQ(krwtest::XmlText(again.child("CParserMgr"), "\t"), written);

    ASSERT_EQ(loaded->GetParserCount(), 3u);
    const std::shared_ptr<Parser> lMain = loaded->GetParsers()[0];
    const std::shared_ptr<Parser> lParallel = loaded->GetParsers()[1];
    const std::shared_ptr<Parser> lCalled = loaded->GetParsers()[2];
    EXPECT_EQ(lMain->unique_id, 0);
    EXPECT_EQ(lParallel->unique_id, 1);
    EXPECT_EQ(lCalled->unique_id, 2);
    EXPECT_EQ(lCalled->source_script_id, 0);
    EXPECT_EQ(lParallel->script_type, Parser::kScriptTypeParallel);
    EXPECT_EQ(lMain->getParserState(), ParserState::WAIT_TIME);
    EXPECT_EQ(lMain->GetScriptDelayTotal(), 100.0);
    EXPECT_EQ(lMain->GetScriptDelayPassed(), 40.0);
    EXPECT_EQ(lMain->waiting_for_branch_script_ids, Parser::IdSet{2});
    EXPECT_TRUE(lMain->waiting_for_temp_parse_ids.empty());
    EXPECT_EQ(lCalled->waiting_for_temp_parse_ids, Parser::IdSet{0});
    EXPECT_EQ(lCalled->continue_parsing_command_index, std::optional<int32_t>(1));
    // Having no resume index must stay distinct from index 0, so the main parser loads with no
    // value at all.
    EXPECT_FALSE(lMain->continue_parsing_command_index);
    EXPECT_EQ(lCalled->variables.getCurVal().at(L"items"), ListVar());
    EXPECT_EQ(lCalled->variables.getCurVal().at(L"who"), VNVar(L"Ann", VNVarRange::TEMP_LOCAL));
    EXPECT_EQ(lCalled->ui_basic_res.getCurVal(), called->ui_basic_res.getCurVal());
    EXPECT_EQ(lParallel->_wait_obj_names.getCurVal(), parallel->_wait_obj_names.getCurVal());
    EXPECT_EQ(lMain->obj_create_origin.getCurVal(), (CoreMath::Vector3<float>{0.5f, 0.25f, 0.1f}));
    EXPECT_FALSE(lMain->using_macros.getCurVal());
    EXPECT_TRUE(lParallel->auto_on_camera.getCurVal());
    // The lock holds a unique id, not a place in the stack; the two merely coincide in this game.
    EXPECT_EQ(loaded->UniqueScriptLock(), std::optional<int32_t>(2));
    ASSERT_EQ(loaded->GetTemporaries().size(), 1u);
    EXPECT_EQ(loaded->GetTemporaries()[0].line, L"t_rec queued");
    EXPECT_FALSE(loaded->GetTemporaries()[0].is_save_command);
    // Each counter stands one past the largest loaded id. Parsers 0, 1 and 2 give 3. Of the
    // temporaries only id 0 was stored, as id 1 was the save line, which gives 1.
    EXPECT_EQ(loaded->GetNextParserUniqueId(), 3);
    EXPECT_EQ(loaded->GetNextTemporaryUniqueId(), 1);

    // Installed, each script reads on at the line after its saved one.
    CParserMgr::InstallLoaded(std::move(loaded));
    // The move leaves loaded empty, so from here on the checks go through the installed manager
    // and the pointers taken from it earlier.
    EXPECT_EQ(Parsers().MainParser(), lMain);
    EXPECT_EQ(lMain->stack_index, 0);
    EXPECT_EQ(lCalled->stack_index, 2);
    // The lock came back with the save and still belongs to parser 2. It is released so that the
    // order below is that of three parsers reading without it.
    ASSERT_TRUE(Parsers().unique_script_unlock());
    run.ClearRecorded();
    // Eight ticks of 16 ms make 128 ms, more than the 60 ms left of the main parser's wait.
    for (int i = 0; i < 8; ++i)
        run.Tick(16);
    // The parallel script goes on at p2. The called script first waits for its queued line, then
    // resumes at b2b and reads b3. The main parser comes last, as it waits for both its delay and
    // the called script. Lines before the saved positions (p1, b1, b2a) must not show up again.
    EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec p2", L"t_rec queued", L"t_rec p3", L"t_rec b2b",
                                                         L"t_rec b3", L"t_rec main2", L"t_rec main3"}));
}

// ---- What the save writes ----------------------------------------------------------------

TEST_F(ParserSaveTest, TheSaveLeavesOutTheDialogScriptAndStoresWaitsAsTheyResume)
{
    BuildGame();
    // A wait for a Lua run is saved as reading on.
    Parsers().unique_script_unlock();
    called->setParserState(ParserState::WAIT_EXTERNAL_SCRIPT_FINISH);
    // Never written: saved false, whatever the initial value.
    parallel->parsing_scenario = LineTrackVar<bool>(true);
    // A parser running the script named here as the dialog script is left out of the save, so
    // par.txt is missing from the paths below although it is still on the stack.
    run.Sys().sysMsgboxScript.setCurVal(NFilepath(L"Scripts/par.txt"));

    pugi::xml_document doc;
    ASSERT_TRUE(Parsers().SaveToData(doc));
    const pugi::xml_node parsers = doc.child("CParserMgr").child("Parsers");
    std::vector<std::string> paths;
    for (pugi::xml_node parser : parsers.children("Parser"))
        paths.push_back(parser.attribute("script_filepath").value());
    EXPECT_EQ(paths, (std::vector<std::string>{"/scripts/main.txt", "/scripts/called.txt"}));
    const pugi::xml_node savedCalled = parsers.last_child();
    EXPECT_STREQ(savedCalled.attribute("parser_state").value(), "1");
    // An unheld lock writes no attribute, and neither does an absent resume index. The load can
    // thus tell "none" from id 0 or index 0.
    EXPECT_FALSE(doc.child("CParserMgr").attribute("_unique_script_locked"));
    EXPECT_FALSE(parsers.first_child().attribute("continue_parsing_command_index"));
    EXPECT_STREQ(savedCalled.attribute("continue_parsing_command_index").value(), "1");

    // With no dialog script named, the parallel parser is written again. Its parsing_scenario can
    // be checked only in this second save, since the first one had no node for it.
    run.Sys().sysMsgboxScript.setCurVal(NFilepath());
    pugi::xml_document withParallel;
    ASSERT_TRUE(Parsers().SaveToData(withParallel));
    const pugi::xml_node savedParallel = withParallel.child("CParserMgr").child("Parsers").first_child().next_sibling();
    EXPECT_STREQ(savedParallel.attribute("script_filepath").value(), "/scripts/par.txt");
    EXPECT_STREQ(savedParallel.attribute("parsing_scenario").value(), "false");

    // The game without the dialog script loads; the main parser's wait for it cannot end
    // and is gone.
    std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
    // Now the called script counts as the dialog script, so parser 2 is left out while the main
    // parser's waiting set still names it in the running game.
    run.Sys().sysMsgboxScript.setCurVal(NFilepath(L"Scripts/called.txt"));
    pugi::xml_document withoutCalled;
    ASSERT_TRUE(Parsers().SaveToData(withoutCalled));
    ASSERT_TRUE(loaded->InitFromData(withoutCalled, run.Sys(), &run.Sys()));
    ASSERT_EQ(loaded->GetParserCount(), 2u);
    EXPECT_TRUE(loaded->GetParsers()[0]->waiting_for_branch_script_ids.empty());
}

// A failed save must return false without leaving a half-written CParserMgr node, and must not
// touch what the document already held.
TEST_F(ParserSaveTest, AVariableThatCannotBeWrittenFailsTheWholeSave)
{
    BuildGame();
    called->variables.getCurVal()[L"stray"] = VNVar(1, VNVarRange::GLOBAL);
    pugi::xml_document doc;
    // Stands for nodes that were put into the same document before the parser stack.
    doc.append_child("Info");
    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(Parsers().SaveToData(doc));
    EXPECT_FALSE(doc.child("CParserMgr"));
    EXPECT_TRUE(doc.child("Info"));
    // Exactly one check may fire: the failure is reported where it is found and not again on the
    // way out.
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"varPair.second.range == VNVarRange::TEMP_LOCAL"), std::wstring::npos);
}

// ---- What the load accepts ---------------------------------------------------------------

TEST_F(ParserSaveTest, MissingAttributesTakeTheValuesOfANewParser)
{
    // The document is built by hand with little more than a script path, so the other values have
    // to come from the load itself. BuildGame is not needed, as nothing is compared with a running
    // parser.
    pugi::xml_document doc;
    pugi::xml_node parser = doc.append_child("CParserMgr").append_child("Parsers").append_child("Parser");
    parser.append_attribute("script_filepath").set_value("/scripts/main.txt");
    // This node may be empty but must be there: without it the load fails, as the case "no
    // UIBasicRes" shows. The origin node below is given so that no check is logged for it.
    parser.append_child("UIBasicRes");
    parser.append_child("obj_create_origin");
    doc.child("CParserMgr").append_child("_parse_info_temporaries").append_child("info").append_attribute("line").set_value(
        "t_rec queued");
    std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
    ASSERT_TRUE(loaded->InitFromData(doc, run.Sys(), &run.Sys()));
    // A queued line without ids: the base parser's, with a fresh temporary id.
    ASSERT_EQ(loaded->GetTemporaries().size(), 1u);
    EXPECT_EQ(loaded->GetTemporaries()[0].source_parser_unique_id, 0);
    EXPECT_EQ(loaded->GetTemporaries()[0].unique_id, 0);
    EXPECT_EQ(loaded->GetTemporaries()[0].parse_type, 1);
    EXPECT_FALSE(loaded->GetTemporaries()[0].continue_parsing_command_index);
    const std::shared_ptr<Parser> restored = loaded->GetParsers()[0];
    EXPECT_TRUE(restored->allow_parse.getCurVal());
    EXPECT_TRUE(restored->using_macros.getCurVal());
    EXPECT_FALSE(restored->auto_on_camera.getCurVal());
    EXPECT_EQ(restored->last_line_tried_blank_autowait.getCurVal(), -2);
    EXPECT_EQ(restored->source_script_id, -1);
    EXPECT_EQ(restored->unique_id, 0);
    EXPECT_EQ(restored->script_type, Parser::kScriptTypeOrdinary);
    // The main parser may lack the state attribute and still load, whereas a written state of 3 is
    // refused among the broken saves.
    EXPECT_EQ(restored->getParserState(), ParserState::PARSE_FIN);
    EXPECT_FALSE(restored->continue_parsing_command_index);
    // Line 0: placed at the start, the first line read next.
    EXPECT_EQ(restored->readlineno, 0);
    // Lines count from 1, so position 0 lies before the first line and nothing of the script is
    // passed over.
    EXPECT_EQ(restored->GetNextLineText(), L"t_delay 100");
}

// A missing origin costs only its own value: the check is logged, the vector becomes zero and the
// load goes on, unlike a missing UIBasicRes, which ends it.
TEST_F(ParserSaveTest, AMissingCreateOriginLoadsAtZeroWithItsCheckLine)
{
    BuildGame();
    pugi::xml_document doc;
    ASSERT_TRUE(Parsers().SaveToData(doc));
    pugi::xml_node savedMain = doc.child("CParserMgr").child("Parsers").first_child();
    // Shows that the node was written before it is removed, so that the zero below comes from its
    // absence.
    EXPECT_STREQ(savedMain.child("obj_create_origin").attribute("y").value(), "0.25");
    savedMain.remove_child("obj_create_origin");
    run.log.Clear();
    std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
    ASSERT_TRUE(loaded->InitFromData(doc, run.Sys(), &run.Sys()));
    EXPECT_EQ(loaded->GetParsers()[0]->obj_create_origin.getCurVal(), (CoreMath::Vector3<float>{0, 0, 0}));
    EXPECT_TRUE(run.log.Contains(L"FAILED CHECK: !node.empty() \n"));
}

// The script was shortened since the save: the saved line is past its end. The placement
// logs it and the parser starts at line 0 with every other saved value.
TEST_F(ParserSaveTest, ASavedLinePastTheEndLoadsAtLineZero)
{
    BuildGame();
    pugi::xml_document doc;
    ASSERT_TRUE(Parsers().SaveToData(doc));
    pugi::xml_node savedCalled = doc.child("CParserMgr").child("Parsers").last_child();
    savedCalled.attribute("readlineno").set_value(9);
    run.log.Clear();
    std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
    ASSERT_TRUE(loaded->InitFromData(doc, run.Sys(), &run.Sys()));
    EXPECT_TRUE(run.log.Contains(L"could not jump to line: '9'. is eof."));
    ASSERT_EQ(loaded->GetParserCount(), 3u);
    const std::shared_ptr<Parser> restored = loaded->GetParsers()[2];
    EXPECT_EQ(restored->readlineno, 0);
    EXPECT_EQ(restored->unique_id, called->unique_id);
    EXPECT_EQ(restored->getParserState(), called->getParserState());
    EXPECT_EQ(restored->GetCustomId(), called->GetCustomId());
    EXPECT_EQ(restored->variables.getCurVal().size(), called->variables.getCurVal().size());
}

// A save from elsewhere with bytes that are not UTF-8 in its texts: each bad sequence costs
// one character and the stack loads (the file's loader names the file).
TEST_F(ParserSaveTest, TextsWithBytesThatAreNotUtf8LoadWithEachBadSequenceReplaced)
{
    BuildGame();
    pugi::xml_document doc;
    ASSERT_TRUE(Parsers().SaveToData(doc));
    pugi::xml_node mgr = doc.child("CParserMgr");
    pugi::xml_node savedCalled = mgr.child("Parsers").last_child();
    // The literal is split because a hex escape takes in every hex digit that follows: "\xFF3"
    // would be one escape with a value too large for a char. The same goes for the "e" after \x80
    // below. The byte FF occurs nowhere in UTF-8.
    savedCalled.attribute("created_at").set_value("/scripts/main.txt:\xFF" "3");
    // C3 opens a two-byte sequence, and the text ends before its second byte.
    savedCalled.attribute("wait_btn_prefix").set_value("btn\xC3");
    savedCalled.child("_wait_obj_names").append_child("name").append_attribute("val").set_value("ob\xE9j");
    pugi::xml_node variable = savedCalled.child("Variables").find_child_by_attribute("name", "who");
    ASSERT_TRUE(variable);
    // F0 9F is a four-byte sequence cut off after two bytes. It counts as one bad sequence, so the
    // name loads as "wh", one U+FFFD and "o", not with two replacements.
    variable.attribute("name").set_value("wh\xF0\x9Fo");
    mgr.child("_parse_info_temporaries").first_child().attribute("line").set_value("t_rec qu\x80" "eued");

    run.log.Clear();
    std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
    ASSERT_TRUE(loaded->InitFromData(doc, run.Sys(), &run.Sys()));
    EXPECT_FALSE(run.log.Contains(L"UTF-8"));
    const std::shared_ptr<Parser> restored = loaded->GetParsers().back();
    EXPECT_EQ(restored->created_at, L"/scripts/main.txt:\uFFFD" L"3");
    EXPECT_EQ(restored->wait_btn_prefix.getCurVal(), L"btn\uFFFD");
    EXPECT_TRUE(restored->_wait_obj_names.getCurVal().contains(L"ob\uFFFDj"));
    EXPECT_TRUE(restored->variables.getCurVal().contains(L"wh\uFFFDo"));
    // The variable is found under the replaced name alone; the load does not restore the old one.
    EXPECT_FALSE(restored->variables.getCurVal().contains(L"who"));
    EXPECT_EQ(loaded->GetTemporaries()[0].line, L"t_rec qu\uFFFD" L"eued");
}

// A script-local variable with an empty name is stored under that name like any other.
TEST_F(ParserSaveTest, AVariableWithAnEmptyNameLoadsUnderThatName)
{
    BuildGame();
    called->variables.getCurVal()[L""] = VNVar(7, VNVarRange::TEMP_LOCAL);
    pugi::xml_document doc;
    ASSERT_TRUE(Parsers().SaveToData(doc));
    pugi::xml_node variables = doc.child("CParserMgr").child("Parsers").last_child().child("Variables");
    ASSERT_TRUE(variables.find_child_by_attribute("vnvar", "name", ""));

    run.log.Clear();
    std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
    ASSERT_TRUE(loaded->InitFromData(doc, run.Sys(), &run.Sys()));
    const auto& restored = loaded->GetParsers().back()->variables.getCurVal();
    ASSERT_TRUE(restored.contains(L""));
    EXPECT_EQ(restored.at(L"").GetNumber(), 7);
    EXPECT_TRUE(restored.contains(L"who"));
    // Only lines of the Error type fail the test; the load may log others.
    for (const krwtest::LogCapture::Line& line : run.log.Lines())
        EXPECT_NE(line.type, LogType::Error) << NHelper::toUtf8(line.text);
}

// One way to spoil a good save. spoil gets the CParserMgr node of a fresh copy; an xml_node is a
// handle, so its edits reach the document although it is passed by value. Each text in reports has
// to occur somewhere in the log of the failed load.
struct LoadFailureCase
{
    const char* name;
    std::function<void(pugi::xml_node mgr)> spoil;
    std::vector<std::wstring> reports;
};

// Every case changes a fresh copy of one good save, expects the load to return false with its
// reports, and then compares the running stack, queue, lock and screen spaces with their state
// before the loads.
TEST_F(ParserSaveTest, ABrokenSaveFailsTheLoadAndLeavesTheRunningGameAlone)
{
    // The called script was pushed last, so its node is the last one. The cases hold this lambda
    // by reference, which works because both live until the end of the test.
    auto calledNode = [](pugi::xml_node mgr) { return mgr.child("Parsers").last_child(); };
    const std::vector<LoadFailureCase> cases = {
        {"no Parsers", [](pugi::xml_node mgr) { mgr.remove_child("Parsers"); }, {L"parsersNode"}},
        {"an empty Parsers",
         [](pugi::xml_node mgr) {
             // Parsers itself stays, which takes the load past the check for a missing node and on
             // to the one for an empty stack.
             pugi::xml_node parsers = mgr.child("Parsers");
             while (parsers.first_child())
                 parsers.remove_child(parsers.first_child());
         },
         {L"FAILED CHECK: !_parserDeque.empty() \n"}},
        {"an Obj under Parsers",
         [](pugi::xml_node mgr) { mgr.child("Parsers").append_child("Obj"); },
         {L"tstring(node.name()) == L\"Parser\"", L"attempting to push null parser"}},
        {"a missing script file",
         [&](pugi::xml_node mgr) { calledNode(mgr).attribute("script_filepath").set_value("/scripts/gone.txt"); },
         {L"script: /scripts/gone.txt does not exist", L"obj"}},
        {"no UIBasicRes", [&](pugi::xml_node mgr) { calledNode(mgr).remove_child("UIBasicRes"); }, {L"resources"}},
        {"a duplicate custom id",
         [&](pugi::xml_node mgr) { calledNode(mgr).attribute("script_custom_id").set_value("/scripts/main.txt"); },
         {L"script id: '/scripts/main.txt' already exists + running. prevent load"}},
        {"a path out of the game folder",
         [&](pugi::xml_node mgr) { calledNode(mgr).attribute("script_filepath").set_value("../x.txt"); },
         {L"does not exist", L"obj"}},
        {"an undefined parser state",
         [&](pugi::xml_node mgr) { calledNode(mgr).attribute("parser_state").set_value(27); },
         {L"[Parser::CreateFromData] Parser: attribute 'parser_state' = '27' is not a parser state"}},
        {"an unknown script type",
         [&](pugi::xml_node mgr) { calledNode(mgr).attribute("script_type").set_value(5); },
         {L"[Parser::CreateFromData] Parser: attribute 'script_type' = '5' is out of range (1 to 2)"}},
        {"a main parser that finished",
         [](pugi::xml_node mgr) { mgr.child("Parsers").first_child().attribute("parser_state").set_value(3); },
         {L"attribute 'parser_state' = '3' cannot be the main parser's"}},
        {"a unique id given twice",
         [&](pugi::xml_node mgr) { calledNode(mgr).attribute("unique_id").set_value(1); },
         {L"attribute 'unique_id' = '1' is used by another parser"}},
        {"a negative delay",
         [](pugi::xml_node mgr) { mgr.child("Parsers").first_child().attribute("_script_delay_ms_passed").set_value(-1); },
         {L"attribute '_script_delay_ms_passed' = '-1' is below 0"}},
        {"a line that is no number",
         [&](pugi::xml_node mgr) { calledNode(mgr).attribute("readlineno").set_value("2x"); },
         {L"attribute 'readlineno' = '2x' is not an integer"}},
        {"a lock for no parser",
         [](pugi::xml_node mgr) { mgr.attribute("_unique_script_locked").set_value(7); },
         {L"attribute '_unique_script_locked' = '7' names no saved parser"}},
        {"a temporary line of an unknown parse type",
         [](pugi::xml_node mgr) { mgr.child("_parse_info_temporaries").first_child().attribute("parse_type").set_value(2); },
         {L"[CParserMgr::InitFromData] info: attribute 'parse_type' = '2' is out of range (0 to 1)"}},
        // No id is left for a record saved without one: the count stops at the largest int.
        {"a parser without an id after the largest id",
         [](pugi::xml_node mgr) {
             // Order matters: the first parser takes the largest int, so the next one, now without
             // an id, would need a number beyond it.
             mgr.child("Parsers").first_child().attribute("unique_id").set_value(2147483647);
             mgr.child("Parsers").first_child().next_sibling().remove_attribute("unique_id");
         },
         {L"we have reached the maximum possible parsers."}},
        {"a temporary line without an id after the largest id",
         [](pugi::xml_node mgr) {
             // The id is set before the copy is made, and the copy then loses its own. It stands
             // after the line with the largest int, so no new id can be given to it.
             pugi::xml_node lines = mgr.child("_parse_info_temporaries");
             lines.first_child().attribute("unique_id").set_value(2147483647);
             lines.append_copy(lines.first_child()).remove_attribute("unique_id");
         },
         {L"we have reached the maximum possible temporary lines."}},
    };

    BuildGame();
    pugi::xml_document good;
    ASSERT_TRUE(Parsers().SaveToData(good));
    // Where the path out of the game folder would lead.
    run.game.File("x.txt", "t_rec outside\n");

    // A copy of the pointers, not of the parsers. Comparing it later proves that the same parsers
    // stand in the same order, but not that their fields are untouched, so stack_index and
    // unique_id are checked separately.
    const std::deque<CParserMgr::ParserPtr> stack = Parsers().GetParsers();
    const std::list<SysVars::ScreenSpaceInfo> screenSpaces = run.Sys().screenSpaceStack.getCurVal();
    for (const LoadFailureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Some cases trip the same check, such as the two with a script that does not exist, so
        // the record is emptied before each one for its text to be logged again.
        ForgetReportedDataChecks();
        pugi::xml_document doc;
        doc.append_copy(good.child("CParserMgr"));
        c.spoil(doc.child("CParserMgr"));
        run.log.Clear();
        {
            // The inner scope destroys the half-loaded manager before the comparisons, so they
            // also cover what its destruction might do to the running game.
            std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
            EXPECT_FALSE(loaded->InitFromData(doc, run.Sys(), &run.Sys()));
        }
        for (const std::wstring& report : c.reports)
            EXPECT_TRUE(run.log.Contains(report)) << NHelper::toUtf8(report);
        EXPECT_FALSE(run.log.Contains(L"INFO:")) << "the checks carry their own text only";

        EXPECT_EQ(Parsers().GetParsers(), stack);
        for (size_t i = 0; i < stack.size(); ++i)
        {
            EXPECT_EQ(stack[i]->stack_index, static_cast<int32_t>(i));
            EXPECT_EQ(stack[i]->unique_id, static_cast<int32_t>(i));
        }
        // Two lines, not one: the save left the quickSave line out of the document but did not
        // take it from the running queue.
        ASSERT_EQ(Parsers().GetTemporaries().size(), 2u);
        EXPECT_EQ(Parsers().GetTemporaries()[0].unique_id, 0);
        EXPECT_EQ(Parsers().UniqueScriptLock(), std::optional<int32_t>(2));
        const std::list<SysVars::ScreenSpaceInfo>& now = run.Sys().screenSpaceStack.getCurVal();
        ASSERT_EQ(now.size(), screenSpaces.size());
        EXPECT_EQ(now.back().name, L"menu");
        EXPECT_EQ(now.back().source_parser_unique_id, 2);
        EXPECT_EQ(now.front().source_parser_unique_id, 0);
    }
}

// A saved id may be the largest int: the counters stay there instead of overflowing to a
// negative id, and the next push or queued line is refused.
TEST_F(ParserSaveTest, ASavedLargestIdLeavesTheCountersAtTheLargestInt)
{
    BuildGame();
    pugi::xml_document doc;
    ASSERT_TRUE(Parsers().SaveToData(doc));
    pugi::xml_node mgr = doc.child("CParserMgr");
    // The lock names id 2, which no parser has once the called script's id is changed below; the
    // load would be refused for that reason instead.
    mgr.remove_attribute("_unique_script_locked");
    mgr.child("Parsers").last_child().attribute("unique_id").set_value(2147483647);
    mgr.child("_parse_info_temporaries").first_child().attribute("unique_id").set_value(2147483647);
    // The queued line has to follow its parser to the new id, or it would name a parser that is
    // not in the save.
    mgr.child("_parse_info_temporaries").first_child().attribute("source_parser_unique_id").set_value(2147483647);

    std::unique_ptr<CParserMgr> loaded = CParserMgr::CreateAside();
    ASSERT_TRUE(loaded->InitFromData(doc, run.Sys(), &run.Sys()));
    EXPECT_EQ(loaded->GetParsers().back()->unique_id, 2147483647);
    // One past the largest id does not fit into an int32_t, so the counter equals an id already in
    // use here instead of standing beyond it.
    EXPECT_EQ(loaded->GetNextParserUniqueId(), 2147483647);
    EXPECT_EQ(loaded->GetNextTemporaryUniqueId(), 2147483647);
}

// A load takes two sets of system variables, and only the running game's decides which scripts are
// admitted. The same document is loaded twice with the pattern on one side at a time.
TEST_F(ParserSaveTest, AdmissionFollowsTheSystemVariablesOfTheRunningGame)
{
    BuildGame();
    pugi::xml_document doc;
    ASSERT_TRUE(Parsers().SaveToData(doc));

    // Prevented in the loaded game only: it loads.
    SysVars loadedVars;
    // The pattern matches part of a path, without regard to case or the leading slash:
    // "Scripts/call" covers /scripts/called.txt.
    loadedVars.scripts_to_prevent_load.pushCurVal().insert(L"Scripts/call");
    EXPECT_TRUE(CParserMgr::CreateAside()->InitFromData(doc, loadedVars, &run.Sys()));

    // Prevented in the running game: refused, as a script start there would be.
    run.Sys().scripts_to_prevent_load.pushCurVal().insert(L"Scripts/call");
    run.log.Clear();
    EXPECT_FALSE(CParserMgr::CreateAside()->InitFromData(doc, SysVars(), &run.Sys()));
    EXPECT_TRUE(run.log.Contains(L"script path: '/scripts/called.txt' prevented by pattern: 'Scripts/call'"));
}

} // namespace
