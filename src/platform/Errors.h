#pragma once

#include <QString>

#include <exception>
#include <string>

namespace platform {

// The run-time error numbers that the program's routines raise and catch.
enum ErrorNumber : int {
  kInvalidArgument = 5,
  kOverflow = 6,
  kDivisionByZero = 11,
  kBadFileName = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccess = 75,
  kPathNotFound = 76,
  kMissingMember = 438,
};

// A run-time error: the platform's error number and a German description.
// Routines throw it and pass it on to their callers unless they say they
// catch it.
class RuntimeError : public std::exception {
 public:
  // `detail`, when given, names what failed (a path, a value) and is appended
  // to the standard description of `number`.
  explicit RuntimeError(int number, const QString& detail = {});

  // The error number, one of ErrorNumber or another platform number.
  int Number() const noexcept { return number_; }
  // The user-facing text: the standard description, then the detail if any.
  const QString& Description() const noexcept { return description_; }
  // The detail alone, as given; empty when none was.
  const QString& Detail() const noexcept { return detail_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int number_;
  QString detail_;
  QString description_;
  std::string what_;
};

// The standard German description of an error number; a generic text for
// numbers without one of their own.
QString ErrorDescription(int number);

// Maps an errno value to the error number the program uses: EACCES and EPERM
// to 75, ENOENT to 53 (76 when `isFolder`), ENOTDIR to 76, ENAMETOOLONG to 52,
// ENOSPC to 61, EBUSY/ETXTBSY to 70, everything else to 75.
int ErrorFromErrno(int errnoValue, bool isFolder = false);

// Throws RuntimeError for an errno value, mapped as ErrorFromErrno does, with
// `detail` (usually the path) and the system's reason in the description.
[[noreturn]] void ThrowErrno(int errnoValue, const QString& detail, bool isFolder = false);

}  // namespace platform
