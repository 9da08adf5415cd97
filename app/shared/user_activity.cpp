/*
 * Turns a window's input events into a recent flag with one single-shot timer. An event filter on
 * the watched window calls poke(), which sets the flag and restarts the countdown; when the timer
 * runs out the flag drops. Setting a window counts as activity too.
 */
#include "user_activity.h"

#include <QEvent>

namespace mosswick {

namespace {

// A few seconds, unless whoever uses it sets another.
constexpr int defaultRestAfterMs = 3000;

bool isUserInput(QEvent::Type type)
{
    // Releases are left out: letting go of a key or button does not extend the activity.
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

} // namespace

UserActivity::UserActivity(QObject *parent)
    : QObject(parent)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(defaultRestAfterMs);
    connect(&m_rest, &QTimer::timeout, this, [this] { setRecent(false); });
    // The flag starts out true, so the countdown must start here, or it would stay true until the
    // first poke().
    m_rest.start();
}

void UserActivity::setWindow(QWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    poke();
    Q_EMIT windowChanged();
}

void UserActivity::setRestAfter(int milliseconds)
{
    if (milliseconds == m_rest.interval())
        return;
    m_rest.setInterval(qMax(0, milliseconds));
    // While active, the full new interval counts from now, not from the last input.
    if (m_recent)
        m_rest.start();
    Q_EMIT restAfterChanged();
}

void UserActivity::poke()
{
    setRecent(true);
    m_rest.start();
}

bool UserActivity::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && isUserInput(event->type()))
        poke();
    return false;
}

void UserActivity::setRecent(bool recent)
{
    if (recent == m_recent)
        return;
    m_recent = recent;
    Q_EMIT recentChanged();
}

} // namespace mosswick
