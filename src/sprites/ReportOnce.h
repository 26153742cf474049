#pragma once
// ReportOnce: the causes an object has reported already. A failed check that a script or
// data can cause while the game runs (a sound object without a player, a mask image that
// cannot be loaded at draw time) would otherwise be met on every frame: each object logs
// each cause once, at error level, and no fatal box is shown.
//
//   if (_reports.First(kNoPlayer))
//       ReportOnce::Check("...HasComponent<CSoundPlayer>()", KRW_SITE);

#include <cstdint>
#include <string>
#include <string_view>

namespace krw {

class ReportOnce
{
public:
    // True the first time the cause (a bit of the object's own numbering) is met.
    bool First(uint32_t cause)
    {
        const uint32_t bit = uint32_t{1} << cause;
        if (_reported & bit)
            return false;
        _reported |= bit;
        return true;
    }
    // Lets the cause be reported again (it was resolved in between).
    void Forget(uint32_t cause) { _reported &= ~(uint32_t{1} << cause); }

    // The failed-check text at error level.
    static void Check(std::string_view expression, std::string_view file, int32_t line, std::string_view function);

private:
    uint32_t _reported = 0;
};

} // namespace krw

// The file, line and function of the calling site, for ReportOnce::Check.
#define KRW_SITE __FILE__, __LINE__, __func__
