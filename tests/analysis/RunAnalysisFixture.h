#pragma once

#include "EngineFixtures.h"
#include "analysis/ClusterProbe.h"
#include "analysis/common.h"
#include "platform/MessageBox.h"
#include "support/RecordingView.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

using testsupport::RecordingView;

// Whether a run has completed in this process: Bewertung stays usable after
// an aborted run only then.
inline bool runCompletedInThisProcess = false;

inline void RunAndNote(RecordingView& view, platform::FileSystem& fileSystem,
                       const analysis::ProbeSettings& settings) {
  common::RunAnalysis(view, fileSystem, settings);
  if (view.Status() == QStringLiteral("Analyse abgeschlossen")) runCompletedInThisProcess = true;
}

// Descriptors that point into `folder`, from /proc/self/fd.
inline int DescriptorsInto(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(folder, 0) == 0) ++count;
  }
  return count;
}

class RunAnalysisTest : public testing::Test {
 protected:
  RunAnalysisTest() : presenter_([this](const QString& text, platform::MessageIcon icon,
                                        const QString& caption) {
    messages_.append(text);
    icons_.push_back(icon);
    EXPECT_EQ(caption, QStringLiteral("Clustomat"));
  }) {
    UseSectors(8);
  }

  void UseSectors(std::int32_t sectors) {
    settings_.helperPath =
        drive_.AddRecordHelper("helper" + std::to_string(sectors), FreeSpaceRecord(sectors));
    settings_.timeout = std::chrono::milliseconds(5000);
    settings_.pollInterval = std::chrono::milliseconds(2);
  }
  void AddOnC(const std::string& relative, const QByteArray& content) {
    drive_.Tree().AddFile("c/" + relative, content);
  }
  void Run(Faults faults = {}) {
    FaultyFileSystem fs(drive_.CRoot(), std::move(faults));
    RunAndNote(view_, fs, settings_);
  }
  QStringList Captions() const {
    QStringList captions;
    for (int row = 0; row < 7; ++row) captions.append(view_.RowCaption(row));
    return captions;
  }

  DriveTree drive_;
  RecordingView view_;
  analysis::ProbeSettings settings_;
  QStringList messages_;
  std::vector<platform::MessageIcon> icons_;
  platform::ScopedMessagePresenter presenter_;
};

}  // namespace enginetest
