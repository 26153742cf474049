#pragma once
// NHelperXML, the files: the settings files (settings.xml, settings_dev.xml), their
// sections and keys, and the XML file functions behind them, the global save and the save
// slots. The node and attribute helpers they are used with are in foundation/HelperXML.h.
//
// Files are read and written through the stream loader (CStreamLoadMgr). A file whose
// path holds a SaveData folder at any depth is stored ciphered whole, with the extension
// ".mcdat" in place of its own, unless the game folder holds settings_dev.xml
// (development mode). pugixml runs in UTF-8 mode; wide texts are converted at the edge.
//
// What is found once (where each settings file lies, the development-mode flag, the
// one-time write-directory line) is kept for the life of one stream loader: a new loader
// starts afresh.

#include "foundation/HelperXML.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace krw {

namespace NHelperXML {

// A section of a settings file. The node belongs to the document's tree and stays valid
// as long as the record lives; change attributes under node, then save doc.
struct ConfigNode
{
    pugi::xml_node node;
    pugi::xml_document doc;
};

// ---- Settings files --------------------------------------------------------------------

// True when settings.xml parses from the game folder's root or its "Config/" folder (the
// write-directory copy is not considered).
bool ConfigFileExists();
// How the game folder's settings.xml loads: from the root when it parses there, else from
// "Config/"; when neither parses, the fault of the one that is there (the root's first),
// Missing when neither is. `file`, when given, receives the path of the file the result is
// about, relative to the game folder ("settings.xml" or "Config/settings.xml").
XmlLoadResult CheckConfigFile(std::string* file = nullptr);
// Where settings.xml / settings_dev.xml lie relative to the game folder (and to the write
// directory for the copy): the name itself or "Config/" + name.
NFilepath getConfigFile_filepath();
NFilepath getConfigDevFile_filepath();
// Resolves (and remembers) where the named settings file lies: the first place where a
// file of that name parses. A file that parses nowhere is a failed check and gives the
// default path.
NFilepath getConfigFile_filepath_actual(const NFilepath& name);

// The write-directory copy of settings.xml when there is one, else the game folder's.
bool LoadConfigFile(pugi::xml_document& doc);
bool LoadConfigFile_FromReadDirectory(pugi::xml_document& doc);
// Saves into the write directory at the settings file's relative path.
bool SaveConfigFile(const pugi::xml_document& doc);
bool LoadConfigDevFile(pugi::xml_document& doc);
bool SaveConfigDevFile(const pugi::xml_document& doc);

// Sections: Wendmark/Settings, Wendmark/GameSettings, Wendmark/EditorSettings. A file that
// cannot be loaded is a failed check; the node is then empty (every read gives empty).
ConfigNode getConfigSettings();
ConfigNode getConfigGameSettings();
// The game folder's own Settings, for readers that run before the write directory is known.
ConfigNode getConfigSettings_FromReadDirectory();
ConfigNode getConfigDevEditorSettings();

// The key's value under Settings (GameSettings). A missing key is added with an empty
// value and the file saved to the write directory; a failed save is a warning.
std::wstring getOrAddAttribute_fromConfigSetting(std::wstring_view key);
std::wstring getOrAddAttribute_fromConfigGameSetting(std::wstring_view key);

// ---- XML files and save paths ----------------------------------------------------------

// From the game folder (with the data layouts and the patch overlay).
bool LoadFile(pugi::xml_document& doc, const NFilepath& path);
// From the write directory; false (silently) when no stream loader exists.
bool LoadFile_FromWriteDirectory(pugi::xml_document& doc, const NFilepath& path);
// Reads the file afresh (deciphering save files) and parses it with ParseDocument. A
// missing file gives no line; an empty one and one that does not parse give the error line
// "Xml file (/notes.xml) not found.", one refused by its size or depth a line naming that
// bound, once per loader and cause. On failure doc is empty.
XmlLoadResult ReadDocument(pugi::xml_document& doc, const NFilepath& path, CStreamLoadMgr::GetPath location);
// ReadDocument, answering whether the document loaded.
bool LoadFile_Actual(pugi::xml_document& doc, const NFilepath& path, CStreamLoadMgr::GetPath location);
// Into the write directory.
bool SaveFile(const pugi::xml_document& doc, const NFilepath& path);
// Prints the document (tab indent, pugixml's declaration, no byte-order mark), ciphers
// save files and replaces the file whole. A failure is logged with its cause and leaves
// that cause in errno (ENOSPC: the disk is full).
bool SaveFile_Actual(const pugi::xml_document& doc, const NFilepath& path, CStreamLoadMgr::GetPath location);

// A stored file that exists but could not be read is copied whole beside itself as
// "<stored name>.unreadable" (replacing an older copy), before a new document replaces it;
// an error line names both, starting with what. False, with an error line, when the copy
// could not be written: the caller then keeps the file as it is.
bool KeepUnreadableCopy(const NFilepath& path, CStreamLoadMgr::GetPath location, std::string_view what);

// Development mode: settings_dev.xml exists in the game folder (root or "Config/").
bool ConfigDevFileExists();
// The path holds a SaveData folder at any depth: a save, read and written under the save
// size bound.
bool IsInSaveDataFolder(const NFilepath& path);
// Outside development mode, IsInSaveDataFolder: the file is stored ciphered.
bool IsSaveDataPath(const NFilepath& path);
// The path with its file extension replaced by ".mcdat" (added when it has none).
NFilepath ToEncryptedSavePath(const NFilepath& path);
// The name under which the file lies on disk.
NFilepath GetStoredFilepath(const NFilepath& path);
// SaveData/global0.xml (SaveData/test_global0.xml in the test run mode).
NFilepath GetGlobalSaveFilepath();

} // namespace NHelperXML

} // namespace krw
