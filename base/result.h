#pragma once
// A value or the reason there is none. Shaped like C++23's std::expected (has_value, value,
// error, *, ->, and Unexpected for std::unexpected), so it can become that once every compiler
// we build with has it.

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vistrelo {

/// What failed and why, for a person.
struct Problem {
  std::string what;   // what failed: the one line that says so
  std::string cause;  // why, and what to do about it; may be empty
  bool operator==(const Problem&) const = default;
};

/// "what: cause", or what alone when no cause is known.
[[nodiscard]] inline std::string text(const Problem& problem) {
  return problem.cause.empty() ? problem.what : problem.what + ": " + problem.cause;
}

/// The failure side, as a Result is made from it.
template <typename E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  [[nodiscard]] const E& error() const& { return error_; }
  [[nodiscard]] E&& error() && { return std::move(error_); }

 private:
  E error_;
};

template <typename E>
Unexpected(E) -> Unexpected<E>;

template <typename U>
struct IsUnexpected : std::false_type {};
template <typename E>
struct IsUnexpected<Unexpected<E>> : std::true_type {};

/// The failure side of a Result<T> for any T.
[[nodiscard]] inline Unexpected<Problem> failure(std::string what, std::string cause = {}) {
  return Unexpected(Problem{std::move(what), std::move(cause)});
}

/// A value, or the error that stands in its place. Reading the side that is not there is a
/// programming error.
template <typename T, typename E = Problem>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result()
    requires std::is_default_constructible_v<T>
      : held_(std::in_place_index<0>) {}
  template <typename U = T>
    requires(std::is_constructible_v<T, U> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
             !IsUnexpected<std::remove_cvref_t<U>>::value)
  Result(U&& value) : held_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <typename G>
    requires std::is_constructible_v<E, G>
  Result(Unexpected<G> failed) : held_(std::in_place_index<1>, std::move(failed).error()) {}

  [[nodiscard]] bool has_value() const { return held_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  [[nodiscard]] const T& value() const& { return checked(); }
  [[nodiscard]] T& value() & { return const_cast<T&>(checked()); }
  [[nodiscard]] T&& value() && { return std::move(const_cast<T&>(checked())); }
  [[nodiscard]] const E& error() const {
    assert(!has_value());
    return std::get<1>(held_);
  }
  template <typename U>
  [[nodiscard]] T value_or(U&& otherwise) const& {
    return has_value() ? std::get<0>(held_) : static_cast<T>(std::forward<U>(otherwise));
  }

  /// Equal when both hold equal values or equal errors, as std::expected compares.
  [[nodiscard]] friend bool operator==(const Result& one, const Result& other) {
    if (one.has_value() != other.has_value()) return false;
    return one.has_value() ? *one == *other : one.error() == other.error();
  }
  /// Equal to a value only when it holds one equal to it.
  template <typename U>
    requires(!IsUnexpected<U>::value && !std::is_same_v<U, Result>)
  [[nodiscard]] friend bool operator==(const Result& result, const U& value) {
    return result.has_value() && *result == value;
  }

  const T& operator*() const& { return checked(); }
  T& operator*() & { return const_cast<T&>(checked()); }
  T&& operator*() && { return std::move(const_cast<T&>(checked())); }
  const T* operator->() const { return &checked(); }
  T* operator->() { return &const_cast<T&>(checked()); }

 private:
  [[nodiscard]] const T& checked() const {
    assert(has_value());
    return std::get<0>(held_);
  }

  std::variant<T, E> held_;
};

/// Success with nothing to hand back, or the error.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <typename G>
    requires std::is_constructible_v<E, G>
  Result(Unexpected<G> failed) : error_(std::in_place, std::move(failed).error()) {}

  [[nodiscard]] bool has_value() const { return !error_; }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value()); }
  [[nodiscard]] const E& error() const {
    assert(!has_value());
    return *error_;
  }
  [[nodiscard]] friend bool operator==(const Result& one, const Result& other) = default;

 private:
  std::optional<E> error_;
};

}  // namespace vistrelo
