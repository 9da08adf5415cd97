#pragma once

namespace mosswick {

// Registers the bundled fonts and makes the theme's default font and locale the application's.
// Safe to call more than once; the Theme QML singleton also calls it when QML first uses it, but
// start-up should call it before loading the first QML file.
void setUpTheme();

} // namespace mosswick
