#pragma once
// An RGBA colour on a 0 to 255 scale per channel (255 is full intensity, and for alpha
// fully opaque). Nothing clamps the channels.

namespace pugi {
class xml_node;
}

namespace CoreMath {

struct Colour
{
    float r = 255.f;
    float g = 255.f;
    float b = 255.f;
    float a = 255.f;

    constexpr Colour() = default;
    constexpr Colour(float r_, float g_, float b_, float a_ = 255.f) : r(r_), g(g_), b(b_), a(a_) {}
    // Starts from opaque white and reads what the node holds.
    explicit Colour(const pugi::xml_node& node) { LoadFromData(node); }

    // Reads the channels from the attributes "r", "g", "b" and "a"; a missing or empty
    // attribute leaves its channel as it is, so an element without "a" stays opaque.
    // An empty node is a failed check (an error line) and changes nothing.
    void LoadFromData(const pugi::xml_node& node);
    // Appends "r", "g", "b" and "a", in that order.
    void SaveToData(pugi::xml_node node) const;

    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

} // namespace CoreMath
