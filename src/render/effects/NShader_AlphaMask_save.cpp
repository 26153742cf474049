/*
 * Writes a mask effect to XML and rebuilds it from there. The mask goes through the save as a
 * name: reading back fills mask_name and leaves mask_obj empty.
 */
#include "foundation/FailedCheck.h"
#include "foundation/HelperXML.h"
#include "render/effects/EffectSupport.h"
#include "render/effects/NShader_AlphaMask.h"

#include <pugixml.hpp>

namespace krw {

void NShader_AlphaMask::Save(pugi::xml_node node) const
{
    pugi::xml_node element = node.append_child("NShader_AlphaMask");
    SaveNameAndTarget(element);
    NHelperXML::WriteText(element, "mask_name", mask_name);
    NHelperXML::WriteInt(element, "apply_type", apply_type);
}

std::shared_ptr<NShader> NShader_AlphaMask::CreateFromData(const pugi::xml_node& node)
{
    if (std::string_view(node.name()) != "NShader_AlphaMask")
    {
        ReportFailedCheck("tstring(shader_node.name()) == L\"NShader_AlphaMask\"", __FILE__, __LINE__,
                          "CreateFromData");
        return nullptr;
    }
    auto effect = std::make_shared<NShader_AlphaMask>(NHelperXML::ReadText(node, "_name"));
    // Any other name has no fragment source (GetShaderFile's failed check), so no program
    // could ever draw the effect.
    if (!IsProgramName(effect->_name))
    {
        // Called for the check it reports; its result is not needed.
        GetShaderFile(effect->_name);
        return nullptr;
    }
    effect->LoadTargetName(node);
    effect->mask_name = NHelperXML::ReadText(node, "mask_name");
    // An absent apply_type reads as 0. The value does not choose the program: that follows from
    // _name, which has been tested above.
    effect->apply_type = NHelperXML::ReadInt(node, "apply_type", 0);
    effect->CreateImpl();
    return effect;
}

} // namespace krw
