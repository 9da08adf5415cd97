#pragma once

#include "core/errors.h"

namespace mosswick {

// The user stopped an install; callers tell it from real failures by its type.
class CancelledError : public Error
{
public:
    CancelledError()
        : Error(QStringLiteral("Installation was cancelled"))
    {
    }
    using Error::Error;
};

} // namespace mosswick
