#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace mosswick {

// The rule of the hint under a scrolled section that says more lies below: fully visible until
// the list is within 100 pixels of its end, then fading linearly to nothing.
class MoreBelowHint : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int duration READ duration CONSTANT)
    // One shimmer of the arrows, in milliseconds.
    Q_PROPERTY(int shimmerPeriod READ shimmerPeriod CONSTANT)
    // How long the arrows go on shimmering after the user last did something in the window (or
    // the hint appeared): two shimmers. Then they rest, fully shown, until the next input.
    Q_PROPERTY(int shimmerRestAfter READ shimmerRestAfter CONSTANT)

public:
    using QObject::QObject;
    static MoreBelowHint *create(QQmlEngine *, QJSEngine *) { return new MoreBelowHint; }

    int duration() const { return 200; }
    static constexpr int shimmerPeriodMs = 1200;
    int shimmerPeriod() const { return shimmerPeriodMs; }
    int shimmerRestAfter() const { return 2 * shimmerPeriodMs; }
    // maxExtent: how far the list can scroll; pixels: how far it is scrolled.
    static bool hasMoreContent(double maxExtent) { return maxExtent > 0; }
    static double opacity(double maxExtent, double pixels);

    Q_INVOKABLE bool moreContent(double maxExtent) const { return hasMoreContent(maxExtent); }
    Q_INVOKABLE double hintOpacity(double maxExtent, double pixels) const { return opacity(maxExtent, pixels); }
};

} // namespace mosswick
