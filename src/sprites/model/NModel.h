#pragma once
// NModel: a 3D model object ("model"): draws a binary glTF file under Models/ through the
// model buffer the buffer manager shares among every model of that file. Its record adds
// whether the light objects light it (_light_apply) to a transform (one model unit is 100
// world units at a scale of 100 percent), a colour, render settings and tweens.
//
// Core thread only.

#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CModelBuffer;

class sModel : public NState_Abstract
{
public:
    sModel();
    sModel(const sModel& other) = default;
    ~sModel() override;

    static constexpr bool kLightApplyDefault = true;
    // Whether the light objects light the model while lighting is on.
    bool _light_apply = kLightApplyDefault;
};

class NModel : public StateObj<sModel>
{
public:
    NModel(const std::wstring& name, std::shared_ptr<CModelBuffer> buffer);
    ~NModel() override;

    // The model of the file named as a script names it (under Models/), updated once. None,
    // with "could not create model", when the file cannot be loaded as a model.
    static std::shared_ptr<NModel> Create(const std::wstring& name, const std::wstring& filepath);
    // The loader of a saved model: the file again from "filepath", then the saved base
    // and components, then "_light_apply" (lit when missing).
    static std::shared_ptr<NModel> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override { UpdateState(); }
    // Draws through the model buffer with the record's _light_apply. While more light
    // objects exist than a model takes, the model is left out, with one error line.
    void Render() override;
    // "properties": "filepath" (the buffer's resource path) and "_light_apply".
    void SaveToData(pugi::xml_node obj_node) override;

    // Read by the path finder too: a 3D walk area is built from the model's file.
    const std::shared_ptr<CModelBuffer>& GetModelBuffer() const { return _model_buffer; }

private:
    std::shared_ptr<CModelBuffer> _model_buffer;
};

} // namespace krw
