#pragma once
// Test hook of the file layer's atomic write, apart from FileLayer.h so that only the tests
// that use it see it: a write that reaches the given number of bytes in its temporary file
// syncs them and calls the hold function before it goes on (a crash test kills the process
// there, with the temporary file half written and the old file untouched).

#include <cstddef>
#include <optional>

namespace krw::FileLayer {

using WriteHold = void (*)();
// While set (a count and a function), every write holds once it has written that many
// bytes; a file shorter than that holds after its last byte. Cleared with std::nullopt.
void SetWriteHoldForTest(std::optional<size_t> holdAfterBytes, WriteHold hold);

} // namespace krw::FileLayer
