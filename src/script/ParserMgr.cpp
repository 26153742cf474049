#include "script/ParserMgr.h"

#include "app/CoreHelper.h"
#include "app/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "foundation/LogMgr.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "script/Parser.h"

namespace krw {

namespace {

// What the log appends to its error pop-ups and the fatal box.
std::wstring StackDumpForLog()
{
    if (!CParserMgr::Exists())
        return {};
    const CParserMgr& parsers = CParserMgr::GetInstance();
    return parsers.GetParserCount() > 0 ? parsers.GetStackDump() : std::wstring();
}

} // namespace

CParserMgr::CParserMgr()
{
    ManagerTrace::Created("CParserMgr");
    CLogMgr::SetStackDumpSource(&StackDumpForLog);
}

CParserMgr::~CParserMgr()
{
    ManagerTrace::Destroyed("CParserMgr");
    // A replaced manager leaves only the starting screen spaces behind.
    if (CoreHelper::SysVars_Exists())
    {
        LineTrackVar<std::list<SysVars::ScreenSpaceInfo>>& stack = CoreHelper::SysVars().screenSpaceStack;
        stack.setCurVal(stack.Initial());
    }
    _main_parser.reset();
    _parserDeque.clear();
}

bool CParserMgr::Init(SysVars& sysvars, const std::wstring& filepath)
{
    ManagerTrace::Called("CParserMgr::Init");
    if (!_parserDeque.empty())
    {
        KRW_FAILED_CHECK("_parserDeque.empty()", "");
        return false;
    }
    const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", filepath);
    std::shared_ptr<Parser> parser = Parser::Create(path.filepath_from_krw_top(), path, Parser::kScriptTypeOrdinary);
    if (!parser)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"main parser could not be created. filepath: '{}'", path.filepath_from_krw_top())));
        return false;
    }
    _parserDeque.push_back(parser);
    _main_parser = parser;
    parser->stack_index = static_cast<int32_t>(_parserDeque.size()) - 1;
    parser->unique_id = 0;

    std::list<SysVars::ScreenSpaceInfo>& stack = sysvars.screenSpaceStack.getCurVal();
    if (stack.empty())
    {
        KRW_FAILED_CHECK("!stack.empty()", "");
        return false;
    }
    stack.front().source_parser_unique_id = parser->unique_id;
    _next_parser_unique_id = 1;
    return true;
}

void CParserMgr::Continue(double deltaMs)
{
    ManagerTrace::Called("CParserMgr::Continue");
    // Finished parsers above the main one leave the stack.
    for (size_t i = _parserDeque.size(); i-- > 1;)
        if (_parserDeque[i]->IsFinished())
            _parserDeque.erase(_parserDeque.begin() + static_cast<std::ptrdiff_t>(i));
    for (size_t i = 0; i < _parserDeque.size(); ++i)
        _parserDeque[i]->stack_index = static_cast<int32_t>(i);
    _cur_parser_index = _parserDeque.empty() ? 0 : static_cast<int32_t>(_parserDeque.size()) - 1;
    _cur_parsing_parser_index.reset();
}

std::shared_ptr<Parser> CParserMgr::MainParser()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    if (!_main_parser)
        KRW_FAILED_CHECK("_main_parser", "");
    return _main_parser;
}

std::shared_ptr<Parser> CParserMgr::TopMostParser()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    for (auto iter = _parserDeque.rbegin(); iter != _parserDeque.rend(); ++iter)
        if ((*iter)->script_type == Parser::kScriptTypeOrdinary)
            return *iter;
    KRW_FAILED_CHECK("false", "");
    return _main_parser;
}

std::shared_ptr<Parser> CParserMgr::CurParser()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    if (_cur_parser_index < 0 || static_cast<size_t>(_cur_parser_index) >= _parserDeque.size())
    {
        KRW_FAILED_CHECK("_parserDeque.size() > _cur_parser_index", "");
        return nullptr;
    }
    return _parserDeque[static_cast<size_t>(_cur_parser_index)];
}

void CParserMgr::SetCurParserIndex(int32_t index)
{
    // Compared unsigned: a negative index is past the end too.
    if (static_cast<uint32_t>(index) >= _parserDeque.size())
    {
        KRW_FAILED_CHECK("_parserDeque.size() > idx", "");
        return;
    }
    _cur_parser_index = index;
}

std::shared_ptr<Parser> CParserMgr::TopMostParserForRead()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    _cur_parser_index = static_cast<int32_t>(_parserDeque.size()) - 1;
    _cur_parsing_parser_index = _cur_parser_index;
    return CurParser();
}

std::shared_ptr<Parser> CParserMgr::CurParser_Parsing_Optional()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    if (!_cur_parsing_parser_index)
        return nullptr;
    if (*_cur_parsing_parser_index < 0 || static_cast<size_t>(*_cur_parsing_parser_index) >= _parserDeque.size())
    {
        KRW_FAILED_CHECK("_parserDeque.size() > _cur_parsing_parser_index", "");
        return nullptr;
    }
    return _parserDeque[static_cast<size_t>(*_cur_parsing_parser_index)];
}

std::shared_ptr<Parser> CParserMgr::GetParserByUniqueId(int32_t uniqueId) const
{
    if (uniqueId < 0)
        return nullptr;
    for (const std::shared_ptr<Parser>& parser : _parserDeque)
        if (parser->unique_id == uniqueId)
            return parser;
    return nullptr;
}

std::wstring CParserMgr::GetStackDump() const
{
    std::wstring dump = L"[Stack]\n";
    const int32_t index = _cur_parsing_parser_index.value_or(_cur_parser_index);
    std::wstring line;
    if (index >= 0 && static_cast<size_t>(index) < _parserDeque.size())
        line = _parserDeque[static_cast<size_t>(index)]->GetCurrentLineText();
    dump += fmt::format(L"cur parse line: {}\nscript index: {}", line, index);
    dump += L"\n\n";
    for (auto iter = _parserDeque.rbegin(); iter != _parserDeque.rend(); ++iter)
    {
        const Parser& parser = **iter;
        dump += fmt::format(L"Script {}: {} (id: {}, source id: {}) line: {}\ncmd: {}\nstart: {}\n\n",
                            parser.stack_index, parser.GetFilepath().filepath_from_krw_top(), parser.unique_id,
                            parser.source_script_id, parser.readlineno, parser.GetCurrentLineText(),
                            parser.starting_point);
    }
    return dump;
}

} // namespace krw
