#pragma once

#include "ChildProcess.h"

#include <string>
#include <vector>

// The programs the benchmark times against each other, each as a whole
// process on the same tree.
namespace bench {

enum class ContenderKind {
  // Reports RunFigures: the window driver.
  kAnalysis,
  // du -s --apparent-size -b: prints the byte total and the folder.
  kDu,
  // clustomat_walker, on one thread or several: prints "files=N bytes=M".
  kWalker,
  // clustomat-report --quiet (the engine): prints the program's report.
  kReport,
};

struct Contender {
  // The name --only takes.
  std::string name;
  // One line for the output: what is timed.
  std::string description;
  ContenderKind kind = ContenderKind::kAnalysis;
  std::string program;
  // Arguments before the tree's folder; the window finds it through the
  // drive map instead.
  std::vector<std::string> arguments;
  bool treeAsArgument = false;
  EnvironmentChanges environment;
  // True when the timed figure is the child's own "Start to done", false
  // when it is the whole process.
  bool timedInside = false;
  // True for the window timed with the accessibility bridge on; the others
  // must run without one.
  bool accessibilityBridge = false;
};

// Where the contenders' programs are and what they run on.
struct ContenderSetting {
  // The folder of the benchmark, the walker, the window driver and the
  // console program.
  std::string binFolder;
  // ":N" of a running X server, or empty.
  std::string display;
  // A session bus's address, or empty.
  std::string busAddress;
};

// The names of all contenders, in the order they are listed.
const std::vector<std::string>& ContenderNames();

// The contenders named in `names` that can run here, in the order of
// ContenderNames, and in `notes` one line for each that cannot (a missing
// program, no display).
std::vector<Contender> SelectContenders(const ContenderSetting& setting,
                                        const std::vector<std::string>& names,
                                        std::vector<std::string>& notes);

// Runs `contender` once on the tree in `root` through `launcher` (see
// RunChild); the program's drive C: (for the cluster-size helper's file) is
// `scratch`.
ChildResult RunContender(const Contender& contender, const std::string& root,
                         const std::string& scratch, const std::string& launcher);

}  // namespace bench
