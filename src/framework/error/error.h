// The one error type of Brevik.
//
// Operations return an `Error` (or a `Result<T>`) instead of throwing. Fixed
// error values are constant-initialised `ErrorValue` objects whose address is
// their identity, so callers can recognise a cause no matter how much context
// was wrapped around it:
//
//     inline constexpr ErrorValue ErrInvalidFormat{"invalid state format"};
//     Error e = Error::Wrap("read state header: " + cause.Message(), cause);
//     if (e.Is(ErrInvalidFormat)) ...
//
// An Error is a null pointer when there is no error, a pointer to a fixed
// value (no allocation, so fixed values may be returned on the audio path),
// or a shared immutable node for formatted, wrapped and joined errors.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace norvel {

struct ErrorValue {
  const char* message;
};

class Error {
 public:
  // No error.
  Error() noexcept = default;
  // A fixed error value; never allocates.
  Error(const ErrorValue& value) noexcept : value_(&value) {}  // NOLINT: implicit by design

  // A new error with its own identity and the given text.
  static Error New(std::string message);
  // An error with the caller's full text that keeps `cause` identifiable.
  // The caller formats the text because the cause's message may sit at the
  // start, in the middle or at the end of it.
  static Error Wrap(std::string fullMessage, Error cause);
  // Several errors as one: no-error members are dropped, no members left
  // gives no error; the message lists the members' messages line by line and
  // every member stays identifiable.
  static Error Join(std::vector<Error> errors);

  explicit operator bool() const noexcept { return value_ != nullptr || node_ != nullptr; }

  std::string Message() const;
  // The wrapped cause, or no error for fixed, new and joined errors.
  Error Unwrap() const;
  // The members of a joined error; empty for every other error.
  const std::vector<Error>& Members() const;

  // True when this error, or any error it wraps or joins, is `value`.
  bool Is(const ErrorValue& value) const noexcept;
  // True when this error, or any error it wraps or joins, is the same error
  // as `target` (same fixed value, or the same node made by New/Wrap/Join).
  bool Is(const Error& target) const noexcept;

 private:
  struct Node;
  const ErrorValue* value_ = nullptr;
  std::shared_ptr<const Node> node_;
};

// Thrown by Result<T>::value() when the result holds an error instead. Only
// a programming fault gets here; the fault guard at the host boundary stops it.
class BadResultAccess : public std::logic_error {
 public:
  explicit BadResultAccess(const Error& error);
  const Error& error() const noexcept { return error_; }

 private:
  Error error_;
};

// Given to a Result<T> that was built from "no error" instead of a value, so a
// result is never empty.
inline constexpr ErrorValue ErrMissingResult{"result holds neither a value nor an error"};

// Either a T or an Error.
template <class T>
class Result {
  static_assert(!std::is_reference_v<T>, "Result holds values");
  static_assert(!std::is_same_v<std::decay_t<T>, Error>, "use Error directly");

 public:
  Result(const T& value) : value_(value) {}        // NOLINT: implicit by design
  Result(T&& value) : value_(std::move(value)) {}  // NOLINT
  template <class U,
            std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                                 !std::is_same_v<std::decay_t<U>, Result> && !std::is_convertible_v<U&&, const Error&>,
                             int> = 0>
  Result(U&& value) : value_(std::in_place, std::forward<U>(value)) {}                 // NOLINT
  Result(Error error) : error_(error ? std::move(error) : Error(ErrMissingResult)) {}  // NOLINT
  Result(const ErrorValue& value) : error_(value) {}                                   // NOLINT

  bool ok() const noexcept { return value_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & {
    check();
    return *value_;
  }
  const T& value() const& {
    check();
    return *value_;
  }
  T&& value() && {
    check();
    return std::move(*value_);
  }
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }

  // No error when the result holds a value.
  const Error& error() const noexcept { return error_; }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  void check() const {
    if (!value_) throw BadResultAccess(error_);
  }

  std::optional<T> value_;
  Error error_;
};

// A result without a value is just its error; this spelling exists for
// generic code.
template <>
class Result<void> {
 public:
  Result() noexcept = default;
  Result(Error error) noexcept : error_(std::move(error)) {}   // NOLINT
  Result(const ErrorValue& value) noexcept : error_(value) {}  // NOLINT
  bool ok() const noexcept { return !error_; }
  explicit operator bool() const noexcept { return ok(); }
  void value() const {
    if (error_) throw BadResultAccess(error_);
  }
  const Error& error() const noexcept { return error_; }
  operator const Error&() const noexcept { return error_; }  // NOLINT

 private:
  Error error_;
};

}  // namespace norvel
