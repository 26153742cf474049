#pragma once
// NShader_ImageTransition: turns a sprite's picture into another image over a fixed time,
// as a cross-fade ("vn_imageTransition") or, with a rule image, a hard wipe through the
// rule's grey levels ("vn_imageTransition_alpha"). At its end the destination becomes the
// object's own image and a waiting script reads on.
//
// The destination is a file under "Images/" or an animation resource (its first image).
// It must have the size of the current picture. A restored transition knows its target
// by name only: these checks run at its first update that has found the target, and when
// they fail there the transition ends without changing the picture.
//
// The programs are built once per name and shared; each transition binds its own
// pictures just before its draw.

#include "render/NShader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace krw {

class NShader_ImageTransition : public NShader
{
public:
    static constexpr const wchar_t* kCrossFade = L"vn_imageTransition";
    static constexpr const wchar_t* kRuleWipe = L"vn_imageTransition_alpha";

    explicit NShader_ImageTransition(std::wstring name);
    ~NShader_ImageTransition() override;

    // Empty when the target has no sprite animation (a failed check), when Init fails, or
    // when a wait is asked while the current parser is not about to wait.
    static std::shared_ptr<NShader_ImageTransition> Create(NObj* target, const std::wstring& dest,
                                                           const std::wstring& rule, int32_t duration_ms, bool sync);
    // Takes the program, then checks that the destination can replace the current picture.
    bool Init();
    static std::string GetShaderFile(const std::wstring& name);
    static bool IsProgramName(const std::wstring& name);

    void Save(pugi::xml_node node) const override;
    bool Update(float dt) override;
    void UpdateShaderVars() override;
    void OnFinish() override;
    void OnDropped() override;

    static std::shared_ptr<NShader> CreateFromData(const pugi::xml_node& node);

    std::wstring dest_texture_name_in_images;
    std::wstring alpha_texture_name_in_images;
    int32_t duration_ms = 0;
    int32_t passed_ms = 0;
    bool sync_cmd = false;
    // The unique id of the waiting parser; read only while sync_cmd is set.
    int32_t src_script_idx = 0;

private:
    bool create_shader();
    // The destination, target and size checks.
    bool CheckTarget();
    void ReleaseWait();

    // Whether the checks of the target passed (at creation, or after a load at the first
    // update that found the target).
    bool _checked = false;
};

} // namespace krw
