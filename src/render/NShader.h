#pragma once
// NShader: the base of the shader effects scripts put on an object or on the whole screen
// (fades, masks, image transitions, user shaders). An effect couples a GL program with the
// object it applies to, advances every frame while a shader control holds it, and is saved
// and restored with the game state. Effects are always held by std::shared_ptr.
//
// Loading dispatches on the element name through a table that the effect classes fill
// (RegisterLoader); "NShader", the base's own element, never loads.

#include <memory>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace krw {

class NObj;
class NShader_SpriteImpl;

class NShader
{
public:
    using Loader = std::shared_ptr<NShader> (*)(const pugi::xml_node& node);

    explicit NShader(std::wstring name);
    NShader(const NShader&) = delete;
    NShader& operator=(const NShader&) = delete;
    virtual ~NShader();

    // Appends the effect's element to the node; the base appends an empty "NShader".
    virtual void Save(pugi::xml_node node) const;
    // Advances the effect by dt milliseconds; true when it has finished (after its own
    // finish step). The base finds a restored effect's target again by its name.
    virtual bool Update(float dt);
    // Sets the program's uniforms before it draws.
    virtual void UpdateShaderVars();
    // Ends the effect (releases a waiting parser, removes or hides the target).
    virtual void OnFinish();
    // Just before the effect's program draws its object: sets the program's values and binds
    // the effect's textures (texture units are shared by every program, and whatever an
    // update bound is gone by the draw), without moving the effect's time. False when the
    // object must not be drawn this frame. The base sets the values (UpdateShaderVars).
    virtual bool PrepareForDraw();
    // Told by an owner that drops the effect before it finished (its chain replaced or
    // cleared, its object destroyed, the screen's effects replaced or dropped): an effect
    // that holds a waiting parser lets it read on, except while a save is applied. The
    // base holds none.
    virtual void OnDropped();

    // Stores the target and, for a target, its current name (the key after a load).
    void SetTarget(NObj* target);
    NObj* GetTarget() const { return _target; }
    // The effect's program; null (after a data check "m_shaderfile") while it has none.
    NShader_SpriteImpl* GetImpl() const;
    // Whether the effect has a program, without the report GetImpl makes.
    bool HasImpl() const { return _impl != nullptr; }

    // "_name" and, with a target, "m_target_name".
    void SaveNameAndTarget(pugi::xml_node node) const;
    // Reads "m_target_name" when the node has it.
    void LoadTargetName(const pugi::xml_node& node);

    // The effect an element describes, chosen by the element's name; empty for "NShader"
    // (silently) and for a name no effect class registered (a data check "false").
    static std::shared_ptr<NShader> CreateFromData(const pugi::xml_node& node);
    // Enters an effect class's loader under its element name; false (and no change) when
    // the name is taken or the loader is null.
    static bool RegisterLoader(std::string_view elementName, Loader loader);
    // Takes a name out of the table again (for tests that register their own effects).
    static void UnregisterLoader(std::string_view elementName);

    std::wstring _name;

protected:
    std::shared_ptr<NShader_SpriteImpl> _impl;
    NObj* _target = nullptr;
    std::wstring m_target_name;
};

} // namespace krw
