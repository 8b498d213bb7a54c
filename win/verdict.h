// The one answer of a rule that takes a value from outside or refuses it:
// the value as the rule passes it on, or the reason it was refused, never
// both. Every path rule that passes a value on answers so (the engine's
// and the client programs' full paths and plain names, the install folder,
// the swap pair, a restore's target, the link rule, setup's read-back paths,
// its destination check and program group, the dialog framework's install
// folder), whatever its reason is: a text for a log line, a number for a
// message, a fault to map. A check that passes nothing on, because its
// caller keeps the name exactly as given (NameFault in path_rule.h, the
// replacement journal's name checks), answers with the fault alone.
//
//   win::Verdict<std::string> plain = NormalizeFullPath(path, mb);
//   if (!plain)
//       Log(path + " is refused: it " + plain.reason());
//   Use(*plain);
//
// A rule refuses with `return win::Refuse(reason);`; a value is returned as
// it is. Header-only and portable (no Windows header), so that portable
// rules, setup and the dialog framework take it alike.
#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace olvex::win {

// A refusal on its way into a verdict: its reason converts to the verdict's.
template <class Reason>
struct Refusal {
    Reason reason;
};

template <class Reason>
Refusal<std::decay_t<Reason>> Refuse(Reason&& reason) {
    return {std::forward<Reason>(reason)};
}

inline Refusal<std::string> Refuse(const char* reason) {
    return {std::string(reason)};
}

template <class Value, class Reason = std::string>
class [[nodiscard]] Verdict {
  public:
    using value_type = Value;
    using reason_type = Reason;

    // Taken.
    Verdict(const Value& value) : state_(std::in_place_index<0>, value) {}
    Verdict(Value&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class From>
    requires(!std::same_as<std::decay_t<From>, Value> &&
             !std::same_as<std::decay_t<From>, Verdict> && std::constructible_from<Value, From&&>)
        Verdict(From&& value)
        : state_(std::in_place_index<0>, std::forward<From>(value)) {}

    // Refused.
    template <class From>
    requires std::constructible_from<Reason, From&&> Verdict(Refusal<From> refusal)
        : state_(std::in_place_index<1>, std::move(refusal.reason)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // The value; only for a verdict that took it.
    const Value& operator*() const& { return Get(); }
    Value& operator*() & { return Get(); }
    Value&& operator*() && { return std::move(Get()); }
    const Value* operator->() const { return &Get(); }
    Value* operator->() { return &Get(); }
    const Value& value() const& { return Get(); }

    template <class Fallback>
    Value value_or(Fallback&& fallback) const& {
        return has_value() ? Get() : static_cast<Value>(std::forward<Fallback>(fallback));
    }
    template <class Fallback>
    Value value_or(Fallback&& fallback) && {
        return has_value() ? std::move(Get())
                           : static_cast<Value>(std::forward<Fallback>(fallback));
    }

    // Why it was refused; only for a verdict that refused.
    const Reason& reason() const { return std::get<1>(state_); }

    bool operator==(const Verdict&) const = default;

  private:
    // Asking a refusal for its value (or a value for its reason) throws
    // rather than read what is not there.
    const Value& Get() const { return std::get<0>(state_); }
    Value& Get() { return std::get<0>(state_); }

    std::variant<Value, Reason> state_;
};

}  // namespace olvex::win
