/*
 * Saves a running fade and rebuilds it at the point it had reached: one saved at 300 of 1000 ms
 * has 700 ms left. A pending wait is carried over as sync_cmd together with the parser's id, so
 * the restored fade can still release that parser at its end.
 */
#include "foundation/FailedCheck.h"
#include "foundation/HelperXML.h"
#include "render/effects/NShader_FadeAlphaTex.h"

#include <pugixml.hpp>

namespace krw {

void NShader_FadeAlphaTex::Save(pugi::xml_node node) const
{
    pugi::xml_node element = node.append_child("NShader_FadeAlphaTex");
    SaveNameAndTarget(element);
    NHelperXML::WriteText(element, "alpha_texture_name_in_images", alpha_texture_name_in_images);
    NHelperXML::WriteFloat(element, "vague", vague);
    NHelperXML::WriteFloat(element, "duration_ms", duration_ms);
    NHelperXML::WriteFloat(element, "passed_ms", passed_ms);
    element.append_attribute("sync_cmd").set_value(sync_cmd);
    NHelperXML::WriteInt(element, "src_script_idx", src_script_idx);
}

std::shared_ptr<NShader> NShader_FadeAlphaTex::CreateFromData(const pugi::xml_node& node)
{
    if (std::string_view(node.name()) != "NShader_FadeAlphaTex")
    {
        ReportFailedCheck("tstring(shader_node.name()) == L\"NShader_FadeAlphaTex\"", __FILE__, __LINE__,
                          "CreateFromData");
        return nullptr;
    }
    // The fields are filled directly because Init would set passed_ms back to 0 and begin the wait
    // again.
    auto effect = std::make_shared<NShader_FadeAlphaTex>(NHelperXML::ReadText(node, "_name"));
    effect->LoadTargetName(node);
    effect->alpha_texture_name_in_images = NHelperXML::ReadText(node, "alpha_texture_name_in_images");
    effect->vague = NHelperXML::ReadFloat(node, "vague", 0.f);
    effect->duration_ms = NHelperXML::ReadFloat(node, "duration_ms", 0.f);
    effect->passed_ms = NHelperXML::ReadFloat(node, "passed_ms", 0.f);
    effect->sync_cmd = NHelperXML::ReadBool(node, "sync_cmd", false);
    effect->src_script_idx = NHelperXML::ReadInt(node, "src_script_idx", -1);
    // An unknown _name ends here, so no fade without a program is returned.
    if (!effect->create_shader())
    {
        ReportFailedCheck("obj->create_shader()", __FILE__, __LINE__, "CreateFromData");
        return nullptr;
    }
    return effect;
}

} // namespace krw
