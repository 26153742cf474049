#include "render/RendererStatus.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "render/DefaultFramebuffer.h"

#include <GLES3/gl3.h>

#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace krw {

namespace {

std::string_view GLErrorName(GLenum error)
{
    switch (error)
    {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "unknown GL error";
    }
}

// Each (error, site) is reported once per process.
bool FirstOccurrence(GLenum error, const char* file, int32_t line)
{
    static std::mutex s_mutex;
    static std::set<std::tuple<GLenum, std::string, int32_t>> s_reported;
    std::lock_guard lock(s_mutex);
    return s_reported.emplace(error, file, line).second;
}

} // namespace

int32_t CheckRendererStatus(const char* file, int32_t line)
{
    if (!HasCurrentGLContext())
        return 0;
    // A lost context keeps answering errors; the bound keeps the loop finite.
    constexpr int32_t kMaxErrors = 16;
    int32_t count = 0;
    for (GLenum error = glGetError(); error != GL_NO_ERROR && count < kMaxErrors; error = glGetError())
    {
        ++count;
        if (!FirstOccurrence(error, file, line))
            continue;
        const std::wstring message = NHelper::fromUtf8(fmt::format("renderer error: {} (0x{:04X})", GLErrorName(error), error));
        Log(LogType::Error, AppendSourceLocation(message, MakeSourceLocation(file, line, "CheckRendererStatus")));
    }
    return count;
}

} // namespace krw
