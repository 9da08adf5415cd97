#pragma once

#include "core/install/uac_service.h"
#include "zip_extractor.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace mosswick {

// Several installs that share one elevated helper run, and so one consent prompt. Each member is
// one install; its elevated install (hookFor) waits until every member has either asked or ended,
// then one run takes the archives of all who asked, and each asker gets its own outcome. UI thread
// only; held by shared_ptr (create), and each hook keeps its batch alive.
class ElevationBatch : public QObject, public std::enable_shared_from_this<ElevationBatch>
{
    Q_OBJECT

public:
    // Runs the helper for the archives: one result per item, in order (raises when it cannot run).
    using Runner = std::function<QCoro::Task<QList<ElevatedInstallResult>>(QList<HelperInstall> items)>;

    // An empty runner is UacService::installAllWithElevation.
    static std::shared_ptr<ElevationBatch> create(Runner runner = {});

    // A new member. All members are added before any of them starts.
    int add();
    // The member's elevated install: true when its archive went in; raises Error with the helper's
    // reason for an archive that failed with one; false otherwise (a declined prompt, a run that
    // said nothing). A member that asks once the run has started gets a run of its own.
    ZipExtractor::ElevatedInstall hookFor(int member);
    // The member's work ended (possibly without asking: a failed download, a cancel). Ending a
    // member that asked changes nothing.
    void ended(int member);

    // How many helper runs the batch has started.
    int helperRuns() const { return m_helperRuns; }

Q_SIGNALS:
    // The shared run has ended; every asker's result is in.
    void settled();

private:
    explicit ElevationBatch(Runner runner);

    enum class Stage { Working, Asked, Ended };
    struct Member
    {
        Stage stage = Stage::Working;
        HelperInstall item;
        std::optional<ElevatedInstallResult> result;
    };

    QCoro::Task<bool> ask(int member, HelperInstall item);
    // Starts the shared run once nobody is still working and someone asked.
    void startWhenReady();
    QCoro::Task<> runShared();
    QCoro::Task<QList<ElevatedInstallResult>> runHelper(QList<HelperInstall> items);
    static bool answer(const ElevatedInstallResult &result);

    Runner m_runner;
    QList<Member> m_members;
    bool m_started = false;
    int m_helperRuns = 0;
};

} // namespace mosswick
