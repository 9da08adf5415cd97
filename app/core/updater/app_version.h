#pragma once

#include <QString>

#include <compare>
#include <optional>

namespace mosswick {

// A version as "MAJOR.MINOR.PATCH+BUILD": the semantic version decides first, then the build number.
// A missing build number counts as 0.
struct AppVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;

    static std::optional<AppVersion> parse(const QString &text);
    // "MAJOR.MINOR.PATCH+BUILD".
    QString toString() const;
    auto operator<=>(const AppVersion &) const = default;
};

} // namespace mosswick
