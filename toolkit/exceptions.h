#pragma once

#include <stdexcept>
#include <string>

// The toolkit's exceptions. Event handlers that let one escape have it shown in
// the application's standard error box (TApplication::ShowException).
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A text that is not a number, or a format that does not fit its arguments.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A value outside the range that its destination can hold.
class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
};

// A menu item index outside the items of its parent.
class EMenuError : public Exception {
 public:
  EMenuError() : Exception("Menu index out of range") {}
};

// An object handed on as a class that it is not.
class EInvalidCast : public Exception {
 public:
  EInvalidCast() : Exception("Invalid class typecast") {}
};
