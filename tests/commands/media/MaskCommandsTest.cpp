// The commands that bind objects to a mask object, run through the dispatcher in the
// sprite scene: at once and inverted, a name that is no mask, and the automatic binding of
// objects added later.

#include "commands/media/MediaCommandsFixture.h"

#include "components/Mask.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"

using namespace krw;
using namespace mediatest;

namespace {

class MaskCommandsTest : public MediaCommandsFixture
{
protected:
    void SetUp() override
    {
        MediaCommandsFixture::SetUp();
        Image("room.png", 8, 8, {200, 100, 50, 255});
        Image("circle.png", 8, 8, {255, 255, 255, 255});
        _bg = Background(L"bg", "room.png");
        ASSERT_TRUE(_bg);
        _m1 = Add(L"m1", spritetest::MakeTexture(8, 8, [](int, int) { return spritetest::Rgba(255, 255, 255, 255); }),
                  0, 0, {0.f, 0.f, 1.f, 1.f}, NType::mask);
    }

    static CMask& Mask(NObj& obj) { return *obj.GetAbstractState().FindComponent<CMask>(); }
    static const SysVars::AutoApplyMask& AutoMask() { return CoreHelper::SysVars().autoApplyMask.getCurVal(); }

    std::shared_ptr<NObj> _bg;
    std::shared_ptr<NObj> _m1;
};

TEST_F(MaskCommandsTest, ApplyingBindsTheMaskNormallyOrInverted)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        bool bound;
        int32_t applyType;
        const wchar_t* errorLine;
    } cases[] = {
        {L"applyMask bg m1", CMD_OK, true, CMask::kApplyNormal, nullptr},
        {L"applyMask2 bg m1", CMD_OK, true, CMask::kApplyInverted, nullptr},
        {L"applyMask bg nosuch", CMD_ERROR, false, 0, L"mask does not exist. name: 'nosuch'"},
        {L"applyMask bg bg", CMD_FAILED_HANDLED, false, 0,
         L"name:'bg' is being used by different ntype! (actual: bg) (search_range: mask)"},
        // No object of the list: nothing to bind, and the mask is still looked for.
        {L"applyMask nobody m1", CMD_OK, false, 0, nullptr},
        {L"applyMask nobody nosuch", CMD_ERROR, false, 0, L"mask does not exist. name: 'nosuch'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Mask(*_bg).mask_obj.reset();
        Mask(*_bg).mask_name.clear();
        Mask(*_bg).apply_type = CMask::kApplyNormal;
        _log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(Mask(*_bg).mask_obj, c.bound ? _m1 : nullptr);
        EXPECT_EQ(Mask(*_bg).mask_name, c.bound ? L"m1" : L"");
        EXPECT_EQ(Mask(*_bg).apply_type, c.applyType);
        if (c.errorLine)
        {
            EXPECT_EQ(_log.Count(c.errorLine), 1u);
        }
    }
    // The missing mask names the handler where it was found missing.
    _log.Clear();
    ASSERT_EQ(Run(L"applyMask bg nosuch"), CMD_ERROR);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"mask does not exist. name: 'nosuch'", L"Execute_applyMask"));
}

TEST_F(MaskCommandsTest, TheMaskNameIsEvaluatedOnce)
{
    // x holds text that names m1 only when evaluated a second time.
    CoreHelper::SysVars().variables.getCurVal()[L"y"] = VNVar(L"m1", VNVarRange::DATA);
    CoreHelper::SysVars().variables.getCurVal()[L"x"] = VNVar(L"{{y}}", VNVarRange::DATA);
    EXPECT_EQ(Run(L"applyMask bg {{x}}"), CMD_ERROR);
    EXPECT_EQ(Mask(*_bg).mask_obj, nullptr);
    EXPECT_EQ(Run(L"applyMask bg {{y}}"), CMD_OK);
    EXPECT_EQ(Mask(*_bg).mask_obj, _m1);
}

TEST_F(MaskCommandsTest, AutomaticBindingReachesObjectsAddedAfterwards)
{
    EXPECT_EQ(Run(L"autoApplyMask2 true m1"), CMD_OK);
    EXPECT_EQ(Mask(*_bg).mask_obj, nullptr) << "objects there before stay unbound";
    const std::shared_ptr<NObj> later = Background(L"later", "room.png");
    ASSERT_TRUE(later);
    EXPECT_EQ(Mask(*later).mask_obj, _m1);
    EXPECT_EQ(Mask(*later).apply_type, CMask::kApplyInverted);

    EXPECT_EQ(Run(L"autoApplyMask false"), CMD_OK);
    EXPECT_FALSE(AutoMask().use);
    EXPECT_EQ(AutoMask().mask_name, L"");
    EXPECT_TRUE(AutoMask().mask_inverse) << "kept for the next binding";
    const std::shared_ptr<NObj> free = Background(L"free", "room.png");
    EXPECT_EQ(Mask(*free).mask_obj, nullptr);

    EXPECT_EQ(Run(L"autoApplyMask true m1"), CMD_OK);
    EXPECT_TRUE(AutoMask().use);
    EXPECT_EQ(AutoMask().mask_name, L"m1");
    EXPECT_FALSE(AutoMask().mask_inverse);

    const struct
    {
        const wchar_t* line;
        CommandResult result;
    } refused[] = {
        {L"autoApplyMask yes m1", CMD_INVALID_TOKENS},
        {L"autoApplyMask true", CMD_INVALID_TOKENS},
        {L"autoApplyMask TRUE m1", CMD_INVALID_TOKENS},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_TRUE(AutoMask().use);
        EXPECT_EQ(AutoMask().mask_name, L"m1");
    }
}

} // namespace
