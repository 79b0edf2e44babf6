/*
 * Builds the set of programs the benchmark times and runs one of them. Candidates creates every
 * contender in a fixed order and records in `missing` those that cannot exist without an X server
 * or session bus. SelectContenders keeps the requested ones whose program is executable and turns
 * each requested skip into a note. RunContender adds the tree folder and the drive map to a copy
 * of a contender's arguments and environment, then hands it to RunChild.
 */
#include "Contenders.h"

#include <algorithm>

namespace bench {
namespace {

constexpr char kThreadsVariable[] = "CLUSTOMAT_THREADS";
constexpr char kAccessibilityVariable[] = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";

// Every caller except the three window ones leaves `environment` empty, so the child inherits the
// caller's environment apart from what RunContender changes.
Contender Make(std::string name, std::string description, ContenderKind kind, std::string program,
               std::vector<std::string> arguments, bool treeAsArgument,
               EnvironmentChanges environment = {}) {
  Contender contender;
  contender.name = std::move(name);
  contender.description = std::move(description);
  contender.kind = kind;
  contender.program = std::move(program);
  contender.arguments = std::move(arguments);
  contender.treeAsArgument = treeAsArgument;
  contender.environment = std::move(environment);
  return contender;
}

// The window on one platform, timed from the click on Start to the end.
Contender Window(const ContenderSetting& setting, std::string name, std::string description,
                 EnvironmentChanges environment) {
  // The window gets no arguments and treeAsArgument false because it finds the tree through drive
  // D: of the drive map that RunContender sets.
  Contender window = Make(std::move(name), std::move(description), ContenderKind::kAnalysis,
                          setting.binFolder + "/clustomat_window_bench", {}, false,
                          std::move(environment));
  window.timedInside = true;
  return window;
}

std::vector<Contender> Candidates(const ContenderSetting& setting,
                                  std::vector<std::pair<std::string, std::string>>& missing) {
  std::vector<Contender> all;
  // The engine is timed as the console program runs it: the same code path
  // as a user's run, process start and all.
  all.push_back(Make("engine", "clustomat-report --quiet, whole process", ContenderKind::kReport,
                     setting.binFolder + "/clustomat-report", {"--quiet"}, true));
  // The first list in the environment holds variables to set and the second holds names to remove,
  // as RunContender's use of `set` and `remove` shows.
  all.push_back(Make("engine-1", "clustomat-report --quiet with CLUSTOMAT_THREADS=1, whole process",
                     ContenderKind::kReport, setting.binFolder + "/clustomat-report", {"--quiet"},
                     true, {{{kThreadsVariable, "1"}}, {}}));
  all.push_back(Make("du", "du -s --apparent-size -b, whole process", ContenderKind::kDu, "du",
                     {"-s", "--apparent-size", "-b"}, true));
  all.push_back(Make("walker",
                     "our one-core walker (getdents64, one fstatat per file), whole process",
                     ContenderKind::kWalker, setting.binFolder + "/clustomat_walker", {}, true));
  // Builds floor-2 and floor-16 as the same walker program with "--threads 2" and "--threads 16",
  // in that order.
  for (const char* threads : {"2", "16"}) {
    all.push_back(Make(std::string("floor-") + threads,
                       std::string("the same walker on ") + threads +
                           " threads sharing one stack of folders (the floor), whole process",
                       ContenderKind::kWalker, setting.binFolder + "/clustomat_walker",
                       {"--threads", threads}, true));
  }

  const std::string timed = ", Start to \"Analyse abgeschlossen\"";
  // The offscreen window removes DISPLAY, the bus address and the accessibility switch, so it
  // cannot reach an X server or bridge through the caller's environment.
  all.push_back(Window(setting, "window", "the window offscreen" + timed,
                       {{{"QT_QPA_PLATFORM", "offscreen"}},
                        {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", kAccessibilityVariable}}));
  // A missing entry becomes a note only if SelectContenders finds its name among the requested
  // ones.
  if (setting.display.empty()) {
    missing.push_back({"window-x", "no X server"});
  } else {
    all.push_back(Window(setting, "window-x", "the window on Xvfb" + timed,
                         {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", setting.display}},
                          {"DBUS_SESSION_BUS_ADDRESS", kAccessibilityVariable}}));
  }
  if (setting.busAddress.empty()) {
    missing.push_back({"window-x-a11y", "no X server with a session bus"});
  } else {
    // Sets all four variables and removes none, which differs from the other two window
    // contenders.
    Contender bridged = Window(setting, "window-x-a11y",
                               "the window on Xvfb with the accessibility bridge on" + timed,
                               {{{"QT_QPA_PLATFORM", "xcb"},
                                 {"DISPLAY", setting.display},
                                 {"DBUS_SESSION_BUS_ADDRESS", setting.busAddress},
                                 {kAccessibilityVariable, "1"}},
                                {}});
    bridged.accessibilityBridge = true;
    all.push_back(std::move(bridged));
  }
  return all;
}

}  // namespace

const std::vector<std::string>& ContenderNames() {
  // Must list the names in the order Candidates adds them, because SelectContenders returns
  // contenders in Candidates' order.
  static const std::vector<std::string> names{"engine",   "engine-1", "du",
                                              "walker",   "floor-2",  "floor-16",
                                              "window",   "window-x", "window-x-a11y"};
  return names;
}

std::vector<Contender> SelectContenders(const ContenderSetting& setting,
                                        const std::vector<std::string>& names,
                                        std::vector<std::string>& notes) {
  // The search is linear over `names`. A name given twice still yields one contender, because the
  // loop runs over the candidates, not over `names`.
  auto wanted = [&names](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  std::vector<std::pair<std::string, std::string>> missing;
  std::vector<Contender> selected;
  // Moving out of the temporary vector is allowed because the range-for keeps it alive for the
  // whole loop.
  for (Contender& contender : Candidates(setting, missing)) {
    if (!wanted(contender.name)) continue;
    if (!IsExecutable(contender.program)) {
      missing.push_back({contender.name, contender.program + " not found"});
      continue;
    }
    selected.push_back(std::move(contender));
  }
  // Notes come in this order: display skips first, then missing programs, each in candidate order.
  for (const auto& [name, reason] : missing) {
    if (wanted(name)) notes.push_back(name + " skipped: " + reason);
  }
  return selected;
}

ChildResult RunContender(const Contender& contender, const std::string& root,
                         const std::string& scratch, const std::string& launcher) {
  // Works on copies so the contender stays reusable for repeated runs. The tree goes last, for
  // example "du -s --apparent-size -b ROOT".
  std::vector<std::string> arguments = contender.arguments;
  if (contender.treeAsArgument) arguments.push_back(root);
  EnvironmentChanges environment = contender.environment;
  // The program's own choice of threads unless the contender sets one: a
  // value inherited from the caller's shell would blur the comparison.
  environment.remove.push_back(kThreadsVariable);
  // du and the walker ignore it; the program's own runs take the tree as
  // drive D: and leave the helper's result file in C:.
  environment.set.push_back({"CLUSTOMAT_DRIVES", "C=" + scratch + ";D=" + root});
  return RunChild(contender.program, arguments, environment, launcher);
}

}  // namespace bench
