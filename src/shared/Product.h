#pragma once

// The program's name, version and the maker's addresses, in one place.
namespace product {

inline constexpr char kName[] = "Clustomat";
// The window title of the program and the caption of its message boxes.
inline constexpr char kTitle[] = "Clustomat";

// Version 1.0, revision 26, from the build (project version in CMakeLists).
inline constexpr int kVersionMajor = CLUSTOMAT_VERSION_MAJOR;
inline constexpr int kVersionMinor = CLUSTOMAT_VERSION_MINOR;
inline constexpr int kVersionRevision = CLUSTOMAT_VERSION_REVISION;

// Web addresses are bare host names, as the shell takes them.
inline constexpr char kMakerHost[] = "www.kelterwerk.example";
inline constexpr char kMagazineHost[] = "www.brunnhall.example";
inline constexpr char kSupportMail[] = "support@kelterwerk.example";

}  // namespace product
