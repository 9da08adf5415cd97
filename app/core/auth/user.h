#pragma once

#include <QString>

namespace mosswick {

// The signed-in user as a completed sign-in returns it.
struct User
{
    QString id;
    QString name;
    QString email;

    bool operator==(const User &) const = default;
};

} // namespace mosswick
