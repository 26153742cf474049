/*
 * Checks how a SysVars record goes to XML and comes back, through SaveToData and CreateFromData.
 * One test fills a record away from its defaults, compares the written text with a fixed golden
 * string, reads that text back, checks the members and writes the result again. The others feed
 * the reader small hand-made documents, to pin down defaults, range checks, duplicates and the
 * inputs that make it return no record. They share a fixture that registers a test effect's
 * loader, turns text into records and back, and captures the log, where refused values and failed
 * reads are looked up. The log and the memory of reported checks must be cleared before a case
 * that counts lines.
 */
#include "gamestate/SysVars.h"

#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "render/NShader.h"
#include "support/LogCapture.h"
#include "support/ScopedCoreVars.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <string>

using namespace krw;

namespace {

// An auto-applied effect that saves its name and loads back from it.
class AutoEffect : public NShader
{
public:
    using NShader::NShader;
    // The element name is the same text SetUp gives RegisterLoader, and it has to stay so for the
    // saved effect to be matched with Load again. In kGolden the result is a TestAutoEffect
    // element with the _name attribute, inside shader_auto_applied.
    void Save(pugi::xml_node node) const override { SaveNameAndTarget(node.append_child("TestAutoEffect")); }
    static std::shared_ptr<NShader> Load(const pugi::xml_node& node)
    {
        // Rebuilds the effect from _name alone. A missing attribute gives an empty name, because
        // pugixml's as_string returns an empty string by default.
        return std::make_shared<AutoEffect>(NHelper::fromUtf8(node.attribute("_name").as_string()));
    }
};

// Fixture for the tests below. Each test gets a new instance, so the scoped core variables and the
// log capture start anew, while the loader registration goes through static functions and has to
// be undone by hand in TearDown.
class SysVarsSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before a read that meets a TestAutoEffect element; the round trip expects an
        // effect named "sepia" from it.
        NShader::RegisterLoader("TestAutoEffect", &AutoEffect::Load);
        ForgetReportedDataChecks();
    }
    void TearDown() override { NShader::UnregisterLoader("TestAutoEffect"); }

    // Gives the text of the SysVars element alone, indented with tabs as kGolden is. The check is
    // an EXPECT and not an ASSERT because a Google Test ASSERT returns without a value, which a
    // function returning a string cannot do.
    static std::string Written(SysVars& vars)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(vars.SaveToData(doc));
        return krwtest::XmlText(doc.child("SysVars"), "\t");
    }
    // A record read from a "SysVars" element given as text.
    static std::shared_ptr<SysVars> Read(const std::string& sysVarsText)
    {
        // The document is local and is gone once the function returns, so the callers test what
        // the record took out of it. A refused document comes back as a null pointer, which the
        // callers must test before using the record.
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(sysVarsText.c_str()));
        return SysVars::CreateFromData(doc);
    }

    // Declared before the log, so it is built first and destroyed last: the capture lives wholly
    // within the scoped core variables. The last test also reaches the engine state through it.
    krwtest::ScopedCoreVars core{krwtest::AsCoreThread{1}};
    krwtest::LogCapture log;
};

// Every saved member away from its default.
void FillAwayFromDefaults(SysVars& vars)
{
    // Only the first two values reach the file, as the method 3 and the fade-out of 250 ms. The
    // text "not saved" is absent from kGolden, and last_voice_file is expected to be empty after
    // the read.
    vars.sysVoicePlayConfig.pushCurVal() = {3, 250, L"not saved", L"", L""};
    vars.title_suffix.setCurVal(L" - chapter 2");
    // Given without a leading slash, but written and read back as "/scripts/msgbox.txt", so the
    // golden text holds the normalised path.
    vars.sysMsgboxScript.setCurVal(NFilepath(L"scripts/msgbox.txt"));
    vars.errorOnNoCommandMatch.setCurVal(false);
    vars.errorOnSameLayerObjects.setCurVal(true);
    vars.mouseCursorAutoHide_ms.setCurVal(1500);
    vars.render_fps_script_defined.setCurVal(30);
    vars.allow_render.setCurVal(false);
    vars.use_depth_test.setCurVal(false);
    vars.object_sort_by_camera_z.setCurVal(true);
    vars.object_sort_on_camera_to_front.setCurVal(true);
    vars.light_mode.setCurVal(2);
    vars.render_filter_from_obj.setCurVal({L"hero", 400, true});
    vars.collision_filter_from_obj.setCurVal({L"enemy", 900, true});
    vars.run_physics.setCurVal(false);
    vars.physics_entry_allowance.setCurVal(4);
    vars.prevent_scripts_under_unique_id.setCurVal(7);
    vars.save_text_method.setCurVal(SaveTextMethod::keep_newlines);
    // The red channel has a fraction on purpose. It is written as 127.5 but read back as 127,
    // which is the one difference the round trip test allows between the first and the second
    // writing.
    vars.windowClearColour.setCurVal(CoreMath::Colour(127.5f, 10.f, 20.f, 200.f));
    vars.clear.setCurVal(CoreMath::Colour(1.f, 2.f, 3.f, 4.f));
    vars.imageDefaultQuality.setCurVal(ImageQuality::low);
    vars.bgmAutoContinue.setCurVal(false);
    vars.logAmplitude.setCurVal(true);
    // 0.1 has no exact binary form. It is written with nine significant digits, 0.100000001, which
    // is enough to restore the same float, so the test can compare with plain equality.
    vars.default_walk_speed_ms_per_unit.setCurVal(0.1f);
    vars.noSaveRange.setCurVal(L"^tmp_");
    vars.noSaveScreenshotRange.setCurVal(L"^ui_");
    vars.rollbackPointAutoAddMethod.setCurVal(RollbackPointAutoAdd::on_text_line);
    vars.rollbackPointsMax.setCurVal(5);
    vars.backlog_current_speaker.setCurVal(L"Aki");
    vars.backlog_new_page_prefix.setCurVal(L"* ");
    vars.backlog_voice_button_offset.setCurVal(CoreMath::Vector2<int>(-4, 6));
    vars.backlog_overwrite_playing_voices.setCurVal(false);
    vars.autoApplyMask.setCurVal({true, L"vignette", true});
    // Larger than 32 bits can hold (4294967296 is the first value beyond them). A writer or reader
    // that cut it to 32 bits would give 705032704 instead.
    vars.releaseUnusedMemoryAutoBound.setCurVal(5000000000ull);

    SysVars::ScreenSpaceInfo menu{L"menu", 3, true, L"/scripts/menu.txt:4"};
    // Appends to the stack a new record already has, so "vn_screen_space_main" stays at the bottom
    // and "menu" becomes the top. The file lists them from bottom to top, and the read record must
    // hold two entries with "menu" at the back.
    vars.screenSpaceStack.pushCurVal().push_back(menu);
    vars.touchFilterRange.setCurVal({{L"menu", 1}, {L"vn_screen_space_main", 0}});
    // The names are given as b, a and sit in an unordered set, yet the golden text lists btn_a
    // before btn_b. The written order must not depend on hashing, or equal records would give
    // different bytes. The second group has no names and still gets an empty names element, which
    // the reader requires.
    vars.btn_wait_group_prefixes.setCurVal({{L"btn_", {L"btn_", true, {L"btn_b", L"btn_a"}}}, {L"opt_", {L"opt_", false, {}}}});
    // Also given in reverse, to show that the file lists the paths in sorted order.
    vars.scripts_to_prevent_load.setCurVal({L"/scripts/b.txt", L"/scripts/a.txt"});
    vars.shader_auto_applied.setCurVal({2, 5, std::make_shared<AutoEffect>(L"sepia")});

    vars.curBacklogUseTextboxName.setCurVal(L"log_box");
    vars.curUseTextareaName.setCurVal(L"msg_box");
    vars.textOverflowAutoWait.setCurVal(false);
    vars.textAutoWait.setCurVal(TextAutoWaitMethod::method2);
    vars.textAutoNewline.setCurVal(true);
    vars.restoreReadOnContinue.setCurVal(false);
    // The second token carries its own quotes. The tokens are joined with blanks into one
    // attribute, and the quotes are what keeps "a b" together when it is split again: three tokens
    // go in and three come out.
    vars.animations.setCurVal({{L"walk", {1, {L"walk", L"\"a b\"", L"12"}, {L"/images/w1.png", L"/images/w2.png"}, 2}}});
    vars.customTextures.setCurVal({{L"/images/red", {L"16", L"16", L"#ff0000"}}});
    vars.voiceAutoRes.setCurVal({{L"aki", {L"aki_{:03}", 12, L"vol_aki", L"on_aki"}}});
    vars.macros.pushCurVal().Set(L"^@@", {L"wait 100", L"/scripts/a.txt:1"});
    vars.commandMacros.pushCurVal().Set(L"w", {L"wait", L"/scripts/a.txt:2"});
    vars.stringMacros.pushCurVal().Set(L"NAME", {L"Aki", L"/scripts/a.txt:3"});
    // The same key has two triggers, given with "up" first. The file has them by the number of the
    // state, down as 0 and then up as 3, and the quotes inside the log command are escaped in the
    // attribute.
    vars.keyTriggers.setCurVal({{L"vn_screen_space_main",
                                 {{L"f5", {{TriggerKeyState::up, {L"quickSave 320 180", L"/scripts/a.txt:5"}},
                                           {TriggerKeyState::down, {L"log \"f5\"", L"/scripts/a.txt:6"}}}}}}});
    vars.keyTriggersActive.setCurVal(false);
    vars.input_locked_screenspaces.setCurVal({L"menu"});
    // Trigger type 1 is given before 0, while the file lists 0 first.
    vars.events.setCurVal({{L"load", {{1, L"allowRender true"}, {0, L"log before"}}}});
    // One variable of each of five kinds of use: two DATA ones that must be saved, and one each of
    // GLOBAL, TEMP_LOCAL and TEMP_GLOBAL that must be left out in the normal engine state. The two
    // saved ones appear by name, "name" before "score".
    vars.variables.setCurVal({{L"score", VNVar(42, VNVarRange::DATA)},
                              {L"name", VNVar(L"Aki", VNVarRange::DATA)},
                              {L"volume", VNVar(80, VNVarRange::GLOBAL)},
                              {L"local", VNVar(1, VNVarRange::TEMP_LOCAL)},
                              {L"turn", VNVar(3, VNVarRange::TEMP_GLOBAL)}});
}

// The exact text expected for the record of FillAwayFromDefaults. The comparison is byte for byte,
// so the order of attributes and sections, the sorting of lists, the number format and the
// escaping are all fixed by it. A newly saved member needs a value in FillAwayFromDefaults, its
// text here and a check in the round trip test. Enums stand as numbers, so renumbering one changes
// what existing text means.
const char* const kGolden =
    "<SysVars>\n"
    "\t<Settings sysVoicePlayConfig.method=\"3\" sysVoicePlayConfig.fadeout_ms=\"250\" "
    "title_suffix=\" - chapter 2\" sysMsgboxScript=\"/scripts/msgbox.txt\" errorOnNoCommandMatch=\"false\" "
    "errorOnSameLayerObjects=\"true\" mouseCursorAutoHide_ms=\"1500\" render_fps_script_defined=\"30\" "
    "allow_render=\"false\" use_depth_test=\"false\" object_sort_by_camera_z=\"true\" "
    "object_sort_on_camera_to_front=\"true\" light_mode=\"2\" render_filter_from_obj.name=\"hero\" "
    "render_filter_from_obj.distance_squared=\"400\" render_filter_from_obj.includes_z=\"true\" "
    "collision_filter_from_obj.name=\"enemy\" collision_filter_from_obj.distance_squared=\"900\" "
    "collision_filter_from_obj.includes_z=\"true\" run_physics=\"false\" physics_entry_allowance=\"4\" "
    "prevent_scripts_under_unique_id=\"7\" save_text_method=\"1\" windowClearColour.r=\"127.5\" "
    "windowClearColour.g=\"10\" windowClearColour.b=\"20\" windowClearColour.a=\"200\" clear.r=\"1\" "
    "clear.g=\"2\" clear.b=\"3\" clear.a=\"4\" imageDefaultQuality=\"0\" bgmAutoContinue=\"false\" "
    "logAmplitude=\"true\" default_walk_speed_ms_per_unit=\"0.100000001\" noSaveRange=\"^tmp_\" "
    "noSaveScreenshotRange=\"^ui_\" rollbackPointAutoAddMethod=\"1\" rollbackPointsMax=\"5\" "
    "backlog_current_speaker=\"Aki\" backlog_new_page_prefix=\"* \" backlog_voice_button_offset.x=\"-4\" "
    "backlog_voice_button_offset.y=\"6\" backlog_overwrite_playing_voices=\"false\" "
    "autoApplyMask.use=\"true\" autoApplyMask.mask_name=\"vignette\" autoApplyMask.mask_inverse=\"true\" "
    "releaseUnusedMemoryAutoBound=\"5000000000\">\n"
    "\t\t<screenSpaceStack>\n"
    "\t\t\t<screenSpace name=\"vn_screen_space_main\" source_parser_unique_id=\"-1\" "
    "can_ignore_on_return_to_main=\"false\" created_at=\"\" />\n"
    "\t\t\t<screenSpace name=\"menu\" source_parser_unique_id=\"3\" can_ignore_on_return_to_main=\"true\" "
    "created_at=\"/scripts/menu.txt:4\" />\n"
    "\t\t</screenSpaceStack>\n"
    "\t\t<touchFilterRange>\n"
    "\t\t\t<info screenspace=\"menu\" range=\"1\" />\n"
    "\t\t\t<info screenspace=\"vn_screen_space_main\" range=\"0\" />\n"
    "\t\t</touchFilterRange>\n"
    "\t\t<btn_wait_group_prefixes>\n"
    "\t\t\t<btn_wait_group_prefix prefix=\"btn_\" one_clicked=\"true\">\n"
    "\t\t\t\t<names>\n"
    "\t\t\t\t\t<name name=\"btn_a\" />\n"
    "\t\t\t\t\t<name name=\"btn_b\" />\n"
    "\t\t\t\t</names>\n"
    "\t\t\t</btn_wait_group_prefix>\n"
    "\t\t\t<btn_wait_group_prefix prefix=\"opt_\" one_clicked=\"false\">\n"
    "\t\t\t\t<names />\n"
    "\t\t\t</btn_wait_group_prefix>\n"
    "\t\t</btn_wait_group_prefixes>\n"
    "\t\t<scripts_to_prevent_load>\n"
    "\t\t\t<name name=\"/scripts/a.txt\" />\n"
    "\t\t\t<name name=\"/scripts/b.txt\" />\n"
    "\t\t</scripts_to_prevent_load>\n"
    "\t\t<shader_auto_applied shader_auto_applied.layer_min=\"2\" shader_auto_applied.layer_max=\"5\">\n"
    "\t\t\t<TestAutoEffect _name=\"sepia\" />\n"
    "\t\t</shader_auto_applied>\n"
    "\t</Settings>\n"
    "\t<EntityRelated curBacklogUseTextboxName=\"log_box\" curUseTextareaName=\"msg_box\" "
    "textOverflowAutoWait=\"false\" textAutoWait=\"2\" textAutoNewline=\"true\" "
    "restoreReadOnContinue=\"false\" />\n"
    "\t<Animations>\n"
    "\t\t<animRes name=\"walk\" type=\"1\" tokens=\"walk &quot;a b&quot; 12\" texture_filepaths=\"/images/w1.png /images/w2.png\" cache_type=\"2\" />\n"
    "\t</Animations>\n"
    "\t<CustomTextures>\n"
    "\t\t<texture name=\"/images/red\" tokens=\"16 16 #ff0000\" />\n"
    "\t</CustomTextures>\n"
    "\t<voiceAutoRes>\n"
    "\t\t<info name=\"aki\" format=\"aki_{:03}\" next_number=\"12\" volume_var=\"vol_aki\" volume_on_var=\"on_aki\" />\n"
    "\t</voiceAutoRes>\n"
    "\t<Macros>\n"
    "\t\t<info regex=\"^@@\" result=\"wait 100\" created_at=\"/scripts/a.txt:1\" />\n"
    "\t</Macros>\n"
    "\t<CommandMacros>\n"
    "\t\t<info registered_command=\"w\" result=\"wait\" created_at=\"/scripts/a.txt:2\" />\n"
    "\t</CommandMacros>\n"
    "\t<StringMacros>\n"
    "\t\t<info regex=\"NAME\" result=\"Aki\" created_at=\"/scripts/a.txt:3\" />\n"
    "\t</StringMacros>\n"
    "\t<InputTriggers keyTriggersActive=\"false\">\n"
    "\t\t<KeyTriggers>\n"
    "\t\t\t<KeyTrigger screenspace=\"vn_screen_space_main\" key=\"f5\" keystate=\"0\" trigger_function=\"log &quot;f5&quot;\" created_at=\"/scripts/a.txt:6\" />\n"
    "\t\t\t<KeyTrigger screenspace=\"vn_screen_space_main\" key=\"f5\" keystate=\"3\" trigger_function=\"quickSave 320 180\" created_at=\"/scripts/a.txt:5\" />\n"
    "\t\t</KeyTriggers>\n"
    "\t\t<input_locked_screenspaces>\n"
    "\t\t\t<name name=\"menu\" />\n"
    "\t\t</input_locked_screenspaces>\n"
    "\t</InputTriggers>\n"
    "\t<Events>\n"
    "\t\t<Trigger event=\"load\" trigger_on=\"0\" cmd=\"log before\" />\n"
    "\t\t<Trigger event=\"load\" trigger_on=\"1\" cmd=\"allowRender true\" />\n"
    "\t</Events>\n"
    "\t<Variables>\n"
    "\t\t<vnvar name=\"name\" range=\"2\" created_at=\"\">\n"
    "\t\t\t<value type=\"6\" literal=\"&quot;Aki&quot;\" number=\"0\" />\n"
    "\t\t</vnvar>\n"
    "\t\t<vnvar name=\"score\" range=\"2\" created_at=\"\">\n"
    "\t\t\t<value type=\"4\" literal=\"\" number=\"42\" />\n"
    "\t\t</vnvar>\n"
    "\t</Variables>\n"
    "</SysVars>\n";

// Goes round twice: record to text, text to record, record to text. The golden comparison catches
// a change in the writer, the member checks catch a reader that drops or mixes up a value, and the
// second writing catches state that the member checks do not look at.
TEST_F(SysVarsSaveTest, ARecordAwayFromEveryDefaultIsWrittenReadBackAndWrittenToTheSameBytes)
{
    SysVars vars;
    FillAwayFromDefaults(vars);
    const std::string written = Written(vars);
    EXPECT_EQ(written, kGolden);

    const std::shared_ptr<SysVars> read = Read(written);
    // An ASSERT, since the checks that follow dereference the pointer.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sysVoicePlayConfig.getCurVal().method, 3);
    EXPECT_EQ(read->sysVoicePlayConfig.getCurVal().fadeout_ms, 250);
    EXPECT_EQ(read->sysVoicePlayConfig.getCurVal().last_voice_file, L"");
    EXPECT_EQ(read->title_suffix.getCurVal(), L" - chapter 2");
    EXPECT_EQ(read->sysMsgboxScript.getCurVal(), NFilepath(L"/scripts/msgbox.txt"));
    EXPECT_FALSE(read->errorOnNoCommandMatch.getCurVal());
    EXPECT_TRUE(read->errorOnSameLayerObjects.getCurVal());
    EXPECT_EQ(read->mouseCursorAutoHide_ms.getCurVal(), 1500);
    EXPECT_EQ(read->render_fps_script_defined.getCurVal(), 30);
    EXPECT_FALSE(read->allow_render.getCurVal());
    EXPECT_FALSE(read->use_depth_test.getCurVal());
    EXPECT_TRUE(read->object_sort_by_camera_z.getCurVal());
    EXPECT_TRUE(read->object_sort_on_camera_to_front.getCurVal());
    EXPECT_EQ(read->light_mode.getCurVal(), 2);
    EXPECT_EQ(read->render_filter_from_obj.getCurVal().name, L"hero");
    EXPECT_EQ(read->render_filter_from_obj.getCurVal().distance_squared, 400);
    EXPECT_TRUE(read->render_filter_from_obj.getCurVal().includes_z);
    EXPECT_EQ(read->collision_filter_from_obj.getCurVal().name, L"enemy");
    EXPECT_EQ(read->collision_filter_from_obj.getCurVal().distance_squared, 900);
    EXPECT_FALSE(read->run_physics.getCurVal());
    EXPECT_EQ(read->physics_entry_allowance.getCurVal(), 4);
    EXPECT_EQ(read->prevent_scripts_under_unique_id.getCurVal(), 7);
    EXPECT_EQ(read->save_text_method.getCurVal(), SaveTextMethod::keep_newlines);
    // A channel reads back whole.
    EXPECT_EQ(read->windowClearColour.getCurVal().r, 127.f);
    EXPECT_EQ(read->windowClearColour.getCurVal().a, 200.f);
    EXPECT_EQ(read->clear.getCurVal().b, 3.f);
    EXPECT_EQ(read->imageDefaultQuality.getCurVal(), ImageQuality::low);
    EXPECT_FALSE(read->bgmAutoContinue.getCurVal());
    EXPECT_TRUE(read->logAmplitude.getCurVal());
    EXPECT_EQ(read->default_walk_speed_ms_per_unit.getCurVal(), 0.1f);
    EXPECT_EQ(read->noSaveRange.getCurVal(), L"^tmp_");
    EXPECT_EQ(read->noSaveScreenshotRange.getCurVal(), L"^ui_");
    EXPECT_EQ(read->rollbackPointAutoAddMethod.getCurVal(), RollbackPointAutoAdd::on_text_line);
    EXPECT_EQ(read->rollbackPointsMax.getCurVal(), 5);
    EXPECT_EQ(read->backlog_current_speaker.getCurVal(), L"Aki");
    EXPECT_EQ(read->backlog_new_page_prefix.getCurVal(), L"* ");
    EXPECT_EQ(read->backlog_voice_button_offset.getCurVal().x, -4);
    EXPECT_EQ(read->backlog_voice_button_offset.getCurVal().y, 6);
    EXPECT_FALSE(read->backlog_overwrite_playing_voices.getCurVal());
    EXPECT_TRUE(read->autoApplyMask.getCurVal().use);
    EXPECT_EQ(read->autoApplyMask.getCurVal().mask_name, L"vignette");
    EXPECT_TRUE(read->autoApplyMask.getCurVal().mask_inverse);
    EXPECT_EQ(read->releaseUnusedMemoryAutoBound.getCurVal(), 5000000000ull);
    ASSERT_EQ(read->screenSpaceStack.getCurVal().size(), 2u);
    EXPECT_EQ(read->screenSpaceStack.getCurVal().back().name, L"menu");
    EXPECT_EQ(read->screenSpaceStack.getCurVal().back().source_parser_unique_id, 3);
    EXPECT_EQ(read->screenSpaceStack.getCurVal().back().created_at, L"/scripts/menu.txt:4");
    // Where the member's type can be compared, the whole container is held against the source
    // record, so a missing, extra or altered entry fails at once.
    EXPECT_EQ(read->touchFilterRange.getCurVal(), vars.touchFilterRange.getCurVal());
    ASSERT_EQ(read->btn_wait_group_prefixes.getCurVal().size(), 2u);
    EXPECT_EQ(read->btn_wait_group_prefixes.getCurVal().at(L"btn_").names, (std::unordered_set<std::wstring>{L"btn_a", L"btn_b"}));
    EXPECT_TRUE(read->btn_wait_group_prefixes.getCurVal().at(L"btn_").one_clicked);
    EXPECT_EQ(read->scripts_to_prevent_load.getCurVal(), vars.scripts_to_prevent_load.getCurVal());
    // The effect must exist before its name is read in the next check. It is there only because
    // the loader registered in SetUp recognised the element.
    ASSERT_TRUE(read->shader_auto_applied.getCurVal().shader);
    EXPECT_EQ(read->shader_auto_applied.getCurVal().shader->_name, L"sepia");
    EXPECT_EQ(read->shader_auto_applied.getCurVal().layer_max, 5);
    EXPECT_EQ(read->curBacklogUseTextboxName.getCurVal(), L"log_box");
    EXPECT_EQ(read->curUseTextareaName.getCurVal(), L"msg_box");
    EXPECT_FALSE(read->textOverflowAutoWait.getCurVal());
    EXPECT_EQ(read->textAutoWait.getCurVal(), TextAutoWaitMethod::method2);
    EXPECT_TRUE(read->textAutoNewline.getCurVal());
    EXPECT_FALSE(read->restoreReadOnContinue.getCurVal());
    EXPECT_EQ(read->animations.getCurVal().at(L"walk").tokens, vars.animations.getCurVal().at(L"walk").tokens);
    EXPECT_EQ(read->animations.getCurVal().at(L"walk").texture_filepaths.size(), 2u);
    EXPECT_EQ(read->animations.getCurVal().at(L"walk").cache_type, 2);
    EXPECT_EQ(read->customTextures.getCurVal(), vars.customTextures.getCurVal());
    EXPECT_EQ(read->voiceAutoRes.getCurVal().at(L"aki").next_number, 12);
    EXPECT_EQ(read->voiceAutoRes.getCurVal().at(L"aki").volume_on_var, L"on_aki");
    EXPECT_EQ(read->macros.getCurVal(), vars.macros.getCurVal());
    EXPECT_EQ(read->commandMacros.getCurVal(), vars.commandMacros.getCurVal());
    EXPECT_EQ(read->stringMacros.getCurVal(), vars.stringMacros.getCurVal());
    // Both states of the key must survive as separate entries; a reader keyed by the key name
    // alone would leave one.
    EXPECT_EQ(read->keyTriggers.getCurVal().at(L"vn_screen_space_main").at(L"f5").size(), 2u);
    EXPECT_EQ(read->keyTriggers.getCurVal().at(L"vn_screen_space_main").at(L"f5").at(TriggerKeyState::up).trigger_function,
              L"quickSave 320 180");
    EXPECT_FALSE(read->keyTriggersActive.getCurVal());
    EXPECT_EQ(read->input_locked_screenspaces.getCurVal(), vars.input_locked_screenspaces.getCurVal());
    EXPECT_EQ(read->events.getCurVal(), vars.events.getCurVal());
    // DATA only: the GLOBAL, TEMP_LOCAL and (outside the saveWrite state) TEMP_GLOBAL variables stay out.
    ASSERT_EQ(read->variables.getCurVal().size(), 2u);
    EXPECT_EQ(read->variables.getCurVal().at(L"score"), vars.variables.getCurVal().at(L"score"));
    EXPECT_EQ(read->variables.getCurVal().at(L"name"), vars.variables.getCurVal().at(L"name"));

    // Builds the text expected from the second writing: the first text with the red channel
    // changed from 127.5 to 127. The rest must come out the same.
    std::string rewritten = written;
    const std::string fraction = "windowClearColour.r=\"127.5\"";
    // Guards the replacement: std::string::replace throws when the position is npos, so a changed
    // number format has to end the test here.
    ASSERT_NE(rewritten.find(fraction), std::string::npos);
    rewritten.replace(rewritten.find(fraction), fraction.size(), "windowClearColour.r=\"127\"");
    EXPECT_EQ(Written(*read), rewritten);
}

// One case of the reader: a "SysVars" element and what the record read from it holds.
struct ReadCase
{
    const char* name;
    std::string sysVars;
    // Takes the record read from the case's text. std::function lets lambdas that capture nothing
    // and the one that captures the fresh record stand in the same array.
    std::function<void(const std::shared_ptr<SysVars>&)> check;
};

// Puts both arguments into the markup as they are, so quotes inside an attribute value must
// already be written as entities. Without children the Settings element is simply empty.
std::string WithSettings(const std::string& attributes, const std::string& children = {})
{
    return "<SysVars><Settings " + attributes + ">" + children + "</Settings></SysVars>";
}

// Has no Settings element unless the section brings one. The cases built with it still expect a
// record, so a missing Settings is not a failure.
std::string WithSection(const std::string& section) { return "<SysVars>" + section + "</SysVars>"; }

TEST_F(SysVarsSaveTest, TheReaderTakesWhatTheElementNamesAndKeepsTheRestOfAFreshRecord)
{
    // The yardstick for values that must stay untouched. One of the lambdas holds it by reference,
    // so it has to outlive the array.
    const SysVars fresh;
    const ReadCase cases[] = {
        {"a rollback maximum of 5", WithSettings(R"(rollbackPointsMax="5" rollbackPointAutoAddMethod="1")"),
         [](auto& r) {
             EXPECT_EQ(r->rollbackPointsMax.getCurVal(), 5);
             EXPECT_EQ(r->rollbackPointAutoAddMethod.getCurVal(), RollbackPointAutoAdd::on_text_line);
         }},
        {"missing attributes keep the fresh record's values", WithSettings(""),
         [&fresh](auto& r) {
             EXPECT_TRUE(r->allow_render.getCurVal());
             EXPECT_TRUE(r->use_depth_test.getCurVal());
             EXPECT_EQ(r->prevent_scripts_under_unique_id.getCurVal(), -1);
             EXPECT_EQ(r->default_walk_speed_ms_per_unit.getCurVal(), 100.f);
             EXPECT_EQ(r->windowClearColour.getCurVal().a, 255.f);
             EXPECT_TRUE(r->keyTriggersActive.getCurVal());
             EXPECT_TRUE(r->textOverflowAutoWait.getCurVal());
             EXPECT_TRUE(r->restoreReadOnContinue.getCurVal());
             EXPECT_EQ(r->textAutoWait.getCurVal(), TextAutoWaitMethod::none);
             // Compared with the fresh record and not with a fixed number. A missing
             // screenSpaceStack keeps the stack of a new record, whereas an element that is
             // present but empty makes the read fail, as a later test shows.
             EXPECT_EQ(r->screenSpaceStack.getCurVal().size(), fresh.screenSpaceStack.getCurVal().size());
             EXPECT_FALSE(r->shader_auto_applied.getCurVal().shader);
         }},
        {"a channel reads as a whole unsigned number",
         WithSettings(R"(windowClearColour.r="127.5" windowClearColour.g="-3" windowClearColour.b="300")"),
         [](auto& r) {
             // 127.5 loses its fraction, -3 becomes 0, and 300 stays 300, so there is no upper
             // limit of 255 here. The alpha is not named in the text and keeps the default 255.
             EXPECT_EQ(r->windowClearColour.getCurVal().r, 127.f);
             EXPECT_EQ(r->windowClearColour.getCurVal().g, 0.f);
             EXPECT_EQ(r->windowClearColour.getCurVal().b, 300.f);
             EXPECT_EQ(r->windowClearColour.getCurVal().a, 255.f);
         }},
        {"a group with no names",
         WithSettings("", R"(<btn_wait_group_prefixes><btn_wait_group_prefix prefix="b_" one_clicked="true"><names/></btn_wait_group_prefix></btn_wait_group_prefixes>)"),
         [](auto& r) {
             // Checked first because at() throws on a missing key. The ASSERT leaves only this
             // lambda, so the loop still goes on to the next case.
             ASSERT_EQ(r->btn_wait_group_prefixes.getCurVal().count(L"b_"), 1u);
             EXPECT_TRUE(r->btn_wait_group_prefixes.getCurVal().at(L"b_").names.empty());
             EXPECT_TRUE(r->btn_wait_group_prefixes.getCurVal().at(L"b_").one_clicked);
         }},
        {"three screen spaces in order, any element name",
         WithSettings("", R"(<screenSpaceStack><screenSpace name="a"/><other name="b" source_parser_unique_id="-1"/><screenSpace name="c" source_parser_unique_id="9"/></screenSpaceStack>)"),
         [](auto& r) {
             const auto& stack = r->screenSpaceStack.getCurVal();
             // Exactly three: the entries of the file replace the stack of a new record and are
             // not added to it. The middle one counts although its element is called "other".
             ASSERT_EQ(stack.size(), 3u);
             EXPECT_EQ(stack.front().name, L"a");
             EXPECT_EQ(std::next(stack.begin())->name, L"b");
             EXPECT_EQ(std::next(stack.begin())->source_parser_unique_id, -1);
             EXPECT_EQ(stack.back().source_parser_unique_id, 9);
         }},
        {"an empty message-box script is the path /", WithSettings(R"(sysMsgboxScript="")"),
         [](auto& r) { EXPECT_EQ(r->sysMsgboxScript.getCurVal().filepath_from_krw_top(), L"/"); }},
        {"tokens: a quoted blank stays, a bare blank splits, // ends the list",
         WithSection(R"(<Animations><animRes name="a" tokens="x &quot;b c&quot; y"/><animRes name="b" tokens="one two"/><animRes name="c" tokens="one //two three"/></Animations>)"),
         [](auto& r) {
             const auto& anims = r->animations.getCurVal();
             // The quoted token keeps its quotes, so its text is "b c" with the marks included. In
             // the third list the // starts a comment, and both "//two" and "three" are gone.
             EXPECT_EQ(anims.at(L"a").tokens, (std::vector<std::wstring>{L"x", L"\"b c\"", L"y"}));
             EXPECT_EQ(anims.at(L"b").tokens, (std::vector<std::wstring>{L"one", L"two"}));
             EXPECT_EQ(anims.at(L"c").tokens, (std::vector<std::wstring>{L"one"}));
         }},
        {"duplicate key triggers and event triggers: the later one wins",
         WithSection(R"(<InputTriggers><KeyTriggers>)"
                     R"(<KeyTrigger screenspace="s" key="a" keystate="0" trigger_function="one" created_at="x:1"/>)"
                     R"(<KeyTrigger screenspace="s" key="a" keystate="0" trigger_function="two" created_at="x:2"/>)"
                     R"(<KeyTrigger screenspace="s" key="a" keystate="3" trigger_function="three"/>)"
                     R"(</KeyTriggers></InputTriggers>)"
                     R"(<Events><Trigger event="e" trigger_on="1" cmd="first"/><Trigger event="e" trigger_on="1" cmd="second"/></Events>)"),
         [](auto& r) {
             const auto& key = r->keyTriggers.getCurVal().at(L"s").at(L"a");
             // Three elements make two entries: the two with state 0 share one slot, and the one
             // with state 3 has its own. The winner replaces the whole trigger, so its created_at
             // is x:2 along with the function "two".
             ASSERT_EQ(key.size(), 2u);
             EXPECT_EQ(key.at(TriggerKeyState::down).trigger_function, L"two");
             EXPECT_EQ(key.at(TriggerKeyState::down).created_at, L"x:2");
             EXPECT_EQ(r->events.getCurVal().at(L"e").size(), 1u);
             EXPECT_EQ(r->events.getCurVal().at(L"e").at(1), L"second");
         }},
        {"a foreign element inside Macros is a macro keyed by its regex",
         WithSection(R"(<Macros><info regex="a" result="1"/><something regex="b" result="2" created_at="y:1"/></Macros>)"),
         [](auto& r) {
             ASSERT_EQ(r->macros.getCurVal().size(), 2u);
             ASSERT_TRUE(r->macros.getCurVal().Find(L"b"));
             EXPECT_EQ(r->macros.getCurVal().Find(L"b")->result, L"2");
         }},
        {"a missing key state, trigger type or range reads 0",
         WithSection(R"(<Settings><touchFilterRange><info screenspace="t"/></touchFilterRange></Settings>)"
                     R"(<InputTriggers><KeyTriggers><KeyTrigger screenspace="s" key="a" trigger_function="x"/></KeyTriggers></InputTriggers>)"
                         R"(<Events><Trigger event="e" cmd="c"/></Events>)"),
         [](auto& r) {
             EXPECT_EQ(r->touchFilterRange.getCurVal().at(L"t"), 0);
             // State 0 is "down", so a trigger without a keystate attribute fires as a key press
             // and is not skipped, unlike one with a state outside the range.
             EXPECT_EQ(r->keyTriggers.getCurVal().at(L"s").at(L"a").at(TriggerKeyState::down).trigger_function, L"x");
             EXPECT_EQ(r->events.getCurVal().at(L"e").at(0), L"c");
         }},
        {"a macro of an empty key is kept",
         WithSection(R"(<Macros><info regex="" result="x"/><info regex="a" result="1"/></Macros>)"),
         [](auto& r) {
             ASSERT_TRUE(r->macros.getCurVal().Find(L""));
             EXPECT_EQ(r->macros.getCurVal().Find(L"")->result, L"x");
             EXPECT_TRUE(r->macros.getCurVal().Find(L"a"));
         }},
        {"a key state outside 0 to 4 skips its trigger",
         WithSection(R"(<InputTriggers><KeyTriggers><KeyTrigger screenspace="s" key="a" keystate="5" trigger_function="x"/></KeyTriggers></InputTriggers>)"),
         [](auto& r) { EXPECT_EQ(r->keyTriggers.getCurVal().count(L"s"), 0u); }},
        {"out-of-range numbers keep the fresh record's values",
         WithSettings(R"(save_text_method="300" prevent_scripts_under_unique_id="4294967296" default_walk_speed_ms_per_unit="nan" light_mode="x")"),
         [](auto& r) {
             // The refused numbers must not be wrapped into range: 4294967296 cut to 32 bits would
             // be 0, but the member stays -1. The word "nan" would parse as a float and is refused
             // too, which leaves the walk speed at 100.
             EXPECT_EQ(r->save_text_method.getCurVal(), SaveTextMethod::single_line);
             EXPECT_EQ(r->prevent_scripts_under_unique_id.getCurVal(), -1);
             EXPECT_EQ(r->default_walk_speed_ms_per_unit.getCurVal(), 100.f);
             EXPECT_EQ(r->light_mode.getCurVal(), 0);
         }},
        {"a message-box script that leaves the game's folders is refused",
         WithSettings(R"(sysMsgboxScript="/scripts/../../etc/passwd")"),
         [](auto& r) { EXPECT_TRUE(r->sysMsgboxScript.getCurVal().IsEmpty()); }},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<SysVars> read = Read(c.sysVars);
        // A null record ends the whole test, since the check would dereference it.
        ASSERT_TRUE(read);
        c.check(read);
    }
}

TEST_F(SysVarsSaveTest, OutOfRangeValuesAreErrorLinesNamingTheAttribute)
{
    const struct
    {
        // Each text breaks a limit in its own way: too large for the enum, too large for 32 bits,
        // not finite, and a path that climbs out. In "/a/../../b.txt" the first ".." cancels "a"
        // and the second goes above the top.
        std::string settings;
        const wchar_t* attribute;
    } cases[] = {
        {R"(save_text_method="300")", L"save_text_method"},
        {R"(prevent_scripts_under_unique_id="4294967296")", L"prevent_scripts_under_unique_id"},
        {R"(default_walk_speed_ms_per_unit="inf")", L"default_walk_speed_ms_per_unit"},
        {R"(sysMsgboxScript="/a/../../b.txt")", L"sysMsgboxScript"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        // Needed along with clearing the log. Reports are remembered between reads, and a
        // remembered one could keep a line from being written again, which would spoil the count
        // of one.
        ForgetReportedDataChecks();
        // A value out of range is reported but does not fail the read: the record must still come
        // back.
        ASSERT_TRUE(Read(WithSettings(c.settings)));
        // The quotes around the name make the match cover the whole attribute name, and the count
        // of one rules out both silence and a doubled report.
        EXPECT_EQ(log.Count(std::wstring(L"attribute '") + c.attribute + L"'"), 1u) << c.settings;
    }
}

TEST_F(SysVarsSaveTest, TheReaderFailsOnAMissingElementABrokenButtonGroupAndAnEmptyScreenSpaceStack)
{
    const struct
    {
        const char* name;
        std::string document;
        // A piece of the source expression that the failed check writes to the log. Renaming that
        // variable in the reader means changing it here as well.
        const wchar_t* line;
    } cases[] = {
        {"no SysVars", "<Other/>", L"sysVarsNode"},
        {"a foreign child of the button groups",
         WithSettings("", R"(<btn_wait_group_prefixes><btn_wait_group_prefix prefix="a"><names/></btn_wait_group_prefix><group prefix="b"><names/></group></btn_wait_group_prefixes>)"),
         L"btn_wait_group_prefix_node.name()"},
        {"a group without names", WithSettings("", R"(<btn_wait_group_prefixes><btn_wait_group_prefix prefix="a"/></btn_wait_group_prefixes>)"),
         L"names_node"},
        // Every lookup starts from the top of the stack: a game without one would crash.
        {"an empty screen-space stack", WithSettings("", "<screenSpaceStack/>"), L"screenSpaceStack.empty()"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        // Unlike a bad attribute, a broken structure gives no record at all. In the case of the
        // foreign child the first group is well formed, so it is the second element, "group", that
        // causes the refusal; the screen-space stack and the macros accept foreign names.
        EXPECT_FALSE(Read(c.document));
        EXPECT_TRUE(log.Contains(c.line));
        // The line must also name CreateFromData as the function where the check failed.
        EXPECT_TRUE(log.Contains(L"FUNCTION:CreateFromData"));
    }
}

TEST_F(SysVarsSaveTest, VariablesOfTheSavedRangesAloneAreWrittenAndEveryOneIsRead)
{
    const struct
    {
        const char* name;
        VNVarRange range;
        bool withTempGlobals;
        bool written;
    } cases[] = {
        {"DATA", VNVarRange::DATA, false, true},
        {"TEMP_GLOBAL without the option", VNVarRange::TEMP_GLOBAL, false, false},
        {"TEMP_GLOBAL with the option", VNVarRange::TEMP_GLOBAL, true, true},
        {"GLOBAL", VNVarRange::GLOBAL, true, false},
        {"TEMP_LOCAL", VNVarRange::TEMP_LOCAL, true, false},
        {"SYSTEM", VNVarRange::SYSTEM, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SysVars vars;
        vars.variables.setCurVal({{L"v", VNVar(5, c.range)}});
        // The saveWrite state is the option the cases speak of: it lets TEMP_GLOBAL variables into
        // the file. GLOBAL, TEMP_LOCAL and SYSTEM are tried with it on, to show that it does not
        // let them in.
        core->engineState = c.withTempGlobals ? EngineState::saveWrite : EngineState::normal;
        pugi::xml_document doc;
        ASSERT_TRUE(vars.SaveToData(doc));
        // Back to normal before the reading half, so that the state in force while writing has no
        // part in what is read.
        core->engineState = EngineState::normal;
        // Looking up a child of a missing node gives another empty node in pugixml, so the chain
        // is valid whether the writer leaves out the variable or the whole Variables element.
        EXPECT_EQ(static_cast<bool>(doc.child("SysVars").child("Variables").child("vnvar")), c.written);

        // The reader takes every range a document holds.
        pugi::xml_document planted;
        pugi::xml_node variables = planted.append_child("SysVars").append_child("Variables");
        // Written by the variable itself and not through SysVars::SaveToData, which would leave
        // out the ranges that are not saved and so could not make this document.
        ASSERT_TRUE(VNVar(5, c.range).SaveObjToData(variables, L"v"));
        const std::shared_ptr<SysVars> read = SysVars::CreateFromData(planted);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->variables.getCurVal().count(L"v"), 1u);
        EXPECT_EQ(read->variables.getCurVal().at(L"v"), VNVar(5, c.range));
    }

    // An element the variable reader cannot read is its default record, under its name.
    const std::shared_ptr<SysVars> read =
        Read(WithSection(R"(<Variables><vnvar name="broken"/></Variables>)"));
    ASSERT_TRUE(read);
    // The element has a name but no range and no value. It neither fails the read nor disappears:
    // the name is present, with a default VNVar behind it.
    ASSERT_EQ(read->variables.getCurVal().count(L"broken"), 1u);
    EXPECT_EQ(read->variables.getCurVal().at(L"broken"), VNVar());
}

} // namespace
