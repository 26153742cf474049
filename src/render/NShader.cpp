#include "render/NShader.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "objects/NObj.h"
#include "objects/ObjHelper.h"
#include "render/ShaderSpriteImpl.h"

namespace krw {

NShader::NShader(std::wstring name) : _name(std::move(name)) {}

NShader::~NShader() = default;

bool NShader::Update(float dt)
{
    if (_target != nullptr || m_target_name.empty())
        return true;
    // A restored effect knows its target by name only: find it again. The name comes from a
    // save, so a target that is gone is reported once, and looked for again every frame.
    if (std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(m_target_name))
    {
        _target = obj.get();
        return true;
    }
    ReportFrameDataCheck("obj", __FILE__, __LINE__, "Update");
    return false;
}

void NShader::UpdateShaderVars() {}

void NShader::OnFinish() {}

bool NShader::PrepareForDraw()
{
    UpdateShaderVars();
    return true;
}

void NShader::OnDropped() {}

void NShader::SetTarget(NObj* target)
{
    _target = target;
    if (target == nullptr)
        return;
    m_target_name = target->GetName();
    if (m_target_name.empty())
        ReportDataCheck("!m_target_name.empty()", __FILE__, __LINE__, "SetTarget");
}

NShader_SpriteImpl* NShader::GetImpl() const
{
    if (!_impl)
    {
        // A program that failed to build (a user shader with bad syntax) is asked for every
        // frame: one line, not a box per frame.
        ReportFrameDataCheck("m_shaderfile", __FILE__, __LINE__, "GetImpl");
        return nullptr;
    }
    return _impl.get();
}

} // namespace krw
