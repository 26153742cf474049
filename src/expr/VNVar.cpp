#include "expr/VNVar.h"

#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"

namespace krw {

namespace {

using Calc::Token;
using Calc::TokenType;

bool IsBoolValue(const std::shared_ptr<Token>& value)
{
    return value && (value->type == TokenType::BTRUE || value->type == TokenType::BFALSE);
}

std::string NumberText(double number)
{
    // 17 significant digits read back bit-identical.
    return fmt::format("{:.17g}", number);
}

bool SaveValue(const std::shared_ptr<Token>& value, pugi::xml_node parent, int32_t depth)
{
    if (!value)
    {
        KRW_FAILED_CHECK("value", "");
        return false;
    }
    // A list may hold itself; past the nesting bound the walk would never end.
    if (depth > Calc::MaxContainerNesting)
    {
        KRW_FAILED_CHECK("depth <= Calc::MaxContainerNesting", "");
        return false;
    }
    pugi::xml_node node = parent.append_child("value");
    node.append_attribute("type") = static_cast<int>(value->type);
    node.append_attribute("literal") = NHelper::toUtf8(value->literal).c_str();
    node.append_attribute("number") = NumberText(value->number).c_str();

    if (value->type == TokenType::HASH_MAP)
    {
        pugi::xml_node content = node.append_child("hashmap_content");
        if (const auto* map = dynamic_cast<const Calc::HashMapToken*>(value.get()))
        {
            for (const auto& name_value : map->entries)
            {
                pugi::xml_node pair = content.append_child("pair");
                pair.append_attribute("name") = NHelper::toUtf8(name_value.first).c_str();
                if (!SaveValue(name_value.second, pair, depth + 1))
                {
                    KRW_FAILED_CHECK("save_value_to_data_dfs(name_value.second, pair_node)", "");
                    return false;
                }
            }
        }
        return true;
    }
    if (value->type == TokenType::LIST)
    {
        pugi::xml_node content = node.append_child("list_content");
        if (const auto* list = dynamic_cast<const Calc::ListToken*>(value.get()))
        {
            for (const auto& element : list->elements)
            {
                if (!SaveValue(element, content, depth + 1))
                {
                    KRW_FAILED_CHECK("save_value_to_data_dfs(val, content_node)", "");
                    return false;
                }
            }
        }
        return true;
    }
    return true;
}

std::shared_ptr<Token> CreateValue(pugi::xml_node node, int32_t depth)
{
    if (std::string_view(node.name()) != "value")
    {
        KRW_DATA_CHECK_FAILED("tstring(node.name()) == L\"value\"", "");
        return nullptr;
    }
    // Deeper trees than the engine ever writes are refused before they exhaust the stack.
    if (depth > Calc::MaxContainerNesting)
    {
        KRW_DATA_CHECK_FAILED("depth <= Calc::MaxContainerNesting", "");
        return nullptr;
    }
    const auto type = static_cast<TokenType>(node.attribute("type").as_int(0));
    const std::wstring literal = NHelper::fromUtf8(node.attribute("literal").as_string());
    const double number = node.attribute("number").as_double(0.0);

    if (type == TokenType::HASH_MAP)
    {
        auto map = std::make_shared<Calc::HashMapToken>();
        pugi::xml_node content = node.child("hashmap_content");
        if (!content)
        {
            KRW_DATA_CHECK_FAILED("content_node", "");
            return nullptr;
        }
        for (pugi::xml_node pair : content.children())
        {
            if (std::string_view(pair.name()) != "pair")
            {
                KRW_DATA_CHECK_FAILED("tstring(value_node.name()) == L\"pair\"", "");
                return nullptr;
            }
            if (!pair.attribute("name"))
            {
                KRW_DATA_CHECK_FAILED("value_node.attribute(L\"name\")", "");
                return nullptr;
            }
            pugi::xml_node child = pair.child("value");
            if (!child)
            {
                KRW_DATA_CHECK_FAILED("value_node.child(L\"value\")", "");
                return nullptr;
            }
            std::shared_ptr<Token> element = CreateValue(child, depth + 1);
            if (!element)
            {
                KRW_DATA_CHECK_FAILED("value", "");
                return nullptr;
            }
            // With two pairs of one name the first read wins.
            map->entries.emplace(NHelper::fromUtf8(pair.attribute("name").as_string()), std::move(element));
        }
        return map;
    }
    if (type == TokenType::LIST)
    {
        auto list = std::make_shared<Calc::ListToken>();
        pugi::xml_node content = node.child("list_content");
        if (!content)
        {
            KRW_DATA_CHECK_FAILED("content_node", "");
            return nullptr;
        }
        for (pugi::xml_node child : content.children())
        {
            std::shared_ptr<Token> element = CreateValue(child, depth + 1);
            if (!element)
            {
                KRW_DATA_CHECK_FAILED("value", "");
                return nullptr;
            }
            list->elements.push_back(std::move(element));
        }
        return list;
    }
    return std::make_shared<Token>(type, literal, number);
}

} // namespace

std::wstring GetVNVarRangeString(VNVarRange range)
{
    switch (range)
    {
    case VNVarRange::TEMP_LOCAL: return L"TEMP_LOCAL";
    case VNVarRange::TEMP_GLOBAL: return L"TEMP_GLOBAL";
    case VNVarRange::DATA: return L"DATA";
    case VNVarRange::GLOBAL: return L"GLOBAL";
    case VNVarRange::SYSTEM: return L"SYSTEM";
    case VNVarRange::SYSTEM_NON_MODIFIABLE: return L"SYSTEM_NON_MODIFIABLE";
    }
    // A range read from a save is taken over unchecked.
    KRW_DATA_CHECK_FAILED("false", fmt::format("range: {}", static_cast<int>(range)));
    return L"undefined";
}

VNVar::VNVar() : value(Token::CreateUndefined()) {}

VNVar::VNVar(std::wstring_view text, VNVarRange range_) : range(range_), value(Token::CreateString(text)) {}

VNVar::VNVar(float number, VNVarRange range_)
    : range(range_), value(Token::CreateNumber(static_cast<double>(number)))
{
}

VNVar::VNVar(bool flag, VNVarRange range_) : range(range_), value(Token::CreateBool(flag)) {}

VNVar::VNVar(const VNVar& other) : range(other.range)
{
    if (!other.value)
    {
        KRW_FAILED_CHECK("other.value", "");
        value = Token::CreateUndefined();
        return;
    }
    value = other.value->Clone();
    created_at = other.created_at;
}

VNVar& VNVar::operator=(const VNVar& other)
{
    if (this == &other)
        return *this;
    range = other.range;
    if (!other.value)
    {
        KRW_FAILED_CHECK("other.value", "");
        return *this;
    }
    value = other.value->Clone();
    created_at = other.created_at;
    return *this;
}

bool VNVar::operator==(const VNVar& other) const
{
    if (!value || !other.value)
    {
        KRW_FAILED_CHECK("value && other.value", "");
        return false;
    }
    return range == other.range && value->IsEqual(*other.value);
}

double VNVar::GetNumber() const
{
    if (!value || !value->IsNumber())
    {
        KRW_DATA_CHECK_FAILED("value && value->IsNumber()", "");
        return value ? value->number : 0.0;
    }
    return value->number;
}

bool VNVar::GetBool() const
{
    if (!IsBoolValue(value))
    {
        KRW_DATA_CHECK_FAILED(
            "value && (value->type == Calc::TokenType::BTRUE || value->type == Calc::TokenType::BFALSE)", "");
        return false;
    }
    return value->type == TokenType::BTRUE;
}

std::wstring VNVar::GetString() const
{
    if (!value)
    {
        KRW_FAILED_CHECK("value", "");
        return {};
    }
    return value->ToString();
}

bool VNVar::SetFromNum(float number)
{
    if (!value || !value->IsNumber())
    {
        KRW_DATA_CHECK_FAILED("value && value->IsNumber()", "");
        return false;
    }
    value = Token::CreateNumber(static_cast<double>(number));
    return true;
}

bool VNVar::SetFromBool(bool flag)
{
    if (!IsBoolValue(value))
    {
        KRW_DATA_CHECK_FAILED(
            "value && (value->type == Calc::TokenType::BTRUE || value->type == Calc::TokenType::BFALSE)", "");
        return false;
    }
    value = Token::CreateBool(flag);
    return true;
}

bool VNVar::SetFromString(std::wstring_view text)
{
    if (!value || value->type != TokenType::STRING)
    {
        KRW_DATA_CHECK_FAILED("value && value->type == Calc::TokenType::STRING", "");
        return false;
    }
    value = Token::CreateString(text);
    return true;
}

bool VNVar::SaveObjToData(pugi::xml_node parent, const std::wstring& name) const
{
    pugi::xml_node node = parent.append_child("vnvar");
    node.append_attribute("name") = NHelper::toUtf8(name).c_str();
    node.append_attribute("range") = static_cast<int>(range);
    node.append_attribute("created_at") = NHelper::toUtf8(created_at).c_str();
    if (!save_value_to_data_dfs(value, node))
    {
        KRW_FAILED_CHECK("save_value_to_data_dfs(value, var_node)", "");
        return false;
    }
    return true;
}

VNVar VNVar::CreateFromData(pugi::xml_node vnvarNode)
{
    if (std::string_view(vnvarNode.name()) != "vnvar")
    {
        KRW_DATA_CHECK_FAILED("tstring(vnvar_node.name()) == L\"vnvar\"",
                              fmt::format("vnvar_node.name: '{}'", vnvarNode.name()));
        return VNVar();
    }
    VNVar ret;
    ret.range = static_cast<VNVarRange>(static_cast<int8_t>(vnvarNode.attribute("range").as_int(0)));
    ret.value = create_value_from_data_dfs(vnvarNode.child("value"));
    if (!ret.value)
    {
        KRW_DATA_CHECK_FAILED("ret.value", "");
        return VNVar();
    }
    ret.created_at = NHelper::fromUtf8(vnvarNode.attribute("created_at").as_string());
    return ret;
}

bool save_value_to_data_dfs(const std::shared_ptr<Calc::Token>& value, pugi::xml_node parent)
{
    return SaveValue(value, parent, 0);
}

std::shared_ptr<Calc::Token> create_value_from_data_dfs(pugi::xml_node node)
{
    return CreateValue(node, 0);
}

} // namespace krw
