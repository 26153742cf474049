#include "gamestate/GameStateMgr.h"

#include "core/CoreHelper.h"
#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "resources/FileLayer.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"

#include <malloc.h>

#include <mutex>
#include <string_view>

namespace krw {

namespace {

// The folder under the write directory, found in any letter case (a "savedata" made by
// hand is the save folder), created when missing.
bool create_directory_if_no_exist(const std::string& writeDirectory, std::string_view folder)
{
    return FileLayer::CreateFolders(writeDirectory, folder);
}

} // namespace

CGameStateMgr::SaveOptions::SaveOptions() : restore_engine_state(CoreHelper::CoreVars().engineState) {}

CGameStateMgr::LoadOptions::LoadOptions() : restore_engine_state(CoreHelper::CoreVars().engineState) {}

CGameStateMgr::CGameStateMgr() { ManagerTrace::Created("CGameStateMgr"); }

CGameStateMgr::~CGameStateMgr()
{
    _global_doc.reset();
    _rollback_points.clear();
    ManagerTrace::Destroyed("CGameStateMgr");
}

namespace {

// A load or rollback rebuilds every object of the scene. The C library hands freed memory at
// the top of the heap back to the system past 128 kB by default, so each rebuilt scene would
// fault its pages in afresh: the heap keeps up to 128 MB of freed memory for the next one
// instead. The pages of the save documents (a rollback point of a large scene is several
// megabytes) come from the XML page pool, which the first save sets up. Once per process.
void KeepFreedHeapForRollbackPoints()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
    });
}

} // namespace

bool CGameStateMgr::Init()
{
    ManagerTrace::Called("CGameStateMgr::Init");
    KeepFreedHeapForRollbackPoints();
    const std::wstring writeDirectory =
        CStreamLoadMgr::Exists() ? CStreamLoadMgr::GetInstance().GetWriteDirectory() : std::wstring();
    const std::string writeDir = NHelper::toUtf8(writeDirectory);
    if (!create_directory_if_no_exist(writeDir, "SaveData"))
    {
        KRW_FAILED_CHECK("create_directory_if_no_exist(savedir)", "");
        return false;
    }
    // Beside SaveData/, not inside it.
    if (!create_directory_if_no_exist(writeDir, "Screenshots"))
    {
        KRW_FAILED_CHECK("create_directory_if_no_exist(screenshotsdir)", "");
        return false;
    }
    return true;
}

void CGameStateMgr::Update()
{
    ManagerTrace::Called("CGameStateMgr::Update");
    // Outside gameplay mode the script lines a point was made at may be gone.
    if (!IsGameplayMode())
        ClearRollbackPoints();
}

bool CGameStateMgr::SaveSlotExists(const std::wstring& slot)
{
    if (!CStreamLoadMgr::Exists())
        return false;
    const NFilepath stored = NHelperXML::GetStoredFilepath(NFilepath(L"SaveData/saveslot" + slot + L".xml"));
    return CStreamLoadMgr::GetInstance().get_stream(stored, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_WRITE_DIR) !=
           nullptr;
}

void CGameStateMgr::ClearRollbackPoints() { _rollback_points.clear(); }

bool CGameStateMgr::SaveGlobal(bool force)
{
    ManagerTrace::Called("CGameStateMgr::SaveGlobal");
    saveSystemVars_to_disk(force);
    // A document nobody took holds nothing the file does not.
    if (!_global_doc || (!force && !_global_vars_dirty))
        return true;
    record_global_variables();
    const NFilepath path = NHelperXML::GetGlobalSaveFilepath();
    // What the game could not read is still somebody's: it goes beside the new file first.
    if (_global_unreadable)
    {
        if (!NHelperXML::KeepUnreadableCopy(path, CStreamLoadMgr::PATH_WRITE_DIR, "global save"))
            return false;
        _global_unreadable = false;
    }
    return NHelperXML::SaveFile(*_global_doc, path);
}

pugi::xml_document& CGameStateMgr::GetGlobalDoc()
{
    if (!_global_doc)
    {
        _global_doc = std::make_shared<pugi::xml_document>();
        // A file that does not load is logged by the loader; the game goes on with an
        // empty document, and the file is kept aside when the document is written.
        if (CStreamLoadMgr::Exists())
        {
            const NHelperXML::XmlLoadStatus status =
                NHelperXML::ReadDocument(*_global_doc, NHelperXML::GetGlobalSaveFilepath(),
                                         CStreamLoadMgr::PATH_WRITE_DIR)
                    .status;
            _global_unreadable =
                status != NHelperXML::XmlLoadStatus::Loaded && status != NHelperXML::XmlLoadStatus::Missing;
        }
    }
    _global_vars_dirty = true;
    return *_global_doc;
}

bool CGameStateMgr::record_global_variables()
{
    pugi::xml_document& doc = GetGlobalDoc();
    if (!CoreHelper::SysVars_Exists())
        return false;
    pugi::xml_node globalVarsNode = NHelperXML::getOrAddChild(doc, "GlobalVars");
    while (pugi::xml_node child = globalVarsNode.first_child())
        globalVarsNode.remove_child(child);
    // In name order, so the same variables always give the same file.
    for (const auto* varPair : SysVars::VarsByName(CoreHelper::SysVars().variables.getCurVal(), VNVarRange::GLOBAL))
    {
        if (!varPair->second.SaveObjToData(globalVarsNode, varPair->first))
        {
            KRW_FAILED_CHECK("varPair.second.SaveObjToData(globalVarsNode, varPair.first.c_str())", "");
            return false;
        }
    }
    return true;
}

bool CGameStateMgr::DeleteGlobalSave()
{
    bool result = true;
    // A held document answers with the deletion of its file: false when there is none.
    if (_global_doc)
        result = CStreamLoadMgr::Exists() &&
                 CStreamLoadMgr::GetInstance().remove_file(
                     NHelperXML::GetStoredFilepath(NHelperXML::GetGlobalSaveFilepath()), CStreamLoadMgr::PATH_WRITE_DIR);
    _global_doc.reset();
    _global_vars_dirty = false;
    _global_unreadable = false;
    return result;
}

bool CGameStateMgr::saveSystemVars_to_disk(bool force)
{
    if (!IsGameplayMode())
        return false;
    if (!force && !_system_vars_dirty)
        return false;
    if (!CoreHelper::SysVars_Exists())
        return false;

    NHelperXML::ConfigNode settings = NHelperXML::getConfigGameSettings();
    pugi::xml_node gameSettings = settings.node;
    if (!gameSettings)
        return false;
    const krw::CoreVars& coreVars = CoreHelper::CoreVars();
    if (coreVars.windowMode == 1)
    {
        NHelperXML::getOrAddAttribute(gameSettings, "vn_win_width").first = coreVars.windowSize.x;
        NHelperXML::getOrAddAttribute(gameSettings, "vn_win_height").first = coreVars.windowSize.y;
    }
    while (pugi::xml_node child = gameSettings.first_child())
        gameSettings.remove_child(child);

    // In name order, as the settings are written at start-up, so a close does not reorder
    // the file.
    for (const auto* varPair : SysVars::SystemVarsByName(CoreHelper::SysVars().variables.getCurVal()))
    {
        if (!varPair->second.SaveObjToData(gameSettings, varPair->first))
        {
            KRW_FAILED_CHECK("varPair.second.SaveObjToData(gameSettings, varPair.first.c_str())", "");
            return false;
        }
    }
    return NHelperXML::SaveConfigFile(settings.doc);
}

} // namespace krw
