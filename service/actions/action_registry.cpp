/*
 * Keeps one factory per slot in a function-local static array, so that static registrations in
 * other files always find it built.
 */
#include "service/actions/action.h"

#include <array>

namespace wdl {

namespace {
std::array<ActionFactory, kActionSlotCount>& Factories() {
    static std::array<ActionFactory, kActionSlotCount> factories;
    return factories;
}
} // namespace

ActionRegistration::ActionRegistration(ActionSlot slot, ActionFactory factory) {
    // A second registration of the same slot replaces the first.
    Factories()[size_t(slot)] = std::move(factory);
}

const ActionFactory& RegisteredAction(ActionSlot slot) {
    // An unregistered slot yields an empty factory.
    return Factories()[size_t(slot)];
}

} // namespace wdl
