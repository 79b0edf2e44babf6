#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {

// Starts the program at the Windows path `program` with `arguments` as
// separate items, never through a shell, without a window and without
// waiting for it. Returns the new process's id. Throws RuntimeError(53)
// when the program is missing, not an executable file, or cannot be
// started; a path that cannot be mapped fails as DriveMap::ToHostPath does.
std::int64_t StartProgram(const QString& program, const QStringList& arguments);

// True while the process `pid` (as StartProgram returned it) still runs;
// false once it has ended, also while it waits as a zombie to be reaped, and
// for a pid of 0 or below.
bool ProgramRunning(std::int64_t pid);

}  // namespace platform
