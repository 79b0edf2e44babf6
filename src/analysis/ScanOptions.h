#pragma once

namespace analysis {

// What a scan takes in beyond the window's defaults. The window's run uses
// the defaults; a program without a window may widen them.
struct ScanOptions {
  // Names beginning with "." are skipped with all below them unless set.
  bool includeDotNames = false;
  // Folders of other volumes (mount points, bind mounts) are not entered
  // unless set.
  bool crossVolumes = false;
};

}  // namespace analysis
