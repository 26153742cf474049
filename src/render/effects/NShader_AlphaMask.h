#pragma once
// NShader_AlphaMask: shows its target only through the opaque parts of a mask object's
// picture ("vn_alphaMask", apply_type 0), or hides it there ("vn_alphaMask_inverse"), the
// mask's colour alpha weighting it. The mask is an object of type mask placed anywhere:
// each target pixel goes through both objects' camera transforms into the mask's picture,
// so the mask may move, scale and turn on its own. The effect ends at the update after the
// mask stops living. A target or mask without a current picture is not drawn.
//
// The program is built once per name and shared (particles each carry one of these).

#include "render/NShader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace krw {

class NShader_AlphaMask : public NShader
{
public:
    static constexpr const wchar_t* kNormal = L"vn_alphaMask";
    static constexpr const wchar_t* kInverse = L"vn_alphaMask_inverse";

    explicit NShader_AlphaMask(std::wstring name);
    ~NShader_AlphaMask() override;

    // Empty for no target or mask (a failed check), and for a target without a picture,
    // renderable, colour and transform (the error line "NShader_AlphaMask cannot apply to
    // target: {}").
    static std::shared_ptr<NShader_AlphaMask> Create(NObj* target, std::shared_ptr<NObj> mask,
                                                     const int32_t& apply_type);
    // Takes the shared program of the effect's name.
    bool CreateImpl();
    static std::string GetShaderFile(const std::wstring& name);
    static bool IsProgramName(const std::wstring& name);

    void Save(pugi::xml_node node) const override;
    bool Update(float dt) override;
    void UpdateShaderVars() override;
    bool PrepareForDraw() override;

    static std::shared_ptr<NShader> CreateFromData(const pugi::xml_node& node);

    std::shared_ptr<NObj> mask_obj;
    std::wstring mask_name;
    int32_t apply_type = 0;

private:
    // Sets the values; false when the mask or the target has no picture to sample.
    bool ApplyValues();
};

} // namespace krw
