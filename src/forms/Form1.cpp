#include "forms/Form1.h"

#include "analysis/AAI.h"
#include "analysis/common.h"
#include "forms/Accessibility.h"
#include "forms/Banner.h"
#include "forms/FocusFrame.h"
#include "forms/Contrast.h"
#include "forms/LayoutScale.h"
#include "forms/MessagePresenter.h"
#include "forms/QZSAMMLUNGForms.h"
#include "forms/ReportLabel.h"
#include "forms/WindowFont.h"
#include "forms/WindowPlacement.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "shared/Product.h"
#include "shared/QZSAMMLUNG.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

const QString kStartPrompt = QStringLiteral(
    "Wählen Sie zunächst einen Datenträger zur Analyse aus und Klicken Sie dann 'Start'");
const QString kTooltipStart = QStringLiteral("Klicken Sie hier, um das Neueste über ");
const QString kMakerTooltipEnd =
    QStringLiteral(" und viele weitere Kelterwerk-Tools zu erfahren ...");
const QString kMagazineTooltipEnd =
    QStringLiteral(" und viele weitere interessante Brunnhall-Themen zu erfahren ...");
const QString kRefusal =
    QStringLiteral("Dieses Programm ist leider nur für Windows 95/98 und ME bestimmt!");

// Windows 2000 and every later version carry a major version of 5 or more.
constexpr std::int32_t kVersionLimit = 0x05000000;
// A refused start is a failed start for whoever launched the program.
constexpr int kRefusedExitCode = 1;

// The client area in twips.
constexpr QSize kClientTwips(8445, 4950);

// What the bar and the captions of the drive's own cluster size say to
// assistive technology, besides their red.
const QString kOwnSizeDescription = QStringLiteral("Clustergröße des Laufwerks");

// Text of the captions' size needs 4.5:1 against its background; the
// margin covers the shade a style gives the frame's inside, which the
// window's palette does not tell.
constexpr double kRedContrast = 5.0;

}  // namespace

Form1::Form1(platform::FileSystem* fileSystem, analysis::ProbeSettings probeSettings,
             EventClock eventClock)
    : ownFileSystem_(fileSystem ? nullptr : std::make_unique<platform::PosixFileSystem>()),
      fileSystem_(fileSystem ? *fileSystem : *ownFileSystem_),
      probeSettings_(std::move(probeSettings)),
      eventClock_(std::move(eventClock)) {
  if (!eventClock_) {
    eventClock_ = [timer = std::make_shared<QElapsedTimer>()] {
      if (!timer->isValid()) timer->start();
      return timer->elapsed();
    };
  }
  setObjectName(QStringLiteral("Form1"));
  forms::SetAccessibleRole(*this, QAccessible::Window);
  // The whole layout follows the desktop's font size, as far as the screen
  // has room for it.
  const forms::LayoutScale scale =
      forms::ScaleForWindow(QApplication::font(), screen(), kClientTwips);
  // Before the controls exist, so that they all inherit it.
  setFont(forms::DesignFont(QApplication::font(), scale));
  // Fixed single border: a title bar with system menu, minimise and close,
  // but no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(scale.Pixels(kClientTwips.width()), scale.Pixels(kClientTwips.height()));
  QIcon icon;
  icon.addPixmap(QPixmap(QStringLiteral(":/pictures/program-icon-32.png")));
  icon.addPixmap(QPixmap(QStringLiteral(":/pictures/program-icon-16.png")));
  setWindowIcon(icon);
  c_ = forms::BuildForm1Controls(*this, scale);
  const QString tips[] = {
      QStringLiteral("Analysiert den gewählten Datenträger"),
      QStringLiteral("Beendet das Programm"),
      QStringLiteral("Zeigt Version und Nutzungsbedingungen"),
      QStringLiteral("Öffnet die Hilfe im Browser"),
      QStringLiteral("Sagt, ob sich eine andere Clustergröße lohnt"),
  };
  for (int i = 0; i < static_cast<int>(c_.command1.size()); ++i) {
    c_.command1[i]->setToolTip(tips[i]);
    connect(c_.command1[i], &QPushButton::clicked, this,
            [this, i] { Command1Click(static_cast<std::int16_t>(i)); });
  }
  connect(c_.statusTimer, &QTimer::timeout, this, &Form1::StatusTimerTick);
  connect(c_.image1, &forms::Banner::clicked, this, &Form1::Image1Click);
  connect(c_.image2, &forms::Banner::clicked, this, &Form1::Image2Click);
}

Form1::~Form1() = default;

void Form1::Load() {
  forms::ShowingErrors([this] { LoadSteps(); });
  // Whatever failed, the user gets a window to work with or close.
  if (!isVisible() && !closed_) show();
}

void Form1::LoadSteps() {
  for (int i = 0; i < kRows; ++i) {
    forms::SetRowSizeText(c_, i, QZSAMMLUNG2DIVFU::FormatSize(std::pow(2.0, i + 9)));
    c_.percentLabels[i]->setText(QStringLiteral("0 %"));
  }
  QZSAMMLUNG::HideMagazineBanner(*this);
  setWindowTitle(QString::fromUtf8(product::kTitle));
  SetReport(kStartPrompt);
  common::SetStatus(*this, kStartPrompt);
  const QString name = QString::fromUtf8(product::kName);
  c_.image1->setToolTip(kTooltipStart + name + kMakerTooltipEnd);
  c_.image2->setToolTip(kTooltipStart + name + kMagazineTooltipEnd);

  const auto place = [this] {
    QZSAMMLUNG::CenterForm(*this);
    forms::KeepOnScreen(*this);
  };
  place();
  forms::PlaceAgainOnceFramed(*this, place);
  show();

  if (QZSAMMLUNG::GetOsVersion() < kVersionLimit) return;
  platform::MsgBox(kRefusal, platform::MessageIcon::kStop, QString::fromUtf8(product::kTitle));
  platform::EndProgram(kRefusedExitCode);
}

void Form1::Command1Click(std::int16_t index) {
  forms::ShowingErrors([this, index] {
    switch (index) {
      case 0:
        session_.Run(*this, fileSystem_, probeSettings_);
        break;
      case 1:
        // Ende ends the program: the info dialog goes with the main window,
        // and the event loop ends once a run on the stack has seen the
        // window closed and cleaned up after itself. An orderly end, not
        // platform::EndProgram: the helper of a run is ended and reaped, and
        // a copied report passes to the desktop's clipboard.
        close();
        QZSAMMLUNG::CloseInfo();
        QCoreApplication::quit();
        break;
      case 2:
        QZSAMMLUNG::ShowInfo();
        break;
      case 3: {
        QString path;
        QZSAMMLUNG::ShowHelp(path, false);
        break;
      }
      case 4:
        session_.ShowRating();
        break;
      default:
        break;
    }
  });
}

void Form1::Image1Click() {
  forms::ShowingErrors([] { QZSAMMLUNG::OpenMakerSite(); });
}

void Form1::Image2Click() {
  forms::ShowingErrors([] { QZSAMMLUNG::OpenMagazineSite(); });
}

void Form1::StatusTimerTick() {
  forms::ShowingErrors([this] {
    common::SetStatus(*this, QStringLiteral("Datenträger wird gescannt. Bislang ") +
                                 QString::number(AAI::FoundFiles().UpperBound()) +
                                 QStringLiteral(" Dateien gefunden"));
  });
}

QString Form1::DriveText() const { return c_.driveList->currentText(); }

void Form1::SetStartEnabled(bool enabled) {
  QPushButton* start = c_.command1[0];
  if (start->isEnabled() == enabled) return;
  const bool hadFocus = !enabled && focusWidget() == start;
  start->setEnabled(enabled);
  if (!enabled) {
    // Qt has passed the focus on to the next button; a run started from the
    // keyboard gets it back on Start when it ends, unless the user moved it.
    focusWhileDisabled_ = hadFocus ? focusWidget() : nullptr;
    return;
  }
  if (focusWhileDisabled_ && focusWidget() == focusWhileDisabled_) start->setFocus();
  focusWhileDisabled_ = nullptr;
  // Start comes back when a run has ended, however: the moment to tell a
  // screen reader of the report, once, rather than at each refresh.
  c_.reportLabel->Announce();
}

void Form1::SetRatingEnabled(bool enabled) { c_.command1[4]->setEnabled(enabled); }

void Form1::SetRowHighlighted(int row, bool highlighted) {
  if (row < 0 || row >= kRows || highlighted_[row] == highlighted) return;
  highlighted_[row] = highlighted;
  PaintRow(row);
  // Percentage caption first, then the size caption, as the run paints them.
  // Bold tells the row apart where red does not stand out from the
  // background.
  for (QLabel* label : {c_.percentLabels[row], c_.sizeLabels[row]}) {
    QFont font = label->font();
    font.setBold(highlighted);
    label->setFont(font);
  }
  // Nor is a screen reader user told by colour.
  const QString own = highlighted ? kOwnSizeDescription : QString();
  c_.bars[row]->setAccessibleDescription(own);
  c_.sizeLabels[row]->setAccessibleDescription(own);
  const QString rowName = c_.bars[row]->accessibleName();
  c_.percentLabels[row]->setAccessibleDescription(
      highlighted ? rowName + QStringLiteral(", ") + own : rowName);
}

void Form1::PaintRow(int row) {
  // The red is made for the background the desktop's palette gives, so
  // that it stays readable in light, dark and high-contrast themes alike.
  const QPalette window = palette();
  const QColor colour = highlighted_[row]
                            ? forms::ReadableRed(window.color(QPalette::Window), kRedContrast)
                            : window.color(QPalette::WindowText);
  for (QLabel* label : {c_.percentLabels[row], c_.sizeLabels[row]}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
}

void Form1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    for (int row = 0; row < kRows; ++row) PaintRow(row);
  }
  if (event->type() == QEvent::ActivationChange) forms::ShowFocusFrame(*this);
}

void Form1::SetRowPercent(int row, const QString& caption, float barValue) {
  if (row < 0 || row >= kRows) return;
  // QLabel and QProgressBar leave an unchanged text or value alone.
  c_.percentLabels[row]->setText(caption);
  // A bar ignores values outside its range; keep the nearest one instead.
  const int value = std::isfinite(barValue)
                        ? std::clamp(static_cast<int>(std::lround(barValue)), 0, 100)
                        : 0;
  c_.bars[row]->setValue(value);
}

void Form1::SetReport(const QString& text) { c_.reportLabel->SetReport(text); }

const QString& Form1::Report() const { return c_.reportLabel->Report(); }

void Form1::SetStatus(const QString& text) { forms::SetStatusLineText(*c_.statusPanel, text); }

void Form1::SetStatusTimerEnabled(bool enabled) {
  if (!enabled) {
    c_.statusTimer->stop();
  } else if (!c_.statusTimer->isActive()) {
    c_.statusTimer->start();
  }
}

bool Form1::ProcessEvents() {
  const qint64 now = eventClock_();
  if (!lastEventsMs_ || now - *lastEventsMs_ > kEventSpacingMs) {
    QCoreApplication::processEvents();
    // After the round, so that a long one does not eat the next interval.
    lastEventsMs_ = eventClock_();
  }
  return !closed_;
}

void Form1::closeEvent(QCloseEvent* event) {
  closed_ = true;
  // A run ends without touching the window again, so nothing else would
  // stop the ticks.
  c_.statusTimer->stop();
  QWidget::closeEvent(event);
}
