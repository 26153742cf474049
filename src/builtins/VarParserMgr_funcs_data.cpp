// The save-data built-ins: whether a numbered save slot exists, its thumbnail's path, an
// attribute of its "Info" element, a variable saved in it, and a DATA variable written into
// it. Each call reads the slot's document anew from the write directory (stored name and
// cipher of the save folder); nothing is kept between calls, and a running game is not
// touched.
//
// The setter appends one "vnvar" element per call, after those of the same name already
// there; the getter reads the first element of a name, while a load keeps the last.

#include "builtins/BuiltinCall.h"
#include "expr/VNVar.h"
#include "expr/VarParser.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/GameStateMgr.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>

namespace krw {

using Calc::Token;
using namespace Builtins;

namespace {

// The slot's id, the decimal text of its number cut toward zero; none for a negative
// number or one outside 32 bits (which IntOf turns negative).
std::optional<std::wstring> SlotId(const Token& slot)
{
    const int32_t number = IntOf(slot);
    if (number < 0)
        return std::nullopt;
    return std::to_wstring(number);
}

NFilepath SlotDocumentPath(const std::wstring& id) { return NFilepath(L"SaveData/saveslot" + id + L".xml"); }

// The slot's id when the arguments are the slot number followed by the kinds given.
std::optional<std::wstring> CheckSlotArgs(const Args& args, std::initializer_list<uint32_t> rest)
{
    if (args.size() != 1 + rest.size() || !args[0] || !IsKind(*args[0], Number))
        return std::nullopt;
    size_t i = 1;
    for (uint32_t kind : rest)
    {
        if (!args[i] || !IsKind(*args[i], kind))
            return std::nullopt;
        ++i;
    }
    return SlotId(*args[0]);
}

bool LoadSlot(pugi::xml_document& doc, const std::wstring& id)
{
    return NHelperXML::LoadFile_FromWriteDirectory(doc, SlotDocumentPath(id));
}

pugi::xml_node VariablesOf(const pugi::xml_document& doc) { return doc.child("SysVars").child("Variables"); }

bool HasName(const pugi::xml_node& element, const std::string& name)
{
    return name == element.attribute("name").as_string();
}

Result process_krSaveExists(const Args& args, Calc::VarParser& parser)
{
    const std::optional<std::wstring> id = CheckSlotArgs(args, {});
    if (!id)
        return InvalidInput(parser);
    return Token::CreateBool(CGameStateMgr::SaveSlotExists(*id));
}

// The thumbnail's path in the engine's (lower-case) form, which the image commands find
// through the file layer whatever the case on disk; empty when there is no thumbnail.
Result process_krSaveImagePath(const Args& args, Calc::VarParser& parser)
{
    const std::optional<std::wstring> id = CheckSlotArgs(args, {});
    if (!id)
        return InvalidInput(parser);
    const NFilepath path(L"SaveData/saveslot" + *id + L".png");
    const bool exists =
        CStreamLoadMgr::Exists() &&
        CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_WRITE_DIR) != nullptr;
    return Token::CreateString(exists ? path.filepath_from_krw_top() : std::wstring());
}

Result process_krSaveInfo(const Args& args, Calc::VarParser& parser)
{
    const std::optional<std::wstring> id = CheckSlotArgs(args, {String});
    if (!id)
        return InvalidInput(parser);
    pugi::xml_document doc;
    if (!LoadSlot(doc, *id))
        return Token::CreateString(L"");
    const pugi::xml_attribute value = doc.child("Info").attribute(NHelper::toUtf8(TextOf(*args[1])).c_str());
    return Token::CreateString(value ? NHelper::fromUtf8(value.value()) : std::wstring());
}

// The value of the first element of the name, as the variable reader reads it (it logs what
// it cannot read); the empty STRING for a name the slot does not hold.
Result process_krSaveGetDataVar(const Args& args, Calc::VarParser& parser)
{
    const std::optional<std::wstring> id = CheckSlotArgs(args, {String});
    if (!id)
        return InvalidInput(parser);
    pugi::xml_document doc;
    if (!LoadSlot(doc, *id))
        return Token::CreateString(L"");
    const std::string name = NHelper::toUtf8(TextOf(*args[1]));
    for (pugi::xml_node element = VariablesOf(doc).first_child(); element; element = element.next_sibling())
    {
        if (!HasName(element, name))
            continue;
        VNVar var = VNVar::CreateFromData(element);
        return var.value ? std::move(var.value) : Token::CreateString(L"");
    }
    return Token::CreateString(L"");
}

// Appends the value as a DATA variable to the slot's document (an element of the name
// already there stays; a load keeps the last) and writes the document back (atomically, as
// every save file). UNDEFINED when the slot cannot be read; BFALSE, with
// nothing written, when the value cannot be written (nested too deep) or the file cannot.
Result process_krSaveSetDataVar(const Args& args, Calc::VarParser& parser)
{
    const std::optional<std::wstring> id = CheckSlotArgs(args, {String, Any});
    if (!id)
        return InvalidInput(parser);
    pugi::xml_document doc;
    if (!LoadSlot(doc, *id))
        return Token::CreateUndefined();
    const NFilepath path = SlotDocumentPath(*id);
    const std::wstring name = TextOf(*args[1]);

    pugi::xml_node variables = doc.child("SysVars").child("Variables");
    // A document without the element (written elsewhere, or cut) gets it: an append to the
    // missing element stored nothing, and the call answered true all the same.
    if (!variables)
    {
        pugi::xml_node sysVars = doc.child("SysVars") ? doc.child("SysVars") : doc.append_child("SysVars");
        variables = sysVars.append_child("Variables");
    }
    VNVar var;
    var.range = VNVarRange::DATA;
    var.value = args[2];
    const bool written = var.SaveObjToData(variables, name) && NHelperXML::SaveFile(doc, path);
    if (!written)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"could not save: '{}'", path.filepath_from_krw_top())));
        return Token::CreateFalse();
    }
    return Token::CreateTrue();
}

} // namespace

void CVarParserMgr::RegisterDataFunctions()
{
    const std::pair<const wchar_t*, Result (*)(const Args&, Calc::VarParser&)> entries[] = {
        {L"krSaveExists", process_krSaveExists},
        {L"krSaveImagePath", process_krSaveImagePath},
        {L"krSaveInfo", process_krSaveInfo},
        {L"krSaveGetDataVar", process_krSaveGetDataVar},
        {L"krSaveSetDataVar", process_krSaveSetDataVar},
    };
    for (const auto& [name, func] : entries)
        AddFunction(name, FunctionEntry{func, false, func == process_krSaveSetDataVar});
}

} // namespace krw
