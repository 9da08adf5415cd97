#include "notifier.h"

namespace mosswick {

namespace {
std::shared_ptr<Notifier> &notifierSlot()
{
    static std::shared_ptr<Notifier> notifier;
    return notifier;
}
} // namespace

Notifier *Notifier::instance()
{
    return notifierSlot().get();
}

void Notifier::setInstance(std::shared_ptr<Notifier> notifier)
{
    notifierSlot() = std::move(notifier);
}

} // namespace mosswick
