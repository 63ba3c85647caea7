// The Cache interface of the cache object. It hands out no items: clients then ask for what
// they need, and the events keep current what they keep.
#include "atspi_interfaces.hpp"

namespace platform::a11y::atspi::objects {

namespace {

constexpr char CACHE_ITEMS[] = "((so)(so)(so)iiassusau)";

constexpr Method METHODS[] = {
    {"GetItems", "", "a((so)(so)(so)iiassusau)", empty_array<CACHE_ITEMS>},
};

}  // namespace

constexpr Interface CACHE_INTERFACE{I_CACHE, METHODS, {}, nullptr};

}  // namespace platform::a11y::atspi::objects
