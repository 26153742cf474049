#include "text/Backlog.h"

#include "foundation/DataCheck.h"
#include "foundation/HelperXML.h"

#include <pugixml.hpp>

#include <algorithm>
#include <optional>
#include <string>

namespace krw {

void NBacklog::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    _button_res.SaveToData(properties);
    // The lines read so far and the voices on them: a load brings the whole backlog back.
    pugi::xml_node lines = properties.append_child("lines");
    for (const std::wstring& line : _lines)
        NHelperXML::WriteText(lines.append_child("line"), "text", line);
    pugi::xml_node voices = properties.append_child("voices");
    for (const auto& [row, voice] : _voices)
    {
        pugi::xml_node node = voices.append_child("voice");
        NHelperXML::WriteInt(node, "line", row);
        NHelperXML::WriteText(node, "voice_file", voice.voice_file);
        NHelperXML::WriteText(node, "voice_extra1", voice.voice_extra1);
        NHelperXML::WriteText(node, "voice_extra2", voice.voice_extra2);
    }
    pugi::xml_node queued = properties.append_child("queued_lines");
    for (const QueuedLine& line : _queued_lines)
    {
        pugi::xml_node node = queued.append_child("line");
        NHelperXML::WriteText(node, "text", line.text);
        NHelperXML::WriteText(node, "with_prefix", line.with_prefix ? L"true" : L"false");
        NHelperXML::WriteText(node, "speaker", line.speaker);
    }
}

std::shared_ptr<NBacklog> NBacklog::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!obj_node)
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    auto backlog = std::make_shared<NBacklog>();
    if (!backlog->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    // The element stands in the backlog's place of the save, whatever type it claims.
    if (backlog->GetNType() != NType::sysBacklog)
    {
        KRW_DATA_CHECK_FAILED("nType == sysBacklog", obj_node.attribute("nType").value());
        backlog->SetNType(NType::sysBacklog);
    }
    // Without its resources the backlog still comes back, so the game keeps one; its next
    // Init then reports the missing images.
    const pugi::xml_node properties = obj_node.child("properties");
    if (const std::optional<UIBasicRes> resources = UIBasicRes::InitFromData(properties))
        backlog->_button_res = *resources;
    else
        KRW_DATA_CHECK_FAILED("resources", "");
    // A save written before the backlog kept its lines has none: the backlog starts empty.
    // The lines are bounded as the save is outside input; a voice must stand on a line.
    constexpr size_t kMaxSavedLines = 1'000'000;
    for (const pugi::xml_node line : properties.child("lines").children("line"))
    {
        if (backlog->_lines.size() >= kMaxSavedLines)
        {
            KRW_DATA_CHECK_FAILED("backlog lines within bound", std::to_string(kMaxSavedLines));
            break;
        }
        backlog->_lines.push_back(NHelperXML::ReadText(line, "text"));
    }
    for (const pugi::xml_node node : properties.child("voices").children("voice"))
    {
        const int32_t row = NHelperXML::ReadInt(node, "line", -1);
        if (row < 0 || static_cast<size_t>(row) >= std::max<size_t>(backlog->_lines.size(), 1))
        {
            KRW_DATA_CHECK_FAILED("backlog voice on a saved line", std::to_string(row));
            continue;
        }
        BacklogVoice voice{NHelperXML::ReadText(node, "voice_file"), NHelperXML::ReadText(node, "voice_extra1"),
                           NHelperXML::ReadText(node, "voice_extra2")};
        if (voice.IsPresent())
            backlog->_voices.emplace(row, std::move(voice));
    }
    // Texts shown while the backlog was open: a loaded backlog is closed, and stores them
    // before its next line.
    for (const pugi::xml_node node : properties.child("queued_lines").children("line"))
    {
        if (backlog->_queued_lines.size() >= kMaxSavedLines)
            break;
        backlog->_queued_lines.push_back({NHelperXML::ReadText(node, "text"),
                                          NHelperXML::ReadBool(node, "with_prefix", false),
                                          NHelperXML::ReadText(node, "speaker")});
    }
    return backlog;
}

} // namespace krw
