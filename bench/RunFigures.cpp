/*
 * Encodes and decodes the figures a child reports to the benchmark as one "key=value" line each.
 * WriteRunFigures emits them, ParseRunFigures reads them back and derives the file count from the
 * report text, and MessageCollector gathers message boxes as one-line texts.
 */
#include "RunFigures.h"

#include <QRegularExpression>
#include <QTextStream>

namespace bench {

analysis::ProbeSettings BenchProbeSettings() {
  analysis::ProbeSettings probe;
  probe.pollInterval = std::chrono::milliseconds(1);
  return probe;
}

// messages_ is declared before presenter_, so it exists when the presenter starts collecting and
// outlives it on destruction.
MessageCollector::MessageCollector()
    : presenter_([this](const QString& text, platform::MessageIcon, const QString&) {
        messages_ << OneLine(text);
      }) {}

// "\r\n" is replaced first so no stray "\r" remains; "a\r\nb\nc" becomes "a | b | c".
QString OneLine(QString text) {
  return text.replace(QStringLiteral("\r\n"), QStringLiteral(" | "))
      .replace(u'\n', QStringLiteral(" | "));
}

void WriteRunFigures(const RunFigures& figures) {
  QTextStream out(stdout);
  // Slack values use nine significant digits so the parent's toFloat reads back the float written
  // here.
  out << "run_ms=" << figures.runMs << "\n"
      << "scan_measure_ms=" << figures.scanAndMeasureMs << "\n"
      << "report=" << OneLine(figures.report) << "\n"
      << "status=" << figures.status << "\n"
      << "slack_bytes=" << QString::number(figures.slackBytes, 'g', 9) << "\n"
      << "slack_percent=" << QString::number(figures.slackPercent, 'g', 9) << "\n"
      << "accessibility=" << figures.accessibility << "\n"
      << "bridge_wait_ms=" << figures.bridgeWaitMs << "\n";
  for (const QString& message : figures.messages) out << "message=" << message << "\n";
  out.flush();
}

RunFigures ParseRunFigures(const QByteArray& output) {
  RunFigures figures;
  // Only the first '=' splits a line, so values may contain '='. Unknown keys and lines without
  // '=' are ignored, and a repeated key overwrites except "message", which appends.
  for (const QString& line : QString::fromUtf8(output).split(u'\n')) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) continue;
    const QString key = line.left(equals);
    const QString value = line.mid(equals + 1);
    if (key == u"run_ms") {
      figures.runMs = value.toDouble();
    } else if (key == u"scan_measure_ms") {
      figures.scanAndMeasureMs = value.toDouble();
    } else if (key == u"report") {
      figures.report = value;
    } else if (key == u"status") {
      figures.status = value;
    } else if (key == u"slack_bytes") {
      figures.slackBytes = value.toFloat();
    } else if (key == u"slack_percent") {
      figures.slackPercent = value.toFloat();
    } else if (key == u"accessibility") {
      figures.accessibility = value;
    } else if (key == u"bridge_wait_ms") {
      figures.bridgeWaitMs = value.toDouble();
    } else if (key == u"message") {
      figures.messages << value;
    }
  }
  // files is never read from the output; it always comes from the report.
  figures.files = FilesInReport(figures.report);
  return figures;
}

std::int64_t FilesInReport(const QString& report) {
  // Compiled once. The first match in the report wins.
  static const QRegularExpression count(QStringLiteral("wurden (\\d+) Dateien gefunden"));
  const QRegularExpressionMatch match = count.match(report);
  return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

}  // namespace bench
