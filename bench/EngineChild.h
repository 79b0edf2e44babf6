#pragma once

// The engine's side of the benchmark: one analysis run in a process of its
// own, so that the process's peak memory is the engine's alone.
namespace bench {

// Analyses drive D: of the drive map in force as the window's Start does
// (forms::AnalysisSession), with a view that shows nothing, and writes its
// RunFigures to stdout.
// Needs a QCoreApplication. Returns the process's exit code: 0 when the run
// completed.
int RunEngineChild();

}  // namespace bench
