#include "commands/CommandMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CCommandMgr::CCommandMgr() { ManagerTrace::Created("CCommandMgr"); }

CCommandMgr::~CCommandMgr() { ManagerTrace::Destroyed("CCommandMgr"); }

bool CCommandMgr::Init()
{
    ManagerTrace::Called("CCommandMgr::Init");
    _initialised = true;
    return true;
}

uint8_t CCommandMgr::GetTypeFromWord(const std::wstring& word) const
{
    for (const auto& [type, configuration] : _typeMap)
        if (configuration.names.count(word) != 0)
            return type;
    return 0;
}

} // namespace krw
