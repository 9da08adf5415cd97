#pragma once

#include "install_job.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace mosswick {

class ElevationBatch;

// Updates several items in one go: each item's own job downloads and installs its new version, so
// every card shows its own progress and failure, with at most `parallelDownloads` downloads at a
// time, the largest (as the catalogue states their sizes) first. The installs that need administrator rights wait for each other and go through one
// elevated helper run: one consent prompt for all of them.
class UpdateAllJob : public QObject
{
    Q_OBJECT

public:
    static constexpr int parallelDownloads = 2;

    explicit UpdateAllJob(QObject *parent = nullptr);
    ~UpdateAllJob() override;

    // Starts the updates of the jobs that have one (InstallJob::hasUpdate) and are installed and
    // idle; the others are passed over. False when none is left, or a run is still going.
    // finished() follows once every update has ended, successful or not.
    bool start(const QList<InstallJob *> &jobs);

    bool isRunning() const { return m_running; }
    // How many of the running batch's updates have not ended yet.
    int remaining() const { return m_remaining; }
    // The updates of the last run that did not end installed.
    int failed() const { return m_failed; }
    // The elevated helper runs of the last run (tests and benchmarks count prompts with it).
    int helperRuns() const;

    // Where the elevated installs go; tests put a runner of their own in the batch.
    using BatchFactory = std::function<std::shared_ptr<ElevationBatch>()>;
    void setBatchFactory(BatchFactory factory) { m_batchFactory = std::move(factory); }

Q_SIGNALS:
    void runningChanged();
    void remainingChanged();
    void finished();

private:
    struct Member;
    QCoro::Task<> runOne(std::shared_ptr<Member> member);
    void startMore();
    void releaseSlot(Member &member);

    bool m_running = false;
    int m_remaining = 0;
    int m_failed = 0;
    int m_active = 0;
    QList<std::shared_ptr<Member>> m_waiting;
    std::shared_ptr<ElevationBatch> m_batch;
    BatchFactory m_batchFactory;
};

} // namespace mosswick
