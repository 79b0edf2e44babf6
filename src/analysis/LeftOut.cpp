#include "analysis/LeftOut.h"

#include "platform/HostNames.h"

#include <QStringList>

#include <cerrno>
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

QString SystemReason(int error) {
  static const struct {
    int error;
    const char* reason;
  } kReasons[] = {
      {EACCES, "Zugriff verweigert"},
      {EPERM, "Vorgang nicht erlaubt"},
      {ENOENT, "nicht mehr vorhanden"},
      {ENOTDIR, "kein Ordner mehr"},
      {ELOOP, "durch eine symbolische Verknüpfung ersetzt"},
      {EXDEV, "liegt auf einem anderen Datenträger"},
      {ENAMETOOLONG, "Name zu lang"},
      {EIO, "Ein-/Ausgabefehler"},
      {ENOMEM, "nicht genügend Speicher"},
      {EMFILE, "zu viele geöffnete Dateien"},
      {ENFILE, "zu viele geöffnete Dateien"},
      {ESTALE, "veralteter Verweis auf eine Netzwerkdatei"},
      {kFolderChanged, "während der Analyse durch einen anderen Ordner ersetzt"},
  };
  for (const auto& each : kReasons) {
    if (each.error == error) return QString::fromUtf8(each.reason);
  }
  return QStringLiteral("Systemfehler %1 (%2)")
      .arg(error)
      .arg(QString::fromLocal8Bit(std::strerror(error)));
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
