#pragma once

#include <QString>

namespace mosswick {

// The family the application's theme asks for. It is a commercial typeface that we cannot ship;
// registerFonts() maps it onto the bundled look-alike unless the machine has the real one.
inline const QString themeFontFamily = QStringLiteral("GT-Eesti");
// The bundled open typeface that stands in for the theme family.
inline const QString themeFontSubstitute = QStringLiteral("Manrope");

// Registers the bundled Poppins, Montserrat and Manrope faces with the font database and sets
// Manrope as the substitute of "GT-Eesti". Call once after the QGuiApplication exists and before
// the first QML is loaded. Returns false when a bundled face could not be registered.
bool registerFonts();

} // namespace mosswick
