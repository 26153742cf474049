#pragma once
// VNVar: the record of one script variable: where it lives (its range), its value token
// and the script position of its latest write. The name is the key of the table that
// holds it. Copies never share the value token; the typed setters put a new token in
// place instead of changing the old one, so a token handed out earlier keeps its value.
//
// The vnvar element is the variable's form in XML documents (the settings file, saves):
//   <vnvar name="..." range="4" created_at="..."><value type="4" literal="" number="100"/></vnvar>
// with a list_content child (value children) under a LIST and a hashmap_content child
// (pair children, each with a name attribute and one value child) under a HASH_MAP.

#include "expr/Token.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace krw {

// Stored in save data as a decimal number: never renumber.
enum class VNVarRange : int8_t
{
    TEMP_LOCAL = 0,
    TEMP_GLOBAL = 1,
    DATA = 2,
    GLOBAL = 3,
    SYSTEM = 4,
    SYSTEM_NON_MODIFIABLE = 5,
};

// The range's text; "undefined" (after a failed check) for a value outside 0 to 5.
std::wstring GetVNVarRangeString(VNVarRange range);

// Whether a text may name a variable: not empty, not an object-type word of the command
// configuration, not starting with a digit, not "true" or "false", and free of ".", "/",
// "*", "&" and white space. Every check is lexical.
bool IsValidVarName(std::wstring_view name);

struct VNVar
{
    VNVarRange range = VNVarRange::TEMP_LOCAL;
    std::shared_ptr<Calc::Token> value;
    std::wstring created_at;

    // TEMP_LOCAL, UNDEFINED.
    VNVar();
    // A STRING.
    VNVar(std::wstring_view text, VNVarRange range);
    VNVar(const wchar_t* text, VNVarRange range) : VNVar(std::wstring_view(text), range) {}
    VNVar(const std::wstring& text, VNVarRange range) : VNVar(std::wstring_view(text), range) {}
    // A number held at single precision, widened: INTEGER when whole, else FLOAT.
    VNVar(float number, VNVarRange range);
    VNVar(double number, VNVarRange range) : VNVar(static_cast<float>(number), range) {}
    VNVar(int number, VNVarRange range) : VNVar(static_cast<float>(number), range) {}
    // BTRUE or BFALSE.
    VNVar(bool flag, VNVarRange range);

    // Deep copies of the value token.
    VNVar(const VNVar& other);
    VNVar& operator=(const VNVar& other);
    VNVar(VNVar&&) noexcept = default;
    VNVar& operator=(VNVar&&) noexcept = default;
    ~VNVar() = default;

    // Both values exist, the ranges are equal and the values are equal token by token.
    bool operator==(const VNVar& other) const;

    // Typed access. A value of another kind is a failed check: the getters then answer the
    // token's number / false / the empty text, the setters false with nothing changed.
    double GetNumber() const;
    bool GetBool() const;
    std::wstring GetString() const;
    bool SetFromNum(float number);
    bool SetFromBool(bool flag);
    bool SetFromString(std::wstring_view text);
    std::wstring GetRangeString() const { return GetVNVarRangeString(range); }

    // Appends this variable's vnvar element to parent. False when the value tree cannot be
    // written (a missing token, containers nested too deep); the element is then removed
    // again, so the document never holds half a variable.
    bool SaveObjToData(pugi::xml_node parent, const std::wstring& name) const;
    // The variable a vnvar element describes. A broken element (wrong names, a missing
    // value or content, a range or value kind the engine never writes, nesting too deep)
    // is logged and gives the default record.
    static VNVar CreateFromData(pugi::xml_node vnvarNode);
};

// The value tree under a vnvar element, both ways. Hash-map pairs are written in key order,
// so the same value always gives the same bytes. Reading answers none for a broken tree.
bool save_value_to_data_dfs(const std::shared_ptr<Calc::Token>& value, pugi::xml_node parent);
std::shared_ptr<Calc::Token> create_value_from_data_dfs(pugi::xml_node node);

} // namespace krw
