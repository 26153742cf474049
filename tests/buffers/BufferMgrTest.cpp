// The buffer manager's caches: one object per key, empty entries filled again, and a
// release that drops only what nobody else holds.

#include "buffers/BufferMgr.h"

#include "buffers/FaceBufferImpl.h"
#include "buffers/RenderResource.h"
#include "buffers/SpriteBuffer.h"
#include "buffers/SpriteBufferImpl.h"
#include "buffers/SpriteScene.h"
#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "core/CoreMgr.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"
#include "render/gl/Texture2D.h"
#include "resources/StreamMemory.h"
#include "support/OffscreenGL.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace krw;

namespace {

// The GL context is a member, so it exists before SetUp creates the manager and outlives TearDown,
// which destroys the manager. Keep that order: what the manager still caches at the end owns GL
// objects and has to be freed while the context is there.
class BufferMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here leaves SetUp before the manager is created, and GoogleTest then skips the
        // test body.
        ASSERT_TRUE(_gl.Ready()) << _gl.Error();
        CBufferMgr::CreateInstance();
    }
    void TearDown() override { CBufferMgr::DestroyInstance(); }

    CBufferMgr& Mgr() { return CBufferMgr::GetInstance(); }

    krwtest::OffscreenGL _gl;
};

TEST_F(BufferMgrTest, EachSpriteSizeHasOneQuadOfThatSize)
{
    // The quads are held in locals for the whole test. While the first one lives, a different
    // address for 2 x 3 means a second object and not reused memory.
    const std::shared_ptr<CSpriteBufferImpl> unit = Mgr().GetSpriteBufferImpl(1, 1);
    EXPECT_EQ(Mgr().GetSpriteBufferImpl(1, 1), unit);
    const std::shared_ptr<CSpriteBufferImpl> other = Mgr().GetSpriteBufferImpl(2, 3);
    EXPECT_NE(other, unit);
    EXPECT_EQ(other->GetWidth(), 2.f);
    EXPECT_EQ(other->GetHeight(), 3.f);
    EXPECT_EQ(unit->GetWidth(), 1.f);
    EXPECT_EQ(Mgr().GetSpriteBufferImpl(2, 3), other);
    EXPECT_EQ(Mgr().GetFaceBufferImpl(), Mgr().GetFaceBufferImpl());
}

TEST_F(BufferMgrTest, AReleaseKeepsWhatIsHeldAndTheNextRequestRemakesWhatItDropped)
{
    using Getter = std::function<std::shared_ptr<void>()>;
    // The getters turn each type into shared_ptr<void>, which keeps the same owner count, so one
    // loop can compare addresses and watch lifetimes for all three caches.
    const struct
    {
        const char* what;
        Getter get;
    } cases[] = {
        {"face quad", [this] { return std::shared_ptr<void>(Mgr().GetFaceBufferImpl()); }},
        {"sprite quad", [this] { return std::shared_ptr<void>(Mgr().GetSpriteBufferImpl(1, 1)); }},
        {"render resource", [this] { return std::shared_ptr<void>(Mgr().GetRenderResource(64, 32)); }},
    };
    // Nothing cached yet: a release has nothing to do.
    Mgr().ReleaseUnusedResources(false);
    for (const auto& c : cases)
    {
        // From here the object has two owners, the cache and this local, and the release must
        // leave it alone.
        std::shared_ptr<void> held = c.get();
        Mgr().ReleaseUnusedResources(false);
        EXPECT_EQ(c.get(), held) << c.what << ": held by a component";

        // The weak pointer watches the object without owning it. After the reset the cache is the
        // last owner, so a release that drops its entry must expire the pointer.
        std::weak_ptr<void> dropped = held;
        held.reset();
        Mgr().ReleaseUnusedResources(true);
        EXPECT_TRUE(dropped.expired()) << c.what << ": only the cache held it";
        // The remade object is not compared with the old address, which the allocator may hand out
        // again; it only has to exist and be returned a second time.
        const std::shared_ptr<void> remade = c.get();
        EXPECT_NE(remade, nullptr) << c.what;
        EXPECT_EQ(c.get(), remade) << c.what << ": the remade one is cached";
    }
}

TEST_F(BufferMgrTest, ARenderResourceMapsItsPixelsOntoTwoTargetsOfItsSize)
{
    const std::shared_ptr<CBufferMgr::RenderResource> resource = Mgr().GetRenderResource(640, 480);
    EXPECT_EQ(Mgr().GetRenderResource(640, 480), resource);
    EXPECT_NE(Mgr().GetRenderResource(480, 640), resource);
    // Pixels run from the top left and clip space has y upwards: x becomes 2x / 640 - 1, y becomes
    // 1 - 2y / 480 and z becomes z / 100. So 160, 360, -100 gives -0.5, -0.5, -1.
    const struct
    {
        glm::vec3 pixel;
        glm::vec3 clip;
    } cases[] = {
        {{0, 0, 0}, {-1, 1, 0}},
        {{640, 480, 0}, {1, -1, 0}},
        {{320, 240, 50}, {0, 0, 0.5f}},
        {{160, 360, -100}, {-0.5f, -0.5f, -1}},
    };
    for (const auto& c : cases)
    {
        const glm::vec3 clip = Matrix4::transformPoint(resource->matrix, c.pixel);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(clip[i], c.clip[i], 1e-5f) << c.pixel.x << ", " << c.pixel.y << ", " << c.pixel.z;
    }
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(resource->textures[i]->size(), (CoreMath::Vector2<int>{640, 480}));
        EXPECT_EQ(resource->framebuffers[i]->checkStatus(GL::FramebufferTarget::Draw), GL::FramebufferStatus::Complete);
        EXPECT_EQ(resource->framebuffers[i]->viewport(), (CoreMath::RectI{0, 0, 640, 480}));
    }
    // Target i is texture i: a clear of framebuffer 1 shows in texture 1 only.
    resource->framebuffers[0]->clearColor(0, {0, 0, 0, 0});
    // This clear must come second: if both framebuffers drew into one texture, the red would
    // replace the zeros and the first read would return 255.
    resource->framebuffers[1]->clearColor(0, {1, 0, 0, 1});
    const GL::Image2D first = resource->framebuffers[0]->read({0, 0, 1, 1});
    const GL::Image2D second = resource->framebuffers[1]->read({0, 0, 1, 1});
    EXPECT_EQ(first.PixelAt(0, 0)[0], 0);
    EXPECT_EQ(second.PixelAt(0, 0)[0], 255);
}

// The engine over a small memory bound: going over it releases the unused pooled
// textures and the sprite quad, unless a drawn sprite still holds them.
class BufferMemoryBoundTest : public spritetest::SpriteScene
{
};

TEST_F(BufferMemoryBoundTest, GoingOverTheBoundDropsWhatNoDrawnSpriteHolds)
{
    _engine.Game().Data("Images/a.png", spritetest::PngOf(8, 8)).Data("Images/b.png", spritetest::PngOf(8, 8));
    // The first pass keeps the sprite and expects its quad and texture to survive; the second
    // removes it and expects both to go.
    for (bool spriteAlive : {true, false})
    {
        CTextureMgr& textures = CTextureMgr::GetInstance();
        std::shared_ptr<Texture> shown = textures.GetResource(NFilepath::EvalKrwPath(L"Images/", L"a.png"), LIFETIME_DEFAULT);
        ASSERT_NE(shown, nullptr);
        // The returned shared pointer dies with this statement, so the pool is left as the only
        // owner of b.png.
        std::weak_ptr<Texture> unused =
            textures.GetResource(NFilepath::EvalKrwPath(L"Images/", L"b.png"), LIFETIME_DEFAULT);
        ASSERT_FALSE(unused.expired());
        auto sprite = Add(L"shown", shown);
        // The test gives up its own reference, otherwise the texture would survive in both passes
        // whatever the sprite does.
        shown.reset();
        Frame();
        ASSERT_NE(sprite->Buffer().GetImpl(), nullptr);
        std::weak_ptr<CSpriteBufferImpl> quad = sprite->Buffer().GetImpl();
        std::weak_ptr<Texture> shownTexture = sprite->Animation().GetTexture();
        // Destroy is followed by 20 ms and one core update so that the engine lets go of the
        // sprite, and then the local pointer is reset. A reference left at either place would keep
        // the quad and the texture alive.
        if (!spriteAlive)
        {
            sprite->Destroy();
            _engine.Harness().clock.AdvanceMs(20);
            _engine.Harness().Core().Update();
            sprite.reset();
        }

        // The log runs on through both passes, so the checks look for one more entry than before
        // and not for a total.
        const size_t reached = _log.Count(L"releaseUnusedMemoryAutoBound: 1 mbs reached.");
        const size_t released = _log.Count(L"\nRelease_UnusedResources.\n");
        SetStreamMemoryBound(1'000'000);
        releaseUnusedMemoryAutoBound(2'000'000);
        EXPECT_EQ(_log.Count(L"releaseUnusedMemoryAutoBound: 1 mbs reached."), reached + 1);
        EXPECT_EQ(_log.Count(L"\nRelease_UnusedResources.\n"), released + 1);
        // The small bound is lifted before the next pass loads its textures again.
        SetStreamMemoryBound(0);

        EXPECT_TRUE(unused.expired()) << "a pooled texture nobody uses";
        // Expired must be the opposite of spriteAlive: false in the first pass, true in the
        // second.
        EXPECT_NE(quad.expired(), spriteAlive) << "the sprite quad";
        EXPECT_NE(shownTexture.expired(), spriteAlive) << "the shown texture";
        if (sprite)
            sprite->Destroy();
    }
}

} // namespace
