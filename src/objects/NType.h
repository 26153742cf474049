#pragma once
// The object type ids, the run states of an object and the two ways of asking an object
// for its state record.
//
// NType is saved as its number (attribute "nType"); the script names are what ntype2str
// answers and what messages and lookups print.

#include <cstdint>
#include <string>

namespace krw {

enum class NType : uint8_t
{
    undefined = 0,
    all = 1, // in the type set of a lookup: every type
    root = 2,
    axes = 3,
    empty = 4,
    cg = 5,
    bg = 6,
    model = 7,
    face = 8,
    text = 9,
    textbox = 10,
    button = 11,
    sound_effect = 12,
    sound_voice = 13,
    sound_bgvoice = 14,
    sound_sync = 15,
    sound_checker = 16,
    movie = 17,
    particle = 18,
    particle_maker = 19,
    trackbar = 20,
    timer = 21,
    var_checker = 22,
    mask = 23,
    nine_cg = 24,
    flow_cg = 25,
    sound_cg = 26,
    extern_spine_cg = 27,
    light = 28,
    tilemap = 29,
    tilemap_layer = 30,
    tilemap_cg = 31,
    tilemap_char = 32,
    collider_rect = 33,
    terrain = 34,
    state_loop = 35,
    sysCamera = 36,
    sysBacklog = 37,
    sysBacklogTextbox = 38,
    sysBackgroundMusic = 39,
    sysMouseCursor = 40,
    sysSkybox = 41,
    variable = 42, // the placeholder a lookup returns for a user variable's name
};

inline constexpr int kLastNType = 42;

// True for the values of the table (0 to 42).
constexpr bool IsKnownNType(int64_t value) { return value >= 0 && value <= kLastNType; }

// The script name of the type. A value outside the table is the failed check "false" with
// "missing ntype: {}" and gives "undefined".
const std::wstring& ntype2str(NType type);

enum class NRunState : int32_t
{
    active = 0,              // takes part in the frame
    terminated = 1,          // never set: the engine runs in gameplay mode
    terminated_gameplay = 2, // destroyed; the object manager buries it
    not_created = 3,         // the initial value of a script-created object's run state
};

constexpr bool is_terminated_state(NRunState state)
{
    return state == NRunState::terminated || state == NRunState::terminated_gameplay;
}

enum class NStateGetMethod : int32_t
{
    GET = 0,  // the current state record
    PUSH = 1, // the writable record under the write key
};

} // namespace krw
