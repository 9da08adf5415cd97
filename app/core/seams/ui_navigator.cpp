#include "ui_navigator.h"

namespace mosswick {

namespace {
std::shared_ptr<UiNavigator> &navigatorSlot()
{
    static std::shared_ptr<UiNavigator> navigator;
    return navigator;
}
} // namespace

UiNavigator *UiNavigator::instance()
{
    return navigatorSlot().get();
}

void UiNavigator::setInstance(std::shared_ptr<UiNavigator> navigator)
{
    navigatorSlot() = std::move(navigator);
}

} // namespace mosswick
