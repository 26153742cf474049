// krCreateVarHashMapFromJson: a hash map built from a JSON file of the data directory.
// The only source file that includes the JSON library.

#include "builtins/BuiltinCall.h"
#include "builtins/ContainerBuiltins.h"
#include "expr/VarParser.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/FileLayer.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace krw {

using Calc::Token;
using Calc::TokenPtr;
using Calc::TokenType;
using Json = nlohmann::json;
using namespace Builtins;

namespace {

// A converted node and whether the conversion succeeded (a failed one carries INVALID).
using Converted = std::pair<TokenPtr, bool>;

Converted Failed() { return {Token::CreateInvalid(), false}; }

// An integer that a 32-bit INTEGER cannot hold keeps its value as a FLOAT.
TokenPtr IntegerToken(int64_t value)
{
    const bool fits = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    return Token::CreateNumberOfType(fits ? TokenType::INTEGER : TokenType::FLOAT, static_cast<double>(value));
}

TokenPtr IntegerToken(uint64_t value)
{
    const bool fits = value <= uint64_t(std::numeric_limits<int32_t>::max());
    return Token::CreateNumberOfType(fits ? TokenType::INTEGER : TokenType::FLOAT, static_cast<double>(value));
}

// One JSON node as a token, its arrays and objects recursively. The parse refused
// documents nested deeper than the containers may nest, so the recursion is bounded.
Converted json_to_hashmap_dfs(const Json& node)
{
    switch (node.type())
    {
    case Json::value_t::null: return {Token::CreateUndefined(), true};
    case Json::value_t::boolean: return {Token::CreateBool(node.get<bool>()), true};
    case Json::value_t::number_integer: return {IntegerToken(node.get<int64_t>()), true};
    case Json::value_t::number_unsigned: return {IntegerToken(node.get<uint64_t>()), true};
    case Json::value_t::number_float:
        return {Token::CreateNumberOfType(TokenType::FLOAT, node.get<double>()), true};
    case Json::value_t::string:
        return {Token::CreateString(NHelper::fromUtf8(node.get_ref<const Json::string_t&>())), true};
    case Json::value_t::array:
    {
        auto list = std::make_shared<Calc::ListToken>();
        for (const Json& element : node)
        {
            Converted converted = json_to_hashmap_dfs(element);
            if (!converted.second)
                return Failed();
            list->elements.push_back(std::move(converted.first));
        }
        return {list, true};
    }
    case Json::value_t::object:
    {
        auto map = std::make_shared<Calc::HashMapToken>();
        map->entries.reserve(node.size());
        for (const auto& [key, value] : node.items())
        {
            Converted converted = json_to_hashmap_dfs(value);
            if (!converted.second)
                return Failed();
            map->entries.emplace(NHelper::fromUtf8(key), std::move(converted.first));
        }
        return {map, true};
    }
    default:
        ReportDataCheck("false", __FILE__, __LINE__, "json_to_hashmap_dfs",
                        fmt::format("unhandled json node type: '{}'", node.type_name()));
        return Failed();
    }
}

// The document, or nothing when the text is no JSON (comments and anything but white space
// after the value included) or nests deeper than containers may. A too deep document is
// refused while it is read, before a node of it is kept.
std::optional<Json> ParseDocument(const std::string& bytes, const std::wstring& pathText, bool& tooDeep)
{
    tooDeep = false;
    auto refuseDeep = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= Calc::MaxContainerNesting)
            tooDeep = true;
        return !tooDeep;
    };
    Json document = Json::parse(bytes.begin(), bytes.end(), refuseDeep, false, false);
    if (tooDeep)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"json nested deeper than {} levels. filepath: '{}'",
                                          Calc::MaxContainerNesting, pathText)));
        return std::nullopt;
    }
    if (document.is_discarded())
        return std::nullopt;
    return document;
}

} // namespace

Result process_krCreateVarHashMapFromJson(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    const std::wstring pathText = TextOf(*args[0]);
    const std::wstring failedToLoad = fmt::format(L"failed to load: '{}'", pathText);

    // A path from a script stays inside the data directory: an absolute one or one with a
    // ".." segment fails as a missing file would.
    if (!FileLayer::IsConfined(NHelper::toUtf8(pathText)))
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"refused path outside its folder: '{}'", pathText)));
        return Fail(parser, failedToLoad);
    }
    if (!CStreamLoadMgr::Exists())
        return Fail(parser, failedToLoad);
    const std::shared_ptr<NStream> stream = CStreamLoadMgr::GetInstance().get_stream(
        NFilepath(pathText), LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    if (!stream)
        return Fail(parser, failedToLoad);

    bool tooDeep = false;
    const std::optional<Json> document = ParseDocument(stream->data(), pathText, tooDeep);
    if (tooDeep)
        return Token::CreateInvalid();
    if (!document)
        return Fail(parser, fmt::format(L"invalid json. filepath: '{}'", pathText));

    Converted converted = json_to_hashmap_dfs(*document);
    if (!converted.second)
        return Token::CreateInvalid();
    // A document that is no object is a fault of the game's data, not of the engine.
    if (converted.first->type != TokenType::HASH_MAP)
    {
        ReportDataCheck("value->type == Calc::TokenType::HASH_MAP", __FILE__, __LINE__,
                        "process_krCreateVarHashMapFromJson",
                        NHelper::toUtf8(fmt::format(L"filepath: '{}'", pathText)));
        return Token::CreateInvalid();
    }
    return converted.first;
}

} // namespace krw
