/*
 * Writes a running transition to XML and builds it again from there. Both directions rely on the
 * same element and field names, so a name changed in Save must change in CreateFromData too.
 * Pictures travel as names only; the rebuilt effect asks for its program at once and gets its
 * target later.
 */
#include "foundation/FailedCheck.h"
#include "foundation/HelperXML.h"
#include "render/effects/NShader_ImageTransition.h"

#include <pugixml.hpp>

namespace krw {

void NShader_ImageTransition::Save(pugi::xml_node node) const
{
    pugi::xml_node element = node.append_child("NShader_ImageTransition");
    SaveNameAndTarget(element);
    NHelperXML::WriteText(element, "dest_texture_name_in_images", dest_texture_name_in_images);
    NHelperXML::WriteText(element, "alpha_texture_name_in_images", alpha_texture_name_in_images);
    NHelperXML::WriteInt(element, "duration_ms", duration_ms);
    NHelperXML::WriteInt(element, "passed_ms", passed_ms);
    // The flag and the parser id belong together: the id means something only while sync_cmd is
    // true, so both are stored.
    element.append_attribute("sync_cmd").set_value(sync_cmd);
    NHelperXML::WriteInt(element, "src_script_idx", src_script_idx);
}

std::shared_ptr<NShader> NShader_ImageTransition::CreateFromData(const pugi::xml_node& node)
{
    // Accepts only the element name that Save appends; any other node is reported and gives null.
    if (std::string_view(node.name()) != "NShader_ImageTransition")
    {
        ReportFailedCheck("tstring(shader_node.name()) == L\"NShader_ImageTransition\"", __FILE__, __LINE__,
                          "CreateFromData");
        return nullptr;
    }
    auto effect = std::make_shared<NShader_ImageTransition>(NHelperXML::ReadText(node, "_name"));
    // Any other name has no fragment source (GetShaderFile's failed check), so no program
    // could ever draw the effect.
    if (!IsProgramName(effect->_name))
    {
        GetShaderFile(effect->_name);
        return nullptr;
    }
    effect->LoadTargetName(node);
    effect->dest_texture_name_in_images = NHelperXML::ReadText(node, "dest_texture_name_in_images");
    effect->alpha_texture_name_in_images = NHelperXML::ReadText(node, "alpha_texture_name_in_images");
    effect->duration_ms = NHelperXML::ReadInt(node, "duration_ms", 0);
    // Progress is restored as well, so a transition saved at 300 of 1000 ms comes back with
    // passed_ms 300.
    effect->passed_ms = NHelperXML::ReadInt(node, "passed_ms", 0);
    effect->sync_cmd = NHelperXML::ReadBool(node, "sync_cmd", false);
    effect->src_script_idx = NHelperXML::ReadInt(node, "src_script_idx", 0);
    // The target is found by name at the first update, where the picture checks run.
    effect->create_shader();
    return effect;
}

} // namespace krw
