#pragma once
// The engine started in-process (every manager, audio on OpenAL's silent back-end) on a
// game folder with a 6 x 4 image, two sounds and the DejaVu Sans Mono font, and a small
// scene for the object built-ins:
//
//   parent      empty at (100, 50), r 2, bounds 40 x 20, its child "child" turned 90° about z
//   walker      empty standing on tile (3, 4)
//   hero        empty with two state loops as children (states "idle", then "walk")
//   mount       empty whose child "saddle" holds a state loop (a grandchild of mount)
//   tb, label   a textbox and a text object in DejaVu Sans Mono
//   pic, still  sprites of Images/pic.png, still's animation switched off
//   song        a repeating sound, playing
//   uservar     an empty bearing the name of a user variable
//   ghost       an empty below "crypt", which is no longer alive
//
// Expressions go through the expression manager's VarParser::Parse as a script's would.

#include "BuiltinsFixture.h"

#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace krw {
class NObj;
class NTextbox;
} // namespace krw

namespace builtintest {

class ObjectScene : public ::testing::Test
{
protected:
    ObjectScene();
    ~ObjectScene() override;
    void SetUp() override;

    Evaluation Eval(const std::wstring& expression);
    // Every row through Eval, each checked on its own.
    void Check(const std::vector<Row>& rows);
    // A DATA variable holding the token.
    static void SetVar(const std::wstring& name, Calc::TokenPtr value);

    // The object of that name under the root (or below the parent), with the components
    // its class gives it.
    std::shared_ptr<krw::NObj> Empty(const std::wstring& name, const std::shared_ptr<krw::NObj>& parent = nullptr);
    static std::shared_ptr<krw::NObj> Find(const std::wstring& name);
    // A tween of the kind with those destination values on the object, running a minute.
    static void AddTween(krw::NObj& obj, uint8_t type, std::vector<float> destinations);

    krwtest::EngineHarness engine;
    krwtest::LogCapture log;
    std::shared_ptr<krw::NTextbox> textbox;
    std::shared_ptr<krw::NTextbox> label;
};

} // namespace builtintest
