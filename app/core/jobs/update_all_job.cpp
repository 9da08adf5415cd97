#include "update_all_job.h"

#include "core/install/elevation_batch.h"

#include <algorithm>

namespace mosswick {

struct UpdateAllJob::Member
{
    QPointer<InstallJob> job;
    int batchMember = 0;
    // Holds one of the download places until its archive is in or its update has ended.
    bool holdsSlot = false;
    QMetaObject::Connection downloaded;
};

UpdateAllJob::UpdateAllJob(QObject *parent)
    : QObject(parent)
{
}

UpdateAllJob::~UpdateAllJob()
{
    // Updates that never started leave the batch, so that the ones waiting for the elevated run
    // are not kept waiting for them.
    for (const std::shared_ptr<Member> &member : std::as_const(m_waiting)) {
        if (member->job)
            member->job->setElevatedInstall({});
        if (m_batch)
            m_batch->ended(member->batchMember);
    }
}

int UpdateAllJob::helperRuns() const
{
    return m_batch ? m_batch->helperRuns() : 0;
}

bool UpdateAllJob::start(const QList<InstallJob *> &jobs)
{
    if (m_running)
        return false;
    QList<InstallJob *> chosen;
    for (InstallJob *job : jobs) {
        if (job && job->hasUpdate() && job->state() == InstallJob::Installed && !job->awaitingCatalogue()
            && !chosen.contains(job))
            chosen.append(job);
    }
    if (chosen.isEmpty())
        return false;
    // The largest archives first: the downloads end together sooner, and the elevated run waits
    // for the last of them.
    std::stable_sort(chosen.begin(), chosen.end(), [](const InstallJob *a, const InstallJob *b) { return a->size() > b->size(); });
    m_batch = m_batchFactory ? m_batchFactory() : ElevationBatch::create();
    m_failed = 0;
    m_active = 0;
    // Every member is known to the batch before the first starts: the elevated run waits for all.
    for (InstallJob *job : std::as_const(chosen)) {
        auto member = std::make_shared<Member>();
        member->job = job;
        member->batchMember = m_batch->add();
        job->setElevatedInstall(m_batch->hookFor(member->batchMember));
        m_waiting.append(member);
    }
    m_running = true;
    m_remaining = int(chosen.size());
    Q_EMIT runningChanged();
    Q_EMIT remainingChanged();
    startMore();
    return true;
}

void UpdateAllJob::startMore()
{
    while (m_active < parallelDownloads && !m_waiting.isEmpty()) {
        std::shared_ptr<Member> member = m_waiting.takeFirst();
        member->holdsSlot = true;
        ++m_active;
        runOne(std::move(member));
    }
}

void UpdateAllJob::releaseSlot(Member &member)
{
    if (!member.holdsSlot)
        return;
    member.holdsSlot = false;
    --m_active;
    // Not from inside the signal of the job that let the place go: the next job starts on the next
    // turn of the event loop.
    QMetaObject::invokeMethod(this, &UpdateAllJob::startMore, Qt::QueuedConnection);
}

QCoro::Task<> UpdateAllJob::runOne(std::shared_ptr<Member> member)
{
    QPointer<UpdateAllJob> self(this);
    const std::shared_ptr<ElevationBatch> batch = m_batch;
    QPointer<InstallJob> job = member->job;
    // A job the user has started or removed meanwhile is left to what the user asked for.
    if (job && job->state() == InstallJob::Installed && job->hasUpdate()) {
        member->downloaded = connect(job, &InstallJob::downloaded, this, [this, member] { releaseSlot(*member); });
        co_await job->update();
    }
    batch->ended(member->batchMember);
    const bool failed = !job || !job->failureText().isEmpty();
    if (job)
        job->setElevatedInstall({});
    if (!self)
        co_return;
    disconnect(member->downloaded);
    releaseSlot(*member);
    if (failed)
        ++m_failed;
    --m_remaining;
    Q_EMIT remainingChanged();
    if (m_remaining > 0)
        co_return;
    m_running = false;
    Q_EMIT runningChanged();
    Q_EMIT finished();
}

} // namespace mosswick
