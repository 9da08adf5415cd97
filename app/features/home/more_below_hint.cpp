/*
 * Turns the scroll position into the hint's opacity: with maxExtent 500, pixels 450 gives 1 -
 * 50/100 = 0.5.
 */
#include "more_below_hint.h"

#include <algorithm>
#include <cmath>

namespace mosswick {

double MoreBelowHint::opacity(double maxExtent, double pixels)
{
    if (!std::isfinite(maxExtent) || !std::isfinite(pixels) || !hasMoreContent(maxExtent))
        return 0.0;
    return 1.0 - std::clamp((pixels - (maxExtent - 100.0)) / 100.0, 0.0, 1.0);
}

} // namespace mosswick
