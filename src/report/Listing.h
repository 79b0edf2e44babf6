#pragma once

#include "report/Analyse.h"
#include "report/Result.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace report {

// A listing that cannot be taken: what is wrong with it and on which line.
class ListingError : public std::exception {
 public:
  ListingError(std::int64_t line, QString message)
      : line_(line), message_(std::move(message)), what_(message_.toStdString()) {}

  // The line of the listing, from 1; 0 when the fault is no line's.
  std::int64_t Line() const noexcept { return line_; }
  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::int64_t line_;
  QString message_;
  std::string what_;
};

// Computes what a walk of `request` would give from a listing read from
// `input` to its end instead of a folder tree. The listing is either one
// size in bytes per line (blanks around it allowed, a CR before the line
// feed too), or a JSON export of ncdu or gdu (recognised by its opening
// "[1,"): every entry that is no folder counts as a file with its "asize"
// ("dsize" gives what it really occupies), a file with several links
// ("hlnkc" or "nlink" above 1) once per "ino" (and "dev"), entries the export
// marks excluded not at all, folders it marks unreadable as left out.
// request.excludedNames apply to the export's names; the listing is taken
// whole otherwise (dot-names included). The volume's own cluster size is
// unknown (0). Reads in large blocks and keeps, beyond the totals, only the
// folders above the entry being read and the inodes of linked files.
// Throws ListingError for a malformed line (naming it), a read error, a
// compressed export, or folder options on a plain listing.
Result AnalyseListing(const Request& request, std::FILE* input);

}  // namespace report
