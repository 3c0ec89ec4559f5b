#pragma once

#include <optional>

// Optional values kept without std::optional's padding: a record stores each value's field as it
// is and one bit per value in a mask that says which of them are present.
namespace ktfoundation {

template <typename Mask, typename T>
std::optional<T> presentValue(Mask present, Mask bit, const T &value) {
    return (present & bit) ? std::optional<T>(value) : std::nullopt;
}

// Stores `value` in `field` (its default when absent) and its presence in `present`.
template <typename Mask, typename T>
void storePresent(Mask &present, Mask bit, T &field, const std::optional<T> &value) {
    field = value.value_or(T());
    present = value ? Mask(present | bit) : Mask(present & Mask(~bit));
}

}  // namespace ktfoundation
