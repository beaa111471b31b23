#pragma once
// Host operations report failure as a value carrying one display text; nothing
// is thrown across module boundaries. `Result<T>` is that value.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace duskmoor {

struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

// The display text of an error; other error types (ProtocolError) overload it.
inline const std::string& error_text(const Error& error) { return error.message; }

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const { return std::get<1>(state_); }
  decltype(auto) message() const { return error_text(error()); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const E& error() const { return *error_; }
  decltype(auto) message() const { return error_text(error()); }

 private:
  std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace duskmoor
