/*
 * Makes model objects around a shared buffer and leaves the drawing to that buffer. Create
 * resolves the path, checks the name and asks the buffer manager for the buffer, then updates the
 * new model once. If no buffer comes out of this, it logs one error and returns null.
 */
#include "sprites/model/NModel.h"

#include "buffers/BufferMgr.h"
#include "buffers/ModelBuffer.h"
#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "foundation/Log.h"
#include "resources/NFilepath.h"

namespace krw {

sModel::sModel()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    auto transform = std::make_unique<CTransform>();
    // Set before the move below, which leaves this local pointer null.
    transform->SetScaleMultiplier(100.0f);
    EmplaceComponent(std::move(transform));
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    // Kept for what scripts set on it; the model's programs do not run a shader chain.
    EmplaceComponent(std::make_unique<CShaderCtrl>());
}

sModel::~sModel() = default;

NModel::NModel(const std::wstring& name, std::shared_ptr<CModelBuffer> buffer)
    : StateObj<sModel>(NType::model, name), _model_buffer(std::move(buffer))
{
}

NModel::~NModel() = default;

std::shared_ptr<NModel> NModel::Create(const std::wstring& name, const std::wstring& filepath)
{
    const NFilepath file = NFilepath::EvalKrwPath(L"Models/", filepath);
    std::shared_ptr<CModelBuffer> buffer;
    // The name as written decides the format: paths are lower-cased after.
    if (CModelBuffer::IsSupportedModelName(filepath, file) && CBufferMgr::Exists())
        buffer = CBufferMgr::GetInstance().GetModelBuffer(file);
    // An unsupported name, a missing buffer manager and a failed load all end here, so this
    // message does not tell them apart.
    if (!buffer)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(std::wstring(L"could not create model")));
        return nullptr;
    }
    auto model = std::make_shared<NModel>(name, std::move(buffer));
    model->Update();
    return model;
}

void NModel::Render()
{
    // The public constructor accepts a null buffer, although Create never passes one.
    if (!_model_buffer)
        return;
    _model_buffer->Render(*this, GetState()._light_apply);
}

} // namespace krw
