#pragma once

#include "forms/LayoutScale.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;
class QFrame;
class QPushButton;

namespace forms {
class Banner;
}

// The info dialog: program, version, maker, terms of use, and buttons to the
// maker's pages and support address. A top-level window without a parent or
// owner, not modal, that counts as a window of the program: the program
// keeps running while it is open, and the main window can be raised above
// it. Closing it hides it; QZSAMMLUNG::ShowInfo keeps the one instance and
// runs Load before each showing after a close. Its layout scales with the
// desktop's font size as far as the screen has room (forms::LayoutScale),
// its texts in proportion (forms::DesignFont; the info text Arial 9.75 pt at
// 96 dpi). Return presses a focused button, Escape closes the dialog as
// "Fenster schliessen" does; assistive technology sees a dialog.
class InfoFormFreeware : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and its controls; the title and the info text are set
  // by Load. The caller owns the window.
  InfoFormFreeware();

  // The load step: places the window (top-left corner of its screen on small
  // screens, its frame centred otherwise, and inside the screen's available
  // area; placed again once the window manager has framed it), sets the
  // title, composes the info text with the
  // current year and gives the focus to "Fenster schliessen", its frame
  // shown from the start. Call before showing.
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
  void keyPressEvent(QKeyEvent* event) override;
  // An activation shows the focus frame (forms::ShowFocusFrame).
  void changeEvent(QEvent* event) override;

 private:
  // Top-left corner of the window's screen on small screens, else centred.
  void PlaceOnScreen();
  // Sets the buttons' geometry so that every caption fits.
  void LayOutButtons();

  const forms::LayoutScale scale_;
  forms::Banner* image1_;
  QLabel* label0_;
  QFrame* line1_;
  // Indexed like the button group: 0, 1, 3 and 4 are used, 2 is empty.
  std::array<QPushButton*, 5> btn_{};
  QString infoText_;
};
