#include "audio/video/NMovie.h"

#include "audio/video/VideoBuffer.h"
#include "components/Playable.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

#include <pugixml.hpp>

namespace krw {

void NMovie::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    const sMovie& state = GetState();
    pugi::xml_node properties = obj_node.append_child("properties");
    properties.append_attribute("playFilename").set_value(NHelper::toUtf8(GetFilepath().filepath_from_krw_top()).c_str());
    properties.append_attribute("repeat").set_value(_repeat);
    properties.append_attribute("chromakey_use").set_value(state.chromakey_use);
    properties.append_attribute("chromakey_debug").set_value(state.chromakey_debug);
    state.chromakey.SaveToData(properties.append_child("chromakey"));
    properties.append_attribute("similarity").set_value(state.similarity);
    properties.append_attribute("smoothness").set_value(state.smoothness);
    properties.append_attribute("spill").set_value(state.spill);
    properties.append_attribute("on_finish_display_type").set_value(state.on_finish_display_type);
}

// A save comes from outside: a broken element is an error line and no movie, never the
// fatal box.
std::shared_ptr<NMovie> NMovie::CreateFromData(const pugi::xml_node& obj_node)
{
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const std::wstring name = NHelper::fromUtf8(obj_node.attribute("name").as_string());
    std::shared_ptr<NMovie> movie = Create(name);
    if (!movie)
    {
        KRW_DATA_CHECK_FAILED("obj", "");
        return nullptr;
    }
    if (!movie->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    const pugi::xml_node properties = obj_node.child("properties");
    // The restored playable has no tie to a buffer yet: its effective state is the saved one.
    const PlayState saved = movie->GetState(NStateGetMethod::PUSH).GetComponent<CPlayable>()->GetPlayState();
    movie->InitConnection();

    const bool repeat = properties.attribute("repeat").as_bool(false);
    const NFilepath path(NHelper::fromUtf8(properties.attribute("playFilename").as_string("")));
    // A file that cannot be opened leaves the object without a playing movie (logged). A
    // movie that had ended stays so: starting it again would play it over the scene it
    // ended in.
    if (saved == PlayState::ended)
        movie->loadMovieFromFile(path, repeat, true, properties.attribute("on_finish_display_type").as_int(0) != 0);
    else
        movie->loadMovieFromFile(path, repeat);

    sMovie& state = movie->GetState(NStateGetMethod::PUSH);
    state.chromakey_use = properties.attribute("chromakey_use").as_bool(false);
    state.chromakey_debug = properties.attribute("chromakey_debug").as_bool(false);
    state.chromakey.LoadFromData(properties.child("chromakey"));
    state.similarity = properties.attribute("similarity").as_float(0.0f);
    state.smoothness = properties.attribute("smoothness").as_float(0.0f);
    state.spill = properties.attribute("spill").as_float(0.0f);
    state.on_finish_display_type = properties.attribute("on_finish_display_type").as_int(0);

    movie->InitConnection();
    movie->GetState(NStateGetMethod::PUSH).GetComponent<CPlayable>()->SetPlayState(saved);
    return movie;
}

} // namespace krw
