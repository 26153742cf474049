/*
 * Saves a maker's record to XML and reads it back. Single values are handled one by one, while
 * vectors and colours go through two tables that pair a saved name with a member, so both
 * directions cover the same fields. The loader restores the base and components first and fills in
 * the record after that. The gathered time and the drawn delay are not written here, so both start
 * at 0 in a loaded maker.
 */
#include "sprites/particles/NParticleMaker.h"

#include "components/ComponentSave.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "sprites/SavedValues.h"

#include <pugixml.hpp>

namespace krw {

namespace {

// The range fields saved as child elements, in their order.
struct VectorField
{
    // Used for writing and for looking up, so changing the text would leave the field unfound in
    // existing saves.
    const char* name;
    // Names a field without tying it to an object, so one table serves the const record when
    // saving and the writable one when loading.
    CoreMath::Vector3<float> sParticleMaker::*member;
};
struct ColourField
{
    // Colours need a struct of their own because the type of a member pointer includes the type of
    // the field.
    const char* name;
    CoreMath::Colour sParticleMaker::*member;
};

// A new vector field of the record has to be listed here, or it is neither saved nor loaded by the
// loops below.
constexpr VectorField kVectors[] = {
    {"pos_range_min", &sParticleMaker::pos_range_min},
    {"pos_range_max", &sParticleMaker::pos_range_max},
    {"rotation_range_min", &sParticleMaker::rotation_range_min},
    {"rotation_range_max", &sParticleMaker::rotation_range_max},
    {"rotation_range_end_min", &sParticleMaker::rotation_range_end_min},
    {"rotation_range_end_max", &sParticleMaker::rotation_range_end_max},
    {"zoom_range_min", &sParticleMaker::zoom_range_min},
    {"zoom_range_max", &sParticleMaker::zoom_range_max},
    {"zoom_range_end_min", &sParticleMaker::zoom_range_end_min},
    {"zoom_range_end_max", &sParticleMaker::zoom_range_end_max},
    {"velocity_range_min", &sParticleMaker::velocity_range_min},
    {"velocity_range_max", &sParticleMaker::velocity_range_max},
    {"acceleration", &sParticleMaker::acceleration},
};
// The loader finds each entry by name, so the order here sets just the order of writing.
constexpr ColourField kColours[] = {
    {"colour_range_start_min", &sParticleMaker::colour_range_start_min},
    {"colour_range_start_max", &sParticleMaker::colour_range_start_max},
    {"colour_range_end_min", &sParticleMaker::colour_range_end_min},
    {"colour_range_end_max", &sParticleMaker::colour_range_end_max},
};

} // namespace

void NParticleMaker::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    const sParticleMaker& state = GetState();
    pugi::xml_node properties = obj_node.append_child("properties");
    NHelperXML::WriteText(properties, "filepath_or_anim_name", state.filepath_or_anim_name);
    NHelperXML::WriteFloat(properties, "spawn_delay_min_ms", state.spawn_delay_min_ms);
    NHelperXML::WriteFloat(properties, "spawn_delay_max_ms", state.spawn_delay_max_ms);
    NHelperXML::WriteFloat(properties, "lifetime_min_ms", state.lifetime_min_ms);
    NHelperXML::WriteFloat(properties, "lifetime_max_ms", state.lifetime_max_ms);
    NHelperXML::WriteInt(properties, "count_max", state.count_max);
    // Member access binds tighter than the .* operator, so this reads as state.*(field.member) and
    // needs no brackets.
    for (const VectorField& field : kVectors)
        ComponentSave::WriteChild(properties, field.name, state.*field.member);
    for (const ColourField& field : kColours)
        ComponentSave::WriteChild(properties, field.name, state.*field.member);
}

std::shared_ptr<NParticleMaker> NParticleMaker::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    // Create is not used, so the picture is not tried here: one that no longer loads shows up
    // later as failed spawn attempts.
    auto maker = std::make_shared<NParticleMaker>(SavedValues::SavedName(obj_node));
    if (!SavedValues::RestoreBase(*maker, obj_node))
        return nullptr;
    constexpr std::string_view kLoader = "NParticleMaker::CreateFromData";
    const pugi::xml_node properties = obj_node.child("properties");
    sParticleMaker& state = maker->GetState();
    state.filepath_or_anim_name = NHelperXML::ReadText(properties, "filepath_or_anim_name");
    // The value the record already holds is passed along as the fallback, here and for the
    // numbers, vectors and colours below.
    state.spawn_delay_min_ms = SavedValues::Float(properties, "spawn_delay_min_ms", state.spawn_delay_min_ms, kLoader);
    state.spawn_delay_max_ms = SavedValues::Float(properties, "spawn_delay_max_ms", state.spawn_delay_max_ms, kLoader);
    state.lifetime_min_ms = SavedValues::Float(properties, "lifetime_min_ms", state.lifetime_min_ms, kLoader);
    state.lifetime_max_ms = SavedValues::Float(properties, "lifetime_max_ms", state.lifetime_max_ms, kLoader);
    // A crafted count must not let one maker fill the memory with particles.
    state.count_max = SavedValues::Int(properties, "count_max", state.count_max, 0, kMaxSavedCount, kLoader);
    for (const VectorField& field : kVectors)
        state.*field.member = SavedValues::Vector3(properties, field.name, state.*field.member, kLoader);
    for (const ColourField& field : kColours)
        state.*field.member = SavedValues::Colour(properties, field.name, state.*field.member, kLoader);
    return maker;
}

} // namespace krw
