/*
 * Unpacks each bundled web font from the Qt resources, renames it and hands it to the font
 * database, then maps the theme's family onto its substitute. The work runs once per process, and
 * later calls return the remembered result.
 */
#include "font_registration.h"

#include "woff_font.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace mosswick {

namespace {

struct BundledFace
{
    const char *file;
    const char *family;
    const char *style;
};

constexpr BundledFace bundledFaces[] = {
    {"poppins-latin-400-normal.woff", "Poppins", "Regular"},
    {"poppins-latin-500-normal.woff", "Poppins", "Medium"},
    {"poppins-latin-600-normal.woff", "Poppins", "SemiBold"},
    {"poppins-latin-700-normal.woff", "Poppins", "Bold"},
    {"montserrat-latin-400-normal.woff", "Montserrat", "Regular"},
    {"montserrat-latin-700-normal.woff", "Montserrat", "Bold"},
    {"manrope-latin-400-normal.woff", "Manrope", "Regular"},
    {"manrope-latin-600-normal.woff", "Manrope", "SemiBold"},
    {"manrope-latin-700-normal.woff", "Manrope", "Bold"},
    {"manrope-latin-800-normal.woff", "Manrope", "ExtraBold"},
};

} // namespace

bool registerFonts()
{
    static const bool registered = [] {
        bool all = true;
        for (const BundledFace &face : bundledFaces) {
            QFile file(QStringLiteral(":/mosswick/fonts/") + QLatin1String(face.file));
            if (!file.open(QIODevice::ReadOnly)) {
                // A face that cannot be opened is skipped rather than ending the loop, so the
                // others still become usable and only the result tells of it.
                all = false;
                continue;
            }
            const QByteArray font = WoffFont::toSfnt(file.readAll(), QLatin1String(face.family),
                                                     QLatin1String(face.style));
            // toSfnt() answers data it cannot convert with an empty array, which is not offered to
            // the database; the database itself reports failure as -1.
            if (font.isEmpty() || QFontDatabase::addApplicationFontFromData(font) < 0)
                all = false;
        }
        QFont::insertSubstitution(themeFontFamily, themeFontSubstitute);
        return all;
    }();
    return registered;
}

} // namespace mosswick
