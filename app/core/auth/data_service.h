#pragma once

#include "core/catalogue/catalogue.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace mosswick {

class SessionService;
struct HttpReply;

// Loads the catalogue once: token refresh, then one authorised GET. A failed request never
// escapes as an error; the answer is then the empty catalogue, and the session hears about it.
class DataService
{
public:
    DataService();

    // The service's time limits; tests shorten them.
    struct Durations
    {
        // The whole catalogue request, reply included.
        std::chrono::milliseconds catalogueRequest = std::chrono::seconds(10);
    };
    const Durations &durations() const { return m_durations; }
    void setDurations(const Durations &durations) { m_durations = durations; }

    QCoro::Task<Catalogue> fetchPluginsAndPacks(QPointer<QObject> context);
    // Whether the last fetch answered with the empty catalogue because something failed, as
    // opposed to a catalogue that really holds nothing.
    bool failed() const { return m_failed; }

    static QUrl catalogueUrl();
    // Decodes a 200 reply; safe on any thread. No value means a reply without success or data;
    // a reply that is not a JSON object raises FormatError.
    static std::optional<Catalogue> parseReply(const HttpReply &reply);

private:
    QCoro::Task<Catalogue> request();
    Catalogue emptyCatalogue() const;
    static std::optional<Catalogue> tryRecordsFrom(const nlohmann::ordered_json &data);

    SessionService &m_session;
    Catalogue m_emptyCatalogue;
    bool m_failed = false;
    Durations m_durations;
};

} // namespace mosswick
