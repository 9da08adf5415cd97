#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QJSEngine;
class QQmlEngine;
class QTimer;

namespace mosswick {

// The banners shown over the window. QML lays them out from this model; C++ controllers and QML
// raise them through the same calls. A banner goes away abruptly after four seconds, or slides
// out earlier when the user closes it. Newer banners come later in the model and lie on top.
class NotificationCenter : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int lifetime READ lifetime WRITE setLifetime NOTIFY lifetimeChanged)
    Q_PROPERTY(int closeDuration READ closeDuration CONSTANT)
    Q_PROPERTY(QColor errorColor READ errorColor CONSTANT)
    Q_PROPERTY(QColor warningColor READ warningColor CONSTANT)
    Q_PROPERTY(QColor infoColor READ infoColor CONSTANT)
    Q_PROPERTY(QString warningText READ warningText CONSTANT)
    // The newest banner that offers an action and is not closing; 0 when there is none.
    Q_PROPERTY(int latestActionBanner READ latestActionBanner NOTIFY latestActionBannerChanged)

public:
    enum Role { BannerIdRole = Qt::UserRole + 1, MessageRole, ColorRole, ClosingRole, ActionLabelRole, TakesFocusRole };
    Q_ENUM(Role)

    static inline const QColor errorBannerColor{0xFF804A94u};
    static inline const QColor warningBannerColor{0xFF947A4Au};
    static inline const QColor infoBannerColor{0xFF4A6480u};
    static inline const QString offlineWarning =
        QStringLiteral("You are offline. Please connect to the internet to use Tallowmere.");

    // No default argument: QML 6.4 would build its own instance with a default constructor
    // instead of asking create(), and banners raised from C++ would never show.
    explicit NotificationCenter(QObject *parent);

    // The process-wide centre the window shows.
    static NotificationCenter *instance();
    static NotificationCenter *create(QQmlEngine *, QJSEngine *);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_banners.size()); }
    int lifetime() const { return m_lifetime; }
    int closeDuration() const { return 500; }
    QColor errorColor() const { return errorBannerColor; }
    QColor warningColor() const { return warningBannerColor; }
    QColor infoColor() const { return infoBannerColor; }
    QString warningText() const { return offlineWarning; }
    // In milliseconds, for banners shown afterwards. 0 keeps banners until they are closed; the
    // gallery uses it to photograph a stack, tests shorten it.
    void setLifetime(int milliseconds);

    // Each returns the new banner's id.
    Q_INVOKABLE int showSnackBar(const QString &message, const QColor &color);
    Q_INVOKABLE int showSnackBarError(const QString &message);
    Q_INVOKABLE int showSnackBarWarning();
    Q_INVOKABLE int showSnackBarInfo(const QString &message);
    // A banner with one action button labelled actionLabel, shown for lifetime milliseconds (0:
    // until closed) instead of the usual lifetime. Pressing the button emits actionTriggered with
    // the banner's id; the banner stays until its owner takes it away (or its time is up), so
    // that the owner can say how the action went. takesFocus gives the button the keyboard
    // focus when it shows (the user was on the keyboard when the banner was asked for).
    Q_INVOKABLE int showSnackBarAction(const QString &message, const QColor &color, const QString &actionLabel,
                                       int lifetime, bool takesFocus = false);
    // The user pressed the banner's action; nothing happens for a banner without one, a closing
    // one or one that is gone.
    Q_INVOKABLE void triggerAction(int bannerId);
    int latestActionBanner() const;

    // The user's close: the banner starts its slide-out; the view calls remove() when it ends.
    Q_INVOKABLE void close(int bannerId);
    // Takes the banner away at once; nothing happens for a banner that is already gone.
    Q_INVOKABLE void remove(int bannerId);
    Q_INVOKABLE bool contains(int bannerId) const { return indexOf(bannerId) >= 0; }
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void countChanged();
    void lifetimeChanged();
    void latestActionBannerChanged();
    void actionTriggered(int bannerId);

private:
    struct Banner
    {
        int id = 0;
        QString message;
        QColor color;
        bool closing = false;
        QTimer *expiry = nullptr;
        QString actionLabel;
        bool takesFocus = false;
    };

    int addBanner(Banner banner, int lifetime);

    int indexOf(int bannerId) const;

    std::vector<Banner> m_banners;
    int m_nextId = 1;
    int m_lifetime = 4000;
    int m_latestActionBanner = 0;
    void updateLatestActionBanner();
};

} // namespace mosswick
