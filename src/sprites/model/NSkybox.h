#pragma once
// NSkybox: the skybox object: six pictures around the camera, drawn through a cube buffer
// in the skybox camera space (the camera's turn without its position), tinted by the
// object's colour.
//
// Core thread only.

#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"

#include <memory>
#include <string>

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
    // p1 ... p6). None when a face cannot be used (its error line is logged).
    static std::shared_ptr<NSkybox> Create(const std::wstring& name, const std::wstring& p1, const std::wstring& p2,
                                           const std::wstring& p3, const std::wstring& p4, const std::wstring& p5,
                                           const std::wstring& p6);

    void Update() override { UpdateState(); }
    // Draws through the cube buffer, made at the first draw.
    void Render() override;

    const std::shared_ptr<TextureCube>& GetTextureCube() const { return _cube; }
    const std::shared_ptr<CCubeBuffer>& GetCubeBuffer() const { return _cube_buffer; }

private:
    std::shared_ptr<TextureCube> _cube;
    std::shared_ptr<CCubeBuffer> _cube_buffer;
};

} // namespace krw
