#pragma once

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace mosswick {

// The application's palette, fonts and text styles, shared by every screen and component.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor seedColor READ seedColor CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)
    Q_PROPERTY(QColor grey READ grey CONSTANT)
    Q_PROPERTY(QColor progressGreen READ progressGreen CONSTANT)
    Q_PROPERTY(QColor highlightName READ highlightName CONSTANT)
    // Marks what went wrong and stays on screen (a card's failed install).
    Q_PROPERTY(QColor failure READ failure CONSTANT)
    // The keyboard focus ring: white, so it reads on the dark grounds and beside the accent.
    Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)
    Q_PROPERTY(int focusRingWidth READ focusRingWidth CONSTANT)
    Q_PROPERTY(int focusRingOffset READ focusRingOffset CONSTANT)
    // Scheme colours derived from the seed for the toolkit's own controls.
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString buttonFontFamily READ buttonFontFamily CONSTANT)
    Q_PROPERTY(QString logoFontFamily READ logoFontFamily CONSTANT)
    Q_PROPERTY(QFont displayLarge READ displayLarge CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(int themeChangeDuration READ themeChangeDuration CONSTANT)
    Q_PROPERTY(QLocale locale READ locale CONSTANT)
    Q_PROPERTY(bool debugBanner READ debugBanner CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);

    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    QColor seedColor() const { return QColor(0xFFA2EEE7u); }
    QColor background() const { return QColor(0xFF161616u); }
    QColor panel() const { return QColor(0xFF232323u); }
    QColor surface() const { return QColor(0xFF2D2D2Du); }
    QColor accent() const { return seedColor(); }
    QColor text() const { return Qt::white; }
    QColor mutedText() const { return QColor(0xFFBDBDBDu); }
    QColor grey() const { return QColor(0xFF666666u); }
    QColor progressGreen() const { return QColor(0xFF17C36Au); }
    QColor highlightName() const { return QColor(0xFFF06292u); }
    QColor failure() const { return QColor(0xFFD9534Fu); }
    QColor focusRing() const { return Qt::white; }
    int focusRingWidth() const { return 2; }
    int focusRingOffset() const { return 3; }

    QColor primary() const;
    QColor onPrimary() const;
    QColor primaryContainer() const;
    QColor outline() const;

    QString fontFamily() const;
    QString buttonFontFamily() const { return QStringLiteral("Poppins"); }
    QString logoFontFamily() const { return QStringLiteral("Montserrat"); }
    QFont displayLarge() const;
    QFont bodyLarge() const;
    int themeChangeDuration() const { return 200; }
    QLocale locale() const { return QLocale(QLocale::English, QLocale::UnitedStates); }
    bool debugBanner() const { return false; }

    // A tone of the seed's hue and saturation at the given lightness (0..1), as colour-scheme
    // generators do for a dark scheme.
    static QColor tone(const QColor &seed, double lightness);

    // Makes the theme the application's: default font, locale.
    void apply() const;
};

} // namespace mosswick
