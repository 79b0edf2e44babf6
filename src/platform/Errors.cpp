/*
 * Turns error numbers and errno values into the program's German run-time errors. ErrorDescription
 * gives the standard text of a number, RuntimeError appends a detail to it and builds what() from
 * the result, and ThrowErrno joins ErrorFromErrno's number with the system's reason.
 */
#include "platform/Errors.h"

#include <cerrno>
#include <cstring>

namespace platform {

QString ErrorDescription(int number) {
  switch (number) {
    case kInvalidArgument: return QStringLiteral("Ungültiger Prozeduraufruf oder ungültiges Argument");
    case kOverflow: return QStringLiteral("Überlauf");
    case kDivisionByZero: return QStringLiteral("Division durch Null");
    case kBadFileName: return QStringLiteral("Dateiname oder -nummer falsch");
    case kFileNotFound: return QStringLiteral("Datei nicht gefunden");
    case kFileAlreadyOpen: return QStringLiteral("Datei bereits geöffnet");
    case kDiskFull: return QStringLiteral("Datenträger voll");
    case kInputPastEnd: return QStringLiteral("Einlesen hinter Dateiende");
    case kDeviceUnavailable: return QStringLiteral("Gerät nicht verfügbar");
    case kPermissionDenied: return QStringLiteral("Zugriff verweigert");
    case kDiskNotReady: return QStringLiteral("Datenträger nicht bereit");
    case kPathFileAccess: return QStringLiteral("Fehler beim Zugriff auf Pfad/Datei");
    case kPathNotFound: return QStringLiteral("Pfad nicht gefunden");
    case kMissingMember: return QStringLiteral("Objekt unterstützt diese Eigenschaft oder Methode nicht");
    // Any number without a case, such as 9, gets this generic text.
    default: return QStringLiteral("Anwendungs- oder objektdefinierter Fehler");
  }
}

// description_ is initialised before the body runs, so the detail lands after the standard text:
// RuntimeError(53, "a.txt") reads "Laufzeitfehler 53: Datei nicht gefunden: a.txt".
RuntimeError::RuntimeError(int number, const QString& detail)
    : number_(number), detail_(detail), description_(ErrorDescription(number)) {
  if (!detail.isEmpty()) description_ += QStringLiteral(": ") + detail;
  // Built last, from the finished description, and kept as a member so that what() returns a
  // pointer that lives as long as the error.
  what_ = QStringLiteral("Laufzeitfehler %1: %2").arg(number).arg(description_).toStdString();
}

int ErrorFromErrno(int errnoValue, bool isFolder) {
  switch (errnoValue) {
    case EACCES:
    case EPERM: return kPathFileAccess;
    // Only ENOENT depends on isFolder.
    case ENOENT: return isFolder ? kPathNotFound : kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case ENAMETOOLONG: return kBadFileName;
    case ENOSPC: return kDiskFull;
    case EBUSY:
    case ETXTBSY: return kPermissionDenied;
    default: return kPathFileAccess;
  }
}

void ThrowErrno(int errnoValue, const QString& detail, bool isFolder) {
  // strerror's text is in the C locale's language; the program's own
  // description stays German and the system's reason follows in brackets.
  const QString reason = QString::fromLocal8Bit(std::strerror(errnoValue));
  // With an empty detail the reason alone becomes the detail.
  throw RuntimeError(ErrorFromErrno(errnoValue, isFolder),
                     detail.isEmpty() ? reason : detail + QStringLiteral(" (") + reason + u')');
}

}  // namespace platform
