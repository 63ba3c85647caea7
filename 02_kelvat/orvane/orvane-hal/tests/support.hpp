#pragma once
// Shared pieces of the tests: a fake back end installed for a test's lifetime, environment
// variables set for a scope, and the captured warning lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "orvane_hal/hal.hpp"
#include "platform_gpu/fake.hpp"

namespace test_env {

struct FakeInstalled {
    std::shared_ptr<platform::gpu::fake::FakeGpu> gpu =
        std::make_shared<platform::gpu::fake::FakeGpu>();
    FakeInstalled() { platform::gpu::fake::install(gpu); }
    ~FakeInstalled() { platform::gpu::fake::uninstall(); }
};

class Variable {
  public:
    Variable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* v = std::getenv(name)) previous_ = v;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Variable() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Runs f and returns what it wrote to standard error.
template <class F>
std::string warnings_from(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

}  // namespace test_env
