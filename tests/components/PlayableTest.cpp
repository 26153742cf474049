// Play state with its two player callables and the parents' state, volume, the shared
// sound player and the state-animation name.

#include "audio/SoundPlayer.h"
#include "components/ComponentFixture.h"
#include "components/GoldenElement.h"
#include "components/Playable.h"
#include "components/SoundPlayerComponent.h"
#include "components/State_Animation.h"
#include "components/Volume.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using namespace krw;

namespace {

using Change = std::pair<PlayState, PlayState>;

// Gathers what the components send out. Each entry in changes is a pair of new state and state
// before, in the order of the calls, so an empty list means the player was never called.
class PlayableTest : public ::testing::Test
{
protected:
    // Records every change the component hands to its player.
    void Connect(CPlayable& playable, std::optional<PlayState>* real)
    {
        // The callback holds the fixture's address, so a playable connected here must not outlive
        // the fixture.
        playable.SetOnPlayStateChanged([this](const PlayState& now, const PlayState& before) {
            changes.emplace_back(now, before);
        });
        // Passing null leaves the query out, and the component then relies on its stored state.
        // Otherwise the pointer itself is captured: a test can change the player's state
        // afterwards, but the optional must hold a value and outlive the playable.
        if (real != nullptr)
            playable.SetPlayStateQuery([real]() { return real->value(); });
    }

    krwtest::GameContext context;
    krwtest::LogCapture log;
    std::vector<Change> changes;
};

// The request is compared with the player's state if there is a query, else with the stored one,
// and the player is called only when they differ. Stored paused, player ended, request playing
// gives the pair playing, ended: the stored paused appears nowhere.
TEST_F(PlayableTest, SetPlayStatePushesChangesToThePlayer)
{
    struct Case
    {
        const char* what;
        PlayState initial;
        std::optional<PlayState> real; // the player's state; none: no query installed
        PlayState request;
        // When set, the player is told but the component's own and previous states stay untouched,
        // and the state before is passed as unknown.
        bool notifyOnly;
        PlayState expectedState;
        PlayState expectedPrevious;
        std::vector<Change> expectedChanges;
    };
    // When the player already has the requested state, as in the first case, the component adopts
    // it without a call. A repeated request without a query leaves even the previous state alone,
    // hence not_started in the fifth case.
    const Case cases[] = {
        {"playing while the player plays", PlayState::not_started, PlayState::playing, PlayState::playing, false,
         PlayState::playing, PlayState::not_started, {}},
        {"stop a playing sound", PlayState::playing, PlayState::playing, PlayState::stopped, false,
         PlayState::stopped, PlayState::playing, {{PlayState::stopped, PlayState::playing}}},
        {"the query wins over the stored state", PlayState::paused, PlayState::ended, PlayState::playing, false,
         PlayState::playing, PlayState::ended, {{PlayState::playing, PlayState::ended}}},
        {"without a query", PlayState::stopped, std::nullopt, PlayState::paused, false, PlayState::paused,
         PlayState::stopped, {{PlayState::paused, PlayState::stopped}}},
        {"playing twice without a query", PlayState::playing, std::nullopt, PlayState::playing, false,
         PlayState::playing, PlayState::not_started, {}},
        {"notify only", PlayState::stopped, PlayState::stopped, PlayState::playing, true, PlayState::stopped,
         PlayState::not_started, {{PlayState::playing, PlayState::unknown}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The list belongs to the fixture and would otherwise carry entries over from the case
        // before.
        changes.clear();
        // The table is const and the query needs a modifiable optional, so each round takes a
        // copy. Declared before the playable, it is also destroyed after it.
        std::optional<PlayState> real = c.real;
        CPlayable playable(c.initial);
        Connect(playable, real ? &real : nullptr);
        playable.SetPlayState(c.request, c.notifyOnly);
        EXPECT_EQ(playable.GetOwnPlayState(), c.expectedState);
        EXPECT_EQ(playable.GetPreviousPlayState(), c.expectedPrevious);
        EXPECT_EQ(changes, c.expectedChanges);
    }
}

TEST_F(PlayableTest, UpdatePullsWhatThePlayerDidByItself)
{
    auto sound = krwtest::MakeObj(L"sound");
    // The object owns the component from here on; the reference stays valid as long as sound holds
    // it.
    CPlayable& playable = *krwtest::State(*sound).EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    std::optional<PlayState> real = PlayState::playing;
    Connect(playable, &real);

    playable.Update();
    // Stored state and player agree, so there is nothing to pull and the player is not called.
    EXPECT_TRUE(changes.empty());

    real = PlayState::ended;
    playable.Update();
    EXPECT_EQ(playable.GetOwnPlayState(), PlayState::ended);
    // The player is called even though it ended by itself, and the state before is ended as well,
    // not the playing that was stored until then.
    EXPECT_EQ(changes, (std::vector<Change>{{PlayState::ended, PlayState::ended}}));

    CPlayable unconnected(PlayState::playing);
    // Without a query there is no player state to pull, so the stored state has to survive.
    unconnected.Update();
    EXPECT_EQ(unconnected.GetOwnPlayState(), PlayState::playing);
}

TEST_F(PlayableTest, TerminationPausesThePlayerAndRevivalRestoresIt)
{
    CPlayable playable(PlayState::playing);
    Connect(playable, nullptr);
    playable.Release();
    // Release sends paused to the player but keeps playing as the stored state. Storing paused
    // would leave Restore nothing to return to.
    EXPECT_EQ(playable.GetOwnPlayState(), PlayState::playing);
    playable.Restore();
    // Both calls pass unknown as the state before, just as a notify-only change does.
    EXPECT_EQ(changes, (std::vector<Change>{{PlayState::paused, PlayState::unknown},
                                            {PlayState::playing, PlayState::unknown}}));
}

TEST_F(PlayableTest, EffectiveStateIsTheHighestAncestorsOfAnUnbrokenChain)
{
    auto top = krwtest::MakeObj(L"top");
    auto middle = krwtest::MakeObj(L"middle");
    auto child = krwtest::MakeObj(L"child");
    krwtest::Node(*top).AddChild(middle);
    krwtest::Node(*middle).AddChild(child);
    krwtest::State(*top).EmplaceComponent(std::make_unique<CPlayable>(PlayState::paused));
    CPlayable& own = *krwtest::State(*child).EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));

    // The middle object has no playable: the chain is broken there.
    EXPECT_EQ(own.GetPlayState(), PlayState::playing);
    // Closes the gap: the walk now runs from child over middle to top, whose paused wins. The
    // stopped of middle is passed over, as only the highest playable in the chain decides.
    CPlayable& middlePlayable =
        *krwtest::State(*middle).EmplaceComponent(std::make_unique<CPlayable>(PlayState::stopped));
    EXPECT_EQ(own.GetPlayState(), PlayState::paused);
    EXPECT_EQ(middlePlayable.GetPlayState(), PlayState::paused);
    // The effective state is worked out on request and never written back, so the child's own
    // state is unchanged.
    EXPECT_EQ(own.GetOwnPlayState(), PlayState::playing);
}

TEST_F(PlayableTest, SavedStateLoadsBackAndOddValuesTakeTheDefault)
{
    CPlayable saved(PlayState::paused);
    // The state is saved as its number, so renumbering the enumeration would change the meaning of
    // existing saves.
    EXPECT_EQ(krwtest::SavedText(saved), R"(<CPlayable _state="4"/>)");
    struct Case
    {
        const char* element;
        PlayState expected;
        // Text that must appear in the log, or null if the value has to load without a complaint.
        const wchar_t* line;
    };
    // Both 0 and 4 are taken as they are, while 6 and -3 lie outside the accepted range and yield
    // not_started plus a log line. A missing attribute yields the same default silently.
    const Case cases[] = {
        {R"(<CPlayable _state="4"/>)", PlayState::paused, nullptr},
        {R"(<CPlayable _state="0"/>)", PlayState::unknown, nullptr},
        {R"(<CPlayable/>)", PlayState::not_started, nullptr},
        {R"(<CPlayable _state="6"/>)", PlayState::not_started, L"_state: 6"},
        {R"(<CPlayable _state="-3"/>)", PlayState::not_started, L"_state: -3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        // Without this, a line logged for an earlier case could satisfy the search.
        log.Clear();
        krwtest::XmlDoc doc(c.element);
        std::unique_ptr<CPlayable> loaded = CPlayable::CreateFromData(doc.Root());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetOwnPlayState(), c.expected);
        EXPECT_EQ(loaded->GetPreviousPlayState(), PlayState::not_started);
        // One expectation serves both kinds of case: with a line it must be found, without one the
        // word FAILED must be absent.
        EXPECT_EQ(c.line != nullptr, log.Contains(c.line != nullptr ? c.line : L"FAILED"));
    }
    krwtest::XmlDoc wrong("<CVolume/>");
    // An element with another name gives a null pointer, unlike a missing attribute, which still
    // gives a component.
    EXPECT_FALSE(CPlayable::CreateFromData(wrong.Root()));
}

TEST_F(PlayableTest, CloneKeepsCallingTheSamePlayer)
{
    CPlayable playable(PlayState::stopped);
    Connect(playable, nullptr);
    std::unique_ptr<CComponent> clone = playable.Clone();
    static_cast<CPlayable&>(*clone).SetPlayState(PlayState::playing);
    // The clone took the callback along, so its change lands in the same list; stopped is the
    // state it copied from the original.
    EXPECT_EQ(changes, (std::vector<Change>{{PlayState::playing, PlayState::stopped}}));
}

TEST_F(PlayableTest, VolumeSavesItsValue)
{
    CVolume volume;
    volume.val = 62.5f;
    EXPECT_EQ(krwtest::SavedText(volume), R"(<CVolume val="62.5"/>)");
    struct Case
    {
        const char* element;
        float expected;
    };
    // The value inf would parse as a float, but loading replaces it with 0, the same result as for
    // a missing attribute. The value 62.5 is exact in binary, so plain equality is enough.
    for (const Case& c : {Case{R"(<CVolume val="62.5"/>)", 62.5f}, Case{"<CVolume/>", 0.0f},
                          Case{R"(<CVolume val="inf"/>)", 0.0f}})
    {
        SCOPED_TRACE(c.element);
        krwtest::XmlDoc doc(c.element);
        std::unique_ptr<CVolume> loaded = CVolume::CreateFromData(doc.Root());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->val, c.expected);
    }
    // The temporary clone lives until the end of the full expression, so its value is read in
    // time.
    EXPECT_EQ(static_cast<CVolume&>(*volume.Clone()).val, 62.5f);
}

TEST_F(PlayableTest, SoundPlayerIsSharedByClonesAndNotSaved)
{
    CSoundPlayer holder;
    auto player = std::make_shared<SoundPlayer>();
    holder.SetPlayer(player);
    std::unique_ptr<CComponent> clone = holder.Clone();
    EXPECT_EQ(static_cast<CSoundPlayer&>(*clone).GetPlayer(), player);
    // Three owners: the local variable, the holder and its clone. A fourth would mean a hidden
    // reference, fewer a player that is not shared.
    EXPECT_EQ(player.use_count(), 3);

    pugi::xml_document doc;
    holder.SaveToData(doc.append_child("components"));
    // SaveToData is handed the parent element and must add nothing to it, so a loaded game gets no
    // sound player from the save.
    EXPECT_TRUE(doc.child("components").first_child().empty());
}

TEST_F(PlayableTest, StateAnimationNameIsWrittenAndCloned)
{
    CState_Animation state;
    state._state_name = L"walk";
    EXPECT_EQ(krwtest::SavedText(state), R"(<CState_Animation _state_name="walk"/>)");
    EXPECT_EQ(static_cast<CState_Animation&>(*state.Clone())._state_name, L"walk");
}

} // namespace

namespace {

// Compares whole elements with stored files, so a change to the save format shows up here even if
// saving and loading still agree with each other.
TEST(PlayableSaveTest, SaveElementsMatchTheirGoldenFiles)
{
    CPlayable playable(PlayState::playing);
    CVolume volume;
    volume.val = 80.0f;
    CState_Animation state;
    // The angle bracket forces escaping in the attribute, which the golden comparison then covers
    // too.
    state._state_name = L"idle <loop>";
    EXPECT_EQ(krwtest::SavedElement(playable), krwtest::Golden("playable.xml"));
    EXPECT_EQ(krwtest::SavedElement(volume), krwtest::Golden("volume.xml"));
    EXPECT_EQ(krwtest::SavedElement(state), krwtest::Golden("state_animation.xml"));
}

} // namespace
