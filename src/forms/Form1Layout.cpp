#include "forms/Form1Layout.h"

#include "forms/Accessibility.h"
#include "forms/Banner.h"
#include "forms/ButtonKeys.h"
#include "forms/LayoutScale.h"
#include "forms/ReportLabel.h"
#include "forms/WindowFont.h"
#include "platform/Drives.h"
#include "platform/HostPaths.h"

#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <initializer_list>

namespace forms {

namespace {

QString IndexedName(const char* group, int index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(group)).arg(index);
}

// Design geometry of the row labels, in twips.
constexpr int kSizeLabelRight = 375 + 480;
constexpr int kPercentLabelLeft = 4680;
constexpr int kRowLabelHeight = 195;
constexpr int kRowLabelTop = 960;
constexpr int kRowBarTop = 900;
constexpr int kRowPitch = 420;

// The labels of the first column were sized to their texts, which end at
// their right edge; those of the last column begin at their left edge and
// may use the room up to the frame. Both get that whole room, so that no
// caption the run writes needs them resized. A font's line may be taller
// than the design height: the label then grows evenly up and down and
// stays centred on the band it was drawn for.
void PlaceRowLabel(const LayoutScale& scale, QLabel* label, int left, int right, int designTop) {
  const int designHeight = scale.Pixels(kRowLabelHeight);
  // As tall as a line of the label's text is drawn, accents and descenders
  // included.
  const int lineHeight = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft,
                                           QStringLiteral("ÄÖÜ gjpq 0123456789 %"))
                             .height();
  const int height = std::max(designHeight, lineHeight);
  label->setGeometry(left, scale.Pixels(designTop) + (designHeight - height) / 2,
                     right - left + 1, height);
}

QLabel* RowLabel(QWidget* frame, const char* group, int index, Qt::Alignment alignment) {
  auto* label = new QLabel(frame);
  label->setObjectName(IndexedName(group, index));
  label->setAlignment(alignment | Qt::AlignVCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void BuildButtons(QWidget& window, const LayoutScale& scale, Form1Controls& c) {
  struct ButtonSpec {
    const char* caption;
    QWidget* container;
    QRect twips;
  };
  const ButtonSpec buttons[] = {
      {"&Start", c.frame1, QRect(4620, 300, 615, 315)},
      {"&Ende", &window, QRect(7140, 4140, 1215, 435)},
      {"&Info", &window, QRect(4260, 4140, 1215, 435)},
      {"&Hilfe", &window, QRect(2940, 4140, 1215, 435)},
      {"&Bewertung", &window, QRect(5580, 4140, 1215, 435)},
  };
  for (int i = 0; i < static_cast<int>(c.command1.size()); ++i) {
    const ButtonSpec& spec = buttons[i];
    auto* button = new QPushButton(QString::fromUtf8(spec.caption), spec.container);
    button->setObjectName(IndexedName("Command1", i));
    button->setGeometry(scale.Rect(spec.twips));
    button->setAutoDefault(false);
    button->setDefault(false);
    PressOnReturn(*button);
    c.command1[i] = button;
  }
  c.command1[4]->setEnabled(false);
}

void BuildRows(const LayoutScale& scale, Form1Controls& c) {
  // The frame's line is the last pixel column the percentages may not use.
  const int frameInner = c.frame1->width() - 2;
  const int sizeRight = scale.Pixels(kSizeLabelRight) - 1;
  const QFont captionFont = CaptionFont(c.frame1->font(), scale);
  for (int i = 0; i < Form1Controls::kRows; ++i) {
    const int labelTop = kRowLabelTop + kRowPitch * i;
    c.sizeLabels[i] = RowLabel(c.frame1, "SizeLBL", i, Qt::AlignRight);
    c.sizeLabels[i]->setFont(captionFont);
    PlaceRowLabel(scale, c.sizeLabels[i], 2, sizeRight, labelTop);

    auto* bar = new QProgressBar(c.frame1);
    bar->setObjectName(IndexedName("SLB", i));
    bar->setGeometry(scale.Rect(900, kRowBarTop + kRowPitch * i, 3735, 315));
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    c.bars[i] = bar;

    c.percentLabels[i] = RowLabel(c.frame1, "PrzLBL", i, Qt::AlignLeft);
    c.percentLabels[i]->setFont(captionFont);
    PlaceRowLabel(scale, c.percentLabels[i], scale.Pixels(kPercentLabelLeft), frameInner,
                  labelTop);

    // Both captions of a row label its bar for assistive technology.
    c.sizeLabels[i]->setBuddy(bar);
    c.percentLabels[i]->setBuddy(bar);
  }
}

void BuildStatusBar(QWidget& window, const LayoutScale& scale, Form1Controls& c) {
  c.statusBar = new QStatusBar(&window);
  c.statusBar->setObjectName(QStringLiteral("SBar"));
  c.statusPanel = new QLabel(c.statusBar);
  // Before anything changes below the bar: removing the size grip has a
  // screen reader look at the bar, and what it sees first it keeps.
  MakeStatusLine(*c.statusBar, *c.statusPanel, QStringLiteral("Statuszeile"));
  c.statusBar->setSizeGripEnabled(false);
  c.statusBar->setGeometry(scale.Rect(0, 4695, 8445, 255));
  // The one panel fills the bar but for a pixel at each end. It is placed
  // by hand: the bar's own layout adds margins that would cut the text of
  // a bar only 17 pixels high.
  c.statusPanel->setObjectName(QStringLiteral("SBar.Panel1"));
  c.statusPanel->setTextFormat(Qt::PlainText);
  c.statusPanel->setFrameShape(QFrame::StyledPanel);
  c.statusPanel->setFrameShadow(QFrame::Sunken);
  c.statusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  c.statusPanel->setIndent(2);
  c.statusPanel->setGeometry(1, 0, scale.Pixels(8415), c.statusBar->height());
}

}  // namespace

Form1Controls BuildForm1Controls(QWidget& window, const LayoutScale& scale) {
  Form1Controls c;
  c.frame1 = new QGroupBox(QStringLiteral("Analyse"), &window);
  c.frame1->setObjectName(QStringLiteral("Frame1"));
  c.frame1->setGeometry(scale.Rect(120, 120, 5355, 3915));

  c.label1 = new QLabel(QStringLiteral("Laufwerk"), c.frame1);
  c.label1->setObjectName(QStringLiteral("Label1"));
  c.label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  c.label1->setFont(CaptionFont(c.frame1->font(), scale));
  PlaceRowLabel(scale, c.label1, 2, scale.Pixels(195 + 660) - 1, 360);

  c.driveList = new QComboBox(c.frame1);
  c.driveList->setObjectName(QStringLiteral("DriveList"));
  c.driveList->setGeometry(scale.Rect(900, 300, 3735, 315));
  const platform::DriveMap& drives = platform::DriveMap::FromEnvironment();
  c.driveList->addItems(drives.ListEntries());
  const int current = c.driveList->findText(drives.EntryFor(platform::CurrentFolder()));
  if (current >= 0) c.driveList->setCurrentIndex(current);
  // Qt on Linux names a combo box by its entry; the caption is its label.
  c.label1->setBuddy(c.driveList);

  BuildButtons(window, scale, c);
  BuildRows(scale, c);

  c.statusTimer = new QTimer(c.frame1);
  c.statusTimer->setObjectName(QStringLiteral("StatusTimer"));
  c.statusTimer->setInterval(500);

  c.frame2 = new QGroupBox(QStringLiteral("Report"), &window);
  c.frame2->setObjectName(QStringLiteral("Frame2"));
  c.frame2->setGeometry(scale.Rect(5580, 120, 2775, 3915));

  c.reportLabel = new ReportLabel(c.frame2);
  c.reportLabel->setObjectName(QStringLiteral("ReportLBL"));
  c.reportLabel->setGeometry(scale.Rect(180, 300, 2475, 2715));

  c.image1 = new Banner(QStringLiteral(":/pictures/maker-banner.png"),
                        QStringLiteral("Website von Kelterwerk"), &window);
  c.image1->setObjectName(QStringLiteral("Image1"));
  c.image1->setGeometry(scale.Rect(120, 4140, 1935, 435));
  // The pointer's hot spot is the end of the mouse's cable, its top left.
  c.image1->setCursor(QCursor(QPixmap(QStringLiteral(":/pictures/mouse-pointer.png")), 0, 0));

  // Laid out below the client area and hidden at start-up: never seen.
  c.image2 = new Banner(QStringLiteral(":/pictures/magazine-banner.png"),
                        QStringLiteral("Website von Brunnhall"), &window);
  c.image2->setObjectName(QStringLiteral("Image2"));
  c.image2->setGeometry(scale.Rect(3120, 7800, 915, 315));

  BuildStatusBar(window, scale, c);

  for (QWidget* passive : std::initializer_list<QWidget*>{c.frame1, c.frame2, c.label1,
                                                          c.statusBar, c.statusPanel}) {
    passive->setFocusPolicy(Qt::NoFocus);
  }
  for (int i = 0; i < Form1Controls::kRows; ++i) {
    c.sizeLabels[i]->setFocusPolicy(Qt::NoFocus);
    c.bars[i]->setFocusPolicy(Qt::NoFocus);
    c.percentLabels[i]->setFocusPolicy(Qt::NoFocus);
  }
  QWidget::setTabOrder(c.driveList, c.command1[0]);
  QWidget::setTabOrder(c.command1[0], c.command1[3]);
  QWidget::setTabOrder(c.command1[3], c.command1[2]);
  QWidget::setTabOrder(c.command1[2], c.command1[4]);
  QWidget::setTabOrder(c.command1[4], c.command1[1]);
  // The report last, so that keyboard users can select and copy it.
  QWidget::setTabOrder(c.command1[1], c.reportLabel);
  c.driveList->setFocus();
  return c;
}

void SetRowSizeText(const Form1Controls& controls, int row, const QString& sizeText) {
  if (row < 0 || row >= Form1Controls::kRows) return;
  controls.sizeLabels[row]->setText(sizeText);
  const QString name = QStringLiteral("Verschnitt bei ") + sizeText;
  controls.bars[row]->setAccessibleName(name);
  controls.percentLabels[row]->setAccessibleDescription(name);
}

}  // namespace forms
