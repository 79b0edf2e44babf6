// The manual pages against the program: every option of the manual is in
// --help and known to the program and the other way round, the CSV fields
// and the reason codes the program writes are the ones the manual lists.

#include "ProgramRunner.h"
#include "ReportFixtures.h"
#include "analysis/LeftOut.h"
#include "report/MachineOutput.h"
#include "report/Options.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>

namespace {

// A manual page and the language its --help is in.
struct Page {
  const char* path;  // below the source folder
  const char* options;
  const char* csv;
  const char* json;
  const char* language;
};

const Page kPages[] = {
    {"doc/clustomat-report.1", "OPTIONS", "CSV OUTPUT", "JSON OUTPUT", "C"},
    {"doc/de/clustomat-report.1", "OPTIONEN", "CSV\\-AUSGABE", "JSON\\-AUSGABE", "de_DE.UTF-8"},
};

QString ReadSource(const char* relative) {
  QFile file(QStringLiteral(CLUSTOMAT_SOURCE_DIR "/") + QString::fromLatin1(relative));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The lines of section `name` of a manual page, without its heading.
QStringList Section(const QString& page, const char* name) {
  const QString heading = QStringLiteral("\n.SH ") + QString::fromLatin1(name) + u'\n';
  const qsizetype start = page.indexOf(heading);
  if (start < 0) return {};
  const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
  return page.mid(start + heading.size(), end < 0 ? -1 : end - start - heading.size())
      .split(u'\n');
}

// Roff text as it reads: minus signs as hyphens, no font changes.
QString Plain(QString text) {
  text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
  text.remove(QRegularExpression(QStringLiteral(R"(\\f[BIRP])")));
  return text;
}

// The options named in `text`: "--" and words such as "-o" or "--output"
// (a value after "=" dropped); placeholders and a lone "-" are none.
std::set<QString> OptionsIn(const QString& text) {
  static const QRegularExpression option(QStringLiteral("^--?[a-z][a-z-]*$"));
  std::set<QString> options;
  for (QString word : Plain(text).split(QRegularExpression(QStringLiteral(R"([\s"|,]+)")),
                                        Qt::SkipEmptyParts)) {
    word = word.section(u'=', 0, 0);
    if (word == u"--" || option.match(word).hasMatch()) options.insert(word);
  }
  return options;
}

// The options of the manual's option list: those in each tag after .TP.
std::set<QString> ManualOptions(const QStringList& section) {
  std::set<QString> options;
  for (qsizetype i = 0; i + 1 < section.size(); ++i) {
    if (section[i] == u".TP") options.merge(OptionsIn(section[i + 1]));
  }
  return options;
}

// The options of --help: the first column of each line that begins with an
// option, up to the gap before its description.
std::set<QString> HelpOptions(const QString& help) {
  std::set<QString> options;
  for (const QString& line : help.split(u'\n')) {
    if (!line.startsWith(QStringLiteral("  -"))) continue;
    const qsizetype gap = line.indexOf(QStringLiteral("  "), 2);
    options.merge(OptionsIn(line.mid(2, gap < 0 ? -1 : gap - 2)));
  }
  return options;
}

std::string Joined(const std::set<QString>& options) {
  return QStringList(options.begin(), options.end()).join(u' ').toStdString();
}

TEST(ManualTest, OptionListsOfManualAndHelpAgree) {
  std::set<QString> first;
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.path);
    const QString text = ReadSource(page.path);
    ASSERT_FALSE(text.isEmpty()) << "cannot read " << page.path;
    const std::set<QString> manual = ManualOptions(Section(text, page.options));
    ASSERT_GT(manual.size(), 10u) << Joined(manual);

    const reporttest::ProgramRun help = reporttest::RunProgram(
        {QStringLiteral("--help")}, {.language = QString::fromLatin1(page.language)});
    ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_EQ(Joined(HelpOptions(help.out)), Joined(manual)) << "--help, then the manual";

    for (const QString& option : manual) {
      QString error;
      report::ParseArguments({option}, error);
      EXPECT_FALSE(error.contains(QStringLiteral("unbekannte Option")) ||
                   error.contains(QStringLiteral("unknown option")))
          << option.toStdString() << ": " << error.toStdString();
    }
    if (first.empty()) first = manual;
    EXPECT_EQ(Joined(manual), Joined(first)) << "the pages name different options";
  }
}

// One target with every field the output has: real bytes, an own cluster
// size, a folder left out, a ranking and advice.
report::Result EveryField() {
  report::Result result = reporttest::WorkedExample({4096}, 4096,
                                                    report::Tally::RealBytes::kMeasured);
  result.leftOut.push_back({"/home/anna/privat", QStringLiteral("permission_denied")});
  result.topClusterBytes = 4096;
  result.topFolders.push_back({"/home/anna", 3, 6000, 6288});
  result.advice = report::Advice{report::FileSystemKind::kExfat, std::uint64_t{64} << 30, 131072,
                                 {{512, 6144, 512}}};
  return result;
}

// The paragraph of each tag in `section`: the tag's first word, the text
// up to the next tag or paragraph.
std::map<QString, QString> TaggedParagraphs(const QStringList& section) {
  std::map<QString, QString> paragraphs;
  QString* current = nullptr;
  for (qsizetype i = 0; i < section.size(); ++i) {
    const QString& line = section[i];
    if (line == u".TP" && i + 1 < section.size()) {
      const QStringList tag = Plain(section[++i]).split(u' ', Qt::SkipEmptyParts);
      current = tag.size() > 1 ? &paragraphs[tag[1]] : nullptr;
    } else if (line.startsWith(QStringLiteral(".PP")) || line.startsWith(QStringLiteral(".SH"))) {
      current = nullptr;
    } else if (current != nullptr) {
      *current += Plain(line) + u' ';
    }
  }
  return paragraphs;
}

TEST(ManualTest, CsvFieldsAreThoseTheManualLists) {
  const QString csv = report::CsvOutput({EveryField()});
  const QStringList records = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  const QStringList columns = records.first().split(u',');
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.path);
    const QStringList section = Section(ReadSource(page.path), page.csv);
    ASSERT_FALSE(section.isEmpty());
    // The header stands in the manual broken after commas.
    const qsizetype nf = section.indexOf(QStringLiteral(".nf"));
    const qsizetype fi = section.indexOf(QStringLiteral(".fi"));
    ASSERT_TRUE(nf >= 0 && fi > nf);
    EXPECT_EQ(section.mid(nf + 1, fi - nf - 1).join(QString()), records.first());

    const std::map<QString, QString> paragraphs = TaggedParagraphs(section);
    for (const QString& record : records.mid(1)) {
      const QStringList fields = record.split(u',');
      const QString kind = fields.value(1);
      const auto paragraph = paragraphs.find(kind);
      ASSERT_NE(paragraph, paragraphs.end()) << kind.toStdString();
      for (qsizetype i = 2; i < fields.size(); ++i) {
        if (fields[i].isEmpty()) continue;
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(columns.value(i)));
        EXPECT_TRUE(word.match(paragraph->second).hasMatch())
            << kind.toStdString() << " does not name " << columns.value(i).toStdString();
      }
    }
  }
}

TEST(ManualTest, ReasonCodesAreListed) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.path);
    const std::map<QString, QString> json =
        TaggedParagraphs(Section(ReadSource(page.path), page.json));
    const auto leftOut = json.find(QStringLiteral("left_out"));
    ASSERT_NE(leftOut, json.end());
    for (const int error : {EACCES, EPERM, ENOENT, ENOTDIR, ELOOP, EXDEV, ENAMETOOLONG, EIO,
                            ENOMEM, EMFILE, ENFILE, ESTALE, analysis::kFolderChanged}) {
      const QString code = QString::fromStdString(analysis::ReasonCode(error));
      EXPECT_TRUE(leftOut->second.contains(code)) << code.toStdString();
    }
    EXPECT_TRUE(leftOut->second.contains(QLatin1StringView(report::kUnreadableInExport)));
    EXPECT_TRUE(leftOut->second.contains(QStringLiteral("system_error_")));
  }
}

}  // namespace
