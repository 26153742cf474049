/*
 * Answers a resolution request with true, leaving the size unused.
 */
#include "app/MyAppAbstract.h"

namespace CoreApp {

bool MyAppAbstract::setAppResolution(CoreMath::Vector2<int> size)
{
    return true;
}

} // namespace CoreApp
