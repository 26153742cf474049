/*
 * Builds, copies, compares and converts script variables, and decides which texts may name one.
 * The constructors fix the kind of the value token, and the typed setters test that kind before
 * they replace the token, so a write through them cannot turn text into a number or a flag into
 * text. The getters for numbers and flags run the same tests but still answer something after a
 * failed check. A missing token is tested for throughout, because value is a public pointer and a
 * moved-from variable holds none.
 */
#include "expr/VNVar.h"

#include "expr/BoolLiterals.h"
#include "core/CommandWords.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"

#include <fmt/format.h>

namespace krw {

namespace {

using Calc::Token;
using Calc::TokenType;

bool IsBoolValue(const std::shared_ptr<Token>& value)
{
    return value && (value->type == TokenType::BTRUE || value->type == TokenType::BFALSE);
}

// The kind of the value a check refused, for the log line.
std::string KindOf(const std::shared_ptr<Token>& value)
{
    return value ? "type: " + NHelper::toUtf8(value->GetTypeString()) : std::string("no value");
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
    KRW_DATA_CHECK_FAILED("false", "");
    return L"undefined";
}

bool IsValidVarName(std::wstring_view name)
{
    if (name.empty())
        return false;
    // Compared with the configured type words as written: a candidate name is never
    // evaluated just to learn whether it is one.
    if (CommandWords::IsTypeWord(std::wstring(name)))
        return false;
    // Only the first character is tested here, so "2x" is refused while a digit further on, as in
    // "x2", is allowed.
    if (NHelper::checkStringIsNumber(name.substr(0, 1)))
        return false;
    if (Calc::IsBoolLiteral(name))
        return false;
    for (wchar_t c : name)
        if (c == L'.' || c == L'/' || c == L'*' || c == L'&' || NHelper::isTrimmableSpace(c))
            return false;
    return true;
}

VNVar::VNVar() : value(Token::CreateUndefined()) {}

VNVar::VNVar(std::wstring_view text, VNVarRange range_) : range(range_), value(Token::CreateString(text)) {}

// Every numeric constructor ends here, so a double goes through float first: 0.1 is stored as
// 0.10000000149011612, and 16777217 becomes 16777216.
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
    // Copying the pointer would leave both variables on one token, and a list changed through one
    // would then change in the other.
    value = other.value->Clone();
    created_at = other.created_at;
}

VNVar& VNVar::operator=(const VNVar& other)
{
    if (this == &other)
        return *this;
    range = other.range;
    // Without a source value only the range is taken over; the old value and created_at stay.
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
    // created_at is left out, so two variables written at different script positions can still be
    // equal.
    return range == other.range && value->IsEqual(*other.value);
}

// The kind checks below fire when a script or a stored setting gave a variable another
// kind than the engine expects: logged once per cause, not the fatal box.

double VNVar::GetNumber() const
{
    if (!value || !value->IsNumber())
    {
        KRW_FRAME_DATA_CHECK_FAILED("value && value->IsNumber()", KindOf(value));
        return value ? value->number : 0.0;
    }
    return value->number;
}

bool VNVar::GetBool() const
{
    if (!IsBoolValue(value))
    {
        KRW_FRAME_DATA_CHECK_FAILED(
            "value && (value->type == Calc::TokenType::BTRUE || value->type == Calc::TokenType::BFALSE)", KindOf(value));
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
    // No kind is tested here, unlike in the other getters: a value of any kind is turned into its
    // text.
    return value->ToString();
}

bool VNVar::SetFromNum(float number)
{
    // INTEGER and FLOAT both pass, so a variable holding 3 can take 2.5 and change between the two
    // number kinds.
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

} // namespace krw
