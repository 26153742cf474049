/*
 * Checks how CShaderCtrl runs its chain of effects: replacing and adding them, dropping finished
 * ones, firing the finish callback, holding still while paused, and saving and loading. SetUp
 * fixes the update delta at 16 ms, and both SetShader and AddShader advance the chain by that
 * delta, while UpdateShaders advances it by the time it is given. The expected times are therefore
 * sums of these steps. TimedEffect stands in for a real effect by finishing after a set time, and
 * its loader must be registered before any saved effect is read back.
 */
#include "core/TimeMgr.h"
#include "components/ComponentFixture.h"
#include "components/Playable.h"
#include "components/ShaderCtrl.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "render/NShader.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace krw;

namespace {

// An effect that finishes once its time has passed; saved as "TestEffect".
class TimedEffect : public NShader
{
public:
    // withProgram set to false gives an effect that GetActiveShaders leaves out.
    TimedEffect(std::wstring name, float durationMs, bool withProgram = true) : NShader(std::move(name)), duration(durationMs)
    {
        // Only the presence of a program counts here: a handle nothing ever dereferences
        // stands in for one, so no GL context is needed.
        static char s_programStandIn;
        // This is the aliasing constructor of shared_ptr with an empty owner: the pointer is not
        // null, but it owns nothing and deletes nothing, so the static char is never freed.
        if (withProgram)
            _impl = std::shared_ptr<NShader_SpriteImpl>(std::shared_ptr<void>(),
                                                        reinterpret_cast<NShader_SpriteImpl*>(&s_programStandIn));
    }

    // Returns true once the summed time reaches the duration, which makes the controller drop the
    // effect. The result of the base update, which tells whether the target was found, is not used
    // here.
    bool Update(float dt) override
    {
        NShader::Update(dt);
        elapsed += dt;
        ++updates;
        return elapsed >= duration;
    }

    void Save(pugi::xml_node node) const override
    {
        pugi::xml_node element = node.append_child("TestEffect");
        // Called before duration is appended, which fixes the attribute order that the saving test
        // compares.
        SaveNameAndTarget(element);
        element.append_attribute("duration").set_value(duration);
    }

    // The counterpart of Save, reached through the loader registered in SetUp. Elapsed time is not
    // saved, so a restored effect starts again from 0.
    static std::shared_ptr<NShader> CreateFromData(const pugi::xml_node& node)
    {
        auto effect = std::make_shared<TimedEffect>(NHelper::fromUtf8(node.attribute("_name").value()),
                                                    node.attribute("duration").as_float());
        // Restores only the target's name; the object itself is looked up later by
        // NShader::Update.
        effect->LoadTargetName(node);
        return effect;
    }

    // Times are in milliseconds. updates counts the calls, which tells one step of 16 ms from
    // several smaller ones.
    float duration;
    float elapsed = 0.f;
    int updates = 0;
};

std::shared_ptr<TimedEffect> Effect(const wchar_t* name, float durationMs, bool withProgram = true)
{
    return std::make_shared<TimedEffect>(name, durationMs, withProgram);
}

class ShaderCtrlTest : public ::testing::Test
{
protected:
    // The clock has to move before AddUpdateFrame so that the frame gets a delta of 16 ms. The
    // final check guards the number that the worked times in these tests are built on.
    void SetUp() override
    {
        NShader::RegisterLoader("TestEffect", &TimedEffect::CreateFromData);
        CTimeMgr::CreateInstance(clock);
        clock.AdvanceMs(16);
        CTimeMgr::GetInstance().AddUpdateFrame();
        ASSERT_DOUBLE_EQ(CTimeMgr::GetInstance().GetDeltaUpdateMs(), 16.0);
    }
    // Destroys the time manager while the fixture's clock still exists, and takes the loader out
    // again so that it does not reach other tests.
    void TearDown() override
    {
        CTimeMgr::DestroyInstance();
        NShader::UnregisterLoader("TestEffect");
    }

    // Lists the names in chain order, so comparing the result checks order as well as content.
    static std::vector<std::wstring> Names(const CShaderCtrl& control)
    {
        std::vector<std::wstring> names;
        for (const auto& shader : control.GetShaders())
            names.push_back(shader->_name);
        return names;
    }

    krwtest::FakeClock clock;
    krwtest::GameContext context;
};

// SetShader replaces the whole chain, and the new effect gets exactly one step of 16 ms.
TEST_F(ShaderCtrlTest, SetShaderLeavesOneEffectAdvancedOnce)
{
    CShaderCtrl control;
    for (const wchar_t* name : {L"a", L"b", L"c"})
        control.AddShader(Effect(name, 1000.f));
    auto fresh = Effect(L"d", 1000.f);
    int fired = 0;
    ASSERT_TRUE(control.SetShader(fresh, [&fired] { ++fired; }));
    EXPECT_EQ(Names(control), std::vector<std::wstring>{L"d"});
    EXPECT_EQ(fresh->updates, 1);
    EXPECT_FLOAT_EQ(fresh->elapsed, 16.f);
    EXPECT_TRUE(control.HasFinishCallback());
    EXPECT_EQ(fired, 0);
}

// A null effect is refused by both calls without touching the chain: "a" stays, and the callback
// passed along with the null effect is not kept.
TEST_F(ShaderCtrlTest, AnEmptyEffectIsRefused)
{
    CShaderCtrl control;
    control.AddShader(Effect(L"a", 1000.f));
    krwtest::LogCapture log;
    EXPECT_FALSE(control.SetShader(nullptr, [] {}));
    EXPECT_FALSE(control.AddShader(nullptr));
    EXPECT_EQ(log.Count(L"[SetShader] shader is null! shader likely has invalid syntax"), 2u);
    EXPECT_EQ(log.Lines()[0].text, L"[SetShader] shader is null! shader likely has invalid syntax");
    EXPECT_EQ(log.Lines()[0].type, LogType::Error);
    EXPECT_EQ(Names(control), std::vector<std::wstring>{L"a"});
    EXPECT_FALSE(control.HasFinishCallback());
}

TEST_F(ShaderCtrlTest, FinishedEffectsAreLoggedInChainOrderAndFireTheCallbackOnce)
{
    CShaderCtrl control;
    int fired = 0;
    // 16 ms at each SetShader and AddShader: first 48, keeps 32, second 16.
    control.SetShader(Effect(L"first", 60.f), [&fired] { ++fired; });
    control.AddShader(Effect(L"keeps", 1000.f));
    control.AddShader(Effect(L"second", 40.f));
    krwtest::LogCapture log;
    // Adds 30 ms to each: first reaches 78 of 60, keeps 62 of 1000 and second 46 of 40. Two
    // effects finish in this one update, yet the callback fires once and is then gone.
    control.UpdateShaders(30.0);
    EXPECT_EQ(log.Texts(), (std::vector<std::wstring>{L"shader finished: 'first'", L"shader finished: 'second'"}));
    EXPECT_EQ(Names(control), std::vector<std::wstring>{L"keeps"});
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(control.HasFinishCallback());
}

// The callback belongs to the controller and not to the effect it was set with, so it outlives
// ClearShaders and goes off for whichever effect finishes first.
TEST_F(ShaderCtrlTest, TheCallbackFiresForTheFirstEffectToFinishAfterItWasSet)
{
    struct Case
    {
        const char* what;
        // Runs on a controller whose SetShader effect ("slow") takes 1000 ms.
        std::function<void(CShaderCtrl&)> then;
        std::vector<std::wstring> finished;
    };
    const Case cases[] = {
        {"an effect added later", [](CShaderCtrl& c) { c.AddShader(Effect(L"quick", 30.f)); }, {L"quick"}},
        {"after ClearShaders",
         [](CShaderCtrl& c) {
             c.ClearShaders();
             c.AddShader(Effect(L"next", 30.f));
         },
         {L"next"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CShaderCtrl control;
        int fired = 0;
        control.SetShader(Effect(L"slow", 1000.f), [&fired] { ++fired; });
        // The added effect stands at 16 ms after this step, short of its 30.
        c.then(control);
        EXPECT_TRUE(control.HasFinishCallback());
        krwtest::LogCapture log;
        // Brings the added effect to 36 ms, past its 30, while "slow" is far from its 1000.
        control.UpdateShaders(20.0);
        EXPECT_EQ(fired, 1);
        for (const std::wstring& name : c.finished)
            EXPECT_TRUE(log.Contains(L"shader finished: '" + name + L"'"));
    }
}

// The callback runs in the middle of UpdateShaders and changes the same controller, so neither the
// new chain nor the new callback may be lost when the update goes on.
TEST_F(ShaderCtrlTest, ACallbackMaySetTheNextEffectAndCallback)
{
    CShaderCtrl control;
    std::vector<std::string> fired;
    auto fadeOut = Effect(L"fade_out", 20.f);
    auto fadeIn = Effect(L"fade_in", 50.f);
    control.SetShader(fadeOut, [&] {
        fired.push_back("out");
        control.SetShader(fadeIn, [&] { fired.push_back("in"); });
    });
    // fade_out: 16 at SetShader, 32 now: finished; the callback's SetShader advances fade_in once.
    control.UpdateShaders(16.0);
    EXPECT_EQ(fired, std::vector<std::string>{"out"});
    EXPECT_EQ(Names(control), std::vector<std::wstring>{L"fade_in"});
    EXPECT_FLOAT_EQ(fadeIn->elapsed, 16.f);
    // The callback set from within the first one is still there, so the controller must not clear
    // its callback after calling it.
    EXPECT_TRUE(control.HasFinishCallback());

    // Takes fade_in from 16 to 56 ms, past its 50. This callback sets nothing new, so both the
    // chain and the callback end up empty.
    control.UpdateShaders(40.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"out", "in"}));
    EXPECT_TRUE(control.GetShaders().empty());
    EXPECT_FALSE(control.HasFinishCallback());

    // A callback that clears and adds is just as safe.
    control.SetShader(Effect(L"x", 20.f), [&] {
        control.ClearShaders();
        control.AddShader(Effect(L"y", 1000.f));
    });
    // x goes from 16 to 36 ms, past its 20, and y, added by the callback, has to remain.
    control.UpdateShaders(20.0);
    EXPECT_EQ(Names(control), std::vector<std::wstring>{L"y"});
}

// A clone copies the list and the callback but points to the same effect objects, so updating both
// controllers advances a shared effect twice.
TEST_F(ShaderCtrlTest, ACloneSharesTheEffects)
{
    CShaderCtrl control;
    auto effect = Effect(L"shared", 1000.f);
    int fired = 0;
    control.SetShader(effect, [&fired] { ++fired; });
    std::unique_ptr<CComponent> clone = control.Clone();
    auto& copy = static_cast<CShaderCtrl&>(*clone);
    ASSERT_EQ(copy.GetShaders().size(), 1u);
    EXPECT_EQ(copy.GetShaders()[0], effect);
    EXPECT_TRUE(copy.HasFinishCallback());
    copy.UpdateShaders(100.0);
    control.UpdateShaders(100.0);
    // 16 ms from SetShader, then 100 from the copy and 100 from the original.
    EXPECT_FLOAT_EQ(effect->elapsed, 216.f);
}

// An effect without a program stays in the chain but is left out of the active list, and the
// others keep their order.
TEST_F(ShaderCtrlTest, OnlyEffectsWithAProgramAreActive)
{
    CShaderCtrl control;
    control.AddShader(Effect(L"a", 1000.f));
    control.AddShader(Effect(L"no_program", 1000.f, false));
    control.AddShader(Effect(L"c", 1000.f));
    std::vector<std::wstring> active;
    krwtest::LogCapture log;
    for (NShader* shader : control.GetActiveShaders())
        active.push_back(shader->_name);
    EXPECT_EQ(active, (std::vector<std::wstring>{L"a", L"c"}));
    EXPECT_EQ(log.Count(L"FAILED CHECK: m_shaderfile"), 1u);
    // Asked every frame, reported once.
    control.GetActiveShaders();
    EXPECT_EQ(log.Count(L"FAILED CHECK: m_shaderfile"), 1u);
}

// "one" has a target and is saved with its name, while "two" has none and gets no m_target_name
// attribute.
TEST_F(ShaderCtrlTest, SavingKeepsTheEffectsAndTheirOrderButNotTheCallback)
{
    auto target = krwtest::MakeObj(L"bg");
    CShaderCtrl control;
    auto first = Effect(L"one", 1000.f);
    first->SetTarget(target.get());
    control.SetShader(first, [] {});
    control.AddShader(Effect(L"two", 500.f));

    const std::string saved = krwtest::SavedText(control);
    EXPECT_EQ(saved, "<CShaderCtrl><TestEffect _name=\"one\" m_target_name=\"bg\" duration=\"1000\"/>"
                     "<TestEffect _name=\"two\" duration=\"500\"/></CShaderCtrl>");

    krwtest::XmlDoc doc(saved);
    std::unique_ptr<CShaderCtrl> restored = CShaderCtrl::CreateFromData(doc.Root());
    ASSERT_TRUE(restored);
    EXPECT_EQ(Names(*restored), (std::vector<std::wstring>{L"one", L"two"}));
    EXPECT_FALSE(restored->HasFinishCallback());
    // Only the target's name was saved, so no object is attached right after loading.
    EXPECT_EQ(restored->GetShaders()[0]->GetTarget(), nullptr);

    // The base element loads as nothing, silently; an unknown one with its check.
    krwtest::LogCapture log;
    // Two usable effects stand between a base element and an unknown one: both are skipped, the
    // rest keep their order, and only the unknown one logs a line.
    krwtest::XmlDoc mixed("<CShaderCtrl><NShader/><TestEffect _name=\"a\" duration=\"1\"/><Unknown/>"
                          "<TestEffect _name=\"b\" duration=\"1\"/></CShaderCtrl>");
    restored = CShaderCtrl::CreateFromData(mixed.Root());
    ASSERT_TRUE(restored);
    EXPECT_EQ(Names(*restored), (std::vector<std::wstring>{L"a", L"b"}));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Error);
    EXPECT_NE(log.Lines()[0].text.find(L"FAILED CHECK: false"), std::wstring::npos);
    EXPECT_NE(log.Lines()[0].text.find(L"FUNCTION:CreateFromData\n"), std::wstring::npos)
        << "the check's text alone, no information appended";
}

// An effect is held only when its controller's object is paused and the effect has a target with a
// playable. Whether the target's own playable is paused makes no difference: the first case has it
// playing and is held, the last has it paused and runs.
TEST_F(ShaderCtrlTest, AnEffectOfAPausedObjectHoldsStill)
{
    struct Case
    {
        const char* what;
        // No value means that the object gets no CPlayable at all, which is not the same as one
        // that is playing.
        std::optional<PlayState> own;    // the controller's object's playable
        std::optional<PlayState> target; // the first effect's target's playable
        bool targetSet;
        float advanced;
    };
    const Case cases[] = {
        {"paused, target with a playable", PlayState::paused, PlayState::playing, true, 0.f},
        {"paused, target without a playable", PlayState::paused, std::nullopt, true, 100.f},
        {"paused, effect without a target", PlayState::paused, PlayState::playing, false, 100.f},
        {"playing", PlayState::playing, PlayState::playing, true, 100.f},
        {"no playable of its own", std::nullopt, PlayState::paused, true, 100.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto obj = krwtest::MakeObj(L"movie");
        auto target = krwtest::MakeObj(L"target");
        CShaderCtrl& control = krwtest::Add<CShaderCtrl>(*obj);
        if (c.own)
            krwtest::State(*obj).EmplaceComponent(std::make_unique<CPlayable>(*c.own));
        if (c.target)
            krwtest::State(*target).EmplaceComponent(std::make_unique<CPlayable>(*c.target));
        auto effect = Effect(L"e", 1000.f);
        if (c.targetSet)
            effect->SetTarget(target.get());
        control.AddShader(effect);
        // Taken after AddShader, which may already have advanced the effect by 16 ms, so that only
        // the 100 ms update is measured.
        const float before = effect->elapsed;
        control.UpdateShaders(100.0);
        EXPECT_FLOAT_EQ(effect->elapsed - before, c.advanced);
    }

    // Pausing a parent pauses the child's effects too (the playable's effective state).
    auto parent = krwtest::MakeObj(L"parent");
    auto child = krwtest::MakeObj(L"child");
    krwtest::Node(*parent).AddChild(child);
    krwtest::State(*parent).EmplaceComponent(std::make_unique<CPlayable>(PlayState::paused));
    krwtest::State(*child).EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    CShaderCtrl& control = krwtest::Add<CShaderCtrl>(*child);
    auto effect = Effect(L"e", 1000.f);
    // Needed for the effect to be held, since one without a target runs on even when its object is
    // paused.
    effect->SetTarget(child.get());
    control.AddShader(effect);
    control.UpdateShaders(100.0);
    // Zero in total, so the step that AddShader normally gives was held back as well.
    EXPECT_FLOAT_EQ(effect->elapsed, 0.f);
}

TEST_F(ShaderCtrlTest, ARestoredEffectFindsItsTargetAgainByName)
{
    krwtest::XmlDoc doc(R"(<TestEffect _name="e" m_target_name="bg" duration="5"/>)");
    // Picks the loader by element name, so this depends on the registration in SetUp.
    std::shared_ptr<NShader> effect = NShader::CreateFromData(doc.Root());
    ASSERT_TRUE(effect);

    // Not in the tree yet: reported once, looked for again every frame.
    {
        krwtest::LogCapture log;
        // The qualified call skips TimedEffect's override. Its result therefore tells whether the
        // target was found, not whether the time is up.
        EXPECT_FALSE(effect->NShader::Update(1.f));
        EXPECT_FALSE(effect->NShader::Update(1.f));
        EXPECT_EQ(log.Count(L"FAILED CHECK: obj"), 1u);
        EXPECT_EQ(effect->GetTarget(), nullptr);
    }

    auto target = krwtest::MakeObj(L"bg");
    ASSERT_TRUE(CoreHelper::Entities().pRoot);
    // The lookup goes through the tree, so the object has to hang below the root before the next
    // update can find it.
    krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(target);
    EXPECT_TRUE(effect->NShader::Update(1.f));
    EXPECT_EQ(effect->GetTarget(), target.get());

    // A screen effect has no target: nothing to find.
    NShader screen(L"post");
    EXPECT_TRUE(screen.Update(1.f));
    pugi::xml_document saved;
    screen.Save(saved.append_child("CShaderCtrl"));
    // The base class writes a bare element without its name, and the controller's loader skips
    // such an element.
    EXPECT_EQ(krwtest::XmlText(saved.first_child()), "<CShaderCtrl><NShader/></CShaderCtrl>");
}

} // namespace
