// The Application interface of the application object: its locale, and the id the registry
// gives it (the one writable property, see atspi_properties.cpp).
#include "atspi_interfaces.hpp"

namespace platform::a11y::atspi::objects {

namespace {

Outcome get_locale(const Call&, DBusMessageIter* r) {
    append_text(r, locale());
    return ANSWERED;
}

void write_property(const Call& c, std::string_view property, DBusMessageIter* v) {
    if (property == "AtspiVersion") {
        append_text(v, "2.1");
    } else if (property == "Id") {
        append_i32(v, c.app.id);
    } else {  // the tree carries no toolkit name or version
        append_text(v, "");
    }
}

constexpr Method METHODS[] = {
    {"GetLocale", "u", "s", get_locale},
    // No peer-to-peer address: clients stay on the accessibility bus.
    {"GetApplicationBusAddress", "", "s", empty_text},
};
constexpr Property PROPERTIES[] = {
    {"ToolkitName", "s"}, {"Version", "s"}, {"AtspiVersion", "s"}, {"Id", "i"}};

}  // namespace

constexpr Interface APPLICATION_INTERFACE{I_APPLICATION, METHODS, PROPERTIES, write_property};

}  // namespace platform::a11y::atspi::objects
