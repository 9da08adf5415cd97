/*
 * Derives the theme's scheme colours and text styles from one seed colour and one font family, and
 * gives C++ and QML the same shared object. create() runs the theme set-up first, so the fonts are
 * registered before QML reads a style.
 */
#include "theme.h"

#include "font_registration.h"
#include "theme_setup.h"

#include <QGuiApplication>
#include <QQmlEngine>

#include <algorithm>

namespace mosswick {

Theme::Theme(QObject *parent)
    : QObject(parent)
{
}

Theme *Theme::instance()
{
    static Theme theme;
    return &theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    setUpTheme();
    Theme *theme = instance();
    // The object is a function-local static; without this call the QML engine would take it over
    // and delete it.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

QColor Theme::tone(const QColor &seed, double lightness)
{
    // Only hue and saturation survive: the seed's own lightness and alpha are dropped, and a
    // lightness of 1.2 counts as 1.0.
    const QColor hsl = seed.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), std::clamp(lightness, 0.0, 1.0));
}

QColor Theme::primary() const
{
    return seedColor();
}

QColor Theme::onPrimary() const
{
    return tone(seedColor(), 0.12);
}

QColor Theme::primaryContainer() const
{
    return tone(seedColor(), 0.3);
}

QColor Theme::outline() const
{
    return tone(seedColor(), 0.6);
}

QString Theme::fontFamily() const
{
    return themeFontFamily;
}

QFont Theme::displayLarge() const
{
    QFont font(fontFamily());
    font.setPixelSize(24);
    font.setWeight(QFont::Bold);
    return font;
}

QFont Theme::bodyLarge() const
{
    QFont font(fontFamily());
    font.setPixelSize(16);
    return font;
}

void Theme::apply() const
{
    QLocale::setDefault(locale());
    QFont font(fontFamily());
    QGuiApplication::setFont(font);
}

} // namespace mosswick
