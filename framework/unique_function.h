// A callable that may own move-only state (an invocation with its responder, say), so tasks can
// carry what they answer. Called at most as often as its owner chooses; never copied.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace kelvaro::framework {

template <class Signature>
class UniqueFunction;

template <class R, class... Args>
class UniqueFunction<R(Args...)> {
 public:
  UniqueFunction() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
                                              std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
  UniqueFunction(F&& function)  // NOLINT: converts like std::function
      : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(function))) {}

  R operator()(Args... args) { return impl_->call(std::forward<Args>(args)...); }
  explicit operator bool() const { return impl_ != nullptr; }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual R call(Args... args) = 0;
  };
  template <class F>
  struct Model final : Concept {
    explicit Model(F callable) : function(std::move(callable)) {}
    R call(Args... args) override { return function(std::forward<Args>(args)...); }
    F function;
  };
  std::unique_ptr<Concept> impl_;
};

}  // namespace kelvaro::framework
