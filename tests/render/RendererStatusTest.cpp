/*
 * Pins how the renderer status check turns pending GL errors into failed-check reports: one report
 * per error, with the caller's file and line, and the number of errors read as the result. The
 * errors come either from deliberately wrong GL calls or from a queue that SetRendererErrorSource
 * puts in the place of GL. The check recorder and the log capture then show what came out.
 */
#include "render/RendererStatus.h"

#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/OffscreenGL.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <deque>

using namespace krw;

namespace {

// Errors still to be given out, front first. The queue outlives a single test, so TearDown empties
// it.
std::deque<uint32_t> g_errors;

// Behaves like glGetError: each call hands out one error and removes it, and GL_NO_ERROR from the
// empty queue is what ends the check.
uint32_t QueuedError()
{
    if (g_errors.empty())
        return GL_NO_ERROR;
    const uint32_t error = g_errors.front();
    g_errors.pop_front();
    return error;
}

class RendererStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_gl.Ready()) << _gl.Error();
        // An error left over from making the context would be counted as one of the test's own, so
        // pending errors are read off first.
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
    void TearDown() override
    {
        // The source outlives the test that set it. Null goes back to GL, which the tests with
        // real GL errors depend on.
        SetRendererErrorSource(nullptr);
        g_errors.clear();
    }

    // The test thread is the core thread; the run mode keeps its initial 0.
    krwtest::ScopedCoreVars _coreVars{krwtest::AsCoreThread{0}};
    krwtest::OffscreenGL _gl;
    krwtest::LogCapture _log;
};

TEST_F(RendererStatusTest, EveryPendingErrorIsOneReportInTheOrderGLGivesThem)
{
    // An invalid enum, then an invalid operation. GL may keep a flag per kind of error;
    // Mesa keeps only the first until it is read, so there the second is never pending
    // (the order of several is pinned through the error source below).
    glEnable(0x1234);
    glUniform1i(0, 0); // no program in use
    krwtest::FailedCheckRecorder checks;
    const int32_t read = CheckRendererStatus("Kirrow/src/some/File.cpp", 42);
    ASSERT_GE(read, 1);
    const std::vector<std::wstring> texts = checks.Texts();
    // Result and number of reports have to agree whether the driver kept one error or two.
    ASSERT_EQ(texts.size(), size_t(read));
    EXPECT_NE(texts[0].find(L"FAILED CHECK: false"), std::wstring::npos);
    EXPECT_NE(texts[0].find(L"FUNCTION:TWCORE_CHECK_RENDERER_STATUS_IMPL"), std::wstring::npos);
    // The file and line are the ones handed to the call, not the place of the check's own code.
    EXPECT_NE(texts[0].find(L"\n\ngl error: GL::Renderer::Error::InvalidEnum\nFILE:Kirrow/src/some/File.cpp\nLINE:42"),
              std::wstring::npos)
        << texts[0];
    if (read == 2)
    {
        EXPECT_NE(texts[1].find(L"gl error: GL::Renderer::Error::InvalidOperation"), std::wstring::npos) << texts[1];
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "nothing left pending";
    EXPECT_EQ(CheckRendererStatus(__FILE__, __LINE__), 0);
}

TEST_F(RendererStatusTest, ErrorNamesAndOrderThroughTheErrorSource)
{
    // The two hex codes come back as StackOverflow and StackUnderflow; the ES 3.0 header has no
    // names for them.
    g_errors = {GL_INVALID_ENUM, GL_INVALID_OPERATION, GL_INVALID_VALUE, 0x0503, 0x0504, GL_INVALID_FRAMEBUFFER_OPERATION};
    SetRendererErrorSource(&QueuedError);
    krwtest::FailedCheckRecorder checks;
    EXPECT_EQ(CheckRendererStatus("f.cpp", 7), 6);
    const char* const names[] = {"InvalidEnum", "InvalidOperation", "InvalidValue", "StackOverflow", "StackUnderflow",
                                 "InvalidFramebufferOperation"};
    const std::vector<std::wstring> texts = checks.Texts();
    ASSERT_EQ(texts.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NE(texts[i].find(NHelper::fromUtf8(std::string("GL::Renderer::Error::") + names[i] + "\nFILE:f.cpp\nLINE:7")),
                  std::wstring::npos)
            << texts[i];
    // None of the six is the out-of-memory error, which is the one that starts a release.
    EXPECT_FALSE(_log.Contains(L"Release_UnusedResources"));
}

// A driver that never stops answering errors: without an end the check hung the frame.
TEST_F(RendererStatusTest, ADriverThatNeverStopsErringEndsTheCheckAfter32Reports)
{
    SetRendererErrorSource([]() -> uint32_t { return GL_INVALID_OPERATION; });
    krwtest::FailedCheckRecorder checks;
    EXPECT_EQ(CheckRendererStatus("f.cpp", 3), 32);
    EXPECT_EQ(checks.Texts().size(), 32u);
}

TEST_F(RendererStatusTest, OutOfMemoryAlsoReleasesUnusedResourcesOnce)
{
    g_errors = {GL_OUT_OF_MEMORY};
    SetRendererErrorSource(&QueuedError);
    krwtest::FailedCheckRecorder checks;
    EXPECT_EQ(CheckRendererStatus("f.cpp", 9), 1);
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"GL::Renderer::Error::OutOfMemory"), std::wstring::npos);
    EXPECT_EQ(_log.Count(L"Magnum::GL::Renderer::Error::OutOfMemory. attempting to release unused resources"), 1u);
    EXPECT_EQ(_log.Count(L"Release_UnusedResources."), 1u);
}

TEST_F(RendererStatusTest, TheConditionalCheckLeavesErrorsPendingInTheApplicationRunMode)
{
    krwtest::RecordingApp app;
    krwtest::ScopedCore core(app);
    CoreHelper::CoreVars().runMode = 1;
    glEnable(0x1234);
    EXPECT_EQ(CheckRendererStatus_IfEnabled(__FILE__, __LINE__), 0);
    // In run mode 1 the conditional check returned 0 without reading the error. Reading it here
    // proves that and also clears it, so the second half starts with nothing pending.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));

    // In run mode 3 the same call reads and reports the error, so GL has none left afterwards.
    CoreHelper::CoreVars().runMode = 3;
    glEnable(0x1234);
    krwtest::FailedCheckRecorder checks;
    EXPECT_EQ(CheckRendererStatus_IfEnabled(__FILE__, __LINE__), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
