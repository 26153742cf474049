#pragma once
// NShader_UserCustom: an effect drawn through a fragment file of the game ("Shaders/"),
// fed the object's image, the time since the effect began and the script's shader
// variables. Each variable is a number (the float uniform var<i>, i its position among all
// variables) or an image name (a file under "Images/" or an animation resource): the image
// of variable i is bound to the next free texture unit from 1, in variable order, and the
// sampler var<i> is set to that unit when the file declares one.
//
// The effect never ends by itself; its owner replaces or drops it. Its duration serves the
// time uniforms and an optional script wait, released once when the duration has passed.
// As the layer shader it has no target and never waits.

#include "render/NShader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace krw {

class NShader_UserCustomImpl;

class NShader_UserCustom : public NShader
{
public:
    explicit NShader_UserCustom(std::wstring name);
    ~NShader_UserCustom() override;

    // Empty when the file does not load or build (its compiler message is in the log's
    // library block), or when a wait is asked while the current parser is not about to wait.
    static std::shared_ptr<NShader_UserCustom> Create(NObj* target, const std::wstring& file,
                                                      std::vector<std::wstring> shader_vars, int32_t duration_ms,
                                                      bool sync);
    // Loads the file and takes its program (built once per file).
    bool Init();

    void Save(pugi::xml_node node) const override;
    // Never finished.
    bool Update(float dt) override;
    void UpdateShaderVars() override;
    void OnFinish() override;
    void OnDropped() override;

    // Empty for a broken element (error line) or a file that no longer builds.
    static std::shared_ptr<NShader> CreateFromData(const pugi::xml_node& node);

    NShader_UserCustomImpl* GetUserImpl() const;

    std::wstring shader_filename_in_shaders;
    std::vector<std::wstring> shader_vars;
    int32_t duration_ms = 0;
    int32_t passed_ms = 0;
    // Milliseconds added by the last update (at most passed_ms); not saved.
    int32_t passed_delta_ms = 0;
    bool sync_cmd = false;
    // The unique id of the waiting parser; read only while sync_cmd is set.
    int32_t src_script_idx = 0;

private:
    // Variable texts whose image was missing, each reported once.
    std::unordered_set<std::wstring> _reported_missing;
};

} // namespace krw
