#include "ui_navigator.h"

namespace mosswick {

namespace {
std::shared_ptr<UiNavigator> &slot()
{
    static std::shared_ptr<UiNavigator> navigator;
    return navigator;
}
} // namespace

UiNavigator *UiNavigator::instance()
{
    return slot().get();
}

void UiNavigator::setInstance(std::shared_ptr<UiNavigator> navigator)
{
    slot() = std::move(navigator);
}

} // namespace mosswick
