/*
 * Keeps a long list of paths compactly. Each name sits behind a length prefix in an arena of
 * fixed-size chunks, and each folder is a parent link up to a root. Each entry is an arena offset,
 * and consecutive entries of one folder share a run. Append stores the name and opens a run when
 * the folder changes. At finds the run by binary search and composes the path by climbing to the
 * root, while Cursor follows the runs step by step.
 */
#include "analysis/PathList.h"

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cstring>

namespace analysis {

namespace {

// 256 KiB chunks: small enough that an almost empty list costs little, large
// enough that the chunk table stays tiny. 32-bit offsets reach 16384 chunks.
constexpr std::uint32_t kChunkBits = 18;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::size_t kMaxChunks = std::size_t{1} << (32 - kChunkBits);

// Host names are at most a few hundred bytes; a length below 255 takes one
// prefix byte, anything up to this limit three.
constexpr std::size_t kMaxNameLength = 65535;
// The mark is itself a length one byte could hold, so a name of exactly 255 bytes also takes the
// three-byte form.
constexpr unsigned char kLongNameMark = 255;

constexpr int kSubscriptOutOfRange = 9;
constexpr int kOutOfMemory = 7;

}  // namespace

PathList::Cursor::Cursor(const PathList& list) : list_(list) {}

PathList::Cursor::Cursor(const PathList& list, std::int64_t next) : list_(list) {
  if (next <= 1 || list.runs_.empty()) return;
  // Stand on entry next - 1, inside its run, as Next() would have left it.
  index_ = std::min(next - 1, list.UpperBound());
  // Example: with runs starting at 0 and 3 and next 5, index_ is 4, position is 3, the run is 1
  // and runEnd_ is UpperBound().
  run_ = list.RunOf(static_cast<std::uint32_t>(index_ - 1));
  runEnd_ = run_ + 1 < list.runs_.size() ? static_cast<std::int64_t>(list.runs_[run_ + 1].first)
                                         : list.UpperBound();
  folder_ = list.runs_[run_].folder;
}

bool PathList::Cursor::Next() {
  if (index_ >= list_.UpperBound()) return false;
  ++index_;
  // runEnd_ is the 1-based index of the run's last entry, which equals the next run's 0-based
  // first: with runs at 0 and 3, entry 4 moves on to run 1.
  if (index_ > runEnd_) {
    // On the first step run_ stays 0, since the default runEnd_ of 0 only marks that no run was
    // entered yet.
    if (index_ > 1) ++run_;
    const auto& runs = list_.runs_;
    runEnd_ = run_ + 1 < runs.size() ? static_cast<std::int64_t>(runs[run_ + 1].first)
                                     : list_.UpperBound();
    folder_ = runs[run_].folder;
  }
  return true;
}

std::string_view PathList::Cursor::HostName() const {
  return list_.NameAt(list_.offsets_[static_cast<std::size_t>(index_ - 1)]);
}

const unsigned char* PathList::Cursor::Record() const {
  const std::string_view name = HostName();
  // StoreName writes the record right after the name, so the name's end is where the record
  // starts.
  return reinterpret_cast<const unsigned char*>(name.data() + name.size());
}

PathList::PathList() = default;

void PathList::Reset() { *this = PathList(); }

QString PathList::At(std::int64_t index) const {
  if (index < 0 || index > UpperBound()) {
    throw platform::RuntimeError(kSubscriptOutOfRange, QString::number(index));
  }
  if (index == 0) return {};
  const auto position = static_cast<std::uint32_t>(index - 1);
  return EntryWinPath(runs_[RunOf(position)].folder, NameAt(offsets_[position]));
}

std::size_t PathList::RunOf(std::uint32_t position) const {
  // This finds the first run starting after `position`, and the one before it holds the entry.
  // From the first Append on, runs_[0].first is 0, so that run exists for any position below
  // UpperBound().
  const auto run = std::upper_bound(runs_.begin(), runs_.end(), position,
                                    [](std::uint32_t p, const Run& r) { return p < r.first; });
  return static_cast<std::size_t>(std::prev(run) - runs_.begin());
}

PathList::FolderId PathList::AddRoot(std::string hostPath, QString winPrefix) {
  // Keeps every FolderId below kNoParent, so no id can be taken for the no-parent mark.
  if (folders_.size() >= kNoParent) throw platform::RuntimeError(kOutOfMemory);
  roots_.push_back({std::move(hostPath), std::move(winPrefix)});
  folders_.push_back({kNoParent, static_cast<std::uint32_t>(roots_.size() - 1), 0});
  return static_cast<FolderId>(folders_.size() - 1);
}

PathList::FolderId PathList::AddFolder(FolderId parent, std::string_view hostName) {
  if (folders_.size() >= kNoParent) throw platform::RuntimeError(kOutOfMemory);
  folders_.push_back({parent, StoreName(hostName), folders_[parent].depth + 1});
  return static_cast<FolderId>(folders_.size() - 1);
}

void PathList::Append(FolderId folder, std::string_view hostName, std::string_view record) {
  if (offsets_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw platform::RuntimeError(kOutOfMemory);
  }
  const std::uint32_t offset = StoreName(hostName, record);
  // A folder appended in several stretches gets one run per stretch; RunOf only needs the runs to
  // be in entry order.
  if (runs_.empty() || runs_.back().folder != folder) {
    runs_.push_back({static_cast<std::uint32_t>(offsets_.size()), folder});
  }
  offsets_.push_back(offset);
}

void PathList::SetFolderStamp(FolderId folder, const platform::FolderStamp& stamp) {
  // Growing to cover all folders added so far saves a resize per folder. The slots in between stay
  // value-initialized, which StampOf reads as no stamp.
  if (folder >= stamps_.size()) stamps_.resize(folders_.size());
  stamps_[folder] = stamp;
}

std::string PathList::FolderHostPath(FolderId folder) const {
  std::string path;
  BuildHostPath(folder, path);
  return path;
}

QString PathList::FolderWinPath(FolderId folder) const {
  const Folder& record = folders_[folder];
  if (record.parent == kNoParent) return roots_[record.name].winPrefix;
  return EntryWinPath(record.parent, NameAt(record.name));
}

QString PathList::EntryWinPath(FolderId folder, std::string_view hostName) const {
  QString path;
  AppendFolderPrefix(folder, path);
  path += platform::HostNameToWin(hostName);
  return path;
}

std::uint32_t PathList::StoreName(std::string_view hostName, std::string_view record) {
  if (hostName.size() > kMaxNameLength) {
    throw platform::RuntimeError(platform::kBadFileName,
                                 QString::fromUtf8(hostName.substr(0, 64)));
  }
  const std::uint32_t prefix = hostName.size() < kLongNameMark ? 1 : 3;
  const auto needed = prefix + static_cast<std::uint32_t>(hostName.size()) +
                      static_cast<std::uint32_t>(record.size());
  // An entry never straddles chunks: at most 3 + 65535 name bytes and a short record fit in a
  // fresh 262144-byte chunk, so the tail of a full chunk stays unused.
  if (chunks_.empty() || chunkUsed_ + needed > kChunkSize) {
    if (chunks_.size() >= kMaxChunks) throw platform::RuntimeError(kOutOfMemory);
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
    // A list that outgrew its first chunk fills the next ones end to end:
    // backing such a chunk in one call costs less than a fault for each of
    // its pages. The first is left to fill page by page, so that a small
    // list stays small.
    if (chunks_.size() > 1) platform::BackForWriting(chunks_.back().get(), kChunkSize);
    chunkUsed_ = 0;
  }
  // Example: chunk index 2 with 100 bytes used gives 2 × 262144 + 100 = 524388.
  const auto offset = static_cast<std::uint32_t>(((chunks_.size() - 1) << kChunkBits) + chunkUsed_);
  auto* out = reinterpret_cast<unsigned char*>(chunks_.back().get() + chunkUsed_);
  if (prefix == 1) {
    out[0] = static_cast<unsigned char>(hostName.size());
  } else {
    out[0] = kLongNameMark;
    // The low byte comes first: a length of 300 (0x12C) is stored as 255, 0x2C, 0x01.
    out[1] = static_cast<unsigned char>(hostName.size() & 0xFF);
    out[2] = static_cast<unsigned char>(hostName.size() >> 8);
  }
  if (!hostName.empty()) std::memcpy(out + prefix, hostName.data(), hostName.size());
  if (!record.empty()) std::memcpy(out + prefix + hostName.size(), record.data(), record.size());
  chunkUsed_ += needed;
  return offset;
}

std::string_view PathList::NameAt(std::uint32_t offset) const {
  const auto* in = reinterpret_cast<const unsigned char*>(chunks_[offset >> kChunkBits].get() +
                                                          (offset & (kChunkSize - 1)));
  if (in[0] != kLongNameMark) return {reinterpret_cast<const char*>(in + 1), in[0]};
  const std::size_t length = in[1] | (std::size_t{in[2]} << 8);
  return {reinterpret_cast<const char*>(in + 3), length};
}

const PathList::Root& PathList::PathFromRoot(FolderId folder, std::vector<FolderId>& below) const {
  below.clear();
  while (folders_[folder].parent != kNoParent) {
    below.push_back(folder);
    folder = folders_[folder].parent;
  }
  // The list is reversed so callers append names from the root's child downward.
  std::reverse(below.begin(), below.end());
  return roots_[folders_[folder].name];
}

void PathList::AppendFolderPrefix(FolderId folder, QString& out) const {
  std::vector<FolderId> below;
  out += PathFromRoot(folder, below).winPrefix;
  for (const FolderId each : below) {
    out += platform::HostNameToWin(NameAt(folders_[each].name));
    // Each folder name is followed by a backslash, so the entry's name can follow directly.
    out += QLatin1Char('\\');
  }
}

void PathList::BuildHostPath(FolderId folder, std::string& out) const {
  std::vector<FolderId> below;
  out = PathFromRoot(folder, below).hostPath;
  for (const FolderId each : below) {
    // This avoids a double slash after a root of "/" or one given with a trailing slash: "/" and
    // "a" give "/a".
    if (out.empty() || out.back() != '/') out += '/';
    out += NameAt(folders_[each].name);
  }
}

}  // namespace analysis
