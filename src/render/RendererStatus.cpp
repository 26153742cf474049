#include "render/RendererStatus.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "render/gl/Context.h"
#include "resources/StreamMemory.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>

#include <atomic>

namespace krw {

namespace {

std::atomic<RendererErrorSource> g_errorSource{nullptr};

uint32_t NextError()
{
    if (const RendererErrorSource source = g_errorSource.load())
        return source();
    if (!GL::HasCurrentContext())
        return GL_NO_ERROR;
    return glGetError();
}

} // namespace

std::string RendererErrorName(uint32_t error)
{
    const char* name = nullptr;
    switch (error)
    {
    case GL_INVALID_ENUM: name = "InvalidEnum"; break;
    case GL_INVALID_VALUE: name = "InvalidValue"; break;
    case GL_INVALID_OPERATION: name = "InvalidOperation"; break;
    case 0x0503: name = "StackOverflow"; break;
    case 0x0504: name = "StackUnderflow"; break;
    case GL_OUT_OF_MEMORY: name = "OutOfMemory"; break;
    case GL_INVALID_FRAMEBUFFER_OPERATION: name = "InvalidFramebufferOperation"; break;
    default: break;
    }
    if (name)
        return fmt::format("GL::Renderer::Error::{}", name);
    return fmt::format("GL::Renderer::Error(0x{:x})", error);
}

int32_t CheckRendererStatus(const char* file, int32_t line)
{
    // GL clears one error flag per read, so the loop ends; a broken driver that keeps
    // answering errors hung the frame in it: the check ends after 32 reports.
    constexpr int32_t kMaxErrorsPerCheck = 32;
    int32_t count = 0;
    while (count < kMaxErrorsPerCheck)
    {
        const uint32_t error = NextError();
        if (error == GL_NO_ERROR)
            break;
        ++count;
        const std::string info =
            fmt::format("\n\ngl error: {}\nFILE:{}\nLINE:{}", RendererErrorName(error), file ? file : "", line);
        ReportFailedCheck("false", __FILE__, __LINE__, "TWCORE_CHECK_RENDERER_STATUS_IMPL", info);
        DebugBreakIfAttached();
        if (error == GL_OUT_OF_MEMORY)
        {
            LogNarrow(LogType::Warning,
                      "Magnum::GL::Renderer::Error::OutOfMemory. attempting to release unused resources");
            Release_UnusedResources(false);
        }
    }
    return count;
}

int32_t CheckRendererStatus_IfEnabled(const char* file, int32_t line)
{
    if (!CoreMgr::Exists() || CoreHelper::CoreVars().runMode != 3)
        return 0;
    return CheckRendererStatus(file, line);
}

void SetRendererErrorSource(RendererErrorSource source) { g_errorSource.store(source); }

} // namespace krw
