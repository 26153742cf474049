// The container built-ins: lists, hash maps and the operations common to both.
//
// Every value put into a container is a deep copy (Token::Clone), so an element never
// shares a token with the argument it came from. The ten built-ins that change their first
// argument do so in place and answer that same token; a bare variable name as the first
// argument reaches them as the variable's own token, so the variable changes. A failing
// call changes nothing: every check runs before the first change.

#include "builtins/BuiltinCall.h"
#include "builtins/ContainerBuiltins.h"
#include "expr/VarParser.h"
#include "expr/VarParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace krw {

using Calc::Token;
using Calc::TokenPtr;
using Calc::TokenType;
using namespace Builtins;

namespace {

// More elements than this in one krCreateVarList call is refused: a script's typo should
// not take all memory.
constexpr int32_t kMaxCreatedListSize = 1'000'000;

uint32_t RandomDeviceSeed()
{
    try
    {
        return std::random_device{}();
    }
    catch (const std::exception&)
    {
        return std::mt19937::default_seed;
    }
}

// The engine of krShuffle: one per process, seeded during static initialisation.
std::mt19937 g_shuffleEngine{RandomDeviceSeed()};

// The deep copy a container stores; false when the value nests too deep to copy (Clone
// has logged it).
bool CopyOf(const Token& value, TokenPtr& copy)
{
    copy = value.Clone();
    return copy->type != TokenType::INVALID || value.type == TokenType::INVALID;
}

int32_t CountOf(const Calc::ListToken& list) { return static_cast<int32_t>(list.elements.size()); }

// The range message for a position that is not an element of the list.
Result OutOfRange(Calc::VarParser& parser, int32_t index, int32_t count)
{
    if (count == 0)
        return Fail(parser, fmt::format(L"index: '{}' out of range. list is empty", index));
    return Fail(parser, fmt::format(L"index: '{}' out of range: [0, {}]", index, count - 1));
}

Result process_krCopyDeep(const Args& args, Calc::VarParser& parser)
{
    if (args.empty())
        return InvalidInput(parser);
    TokenPtr copy;
    if (!CopyOf(*args[0], copy))
        return InvalidInput(parser);
    return copy;
}

// A count, and optionally a fill value every element gets its own copy of.
Result process_krCreateVarList(const Args& args, Calc::VarParser& parser)
{
    if (args.empty() || args.size() > 2 || !args[0]->IsNumber())
        return InvalidInput(parser);
    if (args.size() == 2 && args[1]->type == TokenType::UNDEFINED)
        return InvalidInput(parser);
    const int32_t count = IntOf(*args[0]);
    if (count < 0 || count > kMaxCreatedListSize)
        return InvalidInput(parser);
    auto list = std::make_shared<Calc::ListToken>();
    for (int32_t i = 0; i < count; ++i)
    {
        if (args.size() == 1)
        {
            list->elements.push_back(Token::CreateUndefined());
            continue;
        }
        TokenPtr copy;
        if (!CopyOf(*args[1], copy))
            return InvalidInput(parser);
        list->elements.push_back(std::move(copy));
    }
    return list;
}

Result process_krListPushFront(const Args& args, Calc::VarParser& parser)
{
    TokenPtr copy;
    if (!ArgsAre(args, {List, Any}) || !CopyOf(*args[1], copy))
        return InvalidInput(parser);
    ListOf(args[0]).elements.push_front(std::move(copy));
    return args[0];
}

// The copy is taken before the list changes: krListPushBack(a, a) appends a as it was.
Result process_krListPushBack(const Args& args, Calc::VarParser& parser)
{
    TokenPtr copy;
    if (!ArgsAre(args, {List, Any}) || !CopyOf(*args[1], copy))
        return InvalidInput(parser);
    ListOf(args[0]).elements.push_back(std::move(copy));
    return args[0];
}

// The second list's elements are copied first, so a list appended to itself doubles.
Result process_krListAppendBack(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {List, List}))
        return InvalidInput(parser);
    const Calc::TokenDeque& source = ListOf(args[1]).elements;
    std::vector<TokenPtr> copies;
    copies.reserve(source.size());
    for (const TokenPtr& element : source)
    {
        TokenPtr copy;
        if (element && !CopyOf(*element, copy))
            return InvalidInput(parser);
        copies.push_back(std::move(copy));
    }
    Calc::TokenDeque& target = ListOf(args[0]).elements;
    for (TokenPtr& copy : copies)
        target.push_back(std::move(copy));
    return args[0];
}

Result process_krListPopFront(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {List}))
        return InvalidInput(parser);
    Calc::TokenDeque& elements = ListOf(args[0]).elements;
    if (elements.empty())
        return Fail(parser, L"list is empty");
    elements.pop_front();
    return args[0];
}

Result process_krListPopBack(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {List}))
        return InvalidInput(parser);
    Calc::TokenDeque& elements = ListOf(args[0]).elements;
    if (elements.empty())
        return Fail(parser, L"list is empty");
    elements.pop_back();
    return args[0];
}

// Inserts before an existing element: the position one past the end is not valid here.
Result process_krListPushAt(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {List, Number, Any}))
        return InvalidInput(parser);
    Calc::ListToken& list = ListOf(args[0]);
    const int32_t index = IntOf(*args[1]);
    const int32_t count = CountOf(list);
    if (index < 0 || index >= count)
        return OutOfRange(parser, index, count);
    TokenPtr copy;
    if (!CopyOf(*args[2], copy))
        return InvalidInput(parser);
    list.elements.insert(list.elements.begin() + index, std::move(copy));
    return args[0];
}

Result process_krListPopAt(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {List, Number}))
        return InvalidInput(parser);
    Calc::ListToken& list = ListOf(args[0]);
    const int32_t index = IntOf(*args[1]);
    const int32_t count = CountOf(list);
    if (index < 0 || index >= count)
        return OutOfRange(parser, index, count);
    list.elements.erase(list.elements.begin() + index);
    return args[0];
}

// The first hash map in the list whose value under the key equals the value (kind and
// value: INTEGER 3 is not FLOAT 3.0); -1 when none does.
Result process_krListIndexWithHashKeyValue(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {List, String | Number, Any}))
        return InvalidInput(parser);
    const std::wstring key = KeyTextOf(*args[1]);
    const Calc::TokenDeque& elements = ListOf(args[0]).elements;
    for (size_t i = 0; i < elements.size(); ++i)
    {
        if (!elements[i] || !IsKind(*elements[i], HashMap))
            continue;
        const auto& entries = HashMapOf(elements[i]).entries;
        const auto found = entries.find(key);
        if (found != entries.end() && found->second && found->second->IsEqual(*args[2]))
            return Token::CreateNumberOfType(TokenType::INTEGER, static_cast<double>(i));
    }
    return Token::CreateNumberOfType(TokenType::INTEGER, -1);
}

// The first element that is UNDEFINED or a hash map without entries; -1 when none is.
Result process_krListIndexEmptyFirst(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {List}))
        return InvalidInput(parser);
    const Calc::TokenDeque& elements = ListOf(args[0]).elements;
    for (size_t i = 0; i < elements.size(); ++i)
    {
        if (!elements[i])
            continue;
        const bool emptyMap = IsKind(*elements[i], HashMap) && HashMapOf(elements[i]).entries.empty();
        if (elements[i]->type == TokenType::UNDEFINED || emptyMap)
            return Token::CreateNumberOfType(TokenType::INTEGER, static_cast<double>(i));
    }
    return Token::CreateNumberOfType(TokenType::INTEGER, -1);
}

Result process_krCreateVarHashMap(const Args& args, Calc::VarParser& parser)
{
    if (!args.empty())
        return InvalidInput(parser);
    return std::make_shared<Calc::HashMapToken>();
}

Result process_krHashMapHasKey(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {HashMap, String | Number}))
        return InvalidInput(parser);
    return Token::CreateBool(HashMapOf(args[0]).entries.count(KeyTextOf(*args[1])) != 0);
}

Result process_krHashMapEraseKey(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {HashMap, String | Number}))
        return InvalidInput(parser);
    const std::wstring key = KeyTextOf(*args[1]);
    if (HashMapOf(args[0]).entries.erase(key) == 0)
        return Fail(parser, fmt::format(L"hashmap does not contain key: '{}'", key));
    return args[0];
}

// A text counts its characters (code points), an escaped quote as one.
Result process_krSize(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String | List | HashMap}))
        return InvalidInput(parser);
    size_t size = 0;
    if (args[0]->type == TokenType::STRING)
        size = TextOf(*args[0]).size();
    else if (args[0]->type == TokenType::LIST)
        size = ListOf(args[0]).elements.size();
    else
        size = HashMapOf(args[0]).entries.size();
    return Token::CreateNumberOfType(TokenType::INTEGER, static_cast<double>(size));
}

Result process_krClear(const Args& args, Calc::VarParser& parser)
{
    if (args.size() != 1)
        return InvalidInput(parser);
    if (IsKind(*args[0], List))
        ListOf(args[0]).elements.clear();
    else if (IsKind(*args[0], HashMap))
        HashMapOf(args[0]).entries.clear();
    else
        return Fail(parser, fmt::format(L"invalid token type: {}", args[0]->GetTypeString()));
    return args[0];
}

Result process_krIsEmpty(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String | List | HashMap}))
        return InvalidInput(parser);
    bool empty = false;
    if (args[0]->type == TokenType::STRING)
        empty = TextOf(*args[0]).empty();
    else if (args[0]->type == TokenType::LIST)
        empty = ListOf(args[0]).elements.empty();
    else
        empty = HashMapOf(args[0]).entries.empty();
    return Token::CreateBool(empty);
}

Result process_krShuffle(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {List}))
        return InvalidInput(parser);
    Calc::TokenDeque& elements = ListOf(args[0]).elements;
    std::shuffle(elements.begin(), elements.end(), g_shuffleEngine);
    return args[0];
}

} // namespace

void SeedShuffleEngine(uint32_t seed) { g_shuffleEngine.seed(seed); }

void CVarParserMgr::RegisterContainerFunctions()
{
    const struct
    {
        const wchar_t* name;
        Result (*func)(const Args&, Calc::VarParser&);
        bool mutatesArgument;
    } entries[] = {
        {L"krCopyDeep", process_krCopyDeep, false},
        {L"krCreateVarList", process_krCreateVarList, false},
        {L"krListPushFront", process_krListPushFront, true},
        {L"krListPushBack", process_krListPushBack, true},
        {L"krListAppendBack", process_krListAppendBack, true},
        {L"krListPopFront", process_krListPopFront, true},
        {L"krListPopBack", process_krListPopBack, true},
        {L"krListPushAt", process_krListPushAt, true},
        {L"krListPopAt", process_krListPopAt, true},
        {L"krListIndexWithHashKeyValue", process_krListIndexWithHashKeyValue, false},
        {L"krListIndexEmptyFirst", process_krListIndexEmptyFirst, false},
        {L"krCreateVarHashMap", process_krCreateVarHashMap, false},
        {L"krCreateVarHashMapFromJson", process_krCreateVarHashMapFromJson, false},
        {L"krHashMapHasKey", process_krHashMapHasKey, false},
        {L"krHashMapEraseKey", process_krHashMapEraseKey, true},
        {L"krSize", process_krSize, false},
        {L"krClear", process_krClear, true},
        {L"krIsEmpty", process_krIsEmpty, false},
        {L"krShuffle", process_krShuffle, true},
    };
    for (const auto& entry : entries)
        AddFunction(entry.name, FunctionEntry{entry.func, entry.mutatesArgument, false});
}

} // namespace krw
