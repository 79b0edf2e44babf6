#include "BenchTree.h"

#include <cmath>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr int kMarkerFormat = 2;
constexpr std::int64_t kFanOut = 8;
// Every 32nd folder and every 53rd file get a dot-name: with the folders
// below them, about a tenth of the files lie where the program's scan does
// not look.
constexpr std::int64_t kDotFolderEvery = 32;
constexpr std::int64_t kDotFileEvery = 53;
constexpr const char* kExtensions[] = {"txt", "jpg", "dll", "htm", "doc", "exe", "ini", "png"};

using FolderVisitor = std::function<void(std::size_t parent, std::string_view name, bool seen)>;
using FileVisitor =
    std::function<void(std::size_t folder, std::string_view name, std::uint64_t length, bool seen)>;

fs::path MarkerPath(const fs::path& location) { return location / "bench-tree.marker"; }

std::map<std::string, std::string> ReadMarker(const fs::path& location) {
  std::map<std::string, std::string> values;
  std::ifstream in(MarkerPath(location));
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

void WriteMarker(const fs::path& location, const TreeParameters& parameters,
                 const TreeTotals* totals) {
  std::ofstream out(MarkerPath(location), std::ios::trunc);
  out << "format=" << kMarkerFormat << "\n"
      << "files=" << parameters.files << "\n"
      << "folders=" << parameters.folders << "\n"
      << "seed=" << parameters.seed << "\n";
  if (totals != nullptr) {
    out << "visible_files=" << totals->files << "\n"
        << "visible_folders=" << totals->folders << "\n"
        << "all_net=" << totals->allNetBytes << "\n"
        << "net=" << totals->netBytes << "\n";
    out << "state=complete\n";
  } else {
    out << "state=building\n";
  }
  if (!out) throw std::runtime_error("cannot write " + MarkerPath(location).string());
}

bool Matches(const std::map<std::string, std::string>& marker, const TreeParameters& parameters) {
  auto is = [&marker](const char* key, const std::string& value) {
    const auto found = marker.find(key);
    return found != marker.end() && found->second == value;
  };
  return is("format", std::to_string(kMarkerFormat)) && is("state", "complete") &&
         is("files", std::to_string(parameters.files)) &&
         is("folders", std::to_string(parameters.folders)) &&
         is("seed", std::to_string(parameters.seed));
}

TreeTotals TotalsFromMarker(const std::map<std::string, std::string>& marker,
                            const TreeParameters& parameters) {
  TreeTotals totals;
  totals.files = std::stoll(marker.at("visible_files"));
  totals.folders = std::stoll(marker.at("visible_folders"));
  totals.netBytes = std::stoull(marker.at("net"));
  totals.allFiles = parameters.files;
  totals.allNetBytes = std::stoull(marker.at("all_net"));
  return totals;
}

// Mostly small files, as on a system drive; the few huge ones reach past
// 4 GiB so that 64-bit lengths are exercised.
std::uint64_t DrawLength(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double kind = unit(random);
  auto logUniform = [&](double low, double high) {
    return static_cast<std::uint64_t>(std::exp(std::log(low) + unit(random) * (std::log(high) - std::log(low))));
  };
  if (kind < 0.0005) return logUniform(100.0 * (1 << 20), 5.0 * (1ull << 30));
  if (kind < 0.12) return logUniform(100.0 * 1024, 10.0 * (1 << 20));
  if (kind < 0.19) return 0;
  return std::uniform_int_distribution<std::uint64_t>(1, 16384)(random);
}

void CreateSparseFile(const fs::path& path, std::uint64_t length) {
  {
    std::ofstream create(path, std::ios::binary | std::ios::trunc);
    if (!create) throw std::runtime_error("cannot create " + path.string());
  }
  if (length != 0) fs::resize_file(path, length);
}

// Calls `folder` for folders 1..folders (each after its parent, folder 0
// being the root) and then `file` for every file, in the order the
// generator creates them; `seen` tells whether the program's scan sees the
// entry: no dot-name on it nor on a folder above it. The same parameters
// give the same calls, so the figures of a tree built earlier can be worked
// out again without reading it.
void LayOut(const TreeParameters& parameters, const FolderVisitor& folder,
            const FileVisitor& file) {
  // Folder i (1..folders) lies in folder (i - 1) / kFanOut; folder 0 is the
  // root. With a fan-out of 8, 10,000 folders nest five levels deep.
  std::vector<bool> seen;
  seen.reserve(static_cast<std::size_t>(parameters.folders) + 1);
  seen.push_back(true);
  char name[64];
  for (std::int64_t i = 1; i <= parameters.folders; ++i) {
    const bool dotName = i % kDotFolderEvery == 0;
    std::snprintf(name, sizeof name, "%sOrdner_%05lld", dotName ? "." : "",
                  static_cast<long long>(i));
    const auto parent = static_cast<std::size_t>((i - 1) / kFanOut);
    seen.push_back(seen[parent] && !dotName);
    folder(parent, name, seen.back());
  }

  std::mt19937_64 random(parameters.seed);
  std::uniform_int_distribution<std::size_t> pickFolder(0, seen.size() - 1);
  for (std::int64_t j = 1; j <= parameters.files; ++j) {
    const std::uint64_t length = DrawLength(random);
    const std::size_t in = pickFolder(random);
    const bool dotName = j % kDotFileEvery == 0;
    std::snprintf(name, sizeof name, "%sDatei_%07lld.%s", dotName ? "." : "",
                  static_cast<long long>(j), kExtensions[j % std::size(kExtensions)]);
    file(in, name, length, seen[in] && !dotName);
  }
}

TreeTotals Build(const fs::path& tree, const TreeParameters& parameters) {
  std::vector<fs::path> folders{tree};
  folders.reserve(static_cast<std::size_t>(parameters.folders) + 1);
  fs::create_directories(tree);
  TreeTotals totals;
  LayOut(
      parameters,
      [&](std::size_t parent, std::string_view name, bool seen) {
        folders.push_back(folders[parent] / name);
        if (seen) totals.folders += 1;
        fs::create_directory(folders.back());
      },
      [&](std::size_t folder, std::string_view name, std::uint64_t length, bool seen) {
        CreateSparseFile(folders[folder] / name, length);
        totals.allFiles += 1;
        totals.allNetBytes += length;
        if (totals.allFiles % 100000 == 0) {
          std::fprintf(stderr, "  %lld files written\n", static_cast<long long>(totals.allFiles));
        }
        if (!seen) return;
        totals.files += 1;
        totals.netBytes += length;
      });
  return totals;
}

}  // namespace

ModelledAllocation ModelAllocation(const TreeParameters& parameters, analysis::VolumeFormat format,
                                   std::uint64_t clusterBytes) {
  ModelledAllocation allocation;
  // Entry units per folder, each folder's own ones from the start; -1 marks
  // a folder the scan does not enter.
  std::vector<std::int64_t> units{analysis::FolderOwnUnits(format, true)};
  units.reserve(static_cast<std::size_t>(parameters.folders) + 1);
  LayOut(
      parameters,
      [&](std::size_t parent, std::string_view name, bool seen) {
        if (!seen) {
          units.push_back(-1);
          return;
        }
        units[parent] += analysis::EntryUnits(format, name);
        units.push_back(analysis::FolderOwnUnits(format, false));
      },
      [&](std::size_t folder, std::string_view name, std::uint64_t length, bool seen) {
        if (!seen) return;
        units[folder] += analysis::EntryUnits(format, name);
        allocation.files += analysis::FileBytes(format, static_cast<std::int64_t>(length),
                                                analysis::NameUnits(name), clusterBytes);
      });
  for (const std::int64_t folderUnits : units) {
    if (folderUnits >= 0) {
      allocation.folders +=
          analysis::FolderBytes(format, static_cast<std::uint64_t>(folderUnits), clusterBytes);
    }
  }
  return allocation;
}

PreparedTree PrepareTree(const std::string& location, const TreeParameters& parameters) {
  const fs::path base(location);
  const fs::path tree = base / "tree";
  PreparedTree result;
  result.root = tree.string();

  const bool hasMarker = fs::exists(MarkerPath(base));
  if (fs::exists(base) && !fs::is_empty(base) && !hasMarker) {
    throw std::runtime_error(location +
                             " exists and is no benchmark folder; choose another with --dir");
  }
  fs::create_directories(base / "scratch");
  fs::create_directories(base / "empty");

  if (hasMarker) {
    const auto marker = ReadMarker(base);
    if (Matches(marker, parameters) && fs::is_directory(tree)) {
      result.totals = TotalsFromMarker(marker, parameters);
      result.reused = true;
      return result;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  // The marker is written before the tree, so that an interrupted build is
  // recognised as ours and replaced by the next run.
  WriteMarker(base, parameters, nullptr);
  fs::remove_all(tree);
  result.totals = Build(tree, parameters);
  WriteMarker(base, parameters, &result.totals);
  result.secondsToBuild =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace bench
