/*
 * Checks how the name held in curUseTextareaName is resolved to a textbox. The test starts an
 * engine, puts two NTextbox objects of different types and one Picture into the object tree, then
 * sets each name in turn and asks GetCurTextbox. An empty name, an unknown name and the picture's
 * name all give null, but only the picture's is logged as a type mismatch.
 */
#include "gamestate/SysVars.h"

#include "components/Node.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/StateObj.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"
#include "text/NTextbox.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

struct PictureState : NState_Abstract
{
};

class Picture : public StateObj<PictureState>
{
public:
    explicit Picture(const std::wstring& name) : StateObj(NType::cg, name) {}
};

void AddToTree(const std::shared_ptr<NObj>& obj)
{
    // The object joins the node of the PUSH state, so the engine must have started before this is
    // called.
    CoreHelper::Entities().pRoot->GetState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj);
}

TEST(CurTextboxTest, TheCurrentTextboxIsATextOrTextboxObjectOfThatName)
{
    krwtest::ResourceEngine engine;
    ASSERT_TRUE(engine.Started());
    const auto textbox = std::make_shared<NTextbox>(NType::textbox, L"msg", 100, 100);
    const auto text = std::make_shared<NTextbox>(NType::text, L"line", -1, -1);
    AddToTree(textbox);
    AddToTree(text);
    AddToTree(std::make_shared<Picture>(L"pic"));

    const struct
    {
        const wchar_t* name;
        std::shared_ptr<NTextbox> expected;
        bool mismatchLine;
    } cases[] = {
        {L"", nullptr, false},
        {L"nobody", nullptr, false},
        {L"pic", nullptr, true},
        {L"msg", textbox, false},
        {L"line", text, false},
    };
    SysVars& vars = CoreHelper::SysVars();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        // Renewed for each name, so a mismatch line counts only for the case that caused it.
        krwtest::LogCapture log;
        vars.curUseTextareaName.setCurVal(c.name);
        EXPECT_EQ(vars.GetCurTextbox(), c.expected);
        EXPECT_EQ(log.Count(L"name:'pic' is being used by different ntype!"), c.mismatchLine ? 1u : 0u);
    }
    vars.curUseTextareaName.setCurVal(L"");
}

} // namespace
