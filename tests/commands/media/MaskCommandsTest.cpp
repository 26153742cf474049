// The mask commands, run through the dispatcher in the sprite scene: making and replacing
// a mask object, binding objects to one at once and inverted, a name that is no mask, and
// the automatic binding of objects added later.

#include "commands/media/MediaCommandsFixture.h"

#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "sprites/effects/NMask.h"

using namespace krw;
using namespace mediatest;

namespace {

// Holds a background `bg` to bind and a ready mask `m1`. The tests run command lines, then read
// the binding from the CMask component of `bg`, or the automatic setting from the system
// variables.
class MaskCommandsTest : public MediaCommandsFixture
{
protected:
    void SetUp() override
    {
        MediaCommandsFixture::SetUp();
        Image("room.png", 8, 8, {200, 100, 50, 255});
        Image("circle.png", 8, 8, {255, 255, 255, 255});
        Image("ring.png", 8, 8, {0, 255, 0, 255});
        // Has the colour of ring.png but half its width and height. Used as the overlay of the 8
        // by 8 circle.png, ring.png is accepted and dot.png is refused.
        Image("dot.png", 4, 4, {0, 255, 0, 255});
        _bg = Background(L"bg", "room.png");
        ASSERT_TRUE(_bg);
        // Built directly with NType::mask rather than through the `mask` command, so the binding
        // tests do not depend on that command working.
        _m1 = Add(L"m1", spritetest::MakeTexture(8, 8, [](int, int) { return spritetest::Rgba(255, 255, 255, 255); }),
                  0, 0, {0.f, 0.f, 1.f, 1.f}, NType::mask);
    }

    // Dereferences without a check, so the object must carry a CMask. The reference is to the live
    // component, which lets a test clear a binding as well as read it.
    static CMask& Mask(NObj& obj) { return *obj.GetAbstractState().FindComponent<CMask>(); }
    // Looks the current value up again at each call, so a check made after a command sees what
    // that command stored.
    static const SysVars::AutoApplyMask& AutoMask() { return CoreHelper::SysVars().autoApplyMask.getCurVal(); }

    std::shared_ptr<NObj> _bg;
    // Keeps the first mask reachable after another object has taken its name, so its state can
    // still be examined.
    std::shared_ptr<NObj> _m1;
};

TEST_F(MaskCommandsTest, MaskMakesAMaskObject)
{
    // After the name and picture come x, y and r, then an optional overlay and `on_camera`, which
    // is recognised with or without an overlay before it. It changes the camera value from 2 to 1.
    // `mask0` differs from `mask` in starting at alpha 0. A fraction is cut, so 1.5 gives x = 1.
    // The name `bg` already belongs to an object that is no mask, which fails differently from a
    // missing picture.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* name;
        float x, y, r;
        int32_t camera;
        float alpha;
        // nullptr means that no mask may exist after the line, while an empty string means a mask
        // without an overlay.
        const wchar_t* overlay;
    } cases[] = {
        {L"mask ma circle.png 640 360 10", CMD_OK, L"ma", 640, 360, 10, 2, 255, L""},
        {L"mask0 mb circle.png 640 360 10", CMD_OK, L"mb", 640, 360, 10, 2, 0, L""},
        {L"mask mc circle.png 0 0 0 on_camera", CMD_OK, L"mc", 0, 0, 0, 1, 255, L""},
        {L"mask md circle.png 0 0 0 ring.png on_camera", CMD_OK, L"md", 0, 0, 0, 1, 255, L"ring.png"},
        {L"mask me circle.png 1.5 0 0", CMD_OK, L"me", 1, 0, 0, 2, 255, L""},
        {L"mask mf circle.png x 0 0", CMD_INVALID_TOKENS, L"mf", 0, 0, 0, 0, 0, nullptr},
        {L"mask mg nosuch.png 0 0 0", CMD_ERROR, L"mg", 0, 0, 0, 0, 0, nullptr},
        {L"mask mh circle.png 0 0 0 dot.png", CMD_ERROR, L"mh", 0, 0, 0, 0, 0, nullptr},
        {L"mask bg circle.png 0 0 0", CMD_FAILED_HANDLED, L"bg", 0, 0, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(RunFetched(c.line), c.result);
        // For `bg` the lookup finds the background, and the cast turns it into null because it is
        // no NMask. That row is therefore checked like those where no object was made.
        const auto mask = std::dynamic_pointer_cast<NMask>(Find(c.name));
        // Checks both directions: an accepted line must have made a mask and a refused one must
        // not have.
        ASSERT_EQ(mask != nullptr, c.overlay != nullptr);
        // The remaining columns of a refused row are fillers and are not compared.
        if (!mask)
            continue;
        const NState_Abstract& state = mask->GetAbstractState();
        const CTransform& transform = *state.FindComponent<CTransform>();
        EXPECT_EQ(transform.GetPositionAtCreateOrigin().x, c.x);
        EXPECT_EQ(transform.GetPositionAtCreateOrigin().y, c.y);
        EXPECT_EQ(transform.GetR(), c.r);
        // The size comes from circle.png, 8 by 8, and stays the same with an overlay.
        EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3<float>{8.f, 8.f, 0.f}));
        EXPECT_EQ(state.FindComponent<CRenderable>()->_camera_relationship, c.camera);
        EXPECT_EQ(state.FindComponent<CColour>()->GetColour().a, c.alpha);
        EXPECT_EQ(mask->mask_overlay_filepath_or_anim_name, c.overlay);
        EXPECT_TRUE(mask->IsAlive());
    }
}

TEST_F(MaskCommandsTest, ASecondMaskReplacesTheFirstWhileBoundObjectsKeepTheirs)
{
    // The binding has to exist before the replacement, since the test is about what happens to it
    // then.
    ASSERT_EQ(Run(L"applyMask bg m1"), CMD_OK);
    ASSERT_EQ(RunFetched(L"mask m1 ring.png 0 0 0"), CMD_OK);
    const std::shared_ptr<NObj> replacing = Find(L"m1");
    ASSERT_TRUE(std::dynamic_pointer_cast<NMask>(replacing));
    // `_m1` and the binding still share ownership of the old mask, so it is not destroyed; IsAlive
    // reports that it has left play, which is a separate matter from its memory.
    EXPECT_FALSE(_m1->IsAlive());
    EXPECT_EQ(Mask(*_bg).mask_obj, _m1) << "the bound object keeps the old mask";
    // A mask that cannot be made leaves the one there.
    EXPECT_EQ(RunFetched(L"mask m1 circle.png 0 0 0 dot.png"), CMD_ERROR);
    // The picture itself is fine here and the overlay is what fails, so the old mask may be
    // removed only once the whole line is known to succeed.
    EXPECT_EQ(Find(L"m1"), replacing);
    EXPECT_TRUE(replacing->IsAlive());
}

TEST_F(MaskCommandsTest, ApplyingBindsTheMaskNormallyOrInverted)
{
    // A missing name gives CMD_ERROR and an object of another type gives CMD_FAILED_HANDLED, with
    // different messages. Where errorLine is null, the log is not examined.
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
        // Unbinds `bg` by hand, so that a failed row cannot pass or fail on the binding of an
        // earlier one. Failed rows expect an apply type of 0, which relies on kApplyNormal being
        // 0.
        Mask(*_bg).mask_obj.reset();
        Mask(*_bg).mask_name.clear();
        Mask(*_bg).apply_type = CMask::kApplyNormal;
        // Cleared for every row, because two rows expect the same message and the count below must
        // be exactly one.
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
    // One evaluation turns {{x}} into the text {{y}}, and no mask has that name. A second
    // evaluation would reach m1 and the line would wrongly succeed.
    EXPECT_EQ(Run(L"applyMask bg {{x}}"), CMD_ERROR);
    EXPECT_EQ(Mask(*_bg).mask_obj, nullptr);
    // Shows that the variable y does lead to m1, so the failure above comes from the missing
    // second evaluation and not from a bad variable.
    EXPECT_EQ(Run(L"applyMask bg {{y}}"), CMD_OK);
    EXPECT_EQ(Mask(*_bg).mask_obj, _m1);
}

TEST_F(MaskCommandsTest, AutomaticBindingReachesObjectsAddedAfterwards)
{
    EXPECT_EQ(Run(L"autoApplyMask2 true m1"), CMD_OK);
    EXPECT_EQ(Mask(*_bg).mask_obj, nullptr) << "objects there before stay unbound";
    // The binding happens while the object is being added; no further command is run before the
    // check.
    const std::shared_ptr<NObj> later = Background(L"later", "room.png");
    ASSERT_TRUE(later);
    EXPECT_EQ(Mask(*later).mask_obj, _m1);
    EXPECT_EQ(Mask(*later).apply_type, CMask::kApplyInverted);

    // Switching off needs no mask name. It clears the flag and the stored name but leaves the
    // inversion as the earlier autoApplyMask2 set it.
    EXPECT_EQ(Run(L"autoApplyMask false"), CMD_OK);
    EXPECT_FALSE(AutoMask().use);
    EXPECT_EQ(AutoMask().mask_name, L"");
    EXPECT_TRUE(AutoMask().mask_inverse) << "kept for the next binding";
    const std::shared_ptr<NObj> free = Background(L"free", "room.png");
    EXPECT_EQ(Mask(*free).mask_obj, nullptr);

    // The plain command sets inversion back to false, and the state stored here is what the
    // refused lines below must leave in place.
    EXPECT_EQ(Run(L"autoApplyMask true m1"), CMD_OK);
    EXPECT_TRUE(AutoMask().use);
    EXPECT_EQ(AutoMask().mask_name, L"m1");
    EXPECT_FALSE(AutoMask().mask_inverse);

    // The switch word must be written exactly in lower case, and `true` needs a mask name after
    // it.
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

// The automatic mask's name is read at the command: the value a variable has then names
// the mask, whatever it holds when a later object is bound.
TEST_F(MaskCommandsTest, TheAutomaticMaskNameIsEvaluatedAtTheCommand)
{
    // m2 has to be a real mask: if the name were evaluated at binding time, the new object would
    // get m2 and the comparison with `_m1` would show it.
    const std::shared_ptr<NObj> m2 =
        Add(L"m2", spritetest::MakeTexture(8, 8, [](int, int) { return spritetest::Rgba(255, 255, 255, 255); }), 0, 0,
            {0.f, 0.f, 1.f, 1.f}, NType::mask);
    ASSERT_TRUE(m2) << "a second mask the variable comes to name";
    // A reference to the live variables, so an assignment through it is seen by the next command.
    SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    // A variable, a quoted name and a bare name must all be stored as the plain text m1, without
    // braces or quotes.
    const struct
    {
        const wchar_t* line;
        const wchar_t* stored;
    } cases[] = {
        {L"autoApplyMask true {{which}}", L"m1"},
        {L"autoApplyMask true \"m1\"", L"m1"},
        {L"autoApplyMask true m1", L"m1"},
    };
    int made = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Set again for each row, since the row before left the variable at m2.
        vars[L"which"] = VNVar(L"m1", VNVarRange::DATA);
        EXPECT_EQ(Run(c.line), CMD_OK);
        EXPECT_EQ(AutoMask().mask_name, c.stored);
        // Changed between the command and the new object, the one moment at which early and late
        // evaluation give different masks.
        vars[L"which"] = VNVar(L"m2", VNVarRange::DATA);
        // The counter yields later1, later2 and later3, so a row adds an object of its own instead
        // of reusing a name.
        const std::shared_ptr<NObj> later = Background(L"later" + std::to_wstring(++made), "room.png");
        ASSERT_TRUE(later);
        EXPECT_EQ(Mask(*later).mask_obj, _m1);
    }
}

} // namespace
