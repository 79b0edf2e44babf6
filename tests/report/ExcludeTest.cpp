// --exclude against GNU du on the same tree: the same files left out, for
// a walk and for an export of the tree alike.

#include "ProgramRunner.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using reporttest::FirstTarget;
using reporttest::ProgramRun;
using reporttest::RunProgram;
using testsupport::TempTree;

// Files and their bytes that du counts under `--exclude=pattern T`, run in
// `folder`; files -1 when du cannot be run.
struct Counted {
  std::int64_t files = -1;
  std::int64_t bytes = 0;
};

// Runs du from `folder` on the relative path T: -a lists files as well as folders and -b gives
// apparent sizes in bytes, so du's patterns see paths that begin with T. The program's walk sees
// the same paths when it starts from the same working folder.
Counted DuCounts(const QString& folder, const QString& pattern) {
  QProcess du;
  du.setWorkingDirectory(folder);
  du.start(QStringLiteral("du"), {QStringLiteral("-a"), QStringLiteral("-b"),
                                  QStringLiteral("--exclude=") + pattern, QStringLiteral("T")});
  Counted counted;
  // If du cannot be started, does not finish within waitForFinished's default wait, or exits
  // non-zero, the result keeps files at -1.
  if (!du.waitForFinished() || du.exitCode() != 0) return counted;
  counted.files = 0;
  // Each line of output is "size<TAB>path". Lines without a tab, such as the empty one after the
  // last newline, are skipped.
  for (const QByteArray& line : du.readAllStandardOutput().split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    if (tab < 0) continue;
    const QString path = folder + u'/' + QString::fromUtf8(line.mid(tab + 1));
    // With -a, du also prints each folder with its total. Those lines are dropped so that only
    // files are counted, and their bytes are not added twice.
    if (QFileInfo(path).isDir()) continue;
    ++counted.files;
    counted.bytes += line.left(tab).toLongLong();
  }
  return counted;
}

// The ncdu export of the folder `path` named `name`, written by hand.
QByteArray ExportOf(const QString& path, const QByteArray& name) {
  // A folder becomes an array whose first element names it, followed by its entries; a file is an
  // object with its name and apparent size. Names go in unescaped, so this holds only for names
  // JSON needs no escapes for, as the test's names are.
  QByteArray out = "[{\"name\":\"" + name + "\"}";
  for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    out += ',';
    if (entry.isDir()) {
      out += ExportOf(entry.filePath(), entry.fileName().toUtf8());
    } else {
      out += "{\"name\":\"" + entry.fileName().toUtf8() +
             "\",\"asize\":" + QByteArray::number(entry.size()) + '}';
    }
  }
  return out + ']';
}

TEST(ExcludeTest, PatternsLeaveOutWhatDuLeavesOut) {
  TempTree tree;
  for (const char* file : {"T/doc0/x", "T/doc0/sub/y", "T/a/doc0/z", "T/abc/xyz", "T/f",
                           "T/b/deep/doc0.txt", "T/a/b.tmp"}) {
    // Each file's size is its path length times 100. For example, "T/f" holds 300 bytes and
    // "T/a/b.tmp" holds 900.
    tree.AddFile(file, QByteArray(static_cast<int>(std::string(file).size()) * 100, 'x'));
  }
  const QString folder = QString::fromStdString(tree.Root());
  const QByteArray exportText =
      "[1,2,{\"progname\":\"ncdu\"}," + ExportOf(folder + QStringLiteral("/T"), "T") + "]";
  for (const char* pattern : {"doc0/*", "*/doc0", "T/doc0", "T", "doc0", "a*z", "T/a",
                              "a/doc0", "./T/a", "sub", "T/*", "*.tmp", "[ab]*", "deep/*.txt"}) {
    const QString text = QString::fromUtf8(pattern);
    const Counted du = DuCounts(folder, text);
    ASSERT_GE(du.files, 0) << "du cannot be run";
    const ProgramRun walk = RunProgram(
        {QStringLiteral("--json"), QStringLiteral("--exclude"), text, QStringLiteral("T")},
        {.workingFolder = folder});
    ASSERT_EQ(walk.exitCode, 0) << pattern << ": " << walk.err.toStdString();
    // The export is read from standard input with T as its root, so each pattern meets the same
    // names as in the walk, without the disk.
    const ProgramRun listing =
        RunProgram({QStringLiteral("--json"), QStringLiteral("--exclude"), text,
                    QStringLiteral("--from"), QStringLiteral("-")},
                   {.input = exportText});
    ASSERT_EQ(listing.exitCode, 0) << pattern << ": " << listing.err.toStdString();
    for (const ProgramRun* run : {&walk, &listing}) {
      const QJsonObject target = FirstTarget(*run);
      EXPECT_EQ(target.value(QStringLiteral("files")).toInteger(), du.files)
          << pattern << (run == &walk ? " (walk)" : " (export)");
      EXPECT_EQ(target.value(QStringLiteral("net_bytes")).toInteger(), du.bytes)
          << pattern << (run == &walk ? " (walk)" : " (export)");
    }
  }
}

}  // namespace
