// krCreateVarHashMapFromJson: a hash map built from a JSON file of the data directory.
// The only source file that includes the JSON library.

#include "builtins/BuiltinCall.h"
#include "builtins/ContainerBuiltins.h"
#include "expr/VarParser.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperJson.h"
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
#include <string>
#include <utility>
#include <vector>

namespace krw {

using Calc::Token;
using Calc::TokenPtr;
using Calc::TokenType;
using Json = nlohmann::json;
using namespace Builtins;

namespace {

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

// Builds the tokens while the text is read, without a document in between: each value
// goes into the innermost open list or hash map, or becomes the root. The text's nesting is
// checked before the read. A key met twice in one object keeps its last value.
class TokenBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return Add(Token::CreateUndefined()); }
    bool boolean(bool value) { return Add(Token::CreateBool(value)); }
    bool number_integer(number_integer_t value) { return Add(IntegerToken(static_cast<int64_t>(value))); }
    bool number_unsigned(number_unsigned_t value) { return Add(IntegerToken(static_cast<uint64_t>(value))); }
    bool number_float(number_float_t value, const string_t&)
    {
        return Add(Token::CreateNumberOfType(TokenType::FLOAT, value));
    }
    bool string(string_t& value) { return Add(Token::CreateString(NHelper::fromUtf8(value))); }
    // JSON text holds no binary values.
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t size)
    {
        auto map = std::make_shared<Calc::HashMapToken>();
        if (size != static_cast<std::size_t>(-1))
            map->entries.reserve(size);
        return Open(std::move(map));
    }
    bool key(string_t& value)
    {
        _key = NHelper::fromUtf8(value);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(std::make_shared<Calc::ListToken>()); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    const TokenPtr& Root() const { return _root; }

private:
    struct Level
    {
        TokenPtr container;
        // The key the open hash map is waiting to fill (empty for a list).
        std::wstring key;
    };

    bool Add(TokenPtr value)
    {
        if (_open.empty())
        {
            _root = std::move(value);
            return true;
        }
        Token& container = *_open.back().container;
        if (container.type == TokenType::HASH_MAP)
            static_cast<Calc::HashMapToken&>(container).entries.insert_or_assign(std::move(_key), std::move(value));
        else
            static_cast<Calc::ListToken&>(container).elements.push_back(std::move(value));
        _key.clear();
        return true;
    }

    bool Open(TokenPtr container)
    {
        _open.push_back({std::move(container), std::move(_key)});
        _key.clear();
        return true;
    }

    bool Close()
    {
        Level closed = std::move(_open.back());
        _open.pop_back();
        _key = std::move(closed.key);
        return Add(std::move(closed.container));
    }

    std::vector<Level> _open;
    std::wstring _key;
    TokenPtr _root;
};

// The tokens of the text, or none when the text is no JSON (comments and anything but white
// space after the value included) or nests deeper than containers may, which is logged.
TokenPtr ParseDocument(const std::string& bytes, const std::wstring& pathText, bool& tooDeep)
{
    const std::optional<std::string> deep = NHelperJson::NestingError(
        bytes, fmt::format("json file '{}'", NHelper::toUtf8(pathText)), size_t(Calc::MaxContainerNesting));
    tooDeep = deep.has_value();
    if (tooDeep)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(NHelper::fromUtf8(*deep)));
        return nullptr;
    }
    TokenBuilder builder;
    const bool read = Json::sax_parse(bytes.begin(), bytes.end(), &builder, nlohmann::detail::input_format_t::json,
                                      true, false);
    if (!read)
        return nullptr;
    return builder.Root();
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
    const TokenPtr document = ParseDocument(stream->data(), pathText, tooDeep);
    if (tooDeep)
        return Token::CreateInvalid();
    if (!document)
        return Fail(parser, fmt::format(L"invalid json. filepath: '{}'", pathText));

    // A document that is no object is a fault of the game's data, not of the engine.
    if (document->type != TokenType::HASH_MAP)
    {
        ReportDataCheck("value->type == Calc::TokenType::HASH_MAP", __FILE__, __LINE__,
                        "process_krCreateVarHashMapFromJson");
        return Token::CreateInvalid();
    }
    return document;
}

} // namespace krw
