#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;
class QFrame;
class QPushButton;

// The info dialog: program, version, maker, terms of use, and buttons to the
// maker's pages and support address. A top-level tool window without a
// parent or owner, not modal and kept out of the taskbar, that still counts
// as a window of the program: the program keeps running while it is open.
// Closing it hides it; QZSAMMLUNG::ShowInfo keeps the one instance and runs
// Load before each showing after a close.
class InfoFormFreeware : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and its controls; the title and the info text are set
  // by Load. The caller owns the window.
  InfoFormFreeware();

  // The load step: places the window (top-left corner of its screen on small
  // screens, centred otherwise), sets the title and composes the info text
  // with the current year. Call before showing.
  void Load();

  // The info text as composed by the last Load, with a carriage return (13)
  // for each line break; empty before the first Load.
  const QString& InfoText() const { return infoText_; }

  // Click on the button with `index`: 0 mails the support address, 1 opens
  // the maker's site, 3 closes the window, 4 opens the page about the maker;
  // any other index does nothing. An error is shown in a message box.
  void BtnClick(std::int16_t index);

  // Click on the banner picture: opens the maker's site. An error is shown in
  // a message box.
  void Image1Click();

  // True when a screen of the given size in pixels gets the dialog in its
  // top-left corner rather than centred: at most 480 pixels high or at most
  // 640 wide, both limits included.
  static bool PlacesInCorner(float screenWidthPixels, float screenHeightPixels);

  // The info text for `year`, the last year of the copyright notice: four
  // paragraphs separated by two carriage returns, no line feed, no final
  // line break.
  static QString ComposeInfoText(int year);

  // The support mail address with the program's and the Windows version in
  // its subject, not percent-encoded.
  static QString SupportMailAddress();

 protected:
  // Turns a left click on the banner picture into Image1Click.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Top-left corner of the window's screen on small screens, else centred.
  void PlaceOnScreen();
  // Sets the buttons' geometry so that every caption fits.
  void LayOutButtons();

  QLabel* image1_;
  QLabel* label0_;
  QFrame* line1_;
  // Indexed like the button group: 0, 1, 3 and 4 are used, 2 is empty.
  std::array<QPushButton*, 5> btn_{};
  QString infoText_;
};
