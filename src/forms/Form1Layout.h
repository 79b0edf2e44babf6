#pragma once

#include <QString>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QWidget;

namespace forms {

class Banner;
class LayoutScale;
class ReportLabel;

// The main window's controls, as its layout tables place them. All are
// children of the window, which owns them.
struct Form1Controls {
  static constexpr int kRows = 7;

  QGroupBox* frame1 = nullptr;
  QLabel* label1 = nullptr;
  QComboBox* driveList = nullptr;
  // Indexed as the button group: 0 Start, 1 Ende, 2 Info, 3 Hilfe, 4 Bewertung.
  std::array<QPushButton*, 5> command1{};
  std::array<QLabel*, kRows> sizeLabels{};
  std::array<QProgressBar*, kRows> bars{};
  std::array<QLabel*, kRows> percentLabels{};
  QTimer* statusTimer = nullptr;
  QGroupBox* frame2 = nullptr;
  ReportLabel* reportLabel = nullptr;
  Banner* image1 = nullptr;
  Banner* image2 = nullptr;
  QStatusBar* statusBar = nullptr;
  QLabel* statusPanel = nullptr;
};

// Creates every control of the main window inside `window` (8445 x 4950
// twips of client area, fixed), at its place in twips laid out at `scale`,
// with its object name, initial settings, tab order (the report last) and
// the relations assistive technology reads (the status bar is the status
// line "Statuszeile", forms::MakeStatusLine). The controls inherit the
// window's font, but for the row captions, which get forms::CaptionFont.
// Texts set by the load handler are left empty; no signal is connected.
// The drive list holds the drives of the drive map in force.
Form1Controls BuildForm1Controls(QWidget& window, const LayoutScale& scale);

// Gives row `row` its size caption (such as "512 Byte"): the size label's
// text, and the names by which assistive technology announces the row's bar
// and percentage ("Verschnitt bei 512 Byte").
void SetRowSizeText(const Form1Controls& controls, int row, const QString& sizeText);

}  // namespace forms
