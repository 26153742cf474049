#pragma once
// VNState: one game state, the pair of its system variables and its entity record. The
// engine core keeps a stack of them; the back is the current state.

#include <memory>

namespace krw {

class SysVars;
struct Entities;

class VNState
{
public:
    // Fresh system variables and a fresh entity record.
    VNState();
    // A state of the given records, shared as they are (a load builds one aside).
    VNState(std::shared_ptr<SysVars> sysvars_, std::shared_ptr<Entities> entities_);
    // The snapshot copy: system variables copied deeply, the entity record's objects shared.
    VNState(const VNState& other);
    VNState& operator=(const VNState& other);

    // Once per update: the system variables' own update.
    void Update();

    std::shared_ptr<SysVars> sysvars;
    std::shared_ptr<Entities> entities;
};

} // namespace krw
