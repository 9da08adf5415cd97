/*
 * Keeps the banner stack as a flat list model: a banner enters through addBanner() and leaves
 * through remove(), whether its timer, the view or clear() asks for that. Callers hold ids rather
 * than rows, since rows shift when an older banner goes; calls that take an id look it up afresh
 * and do nothing when it is gone. Row signals bracket each insertion and removal, and the count
 * and the latest action banner are signalled afterwards.
 */
#include "notification_center.h"

#include "notification_center_notifier.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>

namespace mosswick {

NotificationCenter::NotificationCenter(QObject *parent)
    : QAbstractListModel(parent)
{
    // The process-wide centre outlives the application object; its timers must not.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &NotificationCenter::clear);
}

NotificationCenter *NotificationCenter::instance()
{
    static NotificationCenter centre(nullptr);
    return &centre;
}

NotificationCenter *NotificationCenter::create(QQmlEngine *, QJSEngine *)
{
    NotificationCenter *centre = instance();
    QQmlEngine::setObjectOwnership(centre, QQmlEngine::CppOwnership);
    // The window's overlay now shows banners: services may raise them from here on, unless
    // start-up has already installed a notifier of its own.
    if (!Notifier::instance())
        NotificationCenterNotifier::install();
    return centre;
}

int NotificationCenter::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a banner, and banners have no children.
    return parent.isValid() ? 0 : count();
}

QVariant NotificationCenter::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Banner &banner = m_banners[size_t(index.row())];
    switch (role) {
    case BannerIdRole:
        return banner.id;
    case MessageRole:
    case Qt::DisplayRole:
        return banner.message;
    case ColorRole:
        return banner.color;
    case ClosingRole:
        return banner.closing;
    case ActionLabelRole:
        return banner.actionLabel;
    case TakesFocusRole:
        return banner.takesFocus;
    default:
        return {};
    }
}

QHash<int, QByteArray> NotificationCenter::roleNames() const
{
    return {{BannerIdRole, "bannerId"},
            {MessageRole, "message"},
            {ColorRole, "bannerColor"},
            {ClosingRole, "closing"},
            {ActionLabelRole, "actionLabel"},
            {TakesFocusRole, "takesFocus"}};
}

void NotificationCenter::setLifetime(int milliseconds)
{
    if (m_lifetime == milliseconds)
        return;
    m_lifetime = milliseconds;
    Q_EMIT lifetimeChanged();
}

int NotificationCenter::showSnackBar(const QString &message, const QColor &color)
{
    // The id 0 and the null timer are placeholders that addBanner() fills in.
    return addBanner(Banner{0, message, color, false, nullptr, {}, false}, m_lifetime);
}

int NotificationCenter::showSnackBarAction(const QString &message, const QColor &color, const QString &actionLabel,
                                           int lifetime, bool takesFocus)
{
    return addBanner(Banner{0, message, color, false, nullptr, actionLabel, takesFocus}, lifetime);
}

void NotificationCenter::triggerAction(int bannerId)
{
    const int row = indexOf(bannerId);
    if (row < 0 || m_banners[size_t(row)].closing || m_banners[size_t(row)].actionLabel.isEmpty())
        return;
    Q_EMIT actionTriggered(bannerId);
}

int NotificationCenter::latestActionBanner() const
{
    return m_latestActionBanner;
}

void NotificationCenter::updateLatestActionBanner()
{
    // Banners are stored oldest first, so the last match is the newest. With 3 (action), 4 (no
    // action) and 5 (action, closing) the result is 3. Ids start at 1, which leaves 0 free to mean
    // none.
    int latest = 0;
    for (const Banner &banner : m_banners) {
        if (!banner.actionLabel.isEmpty() && !banner.closing)
            latest = banner.id;
    }
    if (latest == m_latestActionBanner)
        return;
    m_latestActionBanner = latest;
    Q_EMIT latestActionBannerChanged();
}

int NotificationCenter::addBanner(Banner banner, int lifetime)
{
    // Ids count up and are not reused after a removal, so a late remove() or close() for an old
    // banner cannot hit a newer one.
    banner.id = m_nextId++;
    banner.expiry = new QTimer(this);
    const int id = banner.id;
    banner.expiry->setSingleShot(true);
    // Coarse timers may fire 5 % early or late, which would let banners shown 200 ms apart go
    // together.
    banner.expiry->setTimerType(Qt::PreciseTimer);
    // The timed removal is abrupt, whether or not a slide-out has begun.
    connect(banner.expiry, &QTimer::timeout, this, [this, id] { remove(id); });
    // With a lifetime of 0 or less the timer exists but never starts, so the banner stays until
    // something calls remove().
    if (lifetime > 0)
        banner.expiry->start(lifetime);

    // The new row goes at the end, which keeps ids in ascending order; updateLatestActionBanner()
    // relies on this.
    const int row = count();
    beginInsertRows({}, row, row);
    m_banners.push_back(std::move(banner));
    endInsertRows();
    Q_EMIT countChanged();
    updateLatestActionBanner();
    return id;
}

int NotificationCenter::showSnackBarError(const QString &message)
{
    return showSnackBar(message, errorBannerColor);
}

int NotificationCenter::showSnackBarWarning()
{
    return showSnackBar(offlineWarning, warningBannerColor);
}

int NotificationCenter::showSnackBarInfo(const QString &message)
{
    return showSnackBar(message, infoBannerColor);
}

void NotificationCenter::close(int bannerId)
{
    const int row = indexOf(bannerId);
    if (row < 0 || m_banners[size_t(row)].closing)
        return;
    // The expiry timer keeps running during the slide-out. A banner with a 4000 ms lifetime closed
    // at 3800 ms is removed at 4000 ms, and the view's own remove() then finds nothing. Marking it
    // as closing also disables its action at once.
    m_banners[size_t(row)].closing = true;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {ClosingRole});
    updateLatestActionBanner();
}

void NotificationCenter::remove(int bannerId)
{
    const int row = indexOf(bannerId);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    // Fetch the timer before the erase, which destroys the banner that holds the pointer.
    QTimer *expiry = m_banners[size_t(row)].expiry;
    m_banners.erase(m_banners.begin() + row);
    endRemoveRows();
    expiry->stop();
    // This may be running inside the timer's own timeout signal, so the timer must outlive the
    // call; deleting it directly would destroy the sender while it is still emitting.
    expiry->deleteLater();
    Q_EMIT countChanged();
    updateLatestActionBanner();
}

void NotificationCenter::clear()
{
    // Each removal shifts the rows, so take the front banner afresh every time instead of
    // iterating over the vector.
    while (!m_banners.empty())
        remove(m_banners.front().id);
}

int NotificationCenter::indexOf(int bannerId) const
{
    for (size_t i = 0; i < m_banners.size(); ++i) {
        if (m_banners[i].id == bannerId)
            return int(i);
    }
    return -1;
}

} // namespace mosswick
