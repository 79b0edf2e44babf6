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
// `input` to its end instead of a folder tree. A UTF-8 byte-order mark at
// its start is skipped. The listing is either one size in bytes per line
// (blanks around it allowed, a CR before the line feed too), or "SIZE LINKS
// ID" lines (a file with more than one link once per ID), or a JSON export
// of ncdu or gdu (recognised by its opening "["): every entry that is no
// folder counts as a file with its "asize" ("dsize" gives what it really
// occupies), entries the export marks excluded not at all, folders it marks
// unreadable as left out. A file with several links ("hlnkc" or "nlink"
// above 1) counts once per "ino" (and "dev") where the export gives the
// inode; where it cannot be matched (no inode on a linked entry, or gdu,
// which gives the inode only on the later links of a file) the result's
// notes say what may be counted twice. An empty plain listing is a result
// with no files and a note. request.excludedNames apply to the export's
// paths as du applies them (platform::PathMatches, from the export's root
// name on); the listing is taken whole otherwise (dot-names included). The
// volume's own cluster size is unknown (0). Reads in large blocks and
// keeps, beyond the totals, only the folders above the entry being read
// and the inodes of linked files. Throws ListingError for a malformed line
// (naming it, and quoting it escaped as names are) or export (naming line
// and column), a read error, a compressed export, or folder options on a
// plain listing.
Result AnalyseListing(const Request& request, std::FILE* input);

}  // namespace report
