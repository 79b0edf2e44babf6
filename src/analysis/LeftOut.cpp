#include "analysis/LeftOut.h"

#include "platform/HostNames.h"

#include <QStringList>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace analysis {

namespace {

// One line per entry whatever its name holds: a line feed or an escape
// sequence in a name must not break the list or pass for another entry.
QString FromHost(std::string_view text) { return platform::HostPathText(text); }

}  // namespace

void LeftOut::AddFolder(int error, const PathList& list, PathList::FolderId folder) {
  if (error == EACCES || error == EPERM) {
    ++unreadableFolders_;
  } else {
    ++otherEntries_;
  }
  if (first_.size() < kept_) Keep(error, list.FolderHostPath(folder));
}

void LeftOut::AddEntry(int error, const PathList& list, PathList::FolderId folder,
                       std::string_view name) {
  ++otherEntries_;
  if (first_.size() < kept_) {
    std::string path = list.FolderHostPath(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    Keep(error, std::move(path));
  }
}

void LeftOut::Keep(int error, std::string hostPath) {
  first_.push_back({std::move(hostPath), error});
}

namespace {

// Every reason the run names by its own words: the code that machine output
// carries, the same under every setting, and the German text the window
// shows. EMFILE and ENFILE share their code, the fault being the same for
// the user.
struct KnownReason {
  int error;
  const char* code;
  const char* german;
};

constexpr KnownReason kReasons[] = {
    {EACCES, "permission_denied", "Zugriff verweigert"},
    {EPERM, "not_permitted", "Vorgang nicht erlaubt"},
    {ENOENT, "vanished", "nicht mehr vorhanden"},
    {ENOTDIR, "no_longer_a_folder", "kein Ordner mehr"},
    {ELOOP, "replaced_by_link", "durch eine symbolische Verknüpfung ersetzt"},
    {EXDEV, "other_volume", "liegt auf einem anderen Datenträger"},
    {ENAMETOOLONG, "name_too_long", "Name zu lang"},
    {EIO, "io_error", "Ein-/Ausgabefehler"},
    {ENOMEM, "out_of_memory", "nicht genügend Speicher"},
    {EMFILE, "too_many_open_files", "zu viele geöffnete Dateien"},
    {ENFILE, "too_many_open_files", "zu viele geöffnete Dateien"},
    {ESTALE, "stale_network_file", "veralteter Verweis auf eine Netzwerkdatei"},
    {kFolderChanged, "replaced", "während der Analyse durch einen anderen Ordner ersetzt"},
    {kMountedMidRun, "mounted_mid_run", "während der Analyse wurde hier ein anderer Datenträger eingehängt"},
};

// The code of an errno value that has no word of its own.
constexpr std::string_view kOtherErrorPrefix = "system_error_";

}  // namespace

QString SystemReason(int error) {
  for (const KnownReason& each : kReasons) {
    if (each.error == error) return QString::fromUtf8(each.german);
  }
  return QStringLiteral("Systemfehler %1 (%2)")
      .arg(error)
      .arg(QString::fromLocal8Bit(std::strerror(error)));
}

std::string ReasonCode(int error) {
  for (const KnownReason& each : kReasons) {
    if (each.error == error) return each.code;
  }
  return std::string(kOtherErrorPrefix) + std::to_string(error);
}

std::optional<int> ErrorOfReasonCode(std::string_view code) {
  for (const KnownReason& each : kReasons) {
    if (code == each.code) return each.error;
  }
  if (!code.starts_with(kOtherErrorPrefix)) return std::nullopt;
  const std::string_view digits = code.substr(kOtherErrorPrefix.size());
  int error = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), error);
  // One spelling per code: no sign, no leading zero, nothing after the digits.
  if (failure != std::errc() || end != digits.data() + digits.size() || error <= 0 ||
      digits.front() == '0') {
    return std::nullopt;
  }
  return error;
}

QString ShortenMiddle(const QString& text, int limit) {
  if (text.size() <= limit || limit < 5) return text;
  const int head = (limit - 1) / 2;
  const int tail = limit - 1 - head;
  return text.left(head) + QChar(u'…') + text.right(tail);
}

QString LeftOutStatus(const LeftOut& leftOut) {
  QStringList parts;
  if (leftOut.UnreadableFolders() > 0) {
    parts.append(QStringLiteral("%1 Ordner nicht lesbar").arg(leftOut.UnreadableFolders()));
  }
  if (leftOut.OtherEntries() > 0) {
    parts.append(QStringLiteral("%1 %2 ausgelassen")
                     .arg(leftOut.OtherEntries())
                     .arg(leftOut.OtherEntries() == 1 ? QStringLiteral("Eintrag")
                                                      : QStringLiteral("Einträge")));
  }
  if (parts.isEmpty()) return {};
  return QStringLiteral(" – ") + parts.join(QStringLiteral(", "));
}

QString LeftOutMessage(const LeftOut& leftOut) {
  QString text = QStringLiteral("Die Analyse ist vollständig bis auf das, was nicht gelesen "
                                "werden konnte: ") +
                 LeftOutStatus(leftOut).mid(3) +
                 QStringLiteral(".\nDiese Ordner und Einträge fehlen in der Auswertung, "
                                "mit allem, was darunter liegt.\n");
  for (const LeftOut::Entry& entry : leftOut.First()) {
    // Whole: the window shortens what is too wide to show, and keeps the
    // whole path for screen readers.
    text += QStringLiteral("\n") + FromHost(entry.hostPath) +
            QStringLiteral(": ") + SystemReason(entry.error);
  }
  const std::int64_t total = leftOut.UnreadableFolders() + leftOut.OtherEntries();
  const auto shown = static_cast<std::int64_t>(leftOut.First().size());
  if (total > shown) text += QStringLiteral("\n… und %1 weitere").arg(total - shown);
  return text;
}

}  // namespace analysis
