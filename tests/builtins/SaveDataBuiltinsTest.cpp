// The save-data built-ins on slots written by the game's own save, stored ciphered (the
// default) and plain (with settings_dev.xml): whether a slot exists, its thumbnail, its
// "Info" attributes, the variables saved in it, and a DATA variable written into it.

#include "BuiltinsFixture.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/VNVar.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "resources/XmlFile.h"
#include "support/EngineHarness.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/resource.h>

using namespace builtintest;
using namespace krw;

namespace {

const std::vector<std::wstring> kInvalidInput = {L"invalid input"};

// Files the process writes may grow no further than the limit while it lives (write
// fails with EFBIG): a slot file that cannot be written, although the process runs as root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_old);
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _old{};
    void (*_oldHandler)(int) = nullptr;
};

// true: plain slot documents (settings_dev.xml); false: ciphered ones.
class SaveDataBuiltinsTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
            engine.game.File("settings_dev.xml", "<Wendmark />");
        ASSERT_TRUE(engine.Init());
        Tick();
        ForgetReportedDataChecks();
        SysVars& vars = CoreHelper::SysVars();
        vars.variables.getCurVal().insert_or_assign(L"score", VNVar(10, VNVarRange::DATA));
        // The form of the save's date.
        vars.variables.getCurVal().insert_or_assign(L"vn_save_time_format", VNVar(L"%Y-%m-%d %H:%M", VNVarRange::DATA));
        VNVar items;
        items.range = VNVarRange::DATA;
        auto list = std::make_shared<Calc::ListToken>();
        list->elements.push_back(Calc::Token::CreateNumber(1));
        list->elements.push_back(Calc::Token::CreateString(L"two"));
        items.value = list;
        vars.variables.getCurVal().insert_or_assign(L"items", std::move(items));
        // As a game that loads does, a handler that lets rendering go on after a load.
        vars.events.setCurVal({{L"load", {{1, L"allowRender true"}}}});
        ASSERT_TRUE(Save(0));
        ASSERT_TRUE(Save(2));
    }

    void Tick()
    {
        engine.clock.AdvanceMs(20);
        engine.Core().Update();
    }
    static NFilepath Slot(int slot) { return NFilepath(L"SaveData/saveslot" + std::to_wstring(slot)); }
    static bool Save(int slot)
    {
        CGameStateMgr::SaveOptions options;
        options.take_screenshot = false;
        return CGameStateMgr::GetInstance().saveSaveData(Slot(slot), options);
    }
    std::string StoredName(int slot) const
    {
        return "SaveData/saveslot" + std::to_string(slot) + (GetParam() ? ".xml" : ".mcdat");
    }
    bool SlotFileExists(int slot) const { return engine.game.WrittenExists(StoredName(slot)); }
    static pugi::xml_document Document(int slot)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(
            doc, NFilepath(L"SaveData/saveslot" + std::to_wstring(slot) + L".xml")));
        return doc;
    }
    static void Write(const pugi::xml_document& doc, int slot)
    {
        ASSERT_TRUE(NHelperXML::SaveFile(doc, NFilepath(L"SaveData/saveslot" + std::to_wstring(slot) + L".xml")));
    }
    // The names of the slot's saved variables, in document order.
    static std::vector<std::string> VariableNames(int slot)
    {
        std::vector<std::string> names;
        // Held here: a temporary document would be gone before the loop reads its nodes.
        const auto document = Document(slot);
        for (pugi::xml_node element : document.child("SysVars").child("Variables").children())
            names.emplace_back(element.attribute("name").as_string());
        return names;
    }
    static size_t Count(const std::vector<std::string>& names, const std::string& name)
    {
        return size_t(std::count(names.begin(), names.end(), name));
    }

    Evaluation Eval(const std::wstring& expression)
    {
        Calc::VarParser& parser = CVarParserMgr::GetInstance().GetVarParser();
        Calc::TokenPtr value = parser.Parse(expression, true);
        return {std::move(value), parser.GetErrorInfos()};
    }
    void Check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(NHelper::toUtf8(row.expression));
            const Evaluation e = Eval(row.expression);
            EXPECT_EQ(Show(e.value), row.value);
            EXPECT_EQ(e.errors, row.errors);
        }
    }

    krwtest::EngineHarness engine;
    krwtest::LogCapture log;
};

TEST_P(SaveDataBuiltinsTest, SlotsTheSaveWrote)
{
    std::ofstream(engine.game.WritePath() / "SaveData" / "saveslot0.png") << "picture bytes";
    const std::wstring date = NHelper::fromUtf8(Document(2).child("Info").attribute("date").as_string());
    ASSERT_FALSE(date.empty());
    Check({
        {L"krSaveExists(2)", L"true"},
        {L"krSaveExists(2.7)", L"true"},
        {L"krSaveExists(0)", L"true"},
        {L"krSaveExists(5)", L"false"},
        {L"krSaveExists(-1)", L"INVALID", kInvalidInput},
        {L"krSaveExists(3000000000)", L"INVALID", kInvalidInput},
        {L"krSaveExists(\"2\")", L"INVALID", kInvalidInput},
        {L"krSaveExists()", L"INVALID", kInvalidInput},
        // The thumbnail in the engine's lower-case path form.
        {L"krSaveImagePath(0)", L"\"/savedata/saveslot0.png\""},
        {L"krSaveImagePath(2)", L"\"\""},
        {L"krSaveImagePath(5)", L"\"\""},
        {L"krSaveImagePath(0, 1)", L"INVALID", kInvalidInput},
        {L"krSaveInfo(2, \"date\")", L"\"" + date + L"\""},
        {L"krSaveInfo(2, \"Date\")", L"\"\""},
        {L"krSaveInfo(2, \"mood\")", L"\"\""},
        {L"krSaveInfo(5, \"date\")", L"\"\""},
        {L"krSaveInfo(2, 1)", L"INVALID", kInvalidInput},
        {L"krSaveInfo(2)", L"INVALID", kInvalidInput},
        {L"krSaveGetDataVar(2, \"score\")", L"10"},
        {L"krSaveGetDataVar(2.9, \"items\")", L"[1, \"two\"]"},
        {L"krSaveGetDataVar(2, \" score\")", L"\"\""},
        {L"krSaveGetDataVar(2, \"nothing\")", L"\"\""},
        {L"krSaveGetDataVar(5, \"score\")", L"\"\""},
        {L"krSaveGetDataVar(-1, \"score\")", L"INVALID", kInvalidInput},
        // A slot that is not there: UNDEFINED, which fails the expression without a text;
        // no file is made.
        {L"krSaveSetDataVar(5, \"x\", 1)", L"INVALID"},
        {L"krSaveSetDataVar(2, \"x\")", L"INVALID", kInvalidInput},
        {L"krSaveSetDataVar(2, 1, 1)", L"INVALID", kInvalidInput},
    });
    EXPECT_FALSE(SlotFileExists(5));
    EXPECT_FALSE(engine.game.WrittenExists("SaveData/saveslot5.xml"));
}

TEST_P(SaveDataBuiltinsTest, SetThenGetThenLoad)
{
    Check({
        {L"krSaveSetDataVar(2, \"bonus\", 7)", L"true"},
        {L"krSaveGetDataVar(2, \"bonus\")", L"7"},
        // A name the slot held: one more element at the end; the getter reads the first.
        {L"krSaveSetDataVar(2, \"score\", \"high\")", L"true"},
        {L"krSaveGetDataVar(2, \"score\")", L"10"},
    });
    std::vector<std::string> names = VariableNames(2);
    EXPECT_EQ(Count(names, "score"), 2u);
    EXPECT_EQ(names.back(), "score");
    for (int i = 0; i < 10; ++i)
        Check({{L"krSaveSetDataVar(2, \"score\", " + std::to_wstring(i) + L")", L"true"}});
    names = VariableNames(2);
    EXPECT_EQ(Count(names, "score"), 12u);
    EXPECT_EQ(Count(names, "bonus"), 1u);
    Check({{L"krSaveGetDataVar(2, \"score\")", L"10"}});

    // The running game is untouched; loading the slot brings the values in, the last of a name.
    EXPECT_EQ(CoreHelper::SysVars().variables.getCurVal().at(L"score").GetNumber(), 10.0);
    ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(Slot(2), CGameStateMgr::LoadOptions()));
    Tick();
    const SysVars::UserVars& loaded = CoreHelper::SysVars().variables.getCurVal();
    EXPECT_EQ(loaded.at(L"score").GetNumber(), 9.0);
    EXPECT_EQ(loaded.at(L"score").range, VNVarRange::DATA);
    EXPECT_EQ(loaded.at(L"bonus").GetNumber(), 7.0);
}

TEST_P(SaveDataBuiltinsTest, DocumentsFromElsewhere)
{
    // Two elements of one name with an unreadable third, as another writer may leave them.
    pugi::xml_document doc = Document(2);
    pugi::xml_node variables = doc.child("SysVars").child("Variables");
    variables.remove_children();
    ASSERT_TRUE(VNVar(1, VNVarRange::DATA).SaveObjToData(variables, L"v"));
    ASSERT_TRUE(VNVar(L"between", VNVarRange::DATA).SaveObjToData(variables, L"w"));
    ASSERT_TRUE(VNVar(2, VNVarRange::DATA).SaveObjToData(variables, L"v"));
    ASSERT_TRUE(VNVar(3, VNVarRange::DATA).SaveObjToData(variables, L"bad"));
    variables.last_child().child("value").attribute("type").set_value("77");
    Write(doc, 2);

    Check({
        // The first element of a name.
        {L"krSaveGetDataVar(2, \"v\")", L"1"},
        {L"krSaveGetDataVar(2, \"w\")", L"\"between\""},
        // Unreadable: the reader's line, and its default record's UNDEFINED fails the call.
        {L"krSaveGetDataVar(2, \"bad\")", L"INVALID"},
    });
    EXPECT_TRUE(log.Contains(L"vnvar: 'bad', type: 77"));

    Check({{L"krSaveSetDataVar(2, \"v\", 3)", L"true"}, {L"krSaveGetDataVar(2, \"v\")", L"1"}});
    EXPECT_EQ(VariableNames(2), (std::vector<std::string>{"v", "w", "v", "bad", "v"}));
}

// A slot document that lacks "Variables", or "SysVars" as well, is given the element the
// value goes into: "true" stands for a value that was stored, and reads back.
TEST_P(SaveDataBuiltinsTest, AValueGoesIntoTheElementsItNeeds)
{
    const struct
    {
        const char* name;
        const char* removed;
    } cases[] = {{"no Variables", "Variables"}, {"no SysVars", "SysVars"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc = Document(0);
        if (std::string_view(c.removed) == "SysVars")
            ASSERT_TRUE(doc.remove_child("SysVars"));
        else
            ASSERT_TRUE(doc.child("SysVars").remove_child("Variables"));
        Write(doc, 4);
        Check({
            {L"krSaveGetDataVar(4, \"bonus\")", L"\"\""},
            {L"krSaveSetDataVar(4, \"bonus\", 5)", L"true"},
            {L"krSaveGetDataVar(4, \"bonus\")", L"5"},
        });
        EXPECT_EQ(VariableNames(4), (std::vector<std::string>{"bonus"}));
    }
}

TEST_P(SaveDataBuiltinsTest, WhatCannotBeWrittenIsNotWritten)
{
    const std::string before = engine.game.ReadWritten(StoredName(2));
    // Lists nested past the container limit: the variable writer refuses them.
    auto deep = std::make_shared<Calc::ListToken>();
    for (int i = 0; i <= Calc::MaxContainerNesting + 1; ++i)
    {
        auto outer = std::make_shared<Calc::ListToken>();
        outer->elements.push_back(deep);
        deep = outer;
    }
    VNVar var;
    var.range = VNVarRange::DATA;
    var.value = deep;
    CoreHelper::SysVars().variables.getCurVal().insert_or_assign(L"deep", std::move(var));
    Check({{L"krSaveSetDataVar(2, \"deep\", deep)", L"false"}});
    EXPECT_TRUE(log.Contains(L"could not save: '/savedata/saveslot2.xml'\n("));
    EXPECT_TRUE(log.Contains(L"process_krSaveSetDataVar)"));
    EXPECT_EQ(engine.game.ReadWritten(StoredName(2)), before);

    // A file that cannot be written: the old one stays whole.
    log.Clear();
    {
        FileSizeLimit limit(64);
        Check({{L"krSaveSetDataVar(2, \"bonus\", 1)", L"false"}});
    }
    EXPECT_TRUE(log.Contains(L"could not save: '/savedata/saveslot2.xml'"));
    EXPECT_EQ(engine.game.ReadWritten(StoredName(2)), before);
    Check({{L"krSaveGetDataVar(2, \"bonus\")", L"\"\""}});
}

INSTANTIATE_TEST_SUITE_P(StoredAs, SaveDataBuiltinsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Ciphered"; });

} // namespace
