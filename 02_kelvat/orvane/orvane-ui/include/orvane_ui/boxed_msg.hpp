#pragma once
// The application's message as the runtime's core carries it: one value type for every
// application, so that the frame, the input handling and the secondary windows compile once in
// the library. A view of the application's message type is wrapped into a view of `BoxedMsg`
// right after `view` returns (boxing.hpp); a message is unwrapped again only for `update`.
#include <memory>
#include <utility>

namespace orvane_ui {

// A copyable box holding one message of any copyable type. Copying it copies the message, as
// the runtime copied the application's messages before.
class BoxedMsg {
  public:
    BoxedMsg(const BoxedMsg& o) : box_(o.box_ ? o.box_->clone() : nullptr) {}
    BoxedMsg(BoxedMsg&&) noexcept = default;
    BoxedMsg& operator=(const BoxedMsg& o) {
        if (this != &o) box_ = o.box_ ? o.box_->clone() : nullptr;
        return *this;
    }
    BoxedMsg& operator=(BoxedMsg&&) noexcept = default;
    ~BoxedMsg() = default;

    template <class M>
    static BoxedMsg of(M m) {
        return BoxedMsg(std::make_unique<Box<M>>(std::move(m)));
    }
    // The message, taken out of the box; M must be the type it was made of.
    template <class M>
    M take() && {
        return std::move(static_cast<Box<M>&>(*box_).m);
    }

  private:
    struct Base {
        virtual ~Base() = default;
        virtual std::unique_ptr<Base> clone() const = 0;
    };
    template <class M>
    struct Box final : Base {
        explicit Box(M v) : m(std::move(v)) {}
        std::unique_ptr<Base> clone() const override { return std::make_unique<Box>(m); }
        M m;
    };
    explicit BoxedMsg(std::unique_ptr<Base> c) : box_(std::move(c)) {}

    std::unique_ptr<Base> box_;
};

}  // namespace orvane_ui
