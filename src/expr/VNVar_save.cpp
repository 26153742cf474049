// The vnvar element: writing a variable into an XML document and reading it back.
//
// Documents come from outside (save slots from another machine, the global save, the
// settings file), so the reader takes over only what the engine itself writes: ranges 0
// to 5, the value kinds, and containers nested no deeper than the engine can copy. The
// writer refuses the same depth, so whatever it writes reads back.

#include "expr/VNVar.h"

#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace krw {

namespace {

using Calc::Token;
using Calc::TokenPtr;
using Calc::TokenType;

enum class SaveResult
{
    Written,
    MissingToken, // an empty token pointer: a broken invariant of the engine
    TooDeep,      // a container nested too deep (one that holds itself): made by a script
};

bool IsContainerType(TokenType type) { return type == TokenType::LIST || type == TokenType::HASH_MAP; }

// The kinds a value can have; operators and lexical kinds are never stored.
bool IsValueKind(TokenType type)
{
    switch (type)
    {
    case TokenType::UNDEFINED:
    case TokenType::INVALID:
    case TokenType::BLANK:
    case TokenType::INTEGER:
    case TokenType::FLOAT:
    case TokenType::STRING:
    case TokenType::LIST:
    case TokenType::HASH_MAP:
    case TokenType::BTRUE:
    case TokenType::BFALSE: return true;
    default: return false;
    }
}

// 17 significant digits, as "%.17g" writes them in the "C" locale: reads back bit-identical.
std::string NumberText(double number) { return fmt::format("{:.17g}", number); }

// Names the variable a broken element belongs to, for the log line.
std::string VariableOf(pugi::xml_node node)
{
    for (pugi::xml_node n = node; n; n = n.parent())
        if (std::string_view(n.name()) == "vnvar")
            return fmt::format("vnvar: '{}'", n.attribute("name").as_string());
    return "vnvar: ?";
}

// A failure below a level is reported again at that level: a missing token as a failed
// check of the engine, a too-deep container as an error line of the data.
void ReportLevel(SaveResult result, std::string_view expression, const char* function, int32_t line)
{
    if (result == SaveResult::MissingToken)
    {
        ReportFailedCheck(expression, __FILE__, line, function);
        DebugBreakIfAttached();
    }
    else
        ReportDataCheck(expression, __FILE__, line, function);
}

SaveResult save_value_to_data_dfs(const TokenPtr& value, pugi::xml_node parent, int32_t depth)
{
    if (!value)
    {
        KRW_FAILED_CHECK("value", "");
        return SaveResult::MissingToken;
    }
    if (IsContainerType(value->type) && depth >= Calc::MaxContainerNesting)
    {
        KRW_DATA_CHECK_FAILED("depth < Calc::MaxContainerNesting", fmt::format("containers nested deeper than {} levels",
                                                                               Calc::MaxContainerNesting));
        return SaveResult::TooDeep;
    }
    pugi::xml_node node = parent.append_child("value");
    node.append_attribute("type") = static_cast<int>(value->type);
    node.append_attribute("literal") = NHelper::toUtf8(value->literal).c_str();
    node.append_attribute("number") = NumberText(value->number).c_str();

    if (value->type == TokenType::HASH_MAP)
    {
        pugi::xml_node content = node.append_child("hashmap_content");
        const auto* map = dynamic_cast<const Calc::HashMapToken*>(value.get());
        if (!map)
            return SaveResult::Written;
        // Key order, not the hash map's: the same map always writes the same bytes.
        std::vector<const std::pair<const std::wstring, TokenPtr>*> entries;
        entries.reserve(map->entries.size());
        for (const auto& entry : map->entries)
            entries.push_back(&entry);
        std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* name_value : entries)
        {
            pugi::xml_node pair = content.append_child("pair");
            pair.append_attribute("name") = NHelper::toUtf8(name_value->first).c_str();
            const SaveResult result = save_value_to_data_dfs(name_value->second, pair, depth + 1);
            if (result != SaveResult::Written)
            {
                ReportLevel(result, "save_value_to_data_dfs(name_value.second, pair_node)", __func__, __LINE__);
                return result;
            }
        }
        return SaveResult::Written;
    }
    if (value->type == TokenType::LIST)
    {
        pugi::xml_node content = node.append_child("list_content");
        const auto* list = dynamic_cast<const Calc::ListToken*>(value.get());
        if (!list)
            return SaveResult::Written;
        for (const TokenPtr& val : list->elements)
        {
            const SaveResult result = save_value_to_data_dfs(val, content, depth + 1);
            if (result != SaveResult::Written)
            {
                ReportLevel(result, "save_value_to_data_dfs(val, content_node)", __func__, __LINE__);
                return result;
            }
        }
        return SaveResult::Written;
    }
    return SaveResult::Written;
}

// depth: the number of containers above the element.
TokenPtr create_value_from_data_dfs(pugi::xml_node node, int32_t depth)
{
    if (std::string_view(node.name()) != "value")
    {
        KRW_DATA_CHECK_FAILED("tstring(node.name()) == L\"value\"", "");
        return nullptr;
    }
    const int type_number = node.attribute("type").as_int(0);
    const auto type = static_cast<TokenType>(type_number);
    if (!IsValueKind(type))
    {
        KRW_DATA_CHECK_FAILED("IsValueKind(type)", fmt::format("{}, type: {}", VariableOf(node), type_number));
        return nullptr;
    }
    if (IsContainerType(type) && depth >= Calc::MaxContainerNesting)
    {
        KRW_DATA_CHECK_FAILED("depth < Calc::MaxContainerNesting",
                              fmt::format("{}, containers nested deeper than {} levels", VariableOf(node),
                                          Calc::MaxContainerNesting));
        return nullptr;
    }

    if (type == TokenType::HASH_MAP)
    {
        auto map = std::make_shared<Calc::HashMapToken>();
        pugi::xml_node content_node = node.child("hashmap_content");
        if (!content_node)
        {
            KRW_DATA_CHECK_FAILED("content_node", "");
            return nullptr;
        }
        for (pugi::xml_node value_node : content_node.children())
        {
            if (std::string_view(value_node.name()) != "pair")
            {
                KRW_DATA_CHECK_FAILED("tstring(value_node.name()) == L\"pair\"", "");
                return nullptr;
            }
            pugi::xml_attribute name = value_node.attribute("name");
            if (!name)
            {
                KRW_DATA_CHECK_FAILED("value_node.attribute(L\"name\")", "");
                return nullptr;
            }
            pugi::xml_node child = value_node.child("value");
            if (!child)
            {
                KRW_DATA_CHECK_FAILED("value_node.child(L\"value\")", "");
                return nullptr;
            }
            TokenPtr value = create_value_from_data_dfs(child, depth + 1);
            if (!value)
            {
                KRW_DATA_CHECK_FAILED("value", "");
                return nullptr;
            }
            // With two pairs of one name the first read wins.
            map->entries.emplace(NHelper::decodeUtf8(name.as_string()).text, std::move(value));
        }
        return map;
    }
    if (type == TokenType::LIST)
    {
        auto list = std::make_shared<Calc::ListToken>();
        pugi::xml_node content_node = node.child("list_content");
        if (!content_node)
        {
            KRW_DATA_CHECK_FAILED("content_node", "");
            return nullptr;
        }
        for (pugi::xml_node child : content_node.children())
        {
            TokenPtr value = create_value_from_data_dfs(child, depth + 1);
            if (!value)
            {
                KRW_DATA_CHECK_FAILED("value", "");
                return nullptr;
            }
            list->elements.push_back(std::move(value));
        }
        return list;
    }
    const double number = node.attribute("number").as_double(0.0);
    if (type == TokenType::INTEGER || type == TokenType::FLOAT)
        return Token::CreateNumberOfType(type, number); // an INTEGER is cut to 32 bits
    return std::make_shared<Token>(type, NHelper::decodeUtf8(node.attribute("literal").as_string()).text, number);
}

} // namespace

bool VNVar::SaveObjToData(pugi::xml_node parent, const std::wstring& name) const
{
    pugi::xml_node var_node = parent.append_child("vnvar");
    var_node.append_attribute("name") = NHelper::toUtf8(name).c_str();
    var_node.append_attribute("range") = static_cast<int>(range);
    var_node.append_attribute("created_at") = NHelper::toUtf8(created_at).c_str();
    const SaveResult result = save_value_to_data_dfs(value, var_node, 0);
    if (result != SaveResult::Written)
    {
        ReportLevel(result, "save_value_to_data_dfs(value, var_node)", __func__, __LINE__);
        parent.remove_child(var_node);
        return false;
    }
    return true;
}

VNVar VNVar::CreateFromData(pugi::xml_node vnvar_node)
{
    if (std::string_view(vnvar_node.name()) != "vnvar")
    {
        KRW_DATA_CHECK_FAILED("tstring(vnvar_node.name()) == L\"vnvar\"",
                              fmt::format("vnvar_node.name: '{}'", vnvar_node.name()));
        return VNVar();
    }
    const int range = vnvar_node.attribute("range").as_int(0);
    if (range < 0 || range > 5)
    {
        KRW_DATA_CHECK_FAILED("range >= 0 && range <= 5", fmt::format("{}, range: {}", VariableOf(vnvar_node), range));
        return VNVar();
    }
    VNVar ret;
    ret.range = static_cast<VNVarRange>(range);
    ret.value = create_value_from_data_dfs(vnvar_node.child("value"), 0);
    if (!ret.value)
    {
        KRW_DATA_CHECK_FAILED("ret.value", "");
        return VNVar();
    }
    ret.created_at = NHelper::decodeUtf8(vnvar_node.attribute("created_at").as_string()).text;
    return ret;
}

bool save_value_to_data_dfs(const std::shared_ptr<Calc::Token>& value, pugi::xml_node parent)
{
    return save_value_to_data_dfs(value, parent, 0) == SaveResult::Written;
}

std::shared_ptr<Calc::Token> create_value_from_data_dfs(pugi::xml_node node)
{
    return create_value_from_data_dfs(node, 0);
}

} // namespace krw
