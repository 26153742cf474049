// The "SysVars" element of a save document: SysVars::SaveToData and SysVars::CreateFromData.
//
// A save may come from another machine, so the reader trusts nothing: an attribute that is
// missing leaves the member as a fresh record has it, and a value out of range is an error
// line that leaves the member alone too. Only the variable ranges the writer writes (DATA
// and TEMP_GLOBAL) are taken back.

#include "gamestate/SysVars.h"

#include "gamestate/SavedCommandRule.h"

#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "foundation/Log.h"
#include "render/NShader.h"
#include "resources/FileLayer.h"
#include "script/ParseHandler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include <fmt/xchar.h>
#include <pugixml.hpp>

namespace krw {

namespace {

// ---- Writing --------------------------------------------------------------------------

void WriteBool(pugi::xml_node node, const char* name, bool value) { node.append_attribute(name).set_value(value); }

// The number goes out as a 32-bit decimal text, so AttributeReader::Byte can parse it back and
// check it against -128 to 127. The enum members pass through here after a cast, whatever value
// they hold.
void WriteByte(pugi::xml_node node, const char* name, int8_t value)
{
    NHelperXML::WriteInt(node, name, static_cast<int32_t>(value));
}

// A token list becomes one attribute by joining it with blanks; ReadTokens splits it again through
// the script tokenizer. The two must stay a matching pair, or animations and made textures come
// back with other tokens than they had.
void WriteTokens(pugi::xml_node node, const char* name, const std::vector<std::wstring>& tokens)
{
    NHelperXML::WriteText(node, name, NHelper::joinWithSpaces(tokens));
}

// Unordered maps iterate in no fixed order, so two saves of the same state could differ; sorting
// pointers by key prevents that without copying the entries. The pointers refer into the given
// map, so it must outlive the result and must not lose entries while the result is in use.
template <typename Map>
std::vector<typename Map::const_pointer> SortedByKey(const Map& map)
{
    std::vector<typename Map::const_pointer> entries;
    entries.reserve(map.size());
    for (const auto& entry : map)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto lhs, auto rhs) { return lhs->first < rhs->first; });
    return entries;
}

// The same ordering for sets. Here the strings are copied, so the result does not depend on the
// set afterwards.
template <typename Set>
std::vector<std::wstring> SortedSet(const Set& set)
{
    std::vector<std::wstring> names(set.begin(), set.end());
    std::sort(names.begin(), names.end());
    return names;
}

// The list element is appended even for an empty set. The reader takes a present but empty list as
// "no names" and replaces the member with an empty set, while an absent list leaves the member
// alone.
void WriteNameList(pugi::xml_node parent, const char* listName, const std::unordered_set<std::wstring>& names)
{
    pugi::xml_node list = parent.append_child(listName);
    for (const std::wstring& name : SortedSet(names))
        NHelperXML::WriteText(list.append_child("name"), "name", name);
}

// The four attribute names are built as prefix plus suffix, for example "clear.r"; ReadColour
// builds the same names, so both must change together. Each temporary string lives until the end
// of its full expression, which keeps the c_str() pointer valid during the call.
void WriteColour(pugi::xml_node node, const std::string& prefix, const CoreMath::Colour& colour)
{
    NHelperXML::WriteFloat(node, (prefix + ".r").c_str(), colour.r);
    NHelperXML::WriteFloat(node, (prefix + ".g").c_str(), colour.g);
    NHelperXML::WriteFloat(node, (prefix + ".b").c_str(), colour.b);
    NHelperXML::WriteFloat(node, (prefix + ".a").c_str(), colour.a);
}

// All three attributes are written even without a filter. An empty name is what tells a reader
// that no filter is set.
void WriteDistanceFilter(pugi::xml_node node, const std::string& prefix, const SysVars::DistanceFilterObj& filter)
{
    NHelperXML::WriteText(node, (prefix + ".name").c_str(), filter.name);
    NHelperXML::WriteInt(node, (prefix + ".distance_squared").c_str(), filter.distance_squared);
    WriteBool(node, (prefix + ".includes_z").c_str(), filter.includes_z);
}

// The attribute that holds the key is named by the caller: "regex" for line and string macros,
// "registered_command" for command macros. ReadMacros has to be called with the same section and
// key names, or the keys are not found again.
void WriteMacros(pugi::xml_node parent, const char* sectionName, const char* keyName, const MacroTable& table)
{
    pugi::xml_node section = parent.append_child(sectionName);
    // The table keeps the order its keys were made in, which is the order they apply in.
    for (const MacroTable::Entry& entry : table.Entries())
    {
        pugi::xml_node info = section.append_child("info");
        NHelperXML::WriteText(info, keyName, entry.key);
        NHelperXML::WriteText(info, "result", entry.res.result);
        NHelperXML::WriteText(info, "created_at", entry.res.created_at);
    }
}

// ---- Reading --------------------------------------------------------------------------

// Reads the attributes of one element; every value that is there but unusable is an error
// line naming the element and the attribute, and reads as absent.
class AttributeReader
{
public:
    // The element name is kept as a bare pointer and used when an error line is built, so it has
    // to outlive the reader; the callers here pass string literals. The node is a light handle
    // into the document, which must stay alive too.
    AttributeReader(pugi::xml_node node, const char* elementName) : _node(node), _element(elementName) {}

    // Absent and empty are different results: a missing attribute gives nothing and keeps the
    // member's default, while an attribute with empty text gives an empty string that StoreIf
    // stores over the default.
    std::optional<std::wstring> Text(const char* name) const
    {
        const pugi::xml_attribute attribute = _node.attribute(name);
        if (!attribute)
            return std::nullopt;
        return NHelper::fromUtf8(attribute.as_string());
    }
    // pugixml decides from the first character: 1, t, T, y and Y are true, anything else is false.
    // Every present attribute therefore yields a value, and there is no refusal path here.
    std::optional<bool> Bool(const char* name) const
    {
        const pugi::xml_attribute attribute = _node.attribute(name);
        if (!attribute)
            return std::nullopt;
        return attribute.as_bool();
    }
    // Both limits are those of int32_t, so a number such as 3000000000 is refused with an error
    // line rather than wrapped to a negative one.
    std::optional<int32_t> Int(const char* name) const { return Ranged(name, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()); }
    // Ranged checks the limits before the narrowing cast, so the cast cannot change the value:
    // "127" is stored as 127, "200" is refused.
    std::optional<int8_t> Byte(const char* name) const
    {
        const std::optional<int64_t> value = Ranged(name, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max());
        if (!value)
            return std::nullopt;
        return static_cast<int8_t>(*value);
    }
    std::optional<uint64_t> UInt64(const char* name) const
    {
        const pugi::xml_attribute attribute = _node.attribute(name);
        if (!attribute)
            return std::nullopt;
        const std::string text = attribute.as_string();
        // The digits-only test comes first because strtoull accepts a minus sign and wraps the
        // result: "-1" would become the largest 64-bit number. It also turns away blanks, a plus
        // sign and trailing text. The comma expression logs first and then returns no value.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return Refuse(name, "unsigned 64-bit number"), std::nullopt;
        // strtoull sets errno on overflow but does not clear it on success, so a leftover ERANGE
        // from an earlier call would make a good number look too large.
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        if (errno == ERANGE)
            return Refuse(name, "unsigned 64-bit number"), std::nullopt;
        return static_cast<uint64_t>(value);
    }
    std::optional<float> Float(const char* name) const
    {
        const pugi::xml_attribute attribute = _node.attribute(name);
        if (!attribute)
            return std::nullopt;
        const float value = attribute.as_float();
        // Infinity and NaN are refused here, because either would spread through each calculation
        // that uses the member afterwards.
        if (!std::isfinite(value))
            return Refuse(name, "finite number"), std::nullopt;
        return value;
    }
    // A colour channel reads as a whole unsigned number: 127.5 is 127, -3 is 0.
    std::optional<float> Channel(const char* name) const
    {
        const pugi::xml_attribute attribute = _node.attribute(name);
        if (!attribute)
            return std::nullopt;
        return static_cast<float>(attribute.as_uint());
    }

    // Logs the raw text of the attribute with the reason; it neither changes the document nor
    // stops the load. It is public because ReadScriptPath and the key trigger loop reject values
    // by rules this class does not know.
    void Refuse(const char* name, const char* expected) const
    {
        KRW_DATA_CHECK_FAILED("save data value in range",
                              fmt::format("element '{}' attribute '{}' value '{}' is no {}; the default is kept",
                                          _element, name, _node.attribute(name).as_string(), expected));
    }

private:
    // Parses a whole decimal number and accepts it between low and high, both inclusive. The
    // limits and the parsed value are wider than the result, so the comparison happens before
    // anything is narrowed. A missing attribute is silent; a present but unusable one is logged.
    std::optional<int32_t> Ranged(const char* name, int64_t low, int64_t high) const
    {
        const pugi::xml_attribute attribute = _node.attribute(name);
        if (!attribute)
            return std::nullopt;
        const std::string text = attribute.as_string();
        char* end = nullptr;
        // Cleared for the same reason as in UInt64: the ERANGE test below must see the outcome of
        // this call alone.
        errno = 0;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // Each test catches a different case. Empty text parses as 0 with the end pointer already
        // on the terminator, so it needs its own test. A rest such as the "px" in "12px" leaves
        // the end pointer before the terminator. ERANGE marks numbers beyond 64 bits, and the
        // limits handle the rest.
        if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high)
        {
            // The upper limit alone tells the two callers apart, so a third range would need its
            // own wording here.
            Refuse(name, high == std::numeric_limits<int8_t>::max() ? "byte" : "32-bit number");
            return std::nullopt;
        }
        return static_cast<int32_t>(value);
    }

    pugi::xml_node _node;
    const char* _element;
};

// The bridge between the reader's "absent or refused" and the rule that such a value keeps the
// default: without a value the member is not touched at all. The cast lets a byte fill an enum
// member. Those enums have int8_t as their underlying type, so a number that matches no
// enumerator, such as 5, is still a valid value and is kept.
template <typename T, typename V>
void StoreIf(LineTrackVar<T>& member, const std::optional<V>& value)
{
    if (value)
        member.setCurVal(static_cast<T>(*value));
}

// Splits what WriteTokens joined. The two flags select how the tokenizer treats the text and must
// fit that joined form.
std::vector<std::wstring> ReadTokens(const std::wstring& text) { return ParseHandler::Tokenize(text, false, false); }

// A path a save names: confined to the game's folders (no absolute path, no ".." segment).
std::optional<NFilepath> ReadScriptPath(const AttributeReader& reader, const char* name)
{
    const std::optional<std::wstring> text = reader.Text(name);
    if (!text)
        return std::nullopt;
    const NFilepath path(*text);
    // An empty path skips the confinement test and is returned as a value, so a save can state
    // that no script is set. Any other path must lie inside the game's folders; a refused one
    // yields nothing, and the member keeps its default.
    if (!path.IsEmpty() && !FileLayer::IsConfined(NHelper::toUtf8(path.GetRelativePath())))
    {
        reader.Refuse(name, "path inside the game's folders");
        return std::nullopt;
    }
    return path;
}

// Channels are merged one by one into a copy of the current colour, so a partly given colour is
// fine: with "clear.r" as 255 and nothing else, the default 0, 0, 0, 255 becomes 255, 0, 0, 255.
void ReadColour(const AttributeReader& reader, const std::string& prefix, LineTrackVar<CoreMath::Colour>& member)
{
    CoreMath::Colour colour = member.getCurVal();
    bool any = false;
    // The first pair is spelled out so that the type of the list can be deduced; the others follow
    // it. The pointers aim at the local copy, so the member stays unchanged until the end.
    for (auto [suffix, field] : {std::pair{".r", &colour.r}, {".g", &colour.g}, {".b", &colour.b}, {".a", &colour.a}})
    {
        if (const std::optional<float> value = reader.Channel((prefix + suffix).c_str()))
        {
            *field = *value;
            any = true;
        }
    }
    // With no channel given, nothing is stored, and the member's tracked value is not touched.
    if (any)
        member.setCurVal(colour);
}

// The three attributes are read first, so an element with none of them does not push a value. Each
// one is then applied on its own, and a missing or refused one keeps the field it belongs to.
void ReadDistanceFilter(const AttributeReader& reader, const std::string& prefix, LineTrackVar<SysVars::DistanceFilterObj>& member)
{
    const std::optional<std::wstring> name = reader.Text((prefix + ".name").c_str());
    const std::optional<int32_t> distance = reader.Int((prefix + ".distance_squared").c_str());
    const std::optional<bool> includesZ = reader.Bool((prefix + ".includes_z").c_str());
    if (!name && !distance && !includesZ)
        return;
    // The fields not assigned below rely on the pushed value starting out as the current one.
    SysVars::DistanceFilterObj& filter = member.pushCurVal();
    if (name)
        filter.name = *name;
    if (distance)
        filter.distance_squared = *distance;
    if (includesZ)
        filter.includes_z = *includesZ;
}

// A saved macro table is data from outside: its size and its texts are bounded (macros are
// written by a game's scripts, which make dozens, never thousands, of short ones), and a key
// that is empty would match at every place of every line.
constexpr size_t kMaxSavedMacrosPerTable = 4096;
constexpr size_t kMaxSavedMacroText = 65536;

// Merges one saved table into a copy of the member's current one and stores it at the end. A
// missing section is no error. Breaking a size limit returns false, which makes the whole load
// fail, whereas an entry that KeepSavedMacro turns down is merely left out.
bool ReadMacros(pugi::xml_node sysVarsNode, const char* sectionName, const char* keyName, const wchar_t* command,
                LineTrackVar<MacroTable>& member)
{
    const pugi::xml_node section = sysVarsNode.child(sectionName);
    if (!section)
        return true;
    const std::string where = KRW_LOCATION;
    // Logs and returns false in one step, so that a limit check can end the function with a single
    // return statement. The source location is taken outside the lambda and captured.
    const auto refuse = [&](const std::wstring& why) {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"SysVars::CreateFromData. saved macro table '{}': {}",
                                                             NHelper::fromUtf8(sectionName), why),
                                                 where));
        return false;
    };
    MacroTable table = member.getCurVal();
    size_t count = 0;
    for (pugi::xml_node info : section.children())
    {
        // Counted before the entry is read, so entry 4097 ends the load without its texts being
        // looked at. Entries that are dropped later count too.
        if (++count > kMaxSavedMacrosPerTable)
            return refuse(fmt::format(L"more than {} entries", kMaxSavedMacrosPerTable));
        // An empty key is read as any other; no line makes one, so a save file's is dropped below.
        const std::wstring key = NHelperXML::ReadText(info, keyName);
        // The record starts from what the table already holds under this key, so an attribute the
        // element lacks keeps its earlier value. If a key appears twice in the section and the
        // second entry has no "result", the first entry's result stays.
        MacroRes res;
        if (const MacroRes* existing = table.Find(key))
            res = *existing;
        if (info.attribute("result"))
            res.result = NHelperXML::ReadText(info, "result");
        if (info.attribute("created_at"))
            res.created_at = NHelperXML::ReadText(info, "created_at");
        // The length is counted in wide characters, and exactly 65536 still passes. The test
        // stands before KeepSavedMacro, so that function gets no key or result beyond the limit.
        if (key.size() > kMaxSavedMacroText || res.result.size() > kMaxSavedMacroText)
            return refuse(fmt::format(L"entry {} is longer than {} characters", count, kMaxSavedMacroText));
        // A macro rewrites the lines that run: only one the game's scripts define comes back.
        if (!KeepSavedMacro(command, key, res.result,
                            fmt::format(L"macro '{}' of {}", key, NHelper::fromUtf8(sectionName))))
            continue;
        table.Set(key, std::move(res));
    }
    // Reached when no limit was broken; on the refusing paths above the member still holds its
    // former table.
    member.setCurVal(table);
    return true;
}

// Fills the record from "Settings". Plain attributes fall back to their defaults, but two faults
// end the load: an empty screen-space stack and a malformed button group. If "Settings" itself is
// missing, the node is null, its lookups find nothing and the function returns true with the
// record unchanged.
bool ReadSettings(pugi::xml_node settings, SysVars& vars)
{
    const AttributeReader reader(settings, "Settings");
    {
        const std::optional<int8_t> method = reader.Byte("sysVoicePlayConfig.method");
        const std::optional<int32_t> fadeout = reader.Int("sysVoicePlayConfig.fadeout_ms");
        if (method || fadeout)
        {
            // Both numbers belong to one tracked record, so one push serves both. The three
            // last_voice texts are not part of the element and stay as they are.
            SysVars::VoicePlayConfig& config = vars.sysVoicePlayConfig.pushCurVal();
            if (method)
                config.method = *method;
            if (fadeout)
                config.fadeout_ms = *fadeout;
        }
    }
    StoreIf(vars.title_suffix, reader.Text("title_suffix"));
    StoreIf(vars.sysMsgboxScript, ReadScriptPath(reader, "sysMsgboxScript"));
    StoreIf(vars.errorOnNoCommandMatch, reader.Bool("errorOnNoCommandMatch"));
    StoreIf(vars.errorOnSameLayerObjects, reader.Bool("errorOnSameLayerObjects"));
    StoreIf(vars.mouseCursorAutoHide_ms, reader.Int("mouseCursorAutoHide_ms"));
    StoreIf(vars.render_fps_script_defined, reader.Int("render_fps_script_defined"));
    StoreIf(vars.allow_render, reader.Bool("allow_render"));
    StoreIf(vars.use_depth_test, reader.Bool("use_depth_test"));
    StoreIf(vars.object_sort_by_camera_z, reader.Bool("object_sort_by_camera_z"));
    StoreIf(vars.object_sort_on_camera_to_front, reader.Bool("object_sort_on_camera_to_front"));
    StoreIf(vars.light_mode, reader.Int("light_mode"));
    ReadDistanceFilter(reader, "render_filter_from_obj", vars.render_filter_from_obj);
    ReadDistanceFilter(reader, "collision_filter_from_obj", vars.collision_filter_from_obj);
    StoreIf(vars.run_physics, reader.Bool("run_physics"));
    StoreIf(vars.physics_entry_allowance, reader.Int("physics_entry_allowance"));
    StoreIf(vars.prevent_scripts_under_unique_id, reader.Int("prevent_scripts_under_unique_id"));
    // The enum members are read as bytes and cast in StoreIf without a check against the
    // enumerators, which is how unknown values stay as stored.
    StoreIf(vars.save_text_method, reader.Byte("save_text_method"));
    ReadColour(reader, "windowClearColour", vars.windowClearColour);
    ReadColour(reader, "clear", vars.clear);
    StoreIf(vars.imageDefaultQuality, reader.Byte("imageDefaultQuality"));
    StoreIf(vars.bgmAutoContinue, reader.Bool("bgmAutoContinue"));
    StoreIf(vars.logAmplitude, reader.Bool("logAmplitude"));
    StoreIf(vars.default_walk_speed_ms_per_unit, reader.Float("default_walk_speed_ms_per_unit"));
    StoreIf(vars.noSaveRange, reader.Text("noSaveRange"));
    StoreIf(vars.noSaveScreenshotRange, reader.Text("noSaveScreenshotRange"));
    StoreIf(vars.rollbackPointAutoAddMethod, reader.Byte("rollbackPointAutoAddMethod"));
    StoreIf(vars.rollbackPointsMax, reader.Int("rollbackPointsMax"));
    StoreIf(vars.backlog_current_speaker, reader.Text("backlog_current_speaker"));
    StoreIf(vars.backlog_new_page_prefix, reader.Text("backlog_new_page_prefix"));
    {
        const std::optional<int32_t> x = reader.Int("backlog_voice_button_offset.x");
        const std::optional<int32_t> y = reader.Int("backlog_voice_button_offset.y");
        if (x || y)
        {
            // Both coordinates are replaced together; a missing one is taken from the pushed value
            // itself, which is read before the assignment overwrites it. With only x given as 12,
            // the default 0, 0 becomes 12, 0.
            CoreMath::Vector2<int>& offset = vars.backlog_voice_button_offset.pushCurVal();
            offset = CoreMath::Vector2<int>(x.value_or(offset.x), y.value_or(offset.y));
        }
    }
    StoreIf(vars.backlog_overwrite_playing_voices, reader.Bool("backlog_overwrite_playing_voices"));
    {
        const std::optional<bool> use = reader.Bool("autoApplyMask.use");
        const std::optional<std::wstring> maskName = reader.Text("autoApplyMask.mask_name");
        const std::optional<bool> inverse = reader.Bool("autoApplyMask.mask_inverse");
        if (use || maskName || inverse)
        {
            SysVars::AutoApplyMask& mask = vars.autoApplyMask.pushCurVal();
            mask.use = use.value_or(mask.use);
            mask.mask_name = maskName.value_or(mask.mask_name);
            mask.mask_inverse = inverse.value_or(mask.mask_inverse);
        }
    }
    StoreIf(vars.releaseUnusedMemoryAutoBound, reader.UInt64("releaseUnusedMemoryAutoBound"));

    // An absent stack element is fine, because a fresh record already holds the main screen space.
    // A present one replaces that stack completely, and its entries are appended in document
    // order, which is bottom first.
    if (const pugi::xml_node stackNode = settings.child("screenSpaceStack"))
    {
        std::list<SysVars::ScreenSpaceInfo> stack;
        for (pugi::xml_node entry : stackNode.children())
        {
            const AttributeReader entryReader(entry, "screenSpace");
            // A new record per entry supplies the defaults for missing attributes: -1 for the
            // parser id and true for can_ignore_on_return_to_main.
            SysVars::ScreenSpaceInfo info;
            info.name = entryReader.Text("name").value_or(std::wstring());
            info.source_parser_unique_id = entryReader.Int("source_parser_unique_id").value_or(info.source_parser_unique_id);
            info.can_ignore_on_return_to_main = entryReader.Bool("can_ignore_on_return_to_main").value_or(info.can_ignore_on_return_to_main);
            info.created_at = entryReader.Text("created_at").value_or(std::wstring());
            stack.push_back(std::move(info));
        }
        // Every screen-space lookup (input, picking, colliders, commands) starts from the top
        // of the stack: a game loaded with an empty one crashes at its first frame or command.
        if (stack.empty())
        {
            ReportDataCheck("!screenSpaceStack.empty()", __FILE__, __LINE__, "CreateFromData");
            return false;
        }
        vars.screenSpaceStack.setCurVal(stack);
    }
    if (const pugi::xml_node rangeNode = settings.child("touchFilterRange"))
    {
        // Unlike the stack, this table starts from the fresh record's entries and adds to them; a
        // screen space named twice gets the later range.
        SysVars::TouchFilterRangeStates ranges = vars.touchFilterRange.Initial();
        for (pugi::xml_node info : rangeNode.children())
        {
            const AttributeReader infoReader(info, "touchFilterRange");
            // An absent "range" means 0, but a present and unusable one skips the entry. A plain
            // value_or(0) would merge the two cases and turn a broken value into a filter of 0.
            if (const std::optional<int32_t> range =
                    info.attribute("range") ? infoReader.Int("range") : std::optional<int32_t>(0))
                ranges[infoReader.Text("screenspace").value_or(std::wstring())] = *range;
        }
        vars.touchFilterRange.setCurVal(ranges);
    }
    if (const pugi::xml_node groupsNode = settings.child("btn_wait_group_prefixes"))
    {
        SysVars::ButtonWaitGroupStates groups = vars.btn_wait_group_prefixes.Initial();
        for (pugi::xml_node btn_wait_group_prefix_node : groupsNode.children())
        {
            // An unexpected element name is treated as damage to the whole list and ends the load,
            // unlike the lists that read their children whatever they are called.
            if (std::string_view(btn_wait_group_prefix_node.name()) != "btn_wait_group_prefix")
            {
                ReportDataCheck("tstring(btn_wait_group_prefix_node.name()) == L\"btn_wait_group_prefix\"", __FILE__,
                                __LINE__, "CreateFromData");
                return false;
            }
            SysVars::ButtonWaitGroup group;
            group.prefix = NHelperXML::ReadText(btn_wait_group_prefix_node, "prefix");
            group.one_clicked = btn_wait_group_prefix_node.attribute("one_clicked").as_bool();
            const pugi::xml_node names_node = btn_wait_group_prefix_node.child("names");
            // The "names" element must exist even when it is empty. SaveToData writes it for each
            // group, so its absence means the element is malformed.
            if (!names_node)
            {
                ReportDataCheck("names_node", __FILE__, __LINE__, "CreateFromData");
                return false;
            }
            for (pugi::xml_node nameNode : names_node.children())
            {
                std::wstring name = NHelperXML::ReadText(nameNode, "name");
                // Empty names are dropped here as they are on writing. A group that ends up with
                // no names can still be stored, and the next Update removes it.
                if (!name.empty())
                    group.names.insert(std::move(name));
            }
            groups.insert_or_assign(group.prefix, std::move(group));
        }
        vars.btn_wait_group_prefixes.setCurVal(groups);
    }
    if (const pugi::xml_node scriptsNode = settings.child("scripts_to_prevent_load"))
    {
        // Starts empty, so the saved list replaces the member's set instead of extending it. A
        // repeated name collapses into one.
        std::unordered_set<std::wstring> scripts;
        for (pugi::xml_node nameNode : scriptsNode.children())
            scripts.insert(NHelperXML::ReadText(nameNode, "name"));
        vars.scripts_to_prevent_load.setCurVal(scripts);
    }
    // The element exists only when a shader was set at save time, so its absence leaves the record
    // without an automatic shader.
    if (const pugi::xml_node shaderNode = settings.child("shader_auto_applied"))
    {
        const AttributeReader shaderReader(shaderNode, "shader_auto_applied");
        SysVars::AutoShader autoShader = vars.shader_auto_applied.Initial();
        autoShader.layer_min = shaderReader.Int("shader_auto_applied.layer_min").value_or(autoShader.layer_min);
        autoShader.layer_max = shaderReader.Int("shader_auto_applied.layer_max").value_or(autoShader.layer_max);
        // The layers are attributes, so the first child node is taken as the shader's own element.
        // An element without children gives a null shader while keeping the layer range.
        autoShader.shader = shaderNode.first_child() ? NShader::CreateFromData(shaderNode.first_child()) : nullptr;
        vars.shader_auto_applied.setCurVal(autoShader);
    }
    return true;
}

// These are names and flags only. The textboxes themselves are not looked up here, so a name may
// be stored before its object exists.
void ReadEntityRelated(pugi::xml_node node, SysVars& vars)
{
    const AttributeReader reader(node, "EntityRelated");
    StoreIf(vars.curBacklogUseTextboxName, reader.Text("curBacklogUseTextboxName"));
    StoreIf(vars.curUseTextareaName, reader.Text("curUseTextareaName"));
    StoreIf(vars.textOverflowAutoWait, reader.Bool("textOverflowAutoWait"));
    StoreIf(vars.textAutoWait, reader.Byte("textAutoWait"));
    StoreIf(vars.textAutoNewline, reader.Bool("textAutoNewline"));
    StoreIf(vars.restoreReadOnContinue, reader.Bool("restoreReadOnContinue"));
}

// Reads the tables that stand beside "Settings", each only if its section is present. Broken
// entries are mostly skipped one at a time; only a macro table over its limits returns false, and
// the record is then discarded by CreateFromData.
bool ReadTables(pugi::xml_node sysVarsNode, SysVars& vars)
{
    if (const pugi::xml_node section = sysVarsNode.child("Animations"))
    {
        SysVars::AnimResCache animations = vars.animations.Initial();
        for (pugi::xml_node entry : section.children())
        {
            const AttributeReader reader(entry, "animRes");
            // The entry is edited in place: if a name occurs twice, the second element overrides
            // only the attributes it carries. Voices below work differently and replace the
            // earlier entry as a whole.
            SysVars::AnimRes& res = animations[reader.Text("name").value_or(std::wstring())];
            res.type = reader.Int("type").value_or(res.type);
            if (const std::optional<std::wstring> tokens = reader.Text("tokens"))
                res.tokens = ReadTokens(*tokens);
            if (const std::optional<std::wstring> paths = reader.Text("texture_filepaths"))
                res.texture_filepaths = ReadTokens(*paths);
            res.cache_type = reader.Int("cache_type").value_or(res.cache_type);
        }
        vars.animations.setCurVal(animations);
    }
    if (const pugi::xml_node section = sysVarsNode.child("CustomTextures"))
    {
        SysVars::CustomTextures textures = vars.customTextures.Initial();
        for (pugi::xml_node entry : section.children())
            textures[NHelperXML::ReadText(entry, "name")] = ReadTokens(NHelperXML::ReadText(entry, "tokens"));
        vars.customTextures.setCurVal(textures);
    }
    if (const pugi::xml_node section = sysVarsNode.child("voiceAutoRes"))
    {
        SysVars::VoiceAutoRes voices = vars.voiceAutoRes.Initial();
        for (pugi::xml_node entry : section.children())
        {
            const AttributeReader reader(entry, "voiceAutoRes");
            SysVars::VoiceAuto voice;
            voice.format = reader.Text("format").value_or(std::wstring());
            voice.next_number = reader.Int("next_number").value_or(voice.next_number);
            voice.volume_var = reader.Text("volume_var").value_or(std::wstring());
            voice.volume_on_var = reader.Text("volume_on_var").value_or(std::wstring());
            // The voice line evaluates the file name the format gives: a type whose format is
            // refused is not restored.
            if (!KeepSavedExpression(voice.format, L"setAutoVoice format"))
                continue;
            voices.insert_or_assign(reader.Text("name").value_or(std::wstring()), std::move(voice));
        }
        vars.voiceAutoRes.setCurVal(voices);
    }
    // The first table that fails stops the chain. Tables already stored remain in the record,
    // which does no harm because the caller then drops the record.
    if (!ReadMacros(sysVarsNode, "Macros", "regex", L"macro", vars.macros) ||
        !ReadMacros(sysVarsNode, "CommandMacros", "registered_command", L"commandMacro", vars.commandMacros) ||
        !ReadMacros(sysVarsNode, "StringMacros", "regex", L"stringMacro", vars.stringMacros))
        return false;

    if (const pugi::xml_node input = sysVarsNode.child("InputTriggers"))
    {
        KeyTriggerMap triggers = vars.keyTriggers.Initial();
        for (pugi::xml_node entry : input.child("KeyTriggers").children())
        {
            const AttributeReader reader(entry, "KeyTrigger");
            // A missing key state counts as 0. A present one that is not a byte comes back empty
            // and has already been logged by Byte.
            const std::optional<int8_t> keystate =
                entry.attribute("keystate") ? reader.Byte("keystate") : std::optional<int8_t>(0);
            // The number becomes an enum key of the innermost map, so it has to be a known state
            // before the cast. Negative values need their own test because the type is signed.
            if (!keystate || *keystate < 0 || *keystate > static_cast<int8_t>(TriggerKeyState::none))
            {
                // Only a value that parsed but lies outside the known states is logged here, which
                // avoids a second error line: 200 is reported by Byte, 7 by this call.
                if (keystate)
                    reader.Refuse("keystate", "key state 0 to 4; the trigger is skipped");
                continue;
            }
            const std::wstring screenSpace = reader.Text("screenspace").value_or(std::wstring());
            const std::wstring key = reader.Text("key").value_or(std::wstring());
            std::wstring command = reader.Text("trigger_function").value_or(std::wstring());
            if (!KeepSavedCommand(command, fmt::format(L"key trigger '{}' of screen space '{}'", key, screenSpace)))
                continue;
            // The subscripts create missing levels of the nested map, so they come after all the
            // checks; otherwise a skipped trigger would leave empty maps behind. A repeated
            // combination of screen space, key and state overwrites the earlier one.
            KeyTriggerInfo& info = triggers[screenSpace][key][static_cast<TriggerKeyState>(*keystate)];
            info.trigger_function = std::move(command);
            info.created_at = reader.Text("created_at").value_or(std::wstring());
        }
        vars.keyTriggers.setCurVal(triggers);
        // Stored outside the trigger loop, so the flag is restored even when there is not a single
        // trigger.
        StoreIf(vars.keyTriggersActive, AttributeReader(input, "InputTriggers").Bool("keyTriggersActive"));
        if (const pugi::xml_node locked = input.child("input_locked_screenspaces"))
        {
            std::unordered_set<std::wstring> names;
            for (pugi::xml_node nameNode : locked.children())
                names.insert(NHelperXML::ReadText(nameNode, "name"));
            vars.input_locked_screenspaces.setCurVal(names);
        }
    }
    if (const pugi::xml_node section = sysVarsNode.child("Events"))
    {
        SysVars::Events events = vars.events.Initial();
        for (pugi::xml_node entry : section.children())
        {
            const AttributeReader reader(entry, "Trigger");
            // The same distinction as for key states: absent means trigger type 0, unusable means
            // the entry is skipped. No upper limit applies, since the type is a plain number in
            // the map.
            const std::optional<int32_t> triggerOn =
                entry.attribute("trigger_on") ? reader.Int("trigger_on") : std::optional<int32_t>(0);
            if (!triggerOn)
                continue;
            const std::wstring event = reader.Text("event").value_or(std::wstring());
            std::wstring command = reader.Text("cmd").value_or(std::wstring());
            if (!KeepSavedCommand(command, fmt::format(L"event '{}' handler", event)))
                continue;
            // The entry is created only once the command has been accepted, so a rejected handler
            // does not leave an event with an empty command, which would count as "none". The last
            // element for the same event and type wins.
            events[event][*triggerOn] = std::move(command);
        }
        vars.events.setCurVal(events);
    }
    return true;
}

// Without a "Variables" section the fresh table stays as it is. Otherwise saved variables are laid
// over its entries, and a later element of the same name replaces an earlier one, unlike
// LoadGlobalVars, where the first one stays.
void ReadVariables(pugi::xml_node section, SysVars& vars)
{
    if (!section)
        return;
    SysVars::UserVars table = vars.variables.Initial();
    for (pugi::xml_node entry : section.children())
    {
        // Taken as the element gives it: an unreadable one is the reader's default record.
        table.insert_or_assign(NHelperXML::ReadText(entry, "name"), VNVar::CreateFromData(entry));
    }
    vars.variables.setCurVal(table);
}

} // namespace

// Writes the current values and does not change the record. The reader finds attributes and
// sections by name, so their order here is free, while each name must match its counterpart in the
// reading functions. The members sysTextReadMethod and sysTextSkipMethod are not written: a record
// from CreateFromData has them at normal and 1.
bool SysVars::SaveToData(pugi::xml_node parent)
{
    pugi::xml_node sysVarsNode = parent.append_child("SysVars");
    pugi::xml_node settings = sysVarsNode.append_child("Settings");

    const VoicePlayConfig& voice = sysVoicePlayConfig.getCurVal();
    WriteByte(settings, "sysVoicePlayConfig.method", voice.method);
    NHelperXML::WriteInt(settings, "sysVoicePlayConfig.fadeout_ms", voice.fadeout_ms);
    NHelperXML::WriteText(settings, "title_suffix", title_suffix.getCurVal());
    // The reader passes this text to ReadScriptPath, so only a path within the game's folders
    // comes back.
    NHelperXML::WriteText(settings, "sysMsgboxScript", sysMsgboxScript.getCurVal().filepath_from_krw_top());
    WriteBool(settings, "errorOnNoCommandMatch", errorOnNoCommandMatch.getCurVal());
    WriteBool(settings, "errorOnSameLayerObjects", errorOnSameLayerObjects.getCurVal());
    NHelperXML::WriteInt(settings, "mouseCursorAutoHide_ms", mouseCursorAutoHide_ms.getCurVal());
    NHelperXML::WriteInt(settings, "render_fps_script_defined", render_fps_script_defined.getCurVal());
    WriteBool(settings, "allow_render", allow_render.getCurVal());
    WriteBool(settings, "use_depth_test", use_depth_test.getCurVal());
    WriteBool(settings, "object_sort_by_camera_z", object_sort_by_camera_z.getCurVal());
    WriteBool(settings, "object_sort_on_camera_to_front", object_sort_on_camera_to_front.getCurVal());
    NHelperXML::WriteInt(settings, "light_mode", light_mode.getCurVal());
    WriteDistanceFilter(settings, "render_filter_from_obj", render_filter_from_obj.getCurVal());
    WriteDistanceFilter(settings, "collision_filter_from_obj", collision_filter_from_obj.getCurVal());
    WriteBool(settings, "run_physics", run_physics.getCurVal());
    NHelperXML::WriteInt(settings, "physics_entry_allowance", physics_entry_allowance.getCurVal());
    NHelperXML::WriteInt(settings, "prevent_scripts_under_unique_id", prevent_scripts_under_unique_id.getCurVal());
    WriteByte(settings, "save_text_method", static_cast<int8_t>(save_text_method.getCurVal()));
    WriteColour(settings, "windowClearColour", windowClearColour.getCurVal());
    WriteColour(settings, "clear", clear.getCurVal());
    WriteByte(settings, "imageDefaultQuality", static_cast<int8_t>(imageDefaultQuality.getCurVal()));
    WriteBool(settings, "bgmAutoContinue", bgmAutoContinue.getCurVal());
    WriteBool(settings, "logAmplitude", logAmplitude.getCurVal());
    NHelperXML::WriteFloat(settings, "default_walk_speed_ms_per_unit", default_walk_speed_ms_per_unit.getCurVal());
    NHelperXML::WriteText(settings, "noSaveRange", noSaveRange.getCurVal());
    NHelperXML::WriteText(settings, "noSaveScreenshotRange", noSaveScreenshotRange.getCurVal());
    WriteByte(settings, "rollbackPointAutoAddMethod", static_cast<int8_t>(rollbackPointAutoAddMethod.getCurVal()));
    NHelperXML::WriteInt(settings, "rollbackPointsMax", rollbackPointsMax.getCurVal());
    NHelperXML::WriteText(settings, "backlog_current_speaker", backlog_current_speaker.getCurVal());
    NHelperXML::WriteText(settings, "backlog_new_page_prefix", backlog_new_page_prefix.getCurVal());
    NHelperXML::WriteInt(settings, "backlog_voice_button_offset.x", backlog_voice_button_offset.getCurVal().x);
    NHelperXML::WriteInt(settings, "backlog_voice_button_offset.y", backlog_voice_button_offset.getCurVal().y);
    WriteBool(settings, "backlog_overwrite_playing_voices", backlog_overwrite_playing_voices.getCurVal());
    const AutoApplyMask& mask = autoApplyMask.getCurVal();
    WriteBool(settings, "autoApplyMask.use", mask.use);
    NHelperXML::WriteText(settings, "autoApplyMask.mask_name", mask.mask_name);
    WriteBool(settings, "autoApplyMask.mask_inverse", mask.mask_inverse);
    // The value needs the full unsigned 64-bit range, which WriteInt does not offer. The cast
    // fixes the pugixml overload whatever type uint64_t stands for on the platform.
    settings.append_attribute("releaseUnusedMemoryAutoBound")
        .set_value(static_cast<unsigned long long>(releaseUnusedMemoryAutoBound.getCurVal()));

    pugi::xml_node stackNode = settings.append_child("screenSpaceStack");
    // Written in list order and not sorted, because the position in the stack is itself the
    // information: the last element is the top.
    for (const ScreenSpaceInfo& info : screenSpaceStack.getCurVal())
    {
        pugi::xml_node entry = stackNode.append_child("screenSpace");
        NHelperXML::WriteText(entry, "name", info.name);
        NHelperXML::WriteInt(entry, "source_parser_unique_id", info.source_parser_unique_id);
        WriteBool(entry, "can_ignore_on_return_to_main", info.can_ignore_on_return_to_main);
        NHelperXML::WriteText(entry, "created_at", info.created_at);
    }
    pugi::xml_node rangeNode = settings.append_child("touchFilterRange");
    for (const auto* range : SortedByKey(touchFilterRange.getCurVal()))
    {
        pugi::xml_node info = rangeNode.append_child("info");
        NHelperXML::WriteText(info, "screenspace", range->first);
        NHelperXML::WriteInt(info, "range", range->second);
    }
    pugi::xml_node groupsNode = settings.append_child("btn_wait_group_prefixes");
    for (const auto* group : SortedByKey(btn_wait_group_prefixes.getCurVal()))
    {
        pugi::xml_node groupNode = groupsNode.append_child("btn_wait_group_prefix");
        // Only the prefix is stored, not the map key. The reader uses the prefix as the key, so
        // the two have to be equal for a group to return under the same key.
        NHelperXML::WriteText(groupNode, "prefix", group->second.prefix);
        WriteBool(groupNode, "one_clicked", group->second.one_clicked);
        pugi::xml_node namesNode = groupNode.append_child("names");
        for (const std::wstring& name : SortedSet(group->second.names))
        {
            if (!name.empty())
                NHelperXML::WriteText(namesNode.append_child("name"), "name", name);
        }
    }
    WriteNameList(settings, "scripts_to_prevent_load", scripts_to_prevent_load.getCurVal());
    const AutoShader& autoShader = shader_auto_applied.getCurVal();
    // Without a shader the layer range has no effect and is left out together with the element.
    if (autoShader.shader)
    {
        pugi::xml_node shaderNode = settings.append_child("shader_auto_applied");
        NHelperXML::WriteInt(shaderNode, "shader_auto_applied.layer_min", autoShader.layer_min);
        NHelperXML::WriteInt(shaderNode, "shader_auto_applied.layer_max", autoShader.layer_max);
        // The shader must supply the first child of this element, since that is the node the
        // reader hands to NShader. Do not append another child before this call.
        autoShader.shader->Save(shaderNode);
    }

    pugi::xml_node entityRelated = sysVarsNode.append_child("EntityRelated");
    NHelperXML::WriteText(entityRelated, "curBacklogUseTextboxName", GetCurBacklogUseTextboxName());
    NHelperXML::WriteText(entityRelated, "curUseTextareaName", GetCurUseTextareaName());
    WriteBool(entityRelated, "textOverflowAutoWait", textOverflowAutoWait.getCurVal());
    WriteByte(entityRelated, "textAutoWait", static_cast<int8_t>(textAutoWait.getCurVal()));
    WriteBool(entityRelated, "textAutoNewline", textAutoNewline.getCurVal());
    WriteBool(entityRelated, "restoreReadOnContinue", restoreReadOnContinue.getCurVal());

    pugi::xml_node animationsNode = sysVarsNode.append_child("Animations");
    for (const auto* anim : SortedByKey(animations.getCurVal()))
    {
        pugi::xml_node entry = animationsNode.append_child("animRes");
        NHelperXML::WriteText(entry, "name", anim->first);
        NHelperXML::WriteInt(entry, "type", anim->second.type);
        WriteTokens(entry, "tokens", anim->second.tokens);
        WriteTokens(entry, "texture_filepaths", anim->second.texture_filepaths);
        NHelperXML::WriteInt(entry, "cache_type", anim->second.cache_type);
    }
    pugi::xml_node texturesNode = sysVarsNode.append_child("CustomTextures");
    for (const auto* texture : SortedByKey(customTextures.getCurVal()))
    {
        pugi::xml_node entry = texturesNode.append_child("texture");
        NHelperXML::WriteText(entry, "name", texture->first);
        WriteTokens(entry, "tokens", texture->second);
    }
    pugi::xml_node voicesNode = sysVarsNode.append_child("voiceAutoRes");
    for (const auto* voiceRes : SortedByKey(voiceAutoRes.getCurVal()))
    {
        pugi::xml_node entry = voicesNode.append_child("info");
        NHelperXML::WriteText(entry, "name", voiceRes->first);
        NHelperXML::WriteText(entry, "format", voiceRes->second.format);
        NHelperXML::WriteInt(entry, "next_number", voiceRes->second.next_number);
        NHelperXML::WriteText(entry, "volume_var", voiceRes->second.volume_var);
        NHelperXML::WriteText(entry, "volume_on_var", voiceRes->second.volume_on_var);
    }
    WriteMacros(sysVarsNode, "Macros", "regex", macros.getCurVal());
    WriteMacros(sysVarsNode, "CommandMacros", "registered_command", commandMacros.getCurVal());
    WriteMacros(sysVarsNode, "StringMacros", "regex", stringMacros.getCurVal());

    pugi::xml_node input = sysVarsNode.append_child("InputTriggers");
    pugi::xml_node triggersNode = input.append_child("KeyTriggers");
    // The three nested maps are flattened into one element per screen space, key and state: two
    // keys with three states each give six elements, each repeating the screen space. An empty
    // inner map writes nothing and so disappears with the save. Sorting on all three levels keeps
    // the order stable.
    for (const auto* screenSpace : SortedByKey(keyTriggers.getCurVal()))
    {
        for (const auto* key : SortedByKey(screenSpace->second))
        {
            for (const auto* state : SortedByKey(key->second))
            {
                pugi::xml_node entry = triggersNode.append_child("KeyTrigger");
                NHelperXML::WriteText(entry, "screenspace", screenSpace->first);
                NHelperXML::WriteText(entry, "key", key->first);
                NHelperXML::WriteInt(entry, "keystate", static_cast<int32_t>(state->first));
                NHelperXML::WriteText(entry, "trigger_function", state->second.trigger_function);
                NHelperXML::WriteText(entry, "created_at", state->second.created_at);
            }
        }
    }
    WriteBool(input, "keyTriggersActive", keyTriggersActive.getCurVal());
    WriteNameList(input, "input_locked_screenspaces", input_locked_screenspaces.getCurVal());

    pugi::xml_node eventsNode = sysVarsNode.append_child("Events");
    // Flattened in the same way, one element per event and trigger type. An event without trigger
    // types leaves no trace in the save.
    for (const auto* event : SortedByKey(events.getCurVal()))
    {
        for (const auto* trigger : SortedByKey(event->second))
        {
            pugi::xml_node entry = eventsNode.append_child("Trigger");
            NHelperXML::WriteText(entry, "event", event->first);
            NHelperXML::WriteInt(entry, "trigger_on", trigger->first);
            NHelperXML::WriteText(entry, "cmd", trigger->second);
        }
    }

    pugi::xml_node varsNode = sysVarsNode.append_child("Variables");
    // Asked once before the loop, so all variables of one save follow the same rule. Outside the
    // saveWrite state the element holds DATA variables alone.
    const bool withTempGlobals = CoreHelper::CoreVars().engineState == EngineState::saveWrite;
    for (const auto* varPair : SortedByKey(variables.getCurVal()))
    {
        const VNVarRange range = varPair->second.range;
        // The ranges left out have other sources: SYSTEM variables go to settings.xml, GLOBAL ones
        // are read by LoadGlobalVars, and the three SYSTEM_NON_MODIFIABLE ones are published anew
        // by Update.
        if (range != VNVarRange::DATA && !(range == VNVarRange::TEMP_GLOBAL && withTempGlobals))
            continue;
        // One variable that cannot be written ends the save at once. The caller has to check the
        // result, because the document then holds an incomplete "Variables" list.
        if (!varPair->second.SaveObjToData(varsNode, varPair->first))
        {
            KRW_FAILED_CHECK("varPair.second.SaveObjToData(varsNode, varPair.first.c_str())", "");
            return false;
        }
    }
    return true;
}

// Builds a complete record or none: the readers work on a new object that is returned only after
// all of them succeeded, so a half-filled record does not reach the caller and no existing record
// is altered.
std::shared_ptr<SysVars> SysVars::CreateFromData(const pugi::xml_node& node)
{
    auto vars = std::make_shared<SysVars>();
    const pugi::xml_node sysVarsNode = node.child("SysVars");
    if (!sysVarsNode)
    {
        KRW_DATA_CHECK_FAILED("sysVarsNode", "");
        return nullptr;
    }
    // Called with a null node if "Settings" is missing, which ReadSettings treats as an element
    // without attributes.
    if (!ReadSettings(sysVarsNode.child("Settings"), *vars))
        return nullptr;
    if (const pugi::xml_node entityRelated = sysVarsNode.child("EntityRelated"))
        ReadEntityRelated(entityRelated, *vars);
    if (!ReadTables(sysVarsNode, *vars))
        return nullptr;
    // Variables cannot fail the load, so there is no result to test.
    ReadVariables(sysVarsNode.child("Variables"), *vars);
    return vars;
}

} // namespace krw
