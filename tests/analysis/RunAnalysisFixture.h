#pragma once

#include "EngineFixtures.h"
#include "analysis/ClusterProbe.h"
#include "forms/AnalysisSession.h"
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
    session_.Run(view_, fs, settings_);
  }
  QStringList Captions() const {
    QStringList captions;
    for (int row = 0; row < 7; ++row) captions.append(view_.RowCaption(row));
    return captions;
  }

  DriveTree drive_;
  RecordingView view_;
  // The window's side of the runs: each test starts with no run completed.
  forms::AnalysisSession session_;
  analysis::ProbeSettings settings_;
  QStringList messages_;
  std::vector<platform::MessageIcon> icons_;
  platform::ScopedMessagePresenter presenter_;
};

}  // namespace enginetest
