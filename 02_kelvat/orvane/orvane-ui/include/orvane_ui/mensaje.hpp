#pragma once
// The application's message as the runtime's core carries it: one value type for every
// application, so that the frame, the input handling and the secondary windows compile once in
// the library. A view of the application's message type is wrapped into a view of `Mensaje`
// right after `view` returns (envoltura.hpp); a message is unwrapped again only for `update`.
#include <memory>
#include <utility>

namespace orvane_ui {

// A copyable box holding one message of any copyable type. Copying it copies the message, as
// the runtime copied the application's messages before.
class Mensaje {
  public:
    Mensaje(const Mensaje& o) : caja_(o.caja_ ? o.caja_->copiar() : nullptr) {}
    Mensaje(Mensaje&&) noexcept = default;
    Mensaje& operator=(const Mensaje& o) {
        if (this != &o) caja_ = o.caja_ ? o.caja_->copiar() : nullptr;
        return *this;
    }
    Mensaje& operator=(Mensaje&&) noexcept = default;
    ~Mensaje() = default;

    template <class M>
    static Mensaje de(M m) {
        return Mensaje(std::make_unique<Caja<M>>(std::move(m)));
    }
    // The message, taken out of the box; M must be the type it was made of.
    template <class M>
    M tomar() && {
        return std::move(static_cast<Caja<M>&>(*caja_).m);
    }

  private:
    struct Base {
        virtual ~Base() = default;
        virtual std::unique_ptr<Base> copiar() const = 0;
    };
    template <class M>
    struct Caja final : Base {
        explicit Caja(M v) : m(std::move(v)) {}
        std::unique_ptr<Base> copiar() const override { return std::make_unique<Caja>(m); }
        M m;
    };
    explicit Mensaje(std::unique_ptr<Base> c) : caja_(std::move(c)) {}

    std::unique_ptr<Base> caja_;
};

}  // namespace orvane_ui
