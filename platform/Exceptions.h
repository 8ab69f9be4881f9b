#pragma once

#include "AnsiString.h"

#include <exception>

// The platform's error: every failure the tool may see carries a GBK message
// that the application's error report shows as it stands.
class Exception : public std::exception {
public:
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  const AnsiString &Message() const { return message_; }
  const char *what() const noexcept override { return message_.c_str(); }

private:
  AnsiString message_;
};

// A text that is not a number where one is required.
class EConvertError : public Exception {
  using Exception::Exception;
};

// An index outside a string list.
class EStringListError : public Exception {
  using Exception::Exception;
};

// A file that cannot be created, read or written.
class EInOutError : public Exception {
  using Exception::Exception;
};

// A serial port that cannot be opened, set up, read or written.
class EComPort : public Exception {
  using Exception::Exception;
};
