/*
 * Writes a particle's motion and fade values to XML and builds a new particle from them. Saving
 * lets NObj write its part first, then appends a "properties" element; loading runs in the same
 * order, base first, properties second. The two methods share nothing but the element names, so a
 * name changed in one must be changed in the other.
 */
#include "sprites/particles/NParticle.h"

#include "components/ComponentSave.h"
#include "foundation/DataCheck.h"
#include "foundation/HelperXML.h"
#include "sprites/SavedValues.h"

#include <pugixml.hpp>

namespace krw {

void NParticle::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    // Age and lifetime are both stored: a particle saved 300 ms into a 1000 ms life keeps both
    // numbers.
    NHelperXML::WriteFloat(properties, "time_passed_ms", time_passed_ms);
    NHelperXML::WriteFloat(properties, "lifetime_ms", lifetime_ms);
    ComponentSave::WriteChild(properties, "velocity", velocity);
    ComponentSave::WriteChild(properties, "acceleration", acceleration);
    ComponentSave::WriteChild(properties, "rotation_start", rotation_start);
    ComponentSave::WriteChild(properties, "rotation_end", rotation_end);
    ComponentSave::WriteChild(properties, "zoom_start", zoom_start);
    ComponentSave::WriteChild(properties, "zoom_end", zoom_end);
    // WriteChild takes colours as well as vectors, while loading has to choose the Colour or
    // Vector3 reader by field.
    ComponentSave::WriteChild(properties, "colour_start", colour_start);
    ComponentSave::WriteChild(properties, "colour_end", colour_end);
}

std::shared_ptr<NParticle> NParticle::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    auto obj = std::make_shared<NParticle>();
    // A failed base restore returns null, so callers never get a half-filled particle.
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    constexpr std::string_view kLoader = "NParticle::CreateFromData";
    // pugixml gives an empty node when the element is absent, so the reads below still run.
    const pugi::xml_node properties = obj_node.child("properties");
    // A fresh particle holds the obj->
    obj->time_passed_ms = SavedValues::Float(properties, "time_passed_ms", obj->time_passed_ms, kLoader);
    // The value the field already holds is passed in, so no default is repeated here.
    obj->lifetime_ms = SavedValues::Float(properties, "lifetime_ms", obj->lifetime_ms, kLoader);
    obj->velocity = SavedValues::Vector3(properties, "velocity", obj->velocity, kLoader);
    obj->acceleration = SavedValues::Vector3(properties, "acceleration", obj->acceleration, kLoader);
    obj->rotation_start = SavedValues::Vector3(properties, "rotation_start", obj->rotation_start, kLoader);
    obj->rotation_end = SavedValues::Vector3(properties, "rotation_end", obj->rotation_end, kLoader);
    obj->zoom_start = SavedValues::Vector3(properties, "zoom_start", obj->zoom_start, kLoader);
    obj->zoom_end = SavedValues::Vector3(properties, "zoom_end", obj->zoom_end, kLoader);
    obj->colour_start = SavedValues::Colour(properties, "colour_start", obj->colour_start, kLoader);
    obj->colour_end = SavedValues::Colour(properties, "colour_end", obj->colour_end, kLoader);
    return obj;
}

} // namespace krw
