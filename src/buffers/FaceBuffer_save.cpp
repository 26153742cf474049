// The fill gradient's part of its owner's save element (a glyph object or a textbox).

#include "buffers/FaceBuffer.h"

#include "foundation/HelperXML.h"

#include <pugixml.hpp>

namespace krw {

void FaceFillColour::SaveToData(pugi::xml_node node) const
{
    colour0.SaveToData(node.append_child("colour0"));
    NHelperXML::WriteFloat(node, "colour0_stop", colour0_stop);
    colour1.SaveToData(node.append_child("colour1"));
}

FaceFillColour FaceFillColour::LoadFromData(const pugi::xml_node& node)
{
    FaceFillColour fill;
    fill.colour0.LoadFromData(node.child("colour0"));
    fill.colour0_stop = NHelperXML::ReadFloat(node, "colour0_stop", 0.f);
    fill.colour1.LoadFromData(node.child("colour1"));
    return fill;
}

} // namespace krw
