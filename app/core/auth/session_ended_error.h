#pragma once

#include "core/errors.h"

namespace mosswick {

// A result that arrived after the session it belonged to ended (a sign-out): dropped, not stored.
class SessionEndedError : public Error
{
    using Error::Error;
};

} // namespace mosswick
