#include "report/MachineOutput.h"

#include "platform/HostNames.h"

#include <QStringList>

namespace report {

namespace {

QString JsonString(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c == u'\n') {
      out += QStringLiteral("\\n");
    } else if (platform::IsEscapedForDisplay(c.unicode())) {
      out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out + u'"';
}

// A path in JSON keeps its exact characters, control characters included
// (JSON escapes them). One that is not UTF-8 cannot: it appears in the
// shell's quoting of HostPathText, which shows each such byte, and so does
// one that begins as that quoting does, so that no two paths read the same.
QString JsonPathText(const std::string& hostPath) {
  const QString text = QString::fromUtf8(hostPath.data(), qsizetype(hostPath.size()));
  const bool exact = text.toUtf8().toStdString() == hostPath && !hostPath.starts_with('\'') &&
                     !hostPath.starts_with("$'");
  return exact ? text : platform::HostPathText(hostPath, platform::PathQuoting::kAlways);
}

// CSV has no escapes of its own: paths there are shown as on the terminal.
QString CsvPathText(const std::string& hostPath) { return platform::HostPathText(hostPath); }

QString Percent(double percent) { return QString::number(percent, 'f', 4); }

// A figure that is 0 only when it is unknown (the volume's own cluster
// size, the band rated at it): the JSON null, an empty CSV field.
QString Known(std::uint64_t value, const QString& unknown) {
  return value == 0 ? unknown : QString::number(value);
}

QString JsonTarget(const Result& result) {
  const QString in = QStringLiteral("      ");
  QString out = QStringLiteral("    {\n");
  const std::string given = platform::ArgumentBytes(result.target.given);
  out += in + QStringLiteral("\"target\": ") + JsonString(JsonPathText(given)) +
         QStringLiteral(",\n");
  out += in + QStringLiteral("\"path\": ") + JsonString(JsonPathText(result.target.hostPath)) +
         QStringLiteral(",\n");
  out += in + QStringLiteral("\"files\": %1,\n").arg(result.files);
  out += in + QStringLiteral("\"net_bytes\": ") + ToDecimal(result.netBytes) + QStringLiteral(",\n");
  out += in + QStringLiteral("\"real_bytes\": ") +
         (result.realBytes ? ToDecimal(*result.realBytes) : QStringLiteral("null")) +
         QStringLiteral(",\n");
  const QString null = QStringLiteral("null");
  out += in + QStringLiteral("\"volume_cluster_bytes\": %1,\n")
                  .arg(Known(result.volumeClusterBytes, null));
  out += in + QStringLiteral("\"band\": %1,\n")
                  .arg(Known(static_cast<std::uint64_t>(VerdictBand(result)), null));
  QStringList clusters;
  for (const ClusterTotal& total : result.clusters) {
    clusters.append(in + QStringLiteral("  {\"cluster_bytes\": %1, \"allocated_bytes\": ")
                             .arg(total.clusterBytes) +
                    ToDecimal(total.allocatedBytes) + QStringLiteral(", \"slack_bytes\": ") +
                    ToDecimal(SlackBytes(result, total)) +
                    QStringLiteral(", \"slack_percent\": ") + Percent(SlackPercent(result, total)) +
                    QStringLiteral(", \"own\": ") +
                    (total.own ? QStringLiteral("true") : QStringLiteral("false")) + u'}');
  }
  out += in + QStringLiteral("\"clusters\": [\n") + clusters.join(QStringLiteral(",\n")) + u'\n' +
         in + QStringLiteral("],\n");
  QStringList leftOut;
  for (const LeftOutFolder& folder : result.leftOut) {
    leftOut.append(in + QStringLiteral("  {\"path\": ") +
                   JsonString(JsonPathText(folder.hostPath)) +
                   QStringLiteral(", \"reason\": ") + JsonString(folder.reason) + u'}');
  }
  out += in + QStringLiteral("\"left_out\": [") +
         (leftOut.isEmpty() ? QString() : u'\n' + leftOut.join(QStringLiteral(",\n")) + u'\n' + in) +
         QStringLiteral("]\n");
  return out + QStringLiteral("    }");
}

QString CsvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
      !text.contains(u'\r')) {
    return text;
  }
  return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// One CSV record: version and record type, then the fields as given.
QString CsvRecord(const QString& record, const QStringList& fields) {
  QStringList all{QString::number(kFormatVersion), record};
  for (const QString& field : fields) all.append(CsvField(field));
  return all.join(u',') + QStringLiteral("\r\n");
}

}  // namespace

QString JsonOutput(const std::vector<Result>& results) {
  QStringList targets;
  for (const Result& result : results) targets.append(JsonTarget(result));
  return QStringLiteral("{\n  \"format\": \"clustomat-report\",\n  \"version\": %1,\n")
             .arg(kFormatVersion) +
         QStringLiteral("  \"targets\": [") +
         (targets.isEmpty() ? QString() : u'\n' + targets.join(QStringLiteral(",\n")) +
                                              QStringLiteral("\n  ")) +
         QStringLiteral("]\n}\n");
}

QString CsvOutput(const std::vector<Result>& results) {
  QString out = QStringLiteral(
      "version,record,target,path,files,net_bytes,real_bytes,volume_cluster_bytes,band,"
      "cluster_bytes,allocated_bytes,slack_bytes,slack_percent,own,reason\r\n");
  for (const Result& result : results) {
    const QString given = CsvPathText(platform::ArgumentBytes(result.target.given));
    const QString path = CsvPathText(result.target.hostPath);
    out += CsvRecord(QStringLiteral("summary"),
                     {given, path, QString::number(result.files), ToDecimal(result.netBytes),
                      result.realBytes ? ToDecimal(*result.realBytes) : QString(),
                      Known(result.volumeClusterBytes, {}),
                      Known(static_cast<std::uint64_t>(VerdictBand(result)), {}),
                      {}, {}, {}, {}, {}, {}});
    for (const ClusterTotal& total : result.clusters) {
      out += CsvRecord(QStringLiteral("cluster"),
                       {given, path, {}, {}, {}, {}, {}, QString::number(total.clusterBytes),
                        ToDecimal(total.allocatedBytes), ToDecimal(SlackBytes(result, total)),
                        Percent(SlackPercent(result, total)),
                        total.own ? QStringLiteral("1") : QStringLiteral("0"), {}});
    }
    for (const LeftOutFolder& folder : result.leftOut) {
      out += CsvRecord(QStringLiteral("left_out"), {given, CsvPathText(folder.hostPath), {}, {}, {},
                                                    {}, {}, {}, {}, {}, {}, {}, folder.reason});
    }
  }
  return out;
}

}  // namespace report
