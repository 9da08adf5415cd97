#pragma once

#include <functional>

namespace mosswick {

// A transfer's progress, from 0.0 to 1.0.
using ProgressCallback = std::function<void(double)>;

} // namespace mosswick
