/*
 * Turns the effect into an XML element and back. Save and CreateFromData have to agree on the
 * element and field names, so a field added to one needs its counterpart in the other. Loading
 * fills the fields first and runs Init last, and a caller gets either an initialised effect or
 * null.
 */
#include "foundation/FailedCheck.h"
#include "foundation/HelperXML.h"
#include "render/effects/NShader_UserCustom.h"

#include <pugixml.hpp>

namespace krw {

void NShader_UserCustom::Save(pugi::xml_node node) const
{
    pugi::xml_node element = node.append_child("NShader_UserCustom");
    SaveNameAndTarget(element);
    NHelperXML::WriteText(element, "shader_filename_in_shaders", shader_filename_in_shaders);
    pugi::xml_node vars = element.append_child("shader_vars");
    // Each variable gets its own element, in list order, and loading appends them in document
    // order, so positions survive a round trip.
    for (const std::wstring& var : shader_vars)
        NHelperXML::WriteText(vars.append_child("val"), "val", var);
    NHelperXML::WriteInt(element, "duration_ms", duration_ms);
    NHelperXML::WriteInt(element, "passed_ms", passed_ms);
    element.append_attribute("sync_cmd").set_value(sync_cmd);
    NHelperXML::WriteInt(element, "src_script_idx", src_script_idx);
}

std::shared_ptr<NShader> NShader_UserCustom::CreateFromData(const pugi::xml_node& node)
{
    // The string_view compares text rather than pointers. A null node has an empty name and is
    // rejected here too.
    if (std::string_view(node.name()) != "NShader_UserCustom")
    {
        ReportFailedCheck("tstring(shader_node.name()) == L\"NShader_UserCustom\"", __FILE__, __LINE__,
                          "CreateFromData");
        return nullptr;
    }
    auto effect = std::make_shared<NShader_UserCustom>(NHelperXML::ReadText(node, "_name"));
    effect->LoadTargetName(node);
    effect->shader_filename_in_shaders = NHelperXML::ReadText(node, "shader_filename_in_shaders");
    // Comments and stray text between the elements are children as well and must not become
    // variables.
    for (const pugi::xml_node& val : node.child("shader_vars").children())
        if (val.type() == pugi::node_element)
            effect->shader_vars.push_back(NHelperXML::ReadText(val, "val"));
    effect->duration_ms = NHelperXML::ReadInt(node, "duration_ms", 0);
    effect->passed_ms = NHelperXML::ReadInt(node, "passed_ms", 0);
    effect->sync_cmd = NHelperXML::ReadBool(node, "sync_cmd", false);
    effect->src_script_idx = NHelperXML::ReadInt(node, "src_script_idx", 0);
    // Init has to follow the field reads, since it runs on the loaded values.
    if (!effect->Init())
    {
        ReportFailedCheck("obj->Init()", __FILE__, __LINE__, "CreateFromData");
        return nullptr;
    }
    return effect;
}

} // namespace krw
