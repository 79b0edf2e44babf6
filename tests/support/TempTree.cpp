#include "support/TempTree.h"

#include <filesystem>
#include <fstream>

namespace testsupport {

namespace fs = std::filesystem;

TempTree::TempTree() : root_(dir_.path().toStdString()) {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

std::string TempTree::Path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void TempTree::AddFolder(const std::string& relative) { fs::create_directories(Path(relative)); }

void TempTree::AddFile(const std::string& relative, const QByteArray& content) {
  const fs::path path(Path(relative));
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.constData(), content.size());
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void TempTree::AddSparseFile(const std::string& relative, std::int64_t length) {
  AddFile(relative);
  fs::resize_file(Path(relative), static_cast<std::uintmax_t>(length));
}

void TempTree::AddSymlink(const std::string& relative, const std::string& target) {
  const fs::path path(Path(relative));
  fs::create_directories(path.parent_path());
  fs::create_symlink(target, path);
}

void TempTree::AddHardLink(const std::string& relative, const std::string& existing) {
  const fs::path path(Path(relative));
  fs::create_directories(path.parent_path());
  fs::create_hard_link(Path(existing), path);
}

}  // namespace testsupport
