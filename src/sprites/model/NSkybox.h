#pragma once
// NSkybox: the skybox object ("sysSkybox"): six pictures around the camera, drawn through
// a cube buffer in the skybox camera space (the camera's turn without its position),
// tinted by the object's colour. It has no render settings: the render pass draws the
// first alive skybox before every sorted object, without depth, and never sorts it.
//
// Core thread only.

#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CCubeBuffer;
class TextureCube;

class sSkybox : public NState_Abstract
{
public:
    sSkybox();
    sSkybox(const sSkybox& other) = default;
    ~sSkybox() override;
};

class NSkybox : public StateObj<sSkybox>
{
public:
    NSkybox(const std::wstring& name, std::shared_ptr<TextureCube> cube);
    ~NSkybox() override;

    // The skybox of the six face pictures (script paths under Images/, in the order
    // p1 ... p6, passed to the cube texture as they are), updated once. None when a face
    // cannot be used (the cube texture logs why).
    static std::shared_ptr<NSkybox> Create(const std::wstring& name, const std::wstring& p1, const std::wstring& p2,
                                           const std::wstring& p3, const std::wstring& p4, const std::wstring& p5,
                                           const std::wstring& p6);
    // The loader of a saved skybox: the faces again from "filepath_0" ... "filepath_5",
    // then the saved base and components.
    static std::shared_ptr<NSkybox> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override { UpdateState(); }
    // Draws through the cube buffer, made at the first draw.
    void Render() override;
    // "properties": the faces' resource paths in argument order, "filepath_0" ... "filepath_5".
    void SaveToData(pugi::xml_node obj_node) override;

    const std::shared_ptr<TextureCube>& GetTextureCube() const { return _texture_cube; }
    const std::shared_ptr<CCubeBuffer>& GetCubeBuffer() const { return _cube_buffer; }

private:
    // Declared first: the cube buffer goes before the texture it draws.
    std::shared_ptr<TextureCube> _texture_cube;
    std::shared_ptr<CCubeBuffer> _cube_buffer;
};

} // namespace krw
