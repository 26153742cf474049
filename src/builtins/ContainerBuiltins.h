#pragma once
// What the container built-ins share across their source files.

#include "expr/Token.h"

#include <cstdint>

namespace Calc {
class VarParser;
}

namespace krw {

// Reseeds the process-wide engine krShuffle draws from (seeded once from the random device
// at start-up); for deterministic runs and tests.
void SeedShuffleEngine(uint32_t seed);

// krCreateVarHashMapFromJson: in its own source file, the only one that includes the JSON
// library.
Calc::TokenPtr process_krCreateVarHashMapFromJson(const Calc::TokenDeque& args, Calc::VarParser& parser);

} // namespace krw
