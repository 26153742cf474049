#pragma once
// CLocation: where an object was made: the screen space on top of the screen-space stack
// at that moment, the parser that opened that screen space, and the script position of
// the line being read. Stamped once, at construction; afterwards only a load changes it,
// and the first phase drops the parser id once that parser has gone.
//
// A temporary CLocation is also the way to take the current script position (created_at)
// for records that are not objects.

#include "components/Component.h"

#include <cstdint>
#include <string>

namespace krw {

class CLocation : public CComponent
{
public:
    // Stamps the fields from the current system variables and parser (see above); without
    // them the fields keep their initial values.
    CLocation();
    CLocation(const CLocation&) = default;
    CLocation& operator=(const CLocation&) = default;
    ~CLocation() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // Stamped as a new one, then every field from the element (missing numbers: -1,
    // missing texts: empty); none for an element of another name.
    static std::unique_ptr<CLocation> CreateFromData(const pugi::xml_node& component_node);

    // Drops parser_unique_id once its parser has left the parser stack.
    void Update_First() override;

    const std::wstring& GetScreenspaceName() const { return screenspace_name; }
    // The system camera is in every screen space; any other object is in the current one
    // when its screen space is on top of the stack. An empty stack holds nothing.
    bool IsInCurrentScreenspace() const;

    std::wstring screenspace_name;
    // Position of the screen space in the stack (0 = bottom); -1 for none.
    int32_t screenspace_index = -1;
    // The parser that opened the screen space; -1 for none or once it has ended.
    int32_t parser_unique_id = -1;
    // "script:line", or "temp. " with the line a temporary parse is handling.
    std::wstring created_at;
};

} // namespace krw
