/*
 * Registers the fonts, then applies the theme's font and locale, once per process; a failed font
 * is reported on the console but does not stop the rest.
 */
#include "theme_setup.h"

#include "font_registration.h"
#include "core/utils/console.h"
#include "theme.h"

namespace mosswick {

void setUpTheme()
{
    static const bool done = [] {
        if (!registerFonts())
            consoleLine(QStringLiteral("Some bundled fonts could not be registered"));
        Theme::instance()->apply();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace mosswick
