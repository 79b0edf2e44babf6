/*
 * Builds the console program's messages in two languages: each text function passes a German and
 * an English literal to Pick, which asks German() every time. Paths and arguments are quoted
 * through platform::HostPathText. Errno values and left-out reason codes become words through
 * analysis::SystemReason under German settings, or through the C library otherwise.
 */
#include "report/Messages.h"

#include "analysis/LeftOut.h"
#include "platform/HostNames.h"
#include "report/Result.h"

#include <QLocale>

#include <cstring>
#include <optional>

namespace report::messages {

// Only the language is compared, so every German-speaking region counts, whatever its country.
bool German() { return QLocale::system().language() == QLocale::German; }

// Both literals are read as UTF-8, so the German texts must be stored in that encoding for their
// umlauts to come out right.
QString Pick(const char* german, const char* english) {
  return QString::fromUtf8(German() ? german : english);
}

QString Help() {
  // The German and English texts list the same options and exit codes in the same order; a change
  // to one needs the same change in the other.
  return Pick(
      "Aufruf: clustomat-report [OPTION]... [ORDNER|LAUFWERK]...\n"
      "       clustomat-report [OPTION]... --from DATEI|-\n"
      "       clustomat-report [OPTION]... --merge DATEI...\n"
      "Misst, wie viel Platz die Dateien der ORDNER bei jeder Clustergröße\n"
      "belegen würden und wie viel davon Verschnitt ist. LAUFWERK ist C:, D: …\n"
      "wie im Fenster (CLUSTOMAT_DRIVES); ohne Angabe der aktuelle Ordner.\n"
      "\n"
      "  --sizes LISTE       diese Clustergrößen statt 512 Byte bis 32 KB, z. B.\n"
      "                      4K,64K,1M,32M (Vielfache von 512 bis 1024M)\n"
      "  --all               auch Namen, die mit einem Punkt beginnen\n"
      "  --one-file-system   keine anderen Datenträger betreten (Vorgabe)\n"
      "  --cross-mounts      auch andere eingehängte Datenträger betreten\n"
      "  --exclude MUSTER    Pfade, die auf MUSTER passen, auslassen (wie du)\n"
      "  --exclude-from DATEI  Muster aus DATEI, eines je Zeile\n"
      "  --top N             die N Ordner, deren eigene Dateien am meisten verschwenden\n"
      "  --at GRÖSSE         --top bei dieser Clustergröße statt der eigenen\n"
      "  --advise DS         Clustergrößen für fat32, exfat, ntfs oder ext4 abwägen\n"
      "  --volume-size GRÖSSE  für einen Datenträger dieser Größe, z. B. 64G\n"
      "  --from DATEI|-      statt zu suchen: Größen je Zeile oder Export von ncdu/gdu\n"
      "  --merge DATEI...    frühere JSON-Ausgaben genau zusammenzählen\n"
      "  -o DATEI, --output=DATEI  Ausgabe in DATEI (ganz oder gar nicht)\n"
      "  --rating            nur die Bewertung ausgeben\n"
      "  --quiet             nur den Bericht ausgeben, ohne Fortschritt\n"
      "  --json              Ergebnis als JSON\n"
      "  --csv               Ergebnis als CSV\n"
      "  -h, --help          diese Hilfe\n"
      "  --version           Version ausgeben\n"
      "  --                  Ende der Optionen: jede weitere Angabe ist ein ORDNER\n"
      "\n"
      "Rückgabewert: 0 vollständig, 1 vollständig bis auf ausgelassene Ordner und\n"
      "Dateien oder nicht analysierbare Angaben, 2 falscher Aufruf, fehlerhafte\n"
      "Liste oder nichts analysiert.\n"
      "Mehr in clustomat-report(1).\n",
      "Usage: clustomat-report [OPTION]... [FOLDER|DRIVE]...\n"
      "       clustomat-report [OPTION]... --from FILE|-\n"
      "       clustomat-report [OPTION]... --merge FILE...\n"
      "Measures how much space the files of each FOLDER would occupy at each\n"
      "cluster size and how much of it is slack. DRIVE is C:, D: ... as in the\n"
      "window (CLUSTOMAT_DRIVES); with none, the current folder.\n"
      "\n"
      "  --sizes LIST        these cluster sizes instead of 512 bytes to 32 KB,\n"
      "                      e.g. 4K,64K,1M,32M (multiples of 512 up to 1024M)\n"
      "  --all               count names beginning with a dot too\n"
      "  --one-file-system   do not enter other volumes (default)\n"
      "  --cross-mounts      enter other mounted volumes too\n"
      "  --exclude PATTERN   leave out paths matching PATTERN (as du)\n"
      "  --exclude-from FILE  patterns from FILE, one a line\n"
      "  --top N             the N folders whose own files waste most\n"
      "  --at SIZE           rank --top at this cluster size instead of the own\n"
      "  --advise FS         weigh the cluster sizes of fat32, exfat, ntfs or ext4\n"
      "  --volume-size SIZE  for a volume of this size, e.g. 64G\n"
      "  --from FILE|-       instead of walking: sizes a line, or an ncdu/gdu export\n"
      "  --merge FILE...     add up earlier JSON outputs exactly\n"
      "  -o FILE, --output=FILE  write the output to FILE (all or nothing)\n"
      "  --rating            print the verdict only\n"
      "  --quiet             print the report only, without progress\n"
      "  --json              result as JSON\n"
      "  --csv               result as CSV\n"
      "  -h, --help          this help\n"
      "  --version           print the version\n"
      "  --                  end of options: every later argument is a FOLDER\n"
      "\n"
      "Exit status: 0 complete, 1 complete except for folders and files left out\n"
      "or arguments that could not be analysed, 2 bad usage, a malformed listing\n"
      "or nothing analysed.\n"
      "More in clustomat-report(1).\n");
}

QString CannotRead(const std::string& hostPath, const QString& reason) {
  // Both placeholders are filled in one arg call, so a '%' sign inside the path or the reason is
  // not taken as a further placeholder. The path is quoted even when it needs no escaping
  // (kAlways).
  return Pick("%1 kann nicht gelesen werden: %2", "cannot read %1: %2")
      .arg(platform::HostPathText(hostPath, platform::PathQuoting::kAlways), reason);
}

QString Quoted(const QString& argument) {
  // The text is turned back into the argument's bytes with ArgumentBytes first, so the quoting
  // works on those bytes rather than on the decoded text.
  return platform::HostPathText(platform::ArgumentBytes(argument), platform::PathQuoting::kAlways);
}

QString Reason(int error) {
  // Under German settings, SystemReason answers for every code, the program's own included. The
  // English branch must word kFolderChanged and kMountedMidRun itself before falling back to
  // strerror, whose text is decoded from the local 8-bit encoding.
  if (German()) return analysis::SystemReason(error);
  if (error == analysis::kFolderChanged) {
    return QStringLiteral("replaced by another folder during the analysis");
  }
  if (error == analysis::kMountedMidRun) {
    return QStringLiteral("another volume was mounted here during the analysis");
  }
  return QString::fromLocal8Bit(std::strerror(error));
}

QString ReasonText(const QString& code) {
  // The export marker is tested first because it is no errno code. A code that ErrorOfReasonCode
  // does not map, such as one from another version's file, comes back unchanged.
  if (code == QLatin1StringView(kUnreadableInExport)) {
    return Pick("im Export als nicht lesbar vermerkt", "marked unreadable in the export");
  }
  const std::optional<int> error = analysis::ErrorOfReasonCode(code.toStdString());
  return error ? Reason(*error) : code;
}

QString TryHelp() {
  return Pick("Mehr mit 'clustomat-report --help'.", "Try 'clustomat-report --help'.");
}

}  // namespace report::messages
