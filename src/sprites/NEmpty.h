#pragma once
// NEmpty: an object that draws nothing. It is a named point of the object tree with a
// transform, a colour, render settings, a play state and a tween control, there to be
// placed, moved, tweened and given children. Its children draw as objects of their own.
//
// Where the members are defined: NEmpty.cpp, NEmpty_save.cpp (the loader).
//
// Core thread only.

#include "objects/StateObj.h"
#include "sprites/sEmpty.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class NEmpty : public StateObj<sEmpty>
{
public:
    explicit NEmpty(const std::wstring& name);
    ~NEmpty() override;

    // Never fails: no bounds, nothing loaded, no update.
    static std::shared_ptr<NEmpty> Create(const std::wstring& name);
    // The object saved in an "obj" element: base fields and components restored. None
    // after an error line naming the failed check.
    static std::shared_ptr<NEmpty> CreateFromData(const pugi::xml_node& obj_node);

    // The record's update and nothing more.
    void Update() override;
    // Nothing to draw, whatever the colour or position.
    void Render() override {}
};

} // namespace krw
