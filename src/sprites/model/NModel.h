#pragma once
// NModel: a 3D model object ("model"): draws a binary glTF file under Models/ through the
// model buffer the buffer manager shares among every model of that file. Its record adds
// whether the light objects light it (_light_apply) to a transform, a colour and render
// settings.
//
// Core thread only.

#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"

#include <memory>
#include <string>

namespace krw {

class CModelBuffer;

class sModel : public NState_Abstract
{
public:
    sModel();
    sModel(const sModel& other) = default;
    ~sModel() override;

    // Whether the light objects light the model while lighting is on.
    bool _light_apply = true;
};

class NModel : public StateObj<sModel>
{
public:
    NModel(const std::wstring& name, std::shared_ptr<CModelBuffer> buffer);
    ~NModel() override;

    // The model of the file named as a script names it (under Models/). None, with
    // "could not create model", when the file cannot be loaded as a model.
    static std::shared_ptr<NModel> Create(const std::wstring& name, const std::wstring& path);

    void Update() override { UpdateState(); }
    // Draws through the model buffer with the record's _light_apply.
    void Render() override;

    const std::shared_ptr<CModelBuffer>& GetModelBuffer() const { return _buffer; }

private:
    std::shared_ptr<CModelBuffer> _buffer;
};

} // namespace krw
