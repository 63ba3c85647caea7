// The accessibility adapters the runtime can give the main window: none, or AT-SPI2's.
#include "orvane_ui/eventloop.hpp"
#include "platform_a11y/atspi.hpp"

namespace orvane_ui {

std::unique_ptr<platform::a11y::Adapter> null_adapter(platform::a11y::EventSink) {
    return std::make_unique<platform::a11y::NullAdapter>();
}

std::unique_ptr<platform::a11y::Adapter> atspi_adapter(platform::a11y::EventSink sink) {
    return platform::a11y::atspi::bridge(std::move(sink));
}

}  // namespace orvane_ui
