/*
 * Ties the save element names of four shader effects to their CreateFromData functions in
 * NShader's loader table, so that an effect stored under one of these names can be built again.
 */
#include "render/effects/EffectLoaders.h"

#include "render/NShader.h"
#include "render/effects/NShader_AlphaMask.h"
#include "render/effects/NShader_FadeAlphaTex.h"
#include "render/effects/NShader_ImageTransition.h"
#include "render/effects/NShader_UserCustom.h"

namespace krw {

void RegisterShaderEffectLoaders()
{
    NShader::RegisterLoader("NShader_AlphaMask", &NShader_AlphaMask::CreateFromData);
    NShader::RegisterLoader("NShader_FadeAlphaTex", &NShader_FadeAlphaTex::CreateFromData);
    NShader::RegisterLoader("NShader_ImageTransition", &NShader_ImageTransition::CreateFromData);
    NShader::RegisterLoader("NShader_UserCustom", &NShader_UserCustom::CreateFromData);
}

} // namespace krw
