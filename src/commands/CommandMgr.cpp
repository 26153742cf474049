#include "commands/CommandMgr.h"

#include "core/CommandWords.h"
#include "core/ManagerTrace.h"
#include "commands/Command.h"
#include "commands/CommandHelper.h"
#include "commands/CommandTable.h"
#include "commands/media/VoicePlayback.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <pugixml.hpp>

#include <algorithm>
#include <array>

namespace krw {

namespace {

constexpr wchar_t kOriginLanguage[] = L"_origin_";
constexpr char kDefaultLanguage[] = "jap";

// The type words every command file must list; they name no command.
struct FixedTypeWord
{
    NType type;
    const wchar_t* word;
};
constexpr FixedTypeWord kFixedTypeWords[] = {
    {NType::all, L"all"},
    {NType::sysBacklog, L"backlog"},
    {NType::sysCamera, L"camera"},
};

// The commands that create an object of a type, in table order: the words of a type are
// its creating command's names.
struct CreatingCommand
{
    NType type;
    std::shared_ptr<NCommand> CommandTable::*command;
};
constexpr CreatingCommand kCreatingCommands[] = {
    {NType::bg, &CommandTable::bg},
    {NType::cg, &CommandTable::cg},
    {NType::sound_cg, &CommandTable::sound_cg},
    {NType::nine_cg, &CommandTable::ninecg},
    {NType::model, &CommandTable::model},
    {NType::flow_cg, &CommandTable::flow_cg},
    {NType::sysSkybox, &CommandTable::sky},
    {NType::light, &CommandTable::light},
    {NType::tilemap, &CommandTable::tilemap},
    {NType::tilemap_char, &CommandTable::walkAreaTileChar},
    {NType::button, &CommandTable::button},
    {NType::trackbar, &CommandTable::trackbar},
    {NType::textbox, &CommandTable::textbox},
    {NType::text, &CommandTable::text},
    {NType::mask, &CommandTable::mask},
    {NType::sysBackgroundMusic, &CommandTable::bgm},
    {NType::sound_effect, &CommandTable::soundEffect},
    {NType::sound_sync, &CommandTable::syncSound},
    {NType::sound_voice, &CommandTable::voice},
    {NType::sound_bgvoice, &CommandTable::bgvoice},
    {NType::movie, &CommandTable::movie},
    {NType::sound_checker, &CommandTable::soundChecker},
    {NType::particle_maker, &CommandTable::particleMaker},
    {NType::collider_rect, &CommandTable::colliderRect},
    {NType::var_checker, &CommandTable::varChecker},
    {NType::timer, &CommandTable::timer},
    {NType::state_loop, &CommandTable::stateLoop},
};

constexpr size_t kTypeCount = std::size(kFixedTypeWords) + std::size(kCreatingCommands);

constexpr std::array<NType, kTypeCount> BuildTypeOrder()
{
    std::array<NType, kTypeCount> order{};
    size_t next = 0;
    for (const FixedTypeWord& fixed : kFixedTypeWords)
        order[next++] = fixed.type;
    for (const CreatingCommand& creating : kCreatingCommands)
        order[next++] = creating.type;
    return order;
}
constexpr std::array<NType, kTypeCount> kTypeOrder = BuildTypeOrder();

std::wstring Attribute(const pugi::xml_node& node, const char* name)
{
    return NHelper::decodeUtf8(node.attribute(name).as_string()).text;
}

// Every child of a Types or CmdOptions section (text counts as a child without
// attributes) is an entry: a base word in "name" and aliases in children with "lang" and
// "value". A second entry for a word adds to the first.
void ApplyKeywordEntries(const pugi::xml_node& section, std::unordered_map<std::wstring, StringConfiguration>& target,
                         const std::wstring& language)
{
    for (const pugi::xml_node& entry : section.children())
    {
        const std::wstring word = NHelper::trim(Attribute(entry, "name"));
        if (word.empty())
            continue;
        StringConfiguration& configuration = target[word];
        configuration.main_name = word;
        configuration.AddName(word);
        configuration.lang_names[kOriginLanguage] = word;
        for (const pugi::xml_node& alias : entry.children())
        {
            const std::wstring lang = Attribute(alias, "lang");
            const std::wstring value = Attribute(alias, "value");
            if (lang == language)
                configuration.main_name = value;
            configuration.AddName(value);
            configuration.lang_names[lang] = value;
        }
    }
}

// Every child of Commands names a registered command in "cmd"; its children give aliases
// ("name", cut at the first blank) with their "lang".
void ApplyCommandEntries(const pugi::xml_node& section, CCommandMgr::Data& data, const std::wstring& language)
{
    for (const pugi::xml_node& entry : section.children())
    {
        const std::wstring registeredName = NHelper::trim(Attribute(entry, "cmd"));
        if (registeredName.empty())
            continue;
        const auto command = data.cmdMap.find(registeredName);
        if (command == data.cmdMap.end())
        {
            Logf(LogType::Info, L"skipping Command cmd=\"{}\"", registeredName);
            continue;
        }
        StringConfiguration configuration;
        configuration.main_name = registeredName;
        configuration.AddName(registeredName);
        configuration.lang_names[kOriginLanguage] = registeredName;
        for (const pugi::xml_node& alias : entry.children())
        {
            const std::wstring written = Attribute(alias, "name");
            const std::wstring name = written.substr(0, written.find(L' '));
            const std::wstring lang = Attribute(alias, "lang");
            if (lang == language)
                configuration.main_name = name;
            configuration.AddName(name);
            configuration.lang_names[lang] = name;
        }
        command->second->Reset_WithStringConfiguration(configuration);
    }
}

// The lang_names of a configuration in a fixed order, so that the names merged from it
// do not depend on hashing.
std::vector<std::pair<std::wstring, std::wstring>> SortedLanguages(const StringConfiguration& configuration)
{
    std::vector<std::pair<std::wstring, std::wstring>> languages(configuration.lang_names.begin(),
                                                                 configuration.lang_names.end());
    std::sort(languages.begin(), languages.end());
    return languages;
}

// What the values and the objects ask before taking a word as a name: the words of the
// command manager that exists at the time, none while there is none.
bool IsConfiguredTypeWord(const std::wstring& word)
{
    return CCommandMgr::Exists() && CCommandMgr::GetInstance().GetTypeFromWord(word) != NType::undefined;
}

uint8_t ConfiguredTypeOfWord(const std::wstring& word)
{
    return CCommandMgr::Exists() ? static_cast<uint8_t>(CCommandMgr::GetInstance().GetTypeFromWord(word)) : 0;
}

// The one-colour texture command's names, for the scene's custom textures.
std::optional<bool> IsTextureCreateRectName(std::wstring_view token)
{
    if (!CCommandMgr::Exists())
        return std::nullopt;
    const CommandTable* commands = CCommandMgr::GetInstance().Commands();
    if (!commands || !commands->textureCreateRect)
        return std::nullopt;
    return commands->textureCreateRect->checkNameMatch(token);
}

} // namespace

CCommandMgr::CCommandMgr()
{
    ManagerTrace::Created("CCommandMgr");
    // The words answer through the manager that exists when they are asked, so the source
    // stays installed when this one goes.
    CommandWords::Install({&IsCmdOptionAt, &IsTextureCreateRectName, &IsConfiguredTypeWord, &ConfiguredTypeOfWord});
    // The backlog's voice buttons play through the voice command's playback.
    InstallVoicePlayback();
}

CCommandMgr::~CCommandMgr()
{
    Log(LogType::Info, L"[~CCommandMgr] DESTRUCTION COMPLETE");
    // The table goes first, then the maps release the last shares of the commands.
    _commands.reset();
    ManagerTrace::Destroyed("CCommandMgr");
}

CommandTable* CCommandMgr::Commands()
{
    if (!_commands)
        KRW_FAILED_CHECK("_commands", "");
    return _commands.get();
}

std::span<const NType> CCommandMgr::TypeOrder() { return kTypeOrder; }

NType CCommandMgr::GetTypeFromWord(const std::wstring& word) const
{
    // One pass over the map, not a lookup per type: most words asked about (variable names)
    // are no type word at all. Of several types that hold the word, the first in order wins.
    NType best = NType::undefined;
    size_t bestRank = kTypeOrder.size();
    for (const auto& [type, configuration] : _data.typeMap)
    {
        if (configuration.names.count(word) == 0)
            continue;
        const auto place = std::find(kTypeOrder.begin(), kTypeOrder.end(), type);
        const auto rank = static_cast<size_t>(place - kTypeOrder.begin());
        if (rank < bestRank)
        {
            bestRank = rank;
            best = type;
        }
    }
    return best;
}

bool CCommandMgr::Init()
{
    ManagerTrace::Called("CCommandMgr::Init");
    _initialised = false;

    // A table registered before belongs to maps that are rebuilt here.
    _commands.reset();
    _data = Data{};
    _commands = std::make_unique<CommandTable>();

    NHelperXML::ConfigNode settings = NHelperXML::getConfigSettings();
    std::wstring language = NHelper::fromUtf8(kDefaultLanguage);
    std::wstring commandFile;
    // Without the settings document (already reported) nothing may be saved over it, and
    // there is no command file to name.
    if (settings.node)
    {
        pugi::xml_attribute lang = NHelperXML::getOrAddAttribute(settings.node, "lang").first;
        if (*lang.as_string() != '\0')
        {
            language = NHelper::decodeUtf8(lang.as_string()).text;
        }
        else
        {
            lang.set_value(kDefaultLanguage);
            if (!NHelperXML::SaveConfigFile(settings.doc))
            {
                KRW_FAILED_CHECK("NHelperXML::SaveConfigFile(config)", "");
                return false;
            }
        }
        commandFile = NHelper::decodeUtf8(settings.node.attribute("CommandFile").as_string()).text;
    }

    const std::wstring path = L"Config/" + commandFile;
    std::shared_ptr<NStream> stream;
    if (CStreamLoadMgr::Exists())
        stream = CStreamLoadMgr::GetInstance().get_stream(NFilepath(path), LIFETIME_DEFAULT,
                                                          CStreamLoadMgr::PATH_READ_DIR);
    // The game's own file is at fault, not the engine: the check is logged, and the failed
    // start shows its box.
    if (!stream)
    {
        KRW_DATA_CHECK_FAILED("stream", "");
        return false;
    }
    // What the reader delivers is applied: a damaged file gives the elements read before the
    // damage, or none.
    pugi::xml_document doc;
    const std::string_view bytes = stream->data();
    doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);

    const pugi::xml_node root = doc.child("ScriptStrings");
    const pugi::xml_node keywords = root.child("Keywords");
    ApplyKeywordEntries(keywords.child("Types"), _data.typeStringMap, language);
    ApplyKeywordEntries(keywords.child("CmdOptions"), _data.cmdOptionMap, language);
    ApplyCommandEntries(root.child("Commands"), _data, language);

    _data.typeMap.clear();
    for (const FixedTypeWord& fixed : kFixedTypeWords)
    {
        const auto found = _data.typeStringMap.find(fixed.word);
        if (found == _data.typeStringMap.end())
            KRW_DATA_CHECK_FAILED("_data.typeStringMap.count(string)", "");
        _data.typeMap[fixed.type] = _data.typeStringMap[fixed.word];
    }
    for (const CreatingCommand& creating : kCreatingCommands)
    {
        const std::shared_ptr<NCommand>& command = (*_commands).*creating.command;
        if (!command)
            continue;
        StringConfiguration& words = _data.typeStringMap[command->GetRegisteredName()];
        words.main_name = command->GetTokenName();
        for (const auto& [lang, alias] : SortedLanguages(command->GetStringConfiguration()))
        {
            words.AddName(alias);
            words.lang_names[lang] = alias;
        }
        _data.typeMap[creating.type] = words;
    }

    if (_data.typeStringMap.size() != _data.typeMap.size())
    {
        KRW_FAILED_CHECK("_data.typeStringMap.size() == _data.typeMap.size()", "");
        return false;
    }
    _initialised = true;
    return true;
}

} // namespace krw
