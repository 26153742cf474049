#pragma once
// NVarChecker: an invisible object (type var_checker) that watches an expression and hands
// a command line to its parser whenever the expression's value text changes, the value
// put into the command through a format placeholder. It runs the command once when it is
// made (and when it is loaded), then once per change it sees; it looks once per fixed
// step, in gameplay mode, while the screen space it was made in is on top.
//
// Values are compared as texts (numbers with six decimals), so changes that cancel out
// between two steps are not seen.

#include "foundation/HelperFormat.h"
#include "objects/StateObj.h"

#include <cstddef>
#include <memory>
#include <string>

namespace krw {

struct sVarChecker : public NState_Abstract
{
    // CTweenCtrl.
    sVarChecker();
    sVarChecker(const sVarChecker&) = default;
    ~sVarChecker() override;
};

class NVarChecker : public StateObj<sVarChecker>
{
public:
    explicit NVarChecker(const std::wstring& name);
    ~NVarChecker() override;

    // Null after "NVarChecker: invalid input" when an argument is empty. The name, the
    // expression and the command lose one pair of enclosing quotes. Queues the command for
    // the current value; the caller places the checker in the tree.
    static std::shared_ptr<NVarChecker> Create(const std::wstring& name, const std::wstring& equation,
                                               const std::wstring& command);
    // Creates the checker from the saved expression and command (running the command for
    // the value now), then takes the saved previous value.
    static std::shared_ptr<NVarChecker> CreateFromData(const pugi::xml_node& obj_node);

    // The command with the value as the one argument of its format ("{}", "{0}"; "{{" and
    // "}}" for braces). A text that is no format for one argument, or that asks for a field
    // wider than NHelper::kMaxFieldWidth, gives the command unchanged and the error line
    // "could not format: '{}'", each time.
    std::wstring FormatCommand(const std::wstring& command, const std::wstring& value);

    void Update() override { UpdateState(); }
    void Update_Fixed() override;
    void Render() override {}
    void SaveToData(pugi::xml_node obj_node) override;

    const std::wstring& GetEquation() const { return _check_var_equation; }
    const std::wstring& GetPreviousValue() const { return _check_var_previous_value; }
    const std::wstring& GetCommand() const { return _command_on_var_update; }

private:
    // The value text of the expression now.
    std::wstring Evaluate() const;
    // Queues the command for the value and remembers the value.
    void RunCommand(const std::wstring& value);

    std::wstring _check_var_equation;
    std::wstring _check_var_previous_value;
    std::wstring _command_on_var_update;
};

} // namespace krw
