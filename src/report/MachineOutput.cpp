/*
 * Turns analysis results into the two machine-readable layouts, one JSON document and one CSV
 * table, both stamped with kFormatVersion. JsonOutput writes each target through JsonTarget, which
 * assembles its fields from small helpers: JsonString escapes text, JsonPathText chooses between a
 * path's exact text and its shell quoting, JsonList lays out indented arrays, and
 * JsonClusterFields is shared by cluster and advice rows. The total goes through the same
 * JsonTarget with null target and path. CsvOutput writes one header from kCsvColumns, then
 * CsvRecords emits typed records per result, and CsvRecord places each record's named fields in
 * header order.
 */
#include "report/MachineOutput.h"

#include "platform/HostNames.h"

#include <QStringList>

#include <map>

namespace report {

namespace {

QString JsonString(const QString& text) {
  QString out = QStringLiteral("\"");
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A character beyond U+FFFF (the invisible tag characters among them)
    // is judged whole, and escaped as its two UTF-16 halves.
    const bool pair =
        c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    // The combined code point serves only the display test; the output is still written unit by
    // unit below.
    const char32_t code = pair ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c == u'\n') {
      out += QStringLiteral("\\n");
    } else if (platform::IsEscapedForDisplay(code)) {
      out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
      if (pair) out += QStringLiteral("\\u%1").arg(text[i + 1].unicode(), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
      if (pair) out += text[i + 1];
    }
    // Steps past the low half, which was already written together with its high half.
    if (pair) ++i;
  }
  return out + u'"';
}

// A path in JSON keeps its exact characters, control characters included
// (JSON escapes them). One that is not UTF-8 cannot: it appears in the
// shell's quoting of HostPathText, which shows each such byte, and so does
// one that begins as that quoting does, so that no two paths read the same.
QString JsonPathText(const std::string& hostPath) {
  const QString text = QString::fromUtf8(hostPath.data(), qsizetype(hostPath.size()));
  // fromUtf8 replaces invalid bytes, so re-encoding gives back the same bytes exactly when the
  // path is valid UTF-8. A lone byte 0xFF, for example, returns as the three bytes of U+FFFD, and
  // the comparison fails.
  const bool exact = text.toUtf8().toStdString() == hostPath && !hostPath.starts_with('\'') &&
                     !hostPath.starts_with("$'");
  return exact ? text : platform::HostPathText(hostPath, platform::PathQuoting::kAlways);
}

// CSV has no escapes of its own: paths there are shown as on the terminal.
QString CsvPathText(const std::string& hostPath) { return platform::HostPathText(hostPath); }

// Always four decimals, so 12.5 becomes "12.5000".
QString Percent(double percent) { return QString::number(percent, 'f', 4); }

QString Flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A number that may be unknown (0).
QString KnownOrNull(std::uint64_t value) {
  // Since 0 means unknown, a value that really is 0 is also written as null.
  return value == 0 ? QStringLiteral("null") : QString::number(value);
}

// A JSON array of one-line items, indented by `in`.
QString JsonList(const QString& in, const QStringList& items) {
  // An empty list stays on one line. Otherwise each item goes on its own line, indented two spaces
  // beyond `in`, and the closing bracket is aligned with `in`.
  if (items.isEmpty()) return QStringLiteral("[]");
  QStringList lines;
  for (const QString& item : items) lines.append(in + QStringLiteral("  ") + item);
  return QStringLiteral("[\n") + lines.join(QStringLiteral(",\n")) + u'\n' + in + u']';
}

// The fields every cluster row has, in JSON, without the closing brace:
// an advice row and a target's cluster total alike.
template <typename Row>
QString JsonClusterFields(const Result& result, const Row& row) {
  // Accepts any row type that has clusterBytes and allocatedBytes and that SlackBytes and
  // SlackPercent accept. Byte counts go through ToDecimal so they stay exact; each caller appends
  // its own fields and the closing brace.
  return QStringLiteral("{\"cluster_bytes\": %1, \"allocated_bytes\": ").arg(row.clusterBytes) +
         ToDecimal(row.allocatedBytes) + QStringLiteral(", \"slack_bytes\": ") +
         ToDecimal(SlackBytes(result, row)) + QStringLiteral(", \"slack_percent\": ") +
         Percent(SlackPercent(result, row));
}

// Dereferences result.advice, so a caller must check it first, as JsonTarget does.
// windows_default_cluster_bytes is left out entirely when it is 0, not written as null, and a
// row's folder_bytes is null when unset.
QString JsonAdvice(const Result& result, const QString& in) {
  const Advice& advice = *result.advice;
  const QString inner = in + QStringLiteral("  ");
  QStringList rows;
  for (const AdviceRow& row : advice.clusters) {
    rows.append(JsonClusterFields(result, row) + QStringLiteral(", \"folder_bytes\": ") +
                (row.folderBytes ? ToDecimal(*row.folderBytes) : QStringLiteral("null")) + u'}');
  }
  return QStringLiteral("{\n") + inner + QStringLiteral("\"file_system\": ") +
         JsonString(FileSystemName(advice.fileSystem)) + QStringLiteral(",\n") + inner +
         QStringLiteral("\"volume_bytes\": %1,\n").arg(advice.volumeBytes) + inner +
         QStringLiteral("\"default_cluster_bytes\": ") + KnownOrNull(advice.defaultClusterBytes) +
         QStringLiteral(",\n") + inner +
         (advice.windowsDefaultClusterBytes == 0
              ? QString()
              : QStringLiteral("\"windows_default_cluster_bytes\": %1,\n")
                        .arg(advice.windowsDefaultClusterBytes) +
                    inner) +
         QStringLiteral("\"least_slack_cluster_bytes\": ") +
         KnownOrNull(LeastSlackClusterBytes(result)) + QStringLiteral(",\n") + inner +
         QStringLiteral("\"clusters\": ") + JsonList(inner, rows) + u'\n' + in + u'}';
}

// One target (or the total) as a JSON object whose fields are indented by
// `in`; `total` gives null for target and path.
QString JsonTarget(const Result& result, const QString& in, bool total) {
  // Collects the fields, then joins them. The closing brace is indented two characters less than
  // `in`, so `in` must hold at least two. record_files, top_cluster_bytes with top_folders, and
  // advice appear only when present; Merge reads an absent field the same as null.
  QStringList fields;
  const auto field = [&](const char* name, const QString& value) {
    fields.append(in + u'"' + QLatin1StringView(name) + QStringLiteral("\": ") + value);
  };
  field("target", total ? QStringLiteral("null")
                        : JsonString(JsonPathText(platform::ArgumentBytes(result.target.given))));
  field("path", total ? QStringLiteral("null") : JsonString(JsonPathText(result.target.hostPath)));
  field("files", QString::number(result.found));
  field("distinct_files", QString::number(result.files));
  field("net_bytes", ToDecimal(result.netBytes));
  field("real_bytes", result.realBytes ? ToDecimal(*result.realBytes) : QStringLiteral("null"));
  field("volume_cluster_bytes", KnownOrNull(result.volumeClusterBytes));
  // VerdictBand is called only when OwnCluster finds the volume's own cluster row; otherwise band
  // is null.
  field("band", OwnCluster(result) == nullptr ? QStringLiteral("null")
                                              : QString::number(VerdictBand(result)));
  QStringList clusters;
  for (const ClusterTotal& cluster : result.clusters) {
    clusters.append(JsonClusterFields(result, cluster) + QStringLiteral(", \"own\": ") +
                    Flag(cluster.own) + u'}');
  }
  field("clusters", JsonList(in, clusters));
  if (result.recordFiles) field("record_files", QString::number(*result.recordFiles));
  QStringList leftOut;
  for (const LeftOutFolder& folder : result.leftOut) {
    leftOut.append(QStringLiteral("{\"path\": ") + JsonString(JsonPathText(folder.hostPath)) +
                   QStringLiteral(", \"reason\": ") + JsonString(folder.reason) + u'}');
  }
  field("left_out", JsonList(in, leftOut));
  if (result.topClusterBytes != 0) {
    field("top_cluster_bytes", QString::number(result.topClusterBytes));
    QStringList top;
    for (const FolderSlack& folder : result.topFolders) {
      top.append(QStringLiteral("{\"path\": ") + JsonString(JsonPathText(folder.hostPath)) +
                 QStringLiteral(", \"files\": %1, \"net_bytes\": ").arg(folder.files) +
                 ToDecimal(folder.netBytes) + QStringLiteral(", \"slack_bytes\": ") +
                 ToDecimal(folder.slackBytes) + u'}');
    }
    field("top_folders", JsonList(in, top));
  }
  if (result.advice) field("advice", JsonAdvice(result, in));
  // The closing brace sits at the level of the line that opened the object; for example, an `in`
  // of six spaces closes at four.
  const QString out = in.chopped(2);
  return QStringLiteral("{\n") + fields.join(QStringLiteral(",\n")) + u'\n' + out + u'}';
}

// Fixes the order of the header and of every record. CsvRecord looks fields up by these names, so
// a field under any other name is dropped without notice, and a new column moves every column
// after it.
const char* const kCsvColumns[] = {"target",
                                   "path",
                                   "files",
                                   "distinct_files",
                                   "net_bytes",
                                   "real_bytes",
                                   "volume_cluster_bytes",
                                   "band",
                                   "cluster_bytes",
                                   "allocated_bytes",
                                   "slack_bytes",
                                   "slack_percent",
                                   "own",
                                   "folder_bytes",
                                   "file_system",
                                   "volume_bytes",
                                   "default",
                                   "least_slack",
                                   "reason"};

// Quotes a field only when it holds a comma, quote, CR or LF, and doubles any quote inside. So a,b
// becomes "a,b" and 5" becomes "5""".
QString CsvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
      !text.contains(u'\r')) {
    return text;
  }
  return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// One CSV record: version and record type, then the named fields in the
// header's order, the others empty.
QString CsvRecord(const QString& record, const std::map<QString, QString>& fields) {
  // The first two fields fill the header's version and record columns, which are not part of
  // kCsvColumns.
  QStringList all{QString::number(kFormatVersion), record};
  for (const char* column : kCsvColumns) {
    const auto field = fields.find(QLatin1StringView(column));
    all.append(field == fields.end() ? QString() : CsvField(field->second));
  }
  // Each record ends with CRLF, as RFC 4180 lays out.
  return all.join(u',') + QStringLiteral("\r\n");
}

// For a target, writes a summary record, cluster records, left_out records, top_folder records and
// advice records, in that order. For the total, the types get the total_ prefix, target and path
// stay empty, and no left_out records are written.
QString CsvRecords(const Result& result, bool total) {
  const QString prefix = total ? QStringLiteral("total_") : QString();
  const QString given =
      total ? QString() : CsvPathText(platform::ArgumentBytes(result.target.given));
  const QString path = total ? QString() : CsvPathText(result.target.hostPath);
  // CSV writes booleans as 1 and 0, where JSON writes true and false.
  const auto one = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
  QString out = CsvRecord(
      total ? QStringLiteral("total") : QStringLiteral("summary"),
      {{QStringLiteral("target"), given},
       {QStringLiteral("path"), path},
       {QStringLiteral("files"), QString::number(result.found)},
       {QStringLiteral("distinct_files"), QString::number(result.files)},
       {QStringLiteral("net_bytes"), ToDecimal(result.netBytes)},
       {QStringLiteral("real_bytes"), result.realBytes ? ToDecimal(*result.realBytes) : QString()},
       {QStringLiteral("volume_cluster_bytes"),
        result.volumeClusterBytes == 0 ? QString() : QString::number(result.volumeClusterBytes)},
       {QStringLiteral("band"),
        OwnCluster(result) == nullptr ? QString() : QString::number(VerdictBand(result))}});
  for (const ClusterTotal& cluster : result.clusters) {
    out += CsvRecord(prefix + QStringLiteral("cluster"),
                     {{QStringLiteral("target"), given},
                      {QStringLiteral("path"), path},
                      {QStringLiteral("cluster_bytes"), QString::number(cluster.clusterBytes)},
                      {QStringLiteral("allocated_bytes"), ToDecimal(cluster.allocatedBytes)},
                      {QStringLiteral("slack_bytes"), ToDecimal(SlackBytes(result, cluster))},
                      {QStringLiteral("slack_percent"), Percent(SlackPercent(result, cluster))},
                      {QStringLiteral("own"), one(cluster.own)}});
  }
  if (!total) {
    for (const LeftOutFolder& folder : result.leftOut) {
      out += CsvRecord(QStringLiteral("left_out"),
                       {{QStringLiteral("target"), given},
                        {QStringLiteral("path"), CsvPathText(folder.hostPath)},
                        {QStringLiteral("reason"), folder.reason}});
    }
  }
  for (const FolderSlack& folder : result.topFolders) {
    out += CsvRecord(prefix + QStringLiteral("top_folder"),
                     {{QStringLiteral("target"), given},
                      {QStringLiteral("path"), CsvPathText(folder.hostPath)},
                      {QStringLiteral("files"), QString::number(folder.files)},
                      {QStringLiteral("net_bytes"), ToDecimal(folder.netBytes)},
                      {QStringLiteral("cluster_bytes"), QString::number(result.topClusterBytes)},
                      {QStringLiteral("slack_bytes"), ToDecimal(folder.slackBytes)}});
  }
  if (result.advice) {
    // Computed once for all rows; least_slack is 1 on each row whose size equals it, and default
    // is 1 where the size equals the advice's default.
    const std::uint64_t least = LeastSlackClusterBytes(result);
    for (const AdviceRow& row : result.advice->clusters) {
      out += CsvRecord(
          prefix + QStringLiteral("advice"),
          {{QStringLiteral("target"), given},
           {QStringLiteral("path"), path},
           {QStringLiteral("cluster_bytes"), QString::number(row.clusterBytes)},
           {QStringLiteral("allocated_bytes"), ToDecimal(row.allocatedBytes)},
           {QStringLiteral("slack_bytes"), ToDecimal(SlackBytes(result, row))},
           {QStringLiteral("slack_percent"), Percent(SlackPercent(result, row))},
           {QStringLiteral("folder_bytes"),
            row.folderBytes ? ToDecimal(*row.folderBytes) : QString()},
           {QStringLiteral("file_system"), FileSystemName(result.advice->fileSystem)},
           {QStringLiteral("volume_bytes"), QString::number(result.advice->volumeBytes)},
           {QStringLiteral("default"), one(row.clusterBytes == result.advice->defaultClusterBytes)},
           {QStringLiteral("least_slack"), one(row.clusterBytes == least)}});
    }
  }
  return out;
}

}  // namespace

// Target objects are indented four spaces and their fields six. The total is a member of the top
// object, so its fields sit at four. With no results, targets is written as [] and the text ends
// with a line feed.
QString JsonOutput(const std::vector<Result>& results, const std::optional<Result>& total) {
  QStringList targets;
  for (const Result& result : results) {
    targets.append(QStringLiteral("    ") + JsonTarget(result, QStringLiteral("      "), false));
  }
  QString out =
      QStringLiteral("{\n  \"format\": \"clustomat-report\",\n  \"version\": %1,\n")
          .arg(kFormatVersion) +
      QStringLiteral("  \"targets\": [") +
      (targets.isEmpty() ? QString()
                         : u'\n' + targets.join(QStringLiteral(",\n")) + QStringLiteral("\n  ")) +
      u']';
  if (total)
    out += QStringLiteral(",\n  \"total\": ") + JsonTarget(*total, QStringLiteral("    "), true);
  return out + QStringLiteral("\n}\n");
}

// The header comes first, so even an empty list of results gives one line, plus the total's
// records when a total is given.
QString CsvOutput(const std::vector<Result>& results, const std::optional<Result>& total) {
  QStringList header{QStringLiteral("version"), QStringLiteral("record")};
  for (const char* column : kCsvColumns) header.append(QLatin1StringView(column));
  QString out = header.join(u',') + QStringLiteral("\r\n");
  for (const Result& result : results) out += CsvRecords(result, false);
  if (total) out += CsvRecords(*total, true);
  return out;
}

}  // namespace report
