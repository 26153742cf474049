#pragma once
// CRenderMgr: draws the frame. The engine core creates it second (or the application
// creates it earlier when it first sets the application resolution) and destroys it
// fourth at close. The off-screen scene target, the sorted render pass and the post
// shaders arrive with the rendering core; until then a frame clears the window.

#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "render/DefaultFramebuffer.h"

namespace krw {

class CRenderMgr : public CoreUtility::Singleton<CRenderMgr>
{
public:
    CRenderMgr();
    virtual ~CRenderMgr();

    // Sizes the scene to the application resolution; the answer is whether the scene
    // target could be made (a size that is not positive cannot).
    bool Init(int width, int height);
    // Draws one frame into the window.
    void Render();
    // Advances the screen post shaders by the render delta, before each unforced frame.
    void UpdatePostShaders();

    GLDefaultFramebuffer& GetDefaultFramebuffer() { return _defaultFramebuffer; }
    CoreMath::Vector2<int> GetSceneSize() const { return _sceneSize; }

private:
    GLDefaultFramebuffer _defaultFramebuffer;
    CoreMath::Vector2<int> _sceneSize{0, 0};
};

} // namespace krw
