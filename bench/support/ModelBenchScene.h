#pragma once
// The GL scene of the model benchmarks: a throw-away game folder whose files the program
// writes, with the stream loader, the texture, buffer and shader managers on it. Objects are
// placed in application pixels; a model's transform scales one model unit to 100 world
// units at 100 percent, a light's to 1.
//
//   ModelBenchScene scene("model-objects", [](const std::filesystem::path& data) {
//       krwbench::WriteFile(data / "Models/cube.glb", bytes);
//   });
//   if (!scene.Usable()) ... skip

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"

#include <GLES3/gl3.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace krwbench {

class ModelBenchScene : public GLScene
{
public:
    // writeFiles receives the game's Data folder.
    ModelBenchScene(std::string_view name, const std::function<void(const std::filesystem::path&)>& writeFiles)
        : _game(name)
    {
        if (!Ready())
            return;
        writeFiles(_game.GameDir() / "Data");
        krw::CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        krw::CTextureMgr::CreateInstance();
        krw::CBufferMgr::CreateInstance();
        krw::CShaderMgr::CreateInstance();
        _shadersReady = krw::CShaderMgr::GetInstance().Init();
        krw::CCameraMgr::GetInstance().UpdateMatrices();
    }
    ~ModelBenchScene()
    {
        if (krw::CObjMgr::Exists())
        {
            krw::CObjMgr::GetInstance().RemoveEntities();
            krw::CObjMgr::GetInstance().RemoveDead();
        }
        if (krw::CShaderMgr::Exists())
            krw::CShaderMgr::DestroyInstance();
        if (krw::CBufferMgr::Exists())
            krw::CBufferMgr::DestroyInstance();
        if (krw::CTextureMgr::Exists())
            krw::CTextureMgr::DestroyInstance();
        if (krw::CStreamLoadMgr::Exists())
        {
            krw::CStreamLoadMgr::GetInstance().StopFetchWorker();
            krw::CStreamLoadMgr::DestroyInstance();
        }
    }
    bool Usable() const { return Ready() && _shadersReady; }

    // At (x, y), one model unit (or, for an object without a multiplier, one unit) being
    // `unit` pixels, in the camera space of the relationship.
    static void Place(krw::NObj& obj, float x, float y, float unit, int32_t relationship)
    {
        krw::NState_Abstract& state = obj.GetAbstractState();
        krw::CTransform* transform = state.FindComponent<krw::CTransform>();
        transform->SetPositionXY(x, y);
        const float percent = unit * 100.0f / transform->GetScaleMultiplier();
        transform->SetScalePercent({percent, percent, percent});
        state.FindComponent<krw::CRenderable>()->_camera_relationship = relationship;
    }

    // One drawn frame, waited for.
    static void Frame()
    {
        krw::CObjMgr::GetInstance().Update_Last();
        krw::CCameraMgr::GetInstance().UpdateMatrices();
        krw::CRenderMgr::GetInstance().Render();
        glFinish();
    }

private:
    BenchGame _game;
    bool _shadersReady = false;
};

} // namespace krwbench
