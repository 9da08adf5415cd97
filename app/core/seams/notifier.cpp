#include "notifier.h"

namespace mosswick {

namespace {
std::shared_ptr<Notifier> &slot()
{
    static std::shared_ptr<Notifier> notifier;
    return notifier;
}
} // namespace

Notifier *Notifier::instance()
{
    return slot().get();
}

void Notifier::setInstance(std::shared_ptr<Notifier> notifier)
{
    slot() = std::move(notifier);
}

} // namespace mosswick
