/*
 * Builds model scenes on top of the sprite scene and measures the drawn result by colour.
 * AddModelFile copies a fixture into the game's data, then AddModel and AddLight create objects
 * that Place positions in pixels on the camera and AddUnderRoot hangs under the root node. Once a
 * frame is drawn, FindColour reads the frame buffer back and reduces the matching pixels to a
 * ColourPatch. Between SetUp and TearDown three redirects feed one shared stream, which
 * LibraryText returns.
 */
#include "buffers/ModelScene.h"

#include "components/Node.h"
#include "components/Renderable.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "sprites/model/NLight.h"
#include "sprites/model/NModel.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "support/SourceTree.h"

#include <algorithm>
#include <cmath>

namespace modeltest {

using namespace krw;

void ModelScene::SetUp()
{
    SpriteScene::SetUp();
    using Stream = LibraryOutput::Stream;
    _redirects[0] = std::make_unique<LibraryOutput::ScopedRedirect>(Stream::Debug, &_library);
    _redirects[1] = std::make_unique<LibraryOutput::ScopedRedirect>(Stream::Warning, &_library);
    _redirects[2] = std::make_unique<LibraryOutput::ScopedRedirect>(Stream::Error, &_library);
}

void ModelScene::TearDown()
{
    // Undone in the reverse order of their creation, and before the base scene is torn down.
    for (int i = 2; i >= 0; --i)
        _redirects[i].reset();
    SpriteScene::TearDown();
}

std::string ModelScene::Fixture(const std::string& name)
{
    return krwtest::ReadSourceFile("tools/model_fixtures/" + name).value_or(std::string());
}

void ModelScene::AddModelFile(const std::string& name, const std::string& as)
{
    const std::string bytes = Fixture(name);
    // An unreadable file and an empty one look the same here. The assertion leaves this function
    // but not the calling test, which runs on without the model file.
    ASSERT_FALSE(bytes.empty()) << name;
    _engine.Game().Data("Models/" + (as.empty() ? name : as), bytes);
}

ColourPatch ModelScene::FindColour(const Rgba& colour, int tolerance)
{
    const GL::Image2D image = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
    ColourPatch patch;
    double sumX = 0, sumY = 0, sumXX = 0, sumYY = 0, sumXY = 0;
    // The extent starts inside out, so the first matching pixel sets all four edges.
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* p = image.PixelAt(x, row);
            if (!spritetest::Near(Rgba(p[0], p[1], p[2], p[3]), colour, tolerance))
                continue;
            // Rows are read bottom-up; y runs down the screen.
            const int y = kHeight - 1 - row;
            ++patch.count;
            sumX += x;
            sumY += y;
            sumXX += double(x) * x;
            sumYY += double(y) * y;
            sumXY += double(x) * y;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // Without a match there is nothing to divide by, and the inverted edges must not reach the
    // result.
    if (patch.count == 0)
        return patch;
    const double n = patch.count;
    // Pixel centres.
    patch.x = sumX / n + 0.5;
    patch.y = sumY / n + 0.5;
    // Both edges are inclusive, hence the 1: columns 10 to 13 give a width of 4 and a centre of
    // 12.
    patch.width = right - left + 1;
    patch.height = bottom - top + 1;
    // The long axis from the second moments, with y turned up.
    const double xx = sumXX / n - (sumX / n) * (sumX / n);
    const double yy = sumYY / n - (sumY / n) * (sumY / n);
    const double xy = -(sumXY / n - (sumX / n) * (sumY / n));
    double angle = 0.5 * std::atan2(2 * xy, xx - yy) * 180.0 / 3.14159265358979;
    // Half of atan2 spans -90 to 90, and both ends mean a vertical axis. Folding the lower end up
    // gives a vertical line the single answer 90.
    if (angle <= -90.0)
        angle += 180.0;
    patch.angle = angle;
    return patch;
}

namespace {

void Place(NObj& obj, float x, float y, float z, float unit)
{
    NState_Abstract& state = obj.GetAbstractState();
    CTransform* transform = state.FindComponent<CTransform>();
    transform->SetPositionXYR(x, y, z / CTransform::GetZPerR());
    // A model's transform scales by 100 at 100 percent, a light's by 1.
    const float percent = unit * 100.0f / transform->GetScaleMultiplier();
    // With a unit of 200 and a multiplier of 100 this is 200 percent; a light's unit of 1 over a
    // multiplier of 1 gives 100 percent.
    transform->SetScalePercent({percent, percent, percent});
    state.FindComponent<CRenderable>()->_camera_relationship = static_cast<int32_t>(CameraRelationship::on_camera);
}

void AddUnderRoot(const std::shared_ptr<NObj>& obj)
{
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj);
}

} // namespace

std::shared_ptr<NModel> ModelScene::AddModel(const std::wstring& name, const std::wstring& file, float x, float y,
                                             float unit)
{
    std::shared_ptr<NModel> model = NModel::Create(name, file);
    if (!model)
        return nullptr;
    Place(*model, x, y, 0.0f, unit);
    AddUnderRoot(model);
    return model;
}

std::shared_ptr<NLight> ModelScene::AddLight(const std::wstring& name, const CoreMath::Colour& colour, float x,
                                             float y, float z)
{
    std::shared_ptr<NLight> light = NLight::Create(name);
    Place(*light, x, y, z, 1.0f);
    light->GetState().FindComponent<CColour>()->SetColour(colour);
    AddUnderRoot(light);
    return light;
}

} // namespace modeltest
