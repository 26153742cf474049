// The textbox's "properties" element and its loader (ruby textboxes load the same way).
//
// Saves come from outside: a missing attribute takes the member's default, values the
// engine cannot use (a line size of 0 or less, an alignment outside 0 to 2, a negative
// flow strength or read time, a read alpha outside 0 to 255, a size above 65,535) give an
// error line and the default, and failed checks are error lines, once per cause. Fonts and
// icon images resolve like any resource path, so a path leaving the data folder is a
// missing file.

#include "text/NTextbox.h"

#include "components/SpriteAnimation.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "foundation/Log.h"
#include "objects/ObjMgr.h"
#include "sprites/NSprite.h"
#include "text/NFace.h"

#include <pugixml.hpp>

namespace krw {

namespace {

// Upper limit for a saved width and height only; negative sizes pass, as they mean no limit to the
// layout.
constexpr int32_t kMaxSavedSize = 65535;
// Ruby textboxes load their own rubies; a save nesting them deeper than any text the
// engine lays out is refused before the recursion grows.
constexpr int kMaxRubyDepth = 4;
// Number of ruby loads currently open on this thread, raised and lowered around the recursive call
// in CreateFromData.
thread_local int t_rubyDepth = 0;

// The characters come out in sorted order and once each, which is enough because only membership
// matters.
std::wstring SetToText(const std::set<wchar_t>& chars) { return std::wstring(chars.begin(), chars.end()); }

// Adds to the set without emptying it first.
void TextToSet(const std::wstring& text, std::set<wchar_t>& chars)
{
    for (const wchar_t c : text)
        chars.insert(c);
}

void WriteBool(pugi::xml_node node, const char* name, bool value) { node.append_attribute(name).set_value(value); }

// A saved number inside its range, else the default with an error line.
int32_t CheckedInt(const pugi::xml_node& node, const char* name, int32_t fallback, int64_t low, int64_t high)
{
    // A missing attribute is normal and falls back without an error line. A saved alignment of 3
    // against the range 0 to 2 is logged and becomes the fallback. The bounds are 64-bit, and both
    // ends are allowed.
    if (!NHelperXML::HasValue(node, name))
        return fallback;
    const int32_t value = NHelperXML::ReadInt(node, name, fallback);
    if (value >= low && value <= high)
        return value;
    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"NTextbox::CreateFromData: '{}' invalid: {}. using {}",
                                                      NHelper::fromUtf8(name), value, fallback)));
    return fallback;
}

} // namespace

// Writes the settings first, then the glyphs line by line, then the rubies with their textboxes as
// nested objects. CreateFromData looks these up by name, so a name changed here has to change
// there as well.
void NTextbox::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    sTextbox& state = GetState();
    pugi::xml_node p = obj_node.append_child("properties");
    NHelperXML::WriteInt(p, "width", state.width);
    NHelperXML::WriteInt(p, "height", state.height);
    NHelperXML::WriteText(p, "fontName", state.GetFontPath().filepath_from_krw_top());
    p.append_attribute("fontSize").set_value(uint32_t(state.face_settings.getCharacterSize()));
    NHelperXML::WriteInt(p, "textStyle", state.face_settings.getStyle());
    state.face_settings.getFillColor().SaveToData(p.append_child("fill_colour"));
    // The name is used twice: the attribute holds the shadow mode and the child element of the
    // same name holds its colour.
    NHelperXML::WriteInt(p, "textShadow", state.textShadow);
    // The thickness is kept as a float but saved as a whole number, so a fraction is cut off.
    NHelperXML::WriteInt(p, "textShadow:thickness", int32_t(state.face_settings.getOutlineThickness()));
    state.face_settings.getOutlineColor().SaveToData(p.append_child("textShadow"));
    state.face_settings.getOutlineOffset().SaveToData(p.append_child("textShadow_offset"));
    // Written only when the textbox has its own speed. Its absence is what makes the loaded
    // textbox follow the system variables again.
    if (state.has_text_speed)
        NHelperXML::WriteInt(p, "textSpeed", state.textSpeed);
    NHelperXML::WriteInt(p, "textAlignment", state.textAlignment);
    NHelperXML::WriteInt(p, "textFlowStrength", state.textFlowStrength);
    WriteBool(p, "repeat_display", state.repeat_display);
    WriteBool(p, "text_speed_follow_auto", state.text_speed_follow_auto);
    WriteBool(p, "ignoreOverflow", state.ignoreOverflow);
    WriteBool(p, "wordWrap", state.wordWrap);
    WriteBool(p, "textVertical", state.textVertical);
    // Not a plain read: if no line size was set, this call computes one from the character size
    // and fixes it in the state.
    NHelperXML::WriteInt(p, "textLineSize", state.getTextLineSize());
    NHelperXML::WriteText(p, "auto_indent_chars", SetToText(state.auto_indent_chars));
    NHelperXML::WriteInt(p, "auto_indent_offset", state.auto_indent_offset);
    NHelperXML::WriteInt(p, "auto_indent_offset_extra", state.auto_indent_offset_extra);
    NHelperXML::WriteText(p, "disallow_start_chars", SetToText(state.disallow_start_chars));
    NHelperXML::WriteText(p, "disallow_end_chars", SetToText(state.disallow_end_chars));
    state.extra_spacing.SaveToData(p.append_child("extra_spacing"));
    NHelperXML::WriteInt(p, "read_transition_dest_alpha", state.read_transition_dest_alpha);
    NHelperXML::WriteInt(p, "read_transition_ms", state.read_transition_ms);
    pugi::xml_node tables = p.append_child("table_text_infos");
    for (const TableTextInfo& info : state.table_text_infos)
    {
        pugi::xml_node entry = tables.append_child("TableTextInfo");
        NHelperXML::WriteText(entry, "filepath_from_krw_top", info.filepath_from_krw_top);
        NHelperXML::WriteInt(entry, "row_number", info.row_number);
    }
    NHelperXML::WriteText(p, "text_overflow_next", state.text_overflow_next);
    WriteBool(p, "cur_text_is_from_skippable_line", state.cur_text_is_from_skippable_line);
    // The element's presence carries the flag, so no separate attribute is needed.
    if (state.has_colour_skippable)
        state.colour_skippable.SaveToData(p.append_child("colour_skippable"));
    // CreateFromData does not read this attribute back; the text there is rebuilt from the glyphs
    // as they are added.
    NHelperXML::WriteText(p, "text", state.text);

    pugi::xml_node icons = p.append_child("waitIcons");
    for (const WaitIconInfo& info : state.waitIcons)
    {
        pugi::xml_node icon = icons.append_child("iconInfo");
        NHelperXML::WriteInt(icon, "position_type", info.position_type);
        // An icon without a sprite or animation is still written, with an empty file name, because
        // the loader numbers the slots by their order in this list.
        std::wstring filename;
        if (info.icon_sprite)
            if (const CSpriteAnimationCtrl* animation =
                    info.icon_sprite->GetState().FindComponent<CSpriteAnimationCtrl>())
                filename = animation->GetAnimName();
        NHelperXML::WriteText(icon, "filename", filename);
        info.offset.SaveToData(icon.append_child("offset"));
    }

    // The system backlog textbox saves its settings but neither glyphs nor rubies.
    if (GetNType() == NType::sysBacklogTextbox)
        return;
    pugi::xml_node textNode = p.append_child("text");
    for (const auto& line : state.lines)
    {
        // A line without glyphs still gets its element, so blank lines survive loading.
        pugi::xml_node lineNode = textNode.append_child("line");
        for (const std::shared_ptr<NFace>& glyph : line)
            CObjMgr::SaveObjToData(*glyph, lineNode);
    }
    pugi::xml_node rubyNode = p.append_child("ruby");
    for (const auto& [start, ruby] : state.rubies)
    {
        pugi::xml_node entry = rubyNode.append_child("rubyText");
        NHelperXML::WriteText(entry, "word", ruby.word);
        NHelperXML::WriteText(entry, "ruby", ruby.ruby);
        NHelperXML::WriteInt(entry, "start_idx", ruby.start_idx);
        NHelperXML::WriteInt(entry, "end_idx", ruby.end_idx);
        // Left out when the span has none, so the loader can tell no offset from an offset of 0.
        if (ruby.absolute_offset)
            NHelperXML::WriteInt(entry, "absolute_offset", *ruby.absolute_offset);
        NHelperXML::WriteText(entry, "custom_font", ruby.custom_font);
        // The loader refuses an entry that lacks this nested object.
        if (ruby.ruby_textbox)
            CObjMgr::SaveObjToData(*ruby.ruby_textbox, entry);
    }
}

// Rebuilds a textbox in the order its parts depend on: settings and font, glyphs, reveal and
// alignment, then rubies. The first part that cannot be loaded makes the whole result null, so
// callers get either a complete textbox or none.
std::shared_ptr<NTextbox> NTextbox::CreateFromData(const pugi::xml_node& obj_node)
{
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    // The type, name and size given here are only a start; the saved size is set below.
    auto textbox =
        std::make_shared<NTextbox>(NType::undefined, NHelperXML::ReadText(obj_node, "name"), -1, -1);
    if (!textbox->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    const pugi::xml_node p = obj_node.child("properties");
    {
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        // The lower bound admits any negative size, which the layout reads as unlimited.
        state.SetSize(CheckedInt(p, "width", 0, INT32_MIN, kMaxSavedSize),
                      CheckedInt(p, "height", 0, INT32_MIN, kMaxSavedSize));
        // A font that cannot be loaded is not replaced by a default: the textbox is refused.
        if (!state.loadFontFromFile(NHelperXML::ReadText(p, "fontName")))
        {
            KRW_DATA_CHECK_FAILED("state.loadFontFromFile(fontName)", "");
            return nullptr;
        }
        CFaceBuffer& face = state.face_settings;
        face.setCharacterSize(int32_t(p.attribute("fontSize").as_uint(0)));
        face.setStyle(NHelperXML::ReadInt(p, "textStyle", 0));
        face.setFillColor(FaceFillColour::LoadFromData(p.child("fill_colour")));

        // Built from the child element, while the mode read below comes from the attribute of the
        // same name.
        const CoreMath::Colour shadowColour(p.child("textShadow"));
        CoreMath::Vector2<int> shadowOffset{0, 0};
        shadowOffset.LoadFromData(p.child("textShadow_offset"));
        // A save without the attribute gets shadow mode 1, not 0.
        state.SetTextShadow(NHelperXML::ReadInt(p, "textShadow", 1), NHelperXML::ReadInt(p, "textShadow:thickness", 0),
                            shadowOffset, shadowColour);

        // Both members go together: GetTextSpeed ignores the number unless the flag is set.
        if (NHelperXML::HasValue(p, "textSpeed"))
        {
            state.textSpeed = NHelperXML::ReadInt(p, "textSpeed", 0);
            state.has_text_speed = true;
        }
        // The line size is stored as saved and stays fixed; a missing one loads as 0.
        state.textLineSize = NHelperXML::ReadInt(p, "textLineSize", 0);
        state.has_text_line_size = true;
        state.textAlignment = CheckedInt(p, "textAlignment", 0, 0, 2);
        // The fallback is 8, so a missing or negative strength does not load as 0.
        state.textFlowStrength = CheckedInt(p, "textFlowStrength", 8, 0, INT32_MAX);
        state.repeat_display = NHelperXML::ReadBool(p, "repeat_display", false);
        state.text_speed_follow_auto = NHelperXML::ReadBool(p, "text_speed_follow_auto", false);
        state.ignoreOverflow = NHelperXML::ReadBool(p, "ignoreOverflow", false);
        state.wordWrap = NHelperXML::ReadBool(p, "wordWrap", false);
        // Has to be set before the glyphs are added below, because AddGlyph chooses between
        // vertical and horizontal bounds by it.
        state.textVertical = NHelperXML::ReadBool(p, "textVertical", false);
        TextToSet(NHelperXML::ReadText(p, "auto_indent_chars"), state.auto_indent_chars);
        state.auto_indent_offset = NHelperXML::ReadInt(p, "auto_indent_offset", 0);
        state.auto_indent_offset_extra = NHelperXML::ReadInt(p, "auto_indent_offset_extra", 0);
        TextToSet(NHelperXML::ReadText(p, "disallow_start_chars"), state.disallow_start_chars);
        TextToSet(NHelperXML::ReadText(p, "disallow_end_chars"), state.disallow_end_chars);
        state.extra_spacing.LoadFromData(p.child("extra_spacing"));
        state.read_transition_dest_alpha = CheckedInt(p, "read_transition_dest_alpha", 255, 0, 255);
        state.read_transition_ms = CheckedInt(p, "read_transition_ms", 0, 0, INT32_MAX);
        for (const pugi::xml_node& entry : p.child("table_text_infos").children("TableTextInfo"))
            state.table_text_infos.push_back(
                {NHelperXML::ReadText(entry, "filepath_from_krw_top"), NHelperXML::ReadInt(entry, "row_number", 0)});
        // An empty node tests false, so the flag is set only if the element was saved.
        if (const pugi::xml_node skippable = p.child("colour_skippable"))
        {
            state.colour_skippable = FaceFillColour::LoadFromData(skippable);
            state.has_colour_skippable = true;
        }
        state.text_overflow_next = NHelperXML::ReadText(p, "text_overflow_next");
        state.cur_text_is_from_skippable_line = NHelperXML::ReadBool(p, "cur_text_is_from_skippable_line", false);

        // Slots follow the order of the elements. An element with another name refuses the whole
        // load, since skipping it would leave the numbering in doubt.
        int32_t slot = 0;
        for (const pugi::xml_node& icon : p.child("waitIcons").children())
        {
            if (std::string_view(icon.name()) != "iconInfo")
            {
                KRW_DATA_CHECK_FAILED("name == L\"iconInfo\"", "");
                return nullptr;
            }
            CoreMath::Vector2<float> offset{0.f, 0.f};
            offset.LoadFromData(icon.child("offset"));
            state.SetWaitIcon(slot, NHelperXML::ReadInt(icon, "position_type", 0),
                              NHelperXML::ReadText(icon, "filename"), offset);
            ++slot;
        }

        // AddGlyph appends to the last line and extends text, wrapped_text and the bounds, so the
        // saved glyphs restore all four without a new layout, and wrapping is not decided again.
        state.lines.clear();
        const pugi::xml_node textNode = p.child("text");
        if (textNode && textNode.first_child())
            for (const pugi::xml_node& line : textNode.children())
            {
                // Opened before its glyphs are read, so an empty line element yields an empty
                // line.
                state.lines.emplace_back();
                for (const pugi::xml_node& glyphNode : line.children())
                {
                    std::shared_ptr<NFace> face = NFace::CreateFromData(glyphNode);
                    // One unreadable glyph refuses the textbox: leaving it out would shift the
                    // glyph indexes the rubies refer to.
                    if (!face)
                    {
                        KRW_DATA_CHECK_FAILED("face", "");
                        return nullptr;
                    }
                    state.AddGlyph(face);
                }
            }
    }
    // Runs once the glyphs are in, so that loaded text counts as already revealed.
    textbox->CompleteTextReveal();
    textbox->SetTextAlignment(textbox->GetState().textAlignment);

    sTextbox& state = textbox->GetState();
    // Rubies are added after the alignment call above, and each brings its own saved textbox, so
    // no reading is laid out again from its text.
    state.rubies.clear();
    const pugi::xml_node rubyNode = p.child("ruby");
    if (rubyNode && rubyNode.first_child())
        for (const pugi::xml_node& entry : rubyNode.children())
        {
            const pugi::xml_node rubyTextboxNode = entry.child("obj");
            if (rubyTextboxNode.empty())
            {
                KRW_DATA_CHECK_FAILED("!rubyTextboxNode.empty()", "");
                return nullptr;
            }
            // The outermost textbox loads at depth 0. Four levels of ruby textboxes below it are
            // accepted; a ruby entry inside the fourth finds the counter at 4 and is refused,
            // which in turn refuses the textboxes around it.
            if (t_rubyDepth >= kMaxRubyDepth)
            {
                KRW_DATA_CHECK_FAILED("ruby depth <= 4", "");
                return nullptr;
            }
            RubyText info;
            ++t_rubyDepth;
            info.ruby_textbox = CreateFromData(rubyTextboxNode);
            // Lowered before the result is looked at, so a failed nested load leaves the counter
            // as it found it.
            --t_rubyDepth;
            if (!info.ruby_textbox)
            {
                KRW_DATA_CHECK_FAILED("info.ruby_textbox", "");
                return nullptr;
            }
            info.word = NHelperXML::ReadText(entry, "word");
            info.ruby = NHelperXML::ReadText(entry, "ruby");
            info.start_idx = NHelperXML::ReadInt(entry, "start_idx", 0);
            info.end_idx = NHelperXML::ReadInt(entry, "end_idx", 0);
            // Stays unset when the attribute is missing, which places a reading by its glyph tops
            // rather than by the base position.
            if (NHelperXML::HasValue(entry, "absolute_offset"))
                info.absolute_offset = NHelperXML::ReadInt(entry, "absolute_offset", 0);
            info.custom_font = NHelperXML::ReadText(entry, "custom_font");
            // If two entries share a start index the first one is kept, unlike in
            // CreateRubyTextboxes, where the later one wins.
            state.rubies.emplace(info.start_idx, std::move(info));
        }
    return textbox;
}

} // namespace krw
