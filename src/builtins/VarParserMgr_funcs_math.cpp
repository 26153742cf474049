// The math and random built-ins: the local time as text, random integers, minimum and
// maximum, rounding, and the krMath:: family (pi, angle and depth-unit conversions,
// absolute value, trigonometry, square root).

#include "builtins/BuiltinCall.h"
#include "components/Transform.h"
#include "expr/VarParser.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"

#include <cmath>
#include <utility>

namespace krw {

using Calc::Token;
using Calc::TokenType;
using namespace Builtins;

namespace {

// Evaluated at program start, since std::acos is no constant expression for a constexpr. It has
// static storage, so the deg and rad lambdas read it without a capture and still convert to plain
// function pointers.
const double kPi = std::acos(-1.0);
constexpr double kDegreesPerHalfTurn = 180.0;

Result process_krTimeNow(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    return Token::CreateString(NHelper::getTime(TextOf(*args[0])));
}

// The kinds are checked before the count: one text argument is reported as invalid input, while no
// argument at all or a single number passes the loop and gives UNDEFINED.
Result process_krRandom(const Args& args, Calc::VarParser& parser)
{
    for (const Calc::TokenPtr& arg : args)
        if (!arg->IsNumber())
            return InvalidInput(parser);
    // A wrong count of numbers fails the expression without a text of its own.
    if (args.size() != 2)
        return Token::CreateUndefined();
    // Both bounds go through IntOf, which cuts toward zero, so 1.9 and 6.9 draw as 1 and 6.
    return Token::CreateNumberOfType(TokenType::INTEGER, NHelper::randomInt(IntOf(*args[0]), IntOf(*args[1])));
}

// The smallest (keepSmaller) or largest of one or more numbers, typed by its value.
Result Extreme(const Args& args, Calc::VarParser& parser, bool keepSmaller)
{
    // Must come before args[0] is read below; with a single number the loop does not run and that
    // number is the result.
    if (args.empty())
        return InvalidInput(parser);
    // Every argument is checked before the first comparison, so one that is no number fails the
    // call wherever it stands.
    for (const Calc::TokenPtr& arg : args)
        if (!arg->IsNumber())
            return InvalidInput(parser);
    double best = args[0]->number;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const double value = args[i]->number;
        // Strict comparison: of equals the first stays, and a NaN after the first argument is
        // skipped, while a NaN in first place stays to the end. krMin(3, 1, 2) goes from 3 to 1
        // and keeps 1.
        if (keepSmaller ? value < best : value > best)
            best = value;
    }
    return Token::CreateNumber(best);
}

Result process_krMin(const Args& args, Calc::VarParser& parser) { return Extreme(args, parser, true); }
Result process_krMax(const Args& args, Calc::VarParser& parser) { return Extreme(args, parser, false); }

// Rounding works on the single-precision value: 2.4999999999 is the float 2.5 first.
Result process_krRoundToInteger(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {Number}))
        return InvalidInput(parser);
    const float value = static_cast<float>(args[0]->number);
    // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return Token::CreateNumberOfType(TokenType::INTEGER, static_cast<double>(std::round(value)));
}

// Rounds toward negative infinity, so -1.2 gives -2. The cut to single precision comes first here
// too: 2.99999999 is the float 3 and gives 3, and 16777217 gives 16777216.
Result process_krFloor(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {Number}))
        return InvalidInput(parser);
    const float value = static_cast<float>(args[0]->number);
    return Token::CreateNumberOfType(TokenType::INTEGER, static_cast<double>(std::floor(value)));
}

Result process_krMath_pi(const Args& args, Calc::VarParser& parser)
{
    if (!args.empty())
        return InvalidInput(parser);
    return Token::CreateNumberOfType(TokenType::FLOAT, kPi);
}

// One number in, a FLOAT out (whole results too; NaN outside a function's domain).
Result FloatOfOne(const Args& args, Calc::VarParser& parser, double (*apply)(double))
{
    if (!ArgsAre(args, {Number}))
        return InvalidInput(parser);
    return Token::CreateNumberOfType(TokenType::FLOAT, apply(args[0]->number));
}

// The depth factors are the transform's single-precision ones, widened: z_to_r(100) is
// 0.9999999776482582, not 1.
const double kZPerR = static_cast<double>(CTransform::GetZPerR());
const double kRPerZ = static_cast<double>(CTransform::GetRPerZ());

// Radians to degrees: pi / 2 is half of a half turn, 0.5 * 180 = 90.
Result process_krMath_deg(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return x / kPi * kDegreesPerHalfTurn; });
}
Result process_krMath_rad(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return kPi * x / kDegreesPerHalfTurn; });
}
Result process_krMath_r_to_z(const Args& a, Calc::VarParser& p)
{
    // Going from r to z multiplies by the z units in one r; z_to_r uses the other factor, so
    // swapping the two constants would invert both conversions.
    return FloatOfOne(a, p, [](double x) { return x * kZPerR; });
}
Result process_krMath_z_to_r(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return x * kRPerZ; });
}
// The trigonometric functions take and return radians; a script with degrees converts through
// krMath::rad first, as in sin(rad(90)), which is 1.
Result process_krMath_sin(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return std::sin(x); });
}
Result process_krMath_cos(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return std::cos(x); });
}
Result process_krMath_tan(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return std::tan(x); });
}
Result process_krMath_asin(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return std::asin(x); });
}
Result process_krMath_acos(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return std::acos(x); });
}
Result process_krMath_atan(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return std::atan(x); });
}
Result process_krMath_sqrt(const Args& a, Calc::VarParser& p)
{
    return FloatOfOne(a, p, [](double x) { return std::sqrt(x); });
}

// Does not go through FloatOfOne, because the result is typed by its value and not forced to
// FLOAT.
Result process_krMath_abs(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {Number}))
        return InvalidInput(parser);
    return Token::CreateNumber(std::fabs(args[0]->number));
}

// The y part comes first, then x. The signs of both choose the quadrant: (1, -1) gives 3 * pi / 4,
// where atan of the quotient -1 gives -pi / 4.
Result process_krMath_atan2(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {Number, Number}))
        return InvalidInput(parser);
    return Token::CreateNumberOfType(TokenType::FLOAT, std::atan2(args[0]->number, args[1]->number));
}

} // namespace

void CVarParserMgr::RegisterMathFunctions()
{
    const std::wstring family = L"krMath";
    // The names are std::wstring, not the bare pointers that literals alone would allow: the
    // krMath:: names are joined at run time, and a pointer into such a temporary would dangle once
    // the table is built.
    const std::pair<std::wstring, Result (*)(const Args&, Calc::VarParser&)> entries[] = {
        {L"krTimeNow", process_krTimeNow},
        {L"krRandom", process_krRandom},
        {L"krMin", process_krMin},
        {L"krMax", process_krMax},
        {L"krRoundToInteger", process_krRoundToInteger},
        {L"krFloor", process_krFloor},
        {family + L"::pi", process_krMath_pi},
        {family + L"::deg", process_krMath_deg},
        {family + L"::rad", process_krMath_rad},
        {family + L"::r_to_z", process_krMath_r_to_z},
        {family + L"::z_to_r", process_krMath_z_to_r},
        {family + L"::abs", process_krMath_abs},
        {family + L"::sin", process_krMath_sin},
        {family + L"::cos", process_krMath_cos},
        {family + L"::tan", process_krMath_tan},
        {family + L"::asin", process_krMath_asin},
        {family + L"::acos", process_krMath_acos},
        {family + L"::atan", process_krMath_atan},
        {family + L"::atan2", process_krMath_atan2},
        {family + L"::sqrt", process_krMath_sqrt},
    };
    for (const auto& [name, func] : entries)
        AddFunction(name, FunctionEntry{func, false, false});
}

} // namespace krw
