#pragma once
// The GL error check after rendering and after the buffer swap. Drawing goes on after an
// error: each error is logged once per kind and check site, so a broken draw call does not
// flood the log (and the error pop-ups) at the render rate.

#include <cstdint>

namespace krw {

// Reads and clears every pending GL error (nothing without a current context) and logs
// the first occurrence of each at the given source position. Answers the number of errors
// read.
int32_t CheckRendererStatus(const char* file, int32_t line);

} // namespace krw
