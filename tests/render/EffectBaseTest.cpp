// The effect base: the target kept by name, the loader table that restores the four effect
// classes, and the save elements of every effect with their attributes in order.

#include "foundation/DataCheck.h"
#include "gamestate/SysVars.h"
#include "render/EffectScene.h"
#include "render/NShader.h"
#include "render/effects/NShader_AlphaMask.h"
#include "render/effects/NShader_FadeAlphaTex.h"
#include "render/effects/NShader_ImageTransition.h"
#include "render/effects/NShader_UserCustom.h"
#include "support/FailedCheckRecorder.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>

using namespace krw;
using namespace effecttest;

namespace {

// A shader that leaves the picture as it is: the texture's colour times the vertex colour. The
// tests here only need a source that builds, so nothing in it depends on variables or time.
const char* const kPlainShader = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    FragColor = texture(texture_original, v_texCoords.xy) * v_colour;
}
)";

class EffectBaseTest : public EffectScene
{
protected:
    void SetUp() override
    {
        // The base fixture goes first: it makes the game folder that the shader is written to and
        // registers the loaders that Load depends on.
        EffectScene::SetUp();
        _engine.Game().Data("Shaders/plain.glsl", kPlainShader);
    }

    // Parses one effect element and hands it to the factory that picks the class by element name.
    // A null result means the element was refused, which several tests expect, so only the parsing
    // itself is checked here.
    std::shared_ptr<NShader> Load(const std::string& text)
    {
        _doc.reset();
        EXPECT_TRUE(_doc.load_string(text.c_str()));
        return NShader::CreateFromData(_doc.first_child());
    }

    // Saves into an empty document of its own and returns the single element as text. Effects can
    // then be compared as strings, and the document of the last Load stays untouched.
    static std::string Saved(const NShader& effect)
    {
        pugi::xml_document doc;
        effect.Save(doc);
        return krwtest::XmlText(doc.first_child());
    }

    // Holds the element given to the last Load, so that a test can still compare against it after
    // the call. The next Load resets it.
    pugi::xml_document _doc;
};

TEST_F(EffectBaseTest, ANullTargetKeepsTheNameAndTheNextUpdateFindsTheObjectAgain)
{
    auto hero = Add(L"hero", Solid(L"a.png", 2, 2, {255, 0, 0, 255}));
    NShader effect(L"e");
    effect.SetTarget(hero.get());
    // Setting null drops the object but not the name "hero", which is what the next update
    // searches by.
    effect.SetTarget(nullptr);
    EXPECT_EQ(effect.GetTarget(), nullptr);
    // For the plain base effect, true means that the target is there; the next test gets false
    // while it is missing. In the timed effects the same return value means that the effect has
    // ended.
    EXPECT_TRUE(effect.Update(16));
    EXPECT_EQ(effect.GetTarget(), hero.get());
}

TEST_F(EffectBaseTest, ATargetThatIsGoneIsOneErrorLineOverManyUpdates)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("e");
    // Only a name is given and no object bears it yet, so each update in the loop searches again
    // and fails.
    node.append_attribute("m_target_name").set_value("nobody");
    NShader effect(L"e");
    effect.LoadTargetName(node);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(effect.Update(16));
    // A hundred failed searches leave one line, so the check is reported once and not per call.
    // The newline in the pattern ends the expression at "obj", which keeps longer ones such as
    // "obj->create_shader()" out of the count.
    EXPECT_EQ(_log.Count(L"FAILED CHECK: obj \n"), 1u);

    // Made later, it is found.
    auto late = Add(L"nobody", Solid(L"a.png", 2, 2, {255, 0, 0, 255}));
    EXPECT_TRUE(effect.Update(16));
    EXPECT_EQ(effect.GetTarget(), late.get());
}

TEST_F(EffectBaseTest, TheLoaderTableRestoresExactlyTheFourEffectClasses)
{
    struct Case
    {
        std::string element;
        // Whether the factory is expected to return an effect and not null.
        bool restored;
        // How many failed-check lines the element leaves; a refusal does not always leave one.
        size_t errorLines;
    };
    // The base element gives no effect but no error line either, while an unknown name gives one.
    // The last case differs from a valid element only in its letter case, so element names are
    // matched exactly.
    const Case cases[] = {
        {R"(<NShader_AlphaMask _name="vn_alphaMask" mask_name="m" apply_type="0"/>)", true, 0},
        {R"(<NShader_FadeAlphaTex _name="vn_fadein_alpha" vague="0" duration_ms="10" passed_ms="0"/>)", true, 0},
        {R"(<NShader_ImageTransition _name="vn_imageTransition" dest_texture_name_in_images="b.png"/>)", true, 0},
        {R"(<NShader_UserCustom _name="plain.glsl" shader_filename_in_shaders="plain.glsl"/>)", true, 0},
        {R"(<NShader/>)", false, 0},
        {R"(<Foo/>)", false, 1},
        {R"(<nshader_usercustom _name="plain.glsl" shader_filename_in_shaders="plain.glsl"/>)", false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        // A failed check is logged once until it is forgotten. The last two cases fail the same
        // check, so without this the second of them would find 0 lines instead of 1.
        ForgetReportedDataChecks();
        _log.Clear();
        const std::shared_ptr<NShader> effect = Load(c.element);
        EXPECT_EQ(effect != nullptr, c.restored);
        EXPECT_EQ(_log.Count(L"FAILED CHECK: false \n"), c.errorLines);
        if (effect)
        {
            pugi::xml_document out;
            effect->Save(out);
            // The saved name must equal the loaded one, because it is the key by which the next
            // load finds the class again.
            EXPECT_STREQ(out.first_child().name(), _doc.first_child().name());
        }
    }
}

TEST_F(EffectBaseTest, SaveElementsOfTheFourClassesWithTheirAttributesInOrder)
{
    // The pictures are pooled before the effects are created, since a fade whose rule image cannot
    // be found is not created.
    Solid(L"rule.png", 4, 4, {128, 128, 128, 255});
    Solid(L"b.png", 4, 4, {0, 0, 255, 255});
    auto hero = AddWithShaders(L"hero", Solid(L"a.png", 4, 4, {255, 0, 0, 255}));
    auto mask = Add(L"m", Solid(L"mask.png", 4, 4, {255, 255, 255, 255}), 0, 0, {0.f, 0.f, 1.f, 1.f}, NType::mask,
                    spritetest::kOmitBuffer);

    // The variables are passed as text, a number and a picture name alike, and are saved as text
    // in the order given.
    auto user = NShader_UserCustom::Create(hero.get(), L"plain.glsl", {L"0.5", L"b.png"}, 300, false);
    auto fade = NShader_FadeAlphaTex::CreateFadeout(hero.get(), L"rule.png", 0.25f, 1000, false);
    auto screen = NShader_FadeAlphaTex::CreateFadein(nullptr, L"", 0.f, 500, false);
    auto masked = NShader_AlphaMask::Create(hero.get(), mask, 1);
    auto transition = NShader_ImageTransition::Create(hero.get(), L"b.png", L"rule.png", 500, false);
    ASSERT_TRUE(user && fade && screen && masked && transition);
    // A moment in the middle, so that the saved time is 400 and cannot be mistaken for the
    // starting value 0.
    fade->passed_ms = 400.f;

    // The program name is the file name here, and the variables become child elements.
    // src_script_idx is 0 without a wait, as in the image transition, whereas the fades write -1;
    // the difference is part of the saved format.
    EXPECT_EQ(Saved(*user), R"(<NShader_UserCustom _name="plain.glsl" m_target_name="hero" )"
                            R"(shader_filename_in_shaders="plain.glsl" duration_ms="300" passed_ms="0" sync_cmd="false" )"
                            R"(src_script_idx="0"><shader_vars><val val="0.5"/><val val="b.png"/></shader_vars>)"
                            R"(</NShader_UserCustom>)");
    EXPECT_EQ(Saved(*fade), R"(<NShader_FadeAlphaTex _name="vn_fadeout_alpha" m_target_name="hero" )"
                            R"(alpha_texture_name_in_images="rule.png" vague="0.25" duration_ms="1000" passed_ms="400" )"
                            R"(sync_cmd="false" src_script_idx="-1"/>)");
    // The two empty names are treated differently: an empty rule image is still written as an
    // attribute, while a missing target leaves its attribute out.
    EXPECT_EQ(Saved(*screen), R"(<NShader_FadeAlphaTex _name="vn_fadein_alpha" alpha_texture_name_in_images="" )"
                              R"(vague="0" duration_ms="500" passed_ms="0" sync_cmd="false" src_script_idx="-1"/>)")
        << "a screen effect has no target name";
    // Apply type 1 selects the inverse program, so the type shows up in both _name and apply_type.
    // The mask object is saved by its name "m".
    EXPECT_EQ(Saved(*masked), R"(<NShader_AlphaMask _name="vn_alphaMask_inverse" m_target_name="hero" mask_name="m" )"
                              R"(apply_type="1"/>)");
    // The rule image selects the "_alpha" program; the element without one in the loader test
    // carries the plain name vn_imageTransition.
    EXPECT_EQ(Saved(*transition), R"(<NShader_ImageTransition _name="vn_imageTransition_alpha" m_target_name="hero" )"
                                  R"(dest_texture_name_in_images="b.png" alpha_texture_name_in_images="rule.png" )"
                                  R"(duration_ms="500" passed_ms="0" sync_cmd="false" src_script_idx="0"/>)");

    // Each restores to the element it was saved as.
    for (const std::shared_ptr<NShader>& effect : std::vector<std::shared_ptr<NShader>>{user, fade, screen, masked, transition})
    {
        // Comparing the text before and after a load covers the attributes in one step: the fade's
        // 400 ms, for example, has to come back as 400.
        const std::string text = Saved(*effect);
        const std::shared_ptr<NShader> restored = Load(text);
        ASSERT_TRUE(restored) << text;
        EXPECT_EQ(Saved(*restored), text);
    }
}

TEST_F(EffectBaseTest, TheLayerShaderIsSavedInsideTheSettings)
{
    auto effect = NShader_UserCustom::Create(nullptr, L"plain.glsl", {L"1"}, 0, false);
    ASSERT_TRUE(effect);
    SysVars::AutoShader autoShader;
    // The layer range belongs to the setting and not to the effect, so it is saved on the
    // setting's own element, outside the effect's.
    autoShader.layer_min = -1;
    autoShader.layer_max = 2;
    autoShader.shader = effect;
    Vars().shader_auto_applied.setCurVal(autoShader);
    pugi::xml_document doc;
    ASSERT_TRUE(Vars().SaveToData(doc));
    // The setting sits under the root's Settings element. Its attributes repeat the setting's name
    // as a prefix, and the effect is nested below in the same form that Save gives it alone.
    const pugi::xml_node child = doc.first_child().child("Settings").child("shader_auto_applied");
    ASSERT_TRUE(child);
    EXPECT_EQ(krwtest::XmlText(child), R"(<shader_auto_applied shader_auto_applied.layer_min="-1" )"
                                       R"(shader_auto_applied.layer_max="2"><NShader_UserCustom _name="plain.glsl" )"
                                       R"(shader_filename_in_shaders="plain.glsl" duration_ms="0" passed_ms="0" )"
                                       R"(sync_cmd="false" src_script_idx="0"><shader_vars><val val="1"/></shader_vars>)"
                                       R"(</NShader_UserCustom></shader_auto_applied>)");
    // The nested element is enough to restore the effect, without the setting around it.
    EXPECT_TRUE(NShader::CreateFromData(child.first_child()));
}

TEST_F(EffectBaseTest, AnEffectElementLoadsAsWrittenOrIsReportedAndTheOthersLoad)
{
    // An element with a name that is no program is refused with its failed checks; every
    // other one loads with its values as written (times that never end are the effect's
    // own business, and a missing mask name ends the effect at its first update).
    struct Case
    {
        std::string element;
        // Whether the element becomes an effect in the control; a refused one is left out and does
        // not stop the load.
        bool loads;
        // How the failed checks are expected to begin, in the order they are raised. Empty for an
        // element that loads.
        std::vector<std::wstring> checks;
    };
    const Case cases[] = {
        // A name that is no program has no source to build: the getter's check, then the
        // loader's.
        {R"(<NShader_FadeAlphaTex _name="vn_fade_sideways" duration_ms="10"/>)",
         false,
         {L"FAILED CHECK: false ", L"FAILED CHECK: obj->create_shader() "}},
        {R"(<NShader_FadeAlphaTex _name="vn_fadein_alpha" duration_ms="-5"/>)", true, {}},
        {R"(<NShader_FadeAlphaTex _name="vn_fadein_alpha" passed_ms="nan"/>)", true, {}},
        {R"(<NShader_FadeAlphaTex _name="vn_fadein_alpha" vague="inf"/>)", true, {}},
        {R"(<NShader_ImageTransition _name="vn_imageTransition" passed_ms="-1"/>)", true, {}},
        {R"(<NShader_ImageTransition _name="vn_cross"/>)", false, {L"FAILED CHECK: false "}},
        {R"(<NShader_AlphaMask _name="vn_alphaMask"/>)", true, {}},
        {R"(<NShader_AlphaMask _name="vn_alphaMask2" mask_name="m"/>)", false, {L"FAILED CHECK: false "}},
        {R"(<NShader_UserCustom _name="plain.glsl" shader_filename_in_shaders="plain.glsl" duration_ms="-1"/>)",
         true,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        _log.Clear();
        // Created before the load and kept until the texts are read, so that it sees the checks of
        // this case only.
        krwtest::FailedCheckRecorder checks;
        // The tested element stands in front of an intact fade. Were a refusal to stop the loop
        // over the children, the fade behind it would be missing.
        const std::string control = "<CShaderCtrl>" + c.element +
                                    R"(<NShader_FadeAlphaTex _name="vn_fadein_alpha" duration_ms="10"/></CShaderCtrl>)";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(control.c_str()));
        const std::unique_ptr<CShaderCtrl> loaded = CShaderCtrl::CreateFromData(doc.first_child());
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->GetShaders().size(), c.loads ? 2u : 1u);
        EXPECT_EQ(loaded->GetShaders().back()->_name, L"vn_fadein_alpha") << "the intact element loads";
        const std::vector<std::wstring> texts = checks.Texts();
        // Equal sizes are asserted first because the loop below uses one index for both lists.
        ASSERT_EQ(texts.size(), c.checks.size());
        // rfind with position 0 can only match at the start, so this is a prefix test; whatever
        // follows the expression in a check's text is left open.
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].rfind(c.checks[i], 0), 0u) << NHelper::toUtf8(texts[i]);
    }
}

TEST_F(EffectBaseTest, AWaitingScriptMissingFromTheElementIsIndexZero)
{
    const struct
    {
        const char* element;
        // Reads the index through the concrete class, as each class has its own field. The cast
        // holds because the element name decides which class the loader creates.
        std::function<int32_t(NShader&)> index;
    } cases[] = {
        {R"(<NShader_ImageTransition _name="vn_imageTransition" dest_texture_name_in_images="b.png" sync_cmd="true"/>)",
         [](NShader& e) { return static_cast<NShader_ImageTransition&>(e).src_script_idx; }},
        {R"(<NShader_UserCustom _name="plain.glsl" shader_filename_in_shaders="plain.glsl" sync_cmd="true"/>)",
         [](NShader& e) { return static_cast<NShader_UserCustom&>(e).src_script_idx; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        const std::shared_ptr<NShader> loaded = Load(c.element);
        ASSERT_TRUE(loaded);
        // The elements ask for a wait but carry no index, and the missing attribute reads as 0 and
        // not as -1.
        EXPECT_EQ(c.index(*loaded), 0);
    }
}

TEST_F(EffectBaseTest, AUserShaderNamedOtherThanItsFileIsRestored)
{
    auto hero = Add(L"hero", Solid(L"a.png", 2, 2, {255, 0, 0, 255}));
    const std::shared_ptr<NShader> loaded =
        Load(R"(<NShader_UserCustom _name="other.glsl" m_target_name="hero" shader_filename_in_shaders="plain.glsl"/>)");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->_name, L"other.glsl");
    // The program's name and its source file are separate fields, and loading keeps both as
    // written.
    EXPECT_EQ(static_cast<NShader_UserCustom&>(*loaded).shader_filename_in_shaders, L"plain.glsl");
    // SetUp wrote plain.glsl and no other.glsl, so a program here has to come from the file
    // attribute and not from _name.
    EXPECT_TRUE(loaded->GetImpl());
}

} // namespace
