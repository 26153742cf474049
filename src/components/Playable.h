#pragma once
// CPlayable: the play state of anything that plays, pauses and stops (sounds, movies,
// timers, state loops, animated sprites). Media objects connect it to their real player
// through two callables: one that reports the player's real state and one that carries a
// change to the player. Commands and tweens change the state through the component, which
// pushes the change to the player; every frame it pulls back what the player did by
// itself (a sound that reached its end).
//
// An object's effective state is that of its highest ancestor reached through an
// unbroken chain of parents that carry a CPlayable: pausing a parent pauses its children.

#include "components/Component.h"

#include <cstdint>
#include <functional>

namespace krw {

enum class PlayState : uint8_t
{
    unknown = 0,
    not_started = 1,
    stopped = 2,
    ended = 3,
    paused = 4,
    playing = 5,
};

class CPlayable : public CComponent
{
public:
    // (new state, previous state); a notification without a real change passes unknown as
    // the previous state.
    using OnStateChanged = std::function<void(const PlayState&, const PlayState&)>;
    using StateQuery = std::function<PlayState()>;

    explicit CPlayable(PlayState initial);
    CPlayable(const CPlayable&) = default;
    ~CPlayable() override;

    // Copies the states and both callables (a clone keeps calling the same player).
    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // A component in not_started with the saved "_state" (missing: not_started; outside
    // 0 to 5: an error line and not_started); the callables stay empty until the owner
    // connects its player again. None (after the data check) for another element.
    static std::unique_ptr<CPlayable> CreateFromData(const pugi::xml_node& component_node);

    // Pulls a change the player made by itself.
    void Update() override;
    // Tells the player the stored state again (owner alive again).
    void Restore() override;
    // Tells the player to pause; the stored state stays (owner terminated).
    void Release() override;

    // notifyOnly: only the change callable hears of the state (with unknown as previous);
    // nothing is stored. Otherwise the state is first refreshed from the player; playing
    // while playing changes nothing.
    void SetPlayState(PlayState state, bool notifyOnly = false);
    // The effective state (see above).
    PlayState GetPlayState() const;
    // The own stored state, whatever the parents say.
    PlayState GetOwnPlayState() const { return _state; }
    PlayState GetPreviousPlayState() const { return _previous_state; }

    void SetOnPlayStateChanged(OnStateChanged callback) { _on_state_changed = std::move(callback); }
    void SetPlayStateQuery(StateQuery query) { _state_query = std::move(query); }

private:
    PlayState _state;
    PlayState _previous_state = PlayState::not_started;
    OnStateChanged _on_state_changed;
    StateQuery _state_query;
};

} // namespace krw
