#pragma once
// Two- and three-component vectors: plain values that save and load themselves as
// attributes of an XML element ("x", "y" and "z").
//
// The members are defined for exactly Vector2<int>, Vector2<float>, Vector3<int>,
// Vector3<float> and Vector3<bool>.

namespace pugi {
class xml_node;
}

namespace CoreMath {

template <typename T>
struct Vector2
{
    T x{};
    T y{};

    constexpr Vector2() = default;
    constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}
    // Starts from the default and reads what the node holds.
    explicit Vector2(const pugi::xml_node& node) { LoadFromData(node); }

    // Reads every component whose attribute holds a text; missing or empty attributes
    // leave their component as it is. An empty node is a failed check (an error line) and changes nothing.
    void LoadFromData(const pugi::xml_node& node);
    // Appends one attribute per component, in component order.
    void SaveToData(pugi::xml_node node) const;

    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
};

template <typename T>
struct Vector3
{
    T x{};
    T y{};
    T z{};

    constexpr Vector3() = default;
    constexpr Vector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    explicit Vector3(const pugi::xml_node& node) { LoadFromData(node); }

    void LoadFromData(const pugi::xml_node& node);
    void SaveToData(pugi::xml_node node) const;

    friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
};

} // namespace CoreMath
