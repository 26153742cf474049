/*
 * Writes an effect's common fields into an XML node and turns a saved element back into an effect.
 * Loading goes through one process-wide table from element name to loader function, so a class has
 * to be registered before CreateFromData meets its name. A mutex guards the table wherever it is
 * searched or changed.
 */
#include "components/ComponentSave.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "objects/NObj.h"
#include "render/NShader.h"

#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <string>

namespace krw {

namespace {

struct LoaderTable
{
    std::mutex mutex;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, NShader::Loader, std::less<>> loaders;
};

LoaderTable& Loaders()
{
    // Built on the first call, so registering during static initialisation finds it ready.
    static LoaderTable s_table;
    return s_table;
}

} // namespace

void NShader::Save(pugi::xml_node node) const
{
    node.append_child("NShader");
}

void NShader::SaveNameAndTarget(pugi::xml_node node) const
{
    NHelperXML::WriteText(node, "_name", _name);
    if (_target != nullptr)
        NHelperXML::WriteText(node, "m_target_name", _target->GetName());
    else if (!m_target_name.empty())
        // Restored and saved again before its target was found: the name is all it has.
        NHelperXML::WriteText(node, "m_target_name", m_target_name);
}

void NShader::LoadTargetName(const pugi::xml_node& node)
{
    // Without the attribute the name already held stays.
    if (node.attribute("m_target_name"))
        m_target_name = NHelperXML::ReadText(node, "m_target_name");
}

std::shared_ptr<NShader> NShader::CreateFromData(const pugi::xml_node& node)
{
    const std::string_view name = node.name();
    if (name == "NShader")
        return nullptr;
    Loader loader = nullptr;
    {
        // The lock covers only the lookup; a loader may itself call CreateFromData without
        // deadlocking.
        LoaderTable& table = Loaders();
        std::lock_guard lock(table.mutex);
        if (auto found = table.loaders.find(name); found != table.loaders.end())
            loader = found->second;
    }
    if (loader == nullptr)
    {
        ReportDataCheck("false", __FILE__, __LINE__, "CreateFromData");
        return nullptr;
    }
    return loader(node);
}

bool NShader::RegisterLoader(std::string_view elementName, Loader loader)
{
    if (loader == nullptr || elementName.empty() || elementName == "NShader")
        return false;
    LoaderTable& table = Loaders();
    std::lock_guard lock(table.mutex);
    // emplace leaves an existing entry alone, and second is then false.
    return table.loaders.emplace(std::string(elementName), loader).second;
}

void NShader::UnregisterLoader(std::string_view elementName)
{
    LoaderTable& table = Loaders();
    std::lock_guard lock(table.mutex);
    if (auto found = table.loaders.find(elementName); found != table.loaders.end())
        table.loaders.erase(found);
}

} // namespace krw
