// The textbox appearance commands: the skin picture under a textbox, the wait icon's slot,
// the flow effect's strength, revealing a text again and repeating it.

#include "commands/entity/TextCommandsFixture.h"

#include "components/Node.h"
#include "components/Transform.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "resources/NFilepath.h"
#include "sprites/NSprite.h"
#include "text/FontMgr.h"

#include <algorithm>

using namespace krw;
using namespace texttest;

namespace {

// Loads the mono font once per test and adds two helpers: Children reads what the commands hung
// under a textbox, and Fetched repeats a command until its picture has been loaded.
class TextAppearanceCommandsTest : public TextCommandsFixture
{
protected:
    void SetUp() override
    {
        TextCommandsFixture::SetUp();
        // The redisplay test names this font in a `text` command that goes through plain Run,
        // where nothing would repeat a command waiting for a fetch. The font is therefore in the
        // manager beforehand.
        ASSERT_TRUE(CFontMgr::GetInstance().GetResource(NFilepath(L"Fonts/DejaVuSansMono.ttf"), LIFETIME_DEFAULT));
    }
    // The living children of that name under the textbox.
    static std::vector<std::shared_ptr<NObj>> Children(NTextbox& textbox, const std::wstring& name)
    {
        std::vector<std::shared_ptr<NObj>> found;
        // Null entries and dead objects are passed over, and the child order is kept, so the
        // caller can look for the newest skin at the back.
        for (const std::shared_ptr<NObj>& child : textbox.GetState().FindComponent<CNode>()->GetChildren())
            if (child && child->IsAlive() && child->GetName() == name)
                found.push_back(child);
        return found;
    }
    // A command run again as the parser does while it waits for a fetch.
    CommandResult Fetched(const std::wstring& line)
    {
        CommandResult result = Run(line);
        // At most 20 repeats: a fetch that never finishes comes back as CMD_WAIT_FETCH and fails
        // the caller's comparison instead of hanging the test.
        for (int i = 0; i < 20 && result == CMD_WAIT_FETCH; ++i)
        {
            EXPECT_TRUE(_engine.DrainWorker());
            // The parser runs the segment again once the loader is idle.
            Resume();
            result = Run(line);
        }
        return result;
    }
};

// All rows run against one textbox, so skins pile up: the four good rows leave four children named
// msg_skin, and the failing rows after them must still find those four.
TEST_F(TextAppearanceCommandsTest, Skins)
{
    std::shared_ptr<NTextbox> msg = MakeTextbox(L"msg", 400, 100);
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        // Zoom is in percent. Without one it is 100 on both axes, a single value counts for both
        // (50% gives 50 and 50), and two values set x and y apart. Failing rows leave these fields
        // at zero, unread.
        float x = 0, y = 0, zoomX = 0, zoomY = 0;
    } cases[] = {
        {L"textboxSkin room.png 0 0", CMD_OK, 0, 0, 100, 100},
        {L"textboxSkin room.png 0 0 50%", CMD_OK, 0, 0, 50, 50},
        {L"textboxSkin room.png 0 0 50% 80%", CMD_OK, 0, 0, 50, 80},
        {L"textboxSkin msg room.png -8 12 150%", CMD_OK, -8, 12, 150, 150},
        {L"textboxSkin room.png 0", CMD_INVALID_TOKENS},
        {L"textboxSkin room.png 0 top", CMD_INVALID_TOKENS},
        {L"textboxSkin msg missing.png 0 0", CMD_FAILED_HANDLED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // The list holds shared pointers, so the comparisons below ask for the very same objects,
        // not for equal looking ones.
        const auto before = Children(*msg, L"msg_skin");
        ASSERT_EQ(Run(c.line), c.result);
        const auto skins = Children(*msg, L"msg_skin");
        if (c.result != CMD_OK)
        {
            EXPECT_EQ(skins, before) << "a failed line leaves the skins";
            continue;
        }
        // Each skin is added beside the earlier ones, which stay.
        ASSERT_EQ(skins.size(), before.size() + 1);
        // Comparing over the length of `before` stays in range only because the size check above
        // has ended the test if `skins` were shorter.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), skins.begin()));
        ASSERT_EQ(skins.back()->GetNType(), NType::cg);
        // The static cast checks nothing itself; it relies on the type check in the line above.
        const CTransform& transform = *std::static_pointer_cast<NSprite>(skins.back())->GetState().FindComponent<CTransform>();
        const CTransform::Vector3 at = transform.GetPositionAtCreateOrigin();
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_FLOAT_EQ(at.y, c.y);
        // No argument sets the depth: it is -1 for every row.
        EXPECT_FLOAT_EQ(transform.GetPositionXYR().z, -1.f);
        EXPECT_FLOAT_EQ(transform.GetScalePercent().x, c.zoomX);
        EXPECT_FLOAT_EQ(transform.GetScalePercent().y, c.zoomY);
    }
}

TEST_F(TextAppearanceCommandsTest, WaitIcons)
{
    std::shared_ptr<NTextbox> msg = MakeTextbox(L"msg", 400, 100);
    // A second textbox that is not current, to show at the end that lines without a name reach
    // only the current one.
    MakeTextbox(L"other", 400, 100, 20, L"DejaVuSansMono.ttf", NType::textbox, false);
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        int32_t type = {};
        // Offsets are whole numbers rounded down, not cut towards zero: 10.7 becomes 10 and -2.5
        // becomes -3.
        CoreMath::Vector2<float> offset = {};
    } cases[] = {
        {L"textWaitIcon btn_a.png 10 20", CMD_OK, 0, {10, 20}},
        {L"textWaitIcon 1 btn_a.png 10 20", CMD_OK, 1, {10, 20}},
        {L"textWaitIcon msg 1 btn_b.png 10.7 -2.5", CMD_OK, 1, {10, -3}},
        {L"textWaitIcon msg btn_b.png 4 x", CMD_INVALID_TOKENS},
        {L"textWaitIcon 1 btn_a.png 10", CMD_INVALID_TOKENS},
        {L"textWaitIcon missing.png 10 20", CMD_INVALID_TOKENS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Emptied for each row, so a refused line can be seen to add nothing and a good one to add
        // exactly one icon.
        msg->GetState().waitIcons.clear();
        ASSERT_EQ(Fetched(c.line), c.result);
        if (c.result != CMD_OK)
        {
            EXPECT_TRUE(msg->GetState().waitIcons.empty());
            continue;
        }
        ASSERT_EQ(msg->GetState().waitIcons.size(), 1u);
        // The list is not indexed by the position type: an icon of type 1 still stands at index 0
        // when it is the only one.
        const WaitIconInfo& icon = msg->GetState().waitIcons[0];
        EXPECT_EQ(icon.position_type, c.type);
        EXPECT_EQ(icon.offset, c.offset);
        EXPECT_NE(icon.icon_sprite, nullptr);
    }
    EXPECT_TRUE(Textbox(L"other")->GetState().waitIcons.empty());
    // Telling the textbox's name from a picture asks quietly: no line about a missing "msg".
    for (const krwtest::LogCapture::Line& line : _log.Lines())
    {
        if (line.type == LogType::Error)
        {
            EXPECT_EQ(line.text.find(L"images/msg"), std::wstring::npos) << NHelper::toUtf8(line.text);
        }
    }
}

TEST_F(TextAppearanceCommandsTest, FlowRepeatAndRedisplay)
{
    std::shared_ptr<NTextbox> msg = MakeTextbox(L"msg", 400, 100);
    // A number below the range gives CMD_ERROR and a log line, while a word that is no number
    // gives CMD_INVALID_TOKENS. Zero is the lowest strength accepted.
    EXPECT_EQ(Run(L"textFlowEffect -1"), CMD_ERROR);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"[Execute_textFlowEffect] strength needs to be at least 0. provided: -1",
                                    L"Execute_textFlowEffect"));
    // Nothing has set the strength yet, so 8 is what a new textbox starts with, and the refused -1
    // has not replaced it.
    EXPECT_EQ(msg->GetState().textFlowStrength, 8);
    EXPECT_EQ(Run(L"textFlowEffect soft"), CMD_INVALID_TOKENS);
    EXPECT_EQ(Run(L"textFlowEffect 0"), CMD_OK);
    EXPECT_EQ(msg->GetState().textFlowStrength, 0);

    EXPECT_EQ(Run(L"textRepeat maybe"), CMD_INVALID_TOKENS);
    EXPECT_EQ(Run(L"textRepeat true"), CMD_OK);
    EXPECT_TRUE(msg->GetState().repeat_display);
    EXPECT_EQ(Run(L"textRepeat msg false"), CMD_OK);
    EXPECT_FALSE(msg->GetState().repeat_display);

    // A text object shows at once; shown again it is revealed at the reading speed.
    Vars().variables.pushCurVal().insert_or_assign(L"vn_sysTextSpeed", VNVar(50, VNVarRange::SYSTEM));
    ASSERT_EQ(Run(L"text label 10 10 0 DejaVuSansMono.ttf 20 \"one two three\""), CMD_OK);
    std::shared_ptr<NTextbox> label = Textbox(L"label");
    Frame();
    ASSERT_FALSE(label->IsRevealingText());
    // The command alone does not show the reveal: the flag below is still clear right after it,
    // and the text is seen being revealed only after the next Frame.
    ASSERT_EQ(Run(L"textRedisplay label"), CMD_OK);
    EXPECT_FALSE(label->GetState().has_text_speed);
    Frame();
    EXPECT_TRUE(label->IsRevealingText());
}

} // namespace
