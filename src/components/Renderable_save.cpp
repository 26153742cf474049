/*
 * Writes a renderable's camera relationship, z resolution and blend settings as attributes of one
 * XML element, and builds a renderable back from such an element. Saving and loading walk the same
 * blend table, so an attribute added there is handled in both directions. While loading, a refused
 * value is logged and the constructed one stays, so one bad attribute does not cost the whole
 * component.
 */
#include "components/ComponentSave.h"
#include "components/Renderable.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "foundation/Log.h"

#include <fmt/xchar.h>
#include <pugixml.hpp>

namespace krw {

namespace {

struct BlendField
{
    const char* attribute;
    int32_t BlendMode::*field;
    bool isEquation;
};

// The names are the saved format. The flag picks the test a loaded value must pass, so a wrong
// flag would check a factor against the equations or the reverse.
constexpr BlendField kBlendFields[] = {
    {"blendMode.rgbSrcFactor", &BlendMode::rgbSrcFactor, false},
    {"blendMode.rgbDstFactor", &BlendMode::rgbDstFactor, false},
    {"blendMode.rgbEquation", &BlendMode::rgbEquation, true},
    {"blendMode.alphaSrcFactor", &BlendMode::alphaSrcFactor, false},
    {"blendMode.alphaDstFactor", &BlendMode::alphaDstFactor, false},
    {"blendMode.alphaEquation", &BlendMode::alphaEquation, true},
};

} // namespace

void CRenderable::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CRenderable");
    NHelperXML::WriteInt(node, "_camera_relationship", _camera_relationship);
    NHelperXML::WriteInt(node, "_same_z_resolution", _same_z_resolution);
    for (const BlendField& blend : kBlendFields)
        NHelperXML::WriteInt(node, blend.attribute, blendMode.*blend.field);
}

std::unique_ptr<CRenderable> CRenderable::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CRenderable"))
        return nullptr;
    auto renderable = std::make_unique<CRenderable>();

    const int32_t relationship =
        NHelperXML::ReadInt(component_node, "_camera_relationship", renderable->_camera_relationship);
    // Both bounds are themselves valid. A refused value never reaches the member, which is why the
    // message can print the member as the value in use.
    if (relationship < kFirstCameraRelationship || relationship > kLastCameraRelationship)
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(
                                L"[CRenderable] invalid _camera_relationship: {}, {} is used", relationship,
                                renderable->_camera_relationship)));
    else
        renderable->_camera_relationship = relationship;

    renderable->_same_z_resolution =
        NHelperXML::ReadInt(component_node, "_same_z_resolution", renderable->_same_z_resolution);

    const BlendMode defaults;
    for (const BlendField& blend : kBlendFields)
    {
        const int32_t value = NHelperXML::ReadInt(component_node, blend.attribute, defaults.*blend.field);
        // Fields are judged one by one: a bad rgbSrcFactor is logged and skipped, while
        // alphaEquation is still read and stored.
        const bool valid = blend.isEquation ? BlendMode::IsValidEquation(value) : BlendMode::IsValidFactor(value);
        if (valid)
        {
            renderable->blendMode.*blend.field = value;
            continue;
        }
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[CRenderable] invalid {}: {}, {} is used",
                                                          NHelper::fromUtf8(blend.attribute), value,
                                                          defaults.*blend.field)));
    }
    return renderable;
}

} // namespace krw
