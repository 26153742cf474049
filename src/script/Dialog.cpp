/*
 * Opens a yes/no question by starting a called script, then waits for its answer across ticks.
 * CreateActual stores the yes command as a callback and the started parser's id; FinishImmediate
 * uses both, and Update drops the dialog once that parser is gone or finished.
 */
#include "script/Dialog.h"

#include "commands/ParseInfo.h"
#include "commands/script/CmdHandlerScript.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "expr/VNVar.h"
#include "foundation/FailedCheck.h"
#include "foundation/LibraryOutput.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "input/CommandLineValue.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// A negative id, the -1 of a closed dialog, gives null before the parser manager is asked.
std::shared_ptr<Parser> ParserById(int32_t uniqueId)
{
    if (uniqueId < 0 || !CParserMgr::Exists())
        return nullptr;
    return CParserMgr::GetInstance().GetParserByUniqueId(uniqueId);
}

} // namespace

NDialog::NDialog() { ManagerTrace::Created("NDialog"); }

NDialog::~NDialog() { ManagerTrace::Destroyed("NDialog"); }

bool NDialog::Create(const std::wstring& message, const std::wstring& command, int32_t source_parser_id)
{
    return CreateActual(message, command, source_parser_id);
}

bool NDialog::CreateActual(const std::wstring& message, const std::wstring& command, int32_t source_parser_id)
{
    // Returning before _callback is assigned keeps a second request from replacing the command of
    // the question still open.
    if (_active || !CoreMgr::Exists())
        return true;
    // Both values are captured by copy, since the callback may run long after the caller's strings
    // are gone.
    _callback = [command, source_parser_id]() {
        ParseHandler::PushTemporaryParse(source_parser_id, ParseHandler::ParseInfo(L"NDialog", command), false);
    };
    if (!CoreHelper::DialogScriptExists())
    {
        // Without a dialog script the question counts as answered yes.
        LibraryOutput::PrintLine(LibraryOutput::Stream::Debug, "[NDialog] dialog script does not exist. continue. ");
        _callback();
        return true;
    }
    SysVars& sysvars = CoreHelper::SysVars();
    // Has to come before Handle_script: the script line carries only the path, so the message
    // reaches the script through this variable.
    sysvars.variables.pushCurVal()[L"vn_msg_str"] = VNVar(message, VNVarRange::TEMP_LOCAL);

    const std::wstring path = sysvars.sysMsgboxScript.getCurVal().filepath_from_krw_top();
    ParseInfo info(L"script " + QuoteCommandValue(path));
    info.parse_type = 1;
    info.source_parser_unique_id = source_parser_id;
    const auto [result, parserId] = Handle_script(info, Parser::kScriptTypeOrdinary);
    if (result != CMD_OK)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"dialog script: {} could not be run.", path)));
        return false;
    }
    _parser_unique_id = parserId;
    // A script that has already ended when Handle_script returns leaves the dialog inactive, yet
    // the call still answers true.
    if (const std::shared_ptr<Parser> parser = ParserById(parserId); parser && !parser->IsFinished())
        _active = true;
    return true;
}

void NDialog::FinishImmediate(uint8_t result)
{
    Log(LogType::Info, L"\nNDialog::FinishImmediate");
    if (result == 1 && _callback)
        _callback();
    // Only a parser waiting for this answer is moved on; one in another state keeps it, and the
    // dialog closes either way.
    if (const std::shared_ptr<Parser> parser = ParserById(_parser_unique_id);
        parser && parser->getParserState() == ParserState::WAIT_MSGBOXSEL)
    {
        Log(LogType::Info, L"WAIT_MSGBOXSEL COMPLETE: RELEASING WAIT_MSGBOXSEL \n");
        parser->setParserState(ParserState::PARSE_CONT);
    }
    _active = false;
    _parser_unique_id = -1;
}

void NDialog::Update()
{
    ManagerTrace::Called("NDialog::Update");
    // Clears the flag but keeps the parser id, so a later answer can still release the waiting
    // script.
    if (!CoreHelper::CoreVars().gameplaymode)
        _active = false;
    // A dialog script that ended without an answer closes the dialog: left active, every
    // later dialog would do nothing and answer success, and the dialog script could never
    // be started again for the rest of the session.
    if (_active)
        if (const std::shared_ptr<Parser> parser = ParserById(_parser_unique_id); !parser || parser->IsFinished())
        {
            _active = false;
            _parser_unique_id = -1;
        }
}

} // namespace krw
