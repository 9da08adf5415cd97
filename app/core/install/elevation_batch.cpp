/*
 * Gathers the elevated installs of several members into one helper run and gives each asker its
 * own result. Members are added first; each then moves from Working to Asked or Ended, and each
 * such move tests whether the run can start. The run stores its results in the members before it
 * signals, and the waiting askers read them from there. A request that can no longer join goes to
 * the helper alone.
 */
#include "elevation_batch.h"

#include "core/errors.h"

#include <QCoro/QCoroSignal>

#include <exception>

namespace mosswick {

std::shared_ptr<ElevationBatch> ElevationBatch::create(Runner runner)
{
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<ElevationBatch>(new ElevationBatch(std::move(runner)));
}

ElevationBatch::ElevationBatch(Runner runner)
    : m_runner(runner ? std::move(runner) : Runner(&UacService::installAllWithElevation))
{
}

int ElevationBatch::add()
{
    // The index is the member's handle for good, as members are never removed.
    m_members.append(Member{});
    return int(m_members.size() - 1);
}

ZipExtractor::ElevatedInstall ElevationBatch::hookFor(int member)
{
    std::shared_ptr<ElevationBatch> self = shared_from_this();
    return [self, member](QString zipPath, QString targetFolder, QString sha256) {
        return self->ask(member, HelperInstall{std::move(zipPath), std::move(targetFolder), std::move(sha256)});
    };
}

void ElevationBatch::ended(int member)
{
    // Only a Working member can end. One that asked stays Asked, so its archive is not dropped
    // from the run.
    if (member < 0 || member >= m_members.size() || m_members.at(member).stage != Stage::Working)
        return;
    m_members[member].stage = Stage::Ended;
    startWhenReady();
}

bool ElevationBatch::answer(const ElevatedInstallResult &result)
{
    if (result.installed)
        return true;
    // The general failure text gives no reason of its own, so it becomes false instead of an
    // error.
    if (!result.failure.isEmpty() && result.failure != UacService::installFailedText())
        throw Error(result.failure);
    return false;
}

QCoro::Task<QList<ElevatedInstallResult>> ElevationBatch::runHelper(QList<HelperInstall> items)
{
    ++m_helperRuns;
    // Counted before the list is moved away, since the padding below needs it.
    const qsizetype count = items.size();
    QList<ElevatedInstallResult> results = co_await m_runner(std::move(items));
    // A runner that answers for fewer items leaves the others failed, never installed.
    while (results.size() < count)
        results.append(ElevatedInstallResult{false, UacService::installFailedText()});
    co_return results;
}

QCoro::Task<bool> ElevationBatch::ask(int member, HelperInstall item)
{
    // Held across the waits: the batch lives until its last asker has its answer.
    const std::shared_ptr<ElevationBatch> self = shared_from_this();
    const bool known = member >= 0 && member < m_members.size();
    if (!known || m_started || m_members.at(member).stage != Stage::Working) {
        // Too late for the shared run (or not a member): a run of its own.
        QList<HelperInstall> alone{std::move(item)};
        const QList<ElevatedInstallResult> results = co_await runHelper(std::move(alone));
        co_return answer(results.value(0));
    }
    // Stage and item must be set first: startWhenReady() may start the run within this call, and
    // the run collects both at once.
    m_members[member].stage = Stage::Asked;
    m_members[member].item = std::move(item);
    startWhenReady();
    // The result is tested before waiting, because a runner that finishes without suspending has
    // already emitted settled() by now, and waiting for it would never end.
    while (!m_members.at(member).result)
        co_await qCoro(this, &ElevationBatch::settled);
    co_return answer(*m_members.at(member).result);
}

void ElevationBatch::startWhenReady()
{
    if (m_started)
        return;
    bool asked = false;
    for (const Member &member : std::as_const(m_members)) {
        // One working member holds everyone back. With 0 and 2 asked and 1 working nothing starts;
        // ended(1) then starts a run for 0 and 2.
        if (member.stage == Stage::Working)
            return;
        asked = asked || member.stage == Stage::Asked;
    }
    // All members ended without asking, so no prompt appears.
    if (!asked)
        return;
    // Set before the run begins, so that a later request takes its own run and no second shared
    // run starts.
    m_started = true;
    // The task is not awaited: it starts at once and goes on by itself, keeping the batch alive
    // through its own pointer.
    runShared();
}

QCoro::Task<> ElevationBatch::runShared()
{
    const std::shared_ptr<ElevationBatch> self = shared_from_this();
    QList<int> askers;
    QList<HelperInstall> items;
    for (int index = 0; index < m_members.size(); ++index) {
        if (m_members.at(index).stage == Stage::Asked) {
            // Maps result positions back to members: with askers 0 and 2, the second result
            // belongs to member 2.
            askers.append(index);
            items.append(m_members.at(index).item);
        }
    }
    QList<ElevatedInstallResult> results;
    try {
        results = co_await runHelper(std::move(items));
    } catch (const std::exception &error) {
        // The run could not even start: every asker fails with why.
        results.clear();
        for (qsizetype i = 0; i < askers.size(); ++i)
            results.append(ElevatedInstallResult{false, QString::fromUtf8(error.what())});
    }
    for (qsizetype i = 0; i < askers.size(); ++i)
        m_members[askers.at(i)].result = results.value(i);
    // Emitted once for all, after the last result is stored, so each woken asker finds its own.
    Q_EMIT settled();
}

} // namespace mosswick
