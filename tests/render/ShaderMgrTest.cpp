#include "render/ShaderMgr.h"

#include "app/CoreHelper.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

TEST(ShaderMgrTest, TheGlslVersionIsReadFromTheVersionText)
{
    const struct
    {
        const char* text;
        std::optional<int> version;
    } cases[] = {
        {"OpenGL ES GLSL ES 3.00", 300},
        {"OpenGL ES GLSL ES 3.20 Mesa 22.3.6", 320},
        {"OpenGL ES GLSL ES 1.00 (ANGLE 2.1)", 100},
        {"4.60 NVIDIA", 460},
        {"3.3", 330},
        {"GLSL ES 10.0", std::nullopt}, // a two-digit major is no version this reads
        {"", std::nullopt},
        {"no version", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CShaderMgr::ParseGlslVersion(c.text), c.version) << c.text;
}

TEST(RenderSeedsTest, WithoutAContextNothingTouchesTheRenderer)
{
    // Headless: no current GL context, so neither a check nor a clear may call GL.
    EXPECT_EQ(CheckRendererStatus(__FILE__, __LINE__), 0);
    CRenderMgr render;
    EXPECT_TRUE(render.Init(1280, 720));
    EXPECT_FALSE(render.Init(0, 720));
    render.GetDefaultFramebuffer().setViewport({0, 0, 640, 360});
    EXPECT_EQ(render.GetDefaultFramebuffer().viewport().w, 640);
    render.Render();
}

TEST(RenderSeedsTest, TheBackbufferSizeIsTheApplicationResolution)
{
    CCameraMgr cameras(nullptr);
    cameras.setBackbufferSize({1280, 720});
    EXPECT_EQ(CoreHelper::CoreVars().appResolution, (CoreMath::Vector2<int>{1280, 720}));
    CoreHelper::CoreVars(true);
}

} // namespace
