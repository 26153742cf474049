#pragma once
// The renderer status check: GL work is bracketed by it. Every GL error that piled up
// since the last check is reported as a failed check with the caller's source position,
// in the order GL hands them out; an out-of-memory error also releases the resources
// nothing uses, so the next frames have room. Drawing goes on after an error.

#include <cstdint>
#include <string>

namespace krw {

// Reads and reports every pending GL error (nothing without a current context). Answers
// the number of errors read.
int32_t CheckRendererStatus(const char* file, int32_t line);
// The same, only in the editor run mode (3) with the engine core existing; in the
// application run mode errors stay pending for the next unconditional check.
int32_t CheckRendererStatus_IfEnabled(const char* file, int32_t line);

// "GL::Renderer::Error::InvalidEnum" and its kin; an unknown code in hexadecimal.
std::string RendererErrorName(uint32_t error);

// Where the check reads errors from; nullptr restores glGetError. The source answers 0
// when no error is left. For tests that need errors GL cannot be made to raise.
using RendererErrorSource = uint32_t (*)();
void SetRendererErrorSource(RendererErrorSource source);

} // namespace krw

#define KRW_CHECK_RENDERER_STATUS() ::krw::CheckRendererStatus(__FILE__, __LINE__)
#define KRW_CHECK_RENDERER_STATUS_IF_ENABLED() ::krw::CheckRendererStatus_IfEnabled(__FILE__, __LINE__)
