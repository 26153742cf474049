#pragma once
// NShader_FadeAlphaTex: fades one object, or the whole screen (as a post shader, without
// target), in or out through a grey rule image: as time passes a threshold sweeps through
// the rule image's grey levels, black first, and the picture appears ("vn_fadein_alpha") or
// vanishes ("vn_fadeout_alpha") where the rule is darker, with a soft edge `vague` wide
// (rule values run 0 to 1). Without a rule image the whole picture fades at once. A
// fade-out of an object hides and destroys it at its end; the script may wait for the end.
//
// The program is built once per name and shared; each fade sets its threshold and binds
// its rule image just before its draw.

#include "render/NShader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace krw {

class Texture;

class NShader_FadeAlphaTex : public NShader
{
public:
    static constexpr const wchar_t* kFadeIn = L"vn_fadein_alpha";
    static constexpr const wchar_t* kFadeOut = L"vn_fadeout_alpha";

    explicit NShader_FadeAlphaTex(std::wstring name);
    ~NShader_FadeAlphaTex() override;

    // Empty, with the error line "NShader_FadeAlphaTex CreateFadein failed" (or
    // CreateFadeout), when Init fails.
    static std::shared_ptr<NShader_FadeAlphaTex> CreateFadein(NObj* target, const std::wstring& rule, float vague,
                                                              int32_t duration_ms, bool wait);
    static std::shared_ptr<NShader_FadeAlphaTex> CreateFadeout(NObj* target, const std::wstring& rule, float vague,
                                                               int32_t duration_ms, bool wait);
    // Takes the values, checks the wait and the rule image and builds the program; the
    // waiting parser is put into WAIT_CMDFIN last, so a fade that fails leaves it as the
    // command found it.
    bool Init(NObj* target, const std::wstring& rule, float vague, int32_t duration_ms, bool wait);
    // Takes the shared program of the effect's name; false for a name of no fade.
    bool create_shader();
    // The fragment source of a program name; empty (after the failed check "false") for any
    // other name.
    static std::string GetShaderFile(const std::wstring& name);
    static bool IsProgramName(const std::wstring& name);

    void Save(pugi::xml_node node) const override;
    bool Update(float dt) override;
    void UpdateShaderVars() override;
    void OnFinish() override;
    void OnDropped() override;

    static std::shared_ptr<NShader> CreateFromData(const pugi::xml_node& node);

    // The threshold band of a moment: t = passed / duration (1 for a duration that is not
    // a positive finite number, at most 1), g_max = t x (vague + 1), g_min = g_max - vague.
    struct Band
    {
        float g_min = 0.f;
        float g_max = 0.f;
    };
    static Band ComputeBand(float passed_ms, float duration_ms, float vague);

    std::wstring alpha_texture_name_in_images;
    float vague = 0.f;
    float duration_ms = 0.f;
    float passed_ms = 0.f;
    bool sync_cmd = false;
    // The unique id of the waiting parser; -1 for none.
    int32_t src_script_idx = -1;

private:
    // The rule image, or the black texture when none is named; null when a named one is
    // missing.
    std::shared_ptr<Texture> RuleTexture();

    std::shared_ptr<Texture> _black;
};

} // namespace krw
