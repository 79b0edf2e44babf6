#pragma once

#include "report/Result.h"

#include <QString>

#include <optional>

namespace report {

// The folder an argument names. A drive designator ("C:", "d:", also with a
// trailing backslash or slash) is looked up in the drive map in force, as
// the window does; anything else is a host folder, relative to the current
// folder, with the links in it resolved, named by the bytes that
// platform::ArgumentBytes gives for `argument`. Returns nothing with `error`
// set to a message for the user when the drive is not mapped or the folder
// does not exist, is no folder or refuses the lookup.
std::optional<Target> ResolveTarget(const QString& argument, QString& error);

}  // namespace report
