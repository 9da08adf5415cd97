#pragma once

namespace mosswick {

// Brings the application's shown top-level windows forward: restored when minimised, raised and
// activated. A window that is not shown yet stays hidden; the application shows it when ready.
void raiseAndActivateWindows();

} // namespace mosswick
