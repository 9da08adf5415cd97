#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace mosswick {

// How many installs and updates are downloading or extracting in this process right now; the
// window asks before it closes over them. The controllers report their starts and ends.
class ActiveDownloads : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // No default constructor: QML 6.4 would build its own instance instead of asking create().
    explicit ActiveDownloads(QObject *parent);
    static ActiveDownloads *instance();
    static ActiveDownloads *create(QQmlEngine *, QJSEngine *);

    int count() const { return m_count; }
    void started();
    void ended();

Q_SIGNALS:
    void countChanged();

private:
    int m_count = 0;
};

} // namespace mosswick
