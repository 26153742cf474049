// The glyph object's part of its textbox's save element, and its loader.
//
// Saves come from outside: the font path resolves through the file layer like any
// resource path (so it never leaves the data folder), the destination alpha is clamped to
// 0 to 255 and a time that is not finite or is negative becomes 0, each with an error
// line. A save that does not fit gives an error line naming the check, once per cause,
// and no face.

#include "text/NFace.h"

#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "foundation/Log.h"
#include "text/Font.h"
#include "text/FontMgr.h"

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>

namespace krw {

namespace {

// SaveToData and CreateFromData share these names, so a change here alters the save format on both
// sides at once. Whether the first one is present also tells the loader if the face had a
// transition at all.
constexpr const char* kDestAlpha = "_read_transition.dest_alpha";
constexpr const char* kTransitionMs = "_read_transition.transition_ms";
constexpr const char* kTimePassedMs = "_read_transition.time_passed_ms";

// A face without a character (code 0) is written as an empty string instead of a string holding a
// null character; CreateFromData turns the empty string back into 0.
std::string CharToUtf8(char32_t c)
{
    if (c == 0)
        return {};
    return NHelper::toUtf8(std::wstring(1, wchar_t(c)));
}

// A saved time: not finite or negative gives 0 with an error line.
float CheckedTime(const pugi::xml_node& node, const char* name)
{
    // A missing value reads as 0 and passes without an error line. The finite test is needed
    // beside the sign test because positive infinity would satisfy the comparison.
    const float value = NHelperXML::ReadFloat(node, name, 0.f);
    if (std::isfinite(value) && value >= 0.f)
        return value;
    Log(LogType::Error,
        KRW_WITH_LOCATION(fmt::format(L"NFace::CreateFromData: '{}' invalid: {}", NHelper::fromUtf8(name), value)));
    return 0.f;
}

} // namespace

// The base class writes its part into the same element first; everything belonging to the face
// goes into the "properties" child, where CreateFromData looks for it.
void NFace::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    properties.append_attribute("char").set_value(CharToUtf8(_faceBuffer.getChar()).c_str());
    const std::shared_ptr<Font>& font = _faceBuffer.getFont();
    // Only the path is stored, not the font; the loader asks the font manager for it again. A face
    // without a font saves an empty path.
    NHelperXML::WriteText(properties, "font_filepath", font ? font->GetFilepath().filepath_from_krw_top() : L"");
    _faceBuffer.getBasePos().SaveToData(properties.append_child("basepos"));
    NHelperXML::WriteInt(properties, "_auto_indent_offset", _faceBuffer.getAutoIndentOffset());
    properties.append_attribute("fontSize").set_value(uint32_t(_faceBuffer.getCharacterSize()));
    NHelperXML::WriteInt(properties, "textStyle", _faceBuffer.getStyle());
    _faceBuffer.getFillColor().SaveToData(properties.append_child("getFillColor"));
    NHelperXML::WriteFloat(properties, "outline:thickness", _faceBuffer.getOutlineThickness());
    _faceBuffer.getOutlineColor().SaveToData(properties.append_child("getOutlineColor"));
    // The three values are written together or not at all, so a face that had no transition loads
    // without one.
    if (_read_transition)
    {
        NHelperXML::WriteInt(properties, kDestAlpha, _read_transition->dest_alpha);
        NHelperXML::WriteFloat(properties, kTransitionMs, _read_transition->transition_ms);
        NHelperXML::WriteFloat(properties, kTimePassedMs, _read_transition->time_passed_ms);
    }
    properties.append_attribute("_started_read_transition").set_value(_started_read_transition);
}

// The face is built step by step and handed out only at the end; each early return drops the last
// reference to it, so a caller gets either a complete face or null.
std::shared_ptr<NFace> NFace::CreateFromData(const pugi::xml_node& obj_node)
{
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    std::shared_ptr<NFace> face = Create();
    if (!face)
    {
        KRW_FAILED_CHECK("obj", "");
        return nullptr;
    }
    if (!face->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    // If the child is missing, pugixml gives an empty node and reads from it yield their defaults,
    // so the font lookup below also decides what happens to such a save.
    const pugi::xml_node properties = obj_node.child("properties");
    const std::wstring fontPath = NHelperXML::ReadText(properties, "font_filepath");
    // Without a font manager the result is null too and ends in the same failed check as a font
    // that cannot be loaded.
    std::shared_ptr<Font> font =
        CFontMgr::Exists() ? CFontMgr::GetInstance().GetResource(NFilepath(fontPath), LIFETIME_DEFAULT) : nullptr;
    if (!font)
    {
        KRW_DATA_CHECK_FAILED("pFont", "");
        return nullptr;
    }

    CFaceBuffer& buffer = face->_faceBuffer;
    buffer.setFont(font);
    const std::wstring text = NHelperXML::ReadText(properties, "char");
    // Only the first character of the text counts; anything after it is ignored.
    buffer.setChar(text.empty() ? char32_t(0) : char32_t(text.front()));
    buffer.setCharacterSize(int32_t(properties.attribute("fontSize").as_uint(0)));
    buffer.setStyle(NHelperXML::ReadInt(properties, "textStyle", 0));
    CoreMath::Vector2<float> basePos{0.f, 0.f};
    basePos.LoadFromData(properties.child("basepos"));
    buffer.setBasePos(basePos);
    buffer.setAutoIndentOffset(NHelperXML::ReadInt(properties, "_auto_indent_offset", 0));
    buffer.setFillColor(FaceFillColour::LoadFromData(properties.child("getFillColor")));
    buffer.setOutlineThickness(NHelperXML::ReadFloat(properties, "outline:thickness", 0.f));
    buffer.setOutlineColor(CoreMath::Colour(properties.child("getOutlineColor")));

    if (NHelperXML::HasValue(properties, kDestAlpha))
    {
        ReadTransition transition;
        const int32_t destAlpha = NHelperXML::ReadInt(properties, kDestAlpha, 0);
        // For example 300 becomes 255 and -20 becomes 0; the comparison with the value read then
        // triggers the error line.
        transition.dest_alpha = std::clamp(destAlpha, 0, 255);
        if (transition.dest_alpha != destAlpha)
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"NFace::CreateFromData: '{}' out of range: {}",
                                                              NHelper::fromUtf8(kDestAlpha), destAlpha)));
        transition.transition_ms = CheckedTime(properties, kTransitionMs);
        // The passed time is not compared with the length: GetAlphaFactor limits progress to 1, so
        // 900 ms passed of 600 simply counts as finished.
        transition.time_passed_ms = CheckedTime(properties, kTimePassedMs);
        face->_read_transition = transition;
    }
    // Restored along with the elapsed time, so a fade saved halfway goes on from that point.
    face->_started_read_transition = NHelperXML::ReadBool(properties, "_started_read_transition", false);
    return face;
}

} // namespace krw
