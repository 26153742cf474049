// The layer shader: the objects whose layer lies in the range of shader_auto_applied are
// drawn into the auto-shader target, which goes into the scene at the highest layer drawn,
// through the effect's program.

#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "render/Camera.h"
#include "gamestate/SysVars.h"
#include "render/EffectScene.h"
#include "render/RenderMgr.h"
#include "render/effects/NShader_UserCustom.h"

#include <gtest/gtest.h>

#include <map>

using namespace krw;
using namespace effecttest;

namespace {

// Paints green wherever the target holds something.
const char* const kTint = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    float a = texture(texture_original, v_texCoords.xy).a;
    FragColor = vec4(0.0, 1.0, 0.0, a);
}
)";

// A user shader that counts its updates.
class CountingEffect : public NShader_UserCustom
{
public:
    CountingEffect() : NShader_UserCustom(L"tint.glsl") { shader_filename_in_shaders = L"tint.glsl"; }
    bool Update(float dt) override
    {
        ++updates;
        return NShader_UserCustom::Update(dt);
    }
    int updates = 0;
};

const Rgba kRed(255, 0, 0, 255);
const Rgba kBlue(0, 0, 255, 255);
const Rgba kWhite(255, 255, 255, 255);
const Rgba kGreen(0, 255, 0, 255);

class LayerShaderTest : public EffectScene
{
protected:
    void SetUp() override
    {
        EffectScene::SetUp();
        _engine.Game().Data("Shaders/tint.glsl", kTint);
        Solid(L"red.png", 8, 8, kRed);
        Solid(L"blue.png", 8, 8, kBlue);
        Solid(L"white.png", 8, 8, kWhite);
        _effect = std::make_shared<CountingEffect>();
        ASSERT_TRUE(_effect->Init());
    }

    std::shared_ptr<NPictureObj> At(const std::wstring& name, const wchar_t* image, float x, float layer)
    {
        auto obj = Add(name, Named(image), x, 0);
        obj->Transform().SetPositionXYR(x, 0, layer);
        return obj;
    }
    void Range(int32_t layerMin, int32_t layerMax, bool withShader = true)
    {
        SysVars::AutoShader autoShader;
        autoShader.layer_min = layerMin;
        autoShader.layer_max = layerMax;
        if (withShader)
            autoShader.shader = _effect;
        Vars().shader_auto_applied.setCurVal(autoShader);
    }
    Rgba Pixel(int x) { return SpriteScene::At(x, 4); }

    std::shared_ptr<CountingEffect> _effect;
};

TEST_F(LayerShaderTest, TheObjectsInTheRangeAreDrawnThroughTheEffectAtTheirLayer)
{
    struct Case
    {
        const char* what;
        int32_t layerMin, layerMax;
        bool withShader;
        std::vector<float> layers;
        std::vector<Rgba> expected;
    };
    // Objects at x = 0, 20, 40, 44 (the last overlaps the third by half): red, blue, blue, white.
    const Case cases[] = {
        {"layers 0, 1, 1, 2 in {1, 1}", 1, 1, true, {0, 1, 1, 2}, {kRed, kGreen, kGreen, kWhite}},
        {"layers 0, 1 in {1, 1}: drawn after the walk", 1, 1, true, {0, 1}, {kRed, kGreen}},
        {"layer 0 in {-1, 0}", -1, 0, true, {0, 1}, {kGreen, kBlue}},
        {"no shader", 1, 1, false, {0, 1, 1, 2}, {kRed, kBlue, kBlue, kWhite}},
    };
    const wchar_t* images[] = {L"red.png", L"blue.png", L"blue.png", L"white.png"};
    const float xs[] = {0, 20, 40, 44};
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<NPictureObj>> objs;
        for (size_t i = 0; i < c.layers.size(); ++i)
            objs.push_back(At(L"o" + std::to_wstring(n++), images[i], xs[i], c.layers[i]));
        Range(c.layerMin, c.layerMax, c.withShader);
        Frame();
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(Pixel(int(xs[i]) + 2), c.expected[i]) << "object " << i;
        if (c.layers.size() == 4)
        {
            EXPECT_EQ(Pixel(46), kWhite) << "the layer-2 object covers the target";
        }
        for (const auto& obj : objs)
            obj->Destroy();
    }
}

TEST_F(LayerShaderTest, TwoRunsInOnePassAdvanceTheEffectOnce)
{
    // An object fixed to the camera is drawn last: a second run of the range.
    Vars().object_sort_on_camera_to_front.setCurVal(true);
    At(L"a", L"blue.png", 0, 1);
    At(L"b", L"white.png", 20, 2);
    auto late = At(L"c", L"blue.png", 40, 1);
    late->Renderable()._camera_relationship = 1;
    Range(1, 1);
    Frame();
    EXPECT_EQ(Pixel(2), kGreen);
    EXPECT_EQ(Pixel(22), kWhite);
    EXPECT_EQ(Pixel(42), kGreen) << "the second run went through the effect too";
    EXPECT_EQ(_effect->updates, 1);
    Frame();
    EXPECT_EQ(_effect->updates, 2);
}

TEST_F(LayerShaderTest, ALayerAtOrAboveTheCameraKeepsTheTargetInFrontOfIt)
{
    // Objects at or above the camera's layer are not seen; one of them in the range must not
    // take the seen objects of the range out of the picture with it.
    CoreHelper::Entities().pCamera->GetState().FindComponent<CTransform>()->SetR(5.f);
    for (float top : {4.f, 5.f, 6.f})
    {
        SCOPED_TRACE(top);
        auto seen = At(L"seen", L"blue.png", 0, 2);
        auto top_obj = At(L"top", L"red.png", 20, top);
        Range(2, 7);
        Frame();
        EXPECT_EQ(Pixel(2), kGreen);
        EXPECT_EQ(Pixel(22), top < 5.f ? kGreen : Rgba(0, 0, 0, 255));
        seen->Destroy();
        top_obj->Destroy();
    }
}

} // namespace
