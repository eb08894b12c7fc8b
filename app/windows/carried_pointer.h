#pragma once

namespace app {

// The pointer or handle that a message's parameter, or a window's stored value, carries: an
// integer by the API's definition.
template <typename Pointer, typename Integer>
Pointer CarriedPointer(Integer value) {
    return reinterpret_cast<Pointer>(value);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace app
