#include "forms/Form1.h"

#include "analysis/AAI.h"
#include "analysis/common.h"
#include "forms/MessagePresenter.h"
#include "forms/QZSAMMLUNGForms.h"
#include "platform/Drives.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "platform/Twips.h"
#include "shared/Product.h"
#include "shared/QZSAMMLUNG.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

using platform::TwipsToPixels;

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

// A rectangle given in twips, in pixels.
QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

QString IndexedName(const char* group, int index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(group)).arg(index);
}

// The design height of a one-line label is smaller than the text of most
// desktop fonts; such a label grows to its text and stays centred on the
// band it was laid out for, so it never drifts away from its bar.
void PlaceGrowingLabel(QLabel* label, int left, int width, int designTop, int designHeight) {
  const int height = std::max(designHeight, label->sizeHint().height());
  const int top = designTop + (designHeight - height) / 2;
  label->setGeometry(left, top, width, height);
}

// Design geometry of the row labels, in twips.
constexpr int kSizeLabelLeft = 375;
constexpr int kPercentLabelLeft = 4680;
constexpr int kRowLabelWidth = 480;
constexpr int kRowLabelHeight = 195;
constexpr int kRowLabelTop = 960;
constexpr int kRowBarTop = 900;
constexpr int kRowPitch = 420;

}  // namespace

Form1::Form1(platform::FileSystem* fileSystem, analysis::ProbeSettings probeSettings)
    : ownFileSystem_(fileSystem ? nullptr : std::make_unique<platform::PosixFileSystem>()),
      fileSystem_(fileSystem ? *fileSystem : *ownFileSystem_),
      probeSettings_(std::move(probeSettings)) {
  setObjectName(QStringLiteral("Form1"));
  // Fixed single border: a title bar with system menu, minimise and close,
  // but no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(TwipsToPixels(8445), TwipsToPixels(4950));
  QIcon icon;
  icon.addPixmap(QPixmap(QStringLiteral(":/pictures/program-icon-32.png")));
  icon.addPixmap(QPixmap(QStringLiteral(":/pictures/program-icon-16.png")));
  setWindowIcon(icon);
  BuildControls();
}

Form1::~Form1() = default;

void Form1::BuildControls() {
  frame1_ = new QGroupBox(QStringLiteral("Analyse"), this);
  frame1_->setObjectName(QStringLiteral("Frame1"));
  frame1_->setGeometry(TwipsRect(120, 120, 5355, 3915));

  label1_ = new QLabel(QStringLiteral("Laufwerk"), frame1_);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  {
    const int width = std::max(TwipsToPixels(660), label1_->sizeHint().width());
    PlaceGrowingLabel(label1_, TwipsToPixels(195 + 660) - width, width, TwipsToPixels(360),
                      TwipsToPixels(195));
  }

  driveList_ = new QComboBox(frame1_);
  driveList_->setObjectName(QStringLiteral("DriveList"));
  driveList_->setGeometry(TwipsRect(900, 300, 3735, 315));
  const platform::DriveMap& drives = platform::DriveMap::FromEnvironment();
  driveList_->addItems(drives.ListEntries());
  const int current =
      driveList_->findText(drives.EntryFor(QDir::currentPath().toStdString()));
  if (current >= 0) driveList_->setCurrentIndex(current);

  struct ButtonSpec {
    const char* caption;
    QWidget* container;
    QRect twips;
  };
  const ButtonSpec buttons[] = {
      {"&Start", frame1_, QRect(4620, 300, 615, 315)},
      {"&Ende", this, QRect(7140, 4140, 1215, 435)},
      {"&Info", this, QRect(4260, 4140, 1215, 435)},
      {"&Hilfe", this, QRect(2940, 4140, 1215, 435)},
      {"&Bewertung", this, QRect(5580, 4140, 1215, 435)},
  };
  for (int i = 0; i < static_cast<int>(command1_.size()); ++i) {
    const ButtonSpec& spec = buttons[i];
    auto* button = new QPushButton(QString::fromUtf8(spec.caption), spec.container);
    button->setObjectName(IndexedName("Command1", i));
    button->setGeometry(TwipsRect(spec.twips.x(), spec.twips.y(), spec.twips.width(),
                                  spec.twips.height()));
    button->setAutoDefault(false);
    button->setDefault(false);
    connect(button, &QPushButton::clicked, this,
            [this, i] { Command1Click(static_cast<std::int16_t>(i)); });
    command1_[i] = button;
  }
  command1_[4]->setEnabled(false);

  for (int i = 0; i < kRows; ++i) {
    auto* size = new QLabel(frame1_);
    size->setObjectName(IndexedName("SizeLBL", i));
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size->setTextFormat(Qt::PlainText);
    sizeLabels_[i] = size;
    FitSizeLabel(size);

    auto* bar = new QProgressBar(frame1_);
    bar->setObjectName(IndexedName("SLB", i));
    bar->setGeometry(TwipsRect(900, kRowBarTop + kRowPitch * i, 3735, 315));
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bars_[i] = bar;

    auto* percent = new QLabel(frame1_);
    percent->setObjectName(IndexedName("PrzLBL", i));
    percent->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    percent->setTextFormat(Qt::PlainText);
    percentLabels_[i] = percent;
    FitPercentLabel(percent);
  }

  statusTimer_ = new QTimer(frame1_);
  statusTimer_->setObjectName(QStringLiteral("StatusTimer"));
  statusTimer_->setInterval(500);
  connect(statusTimer_, &QTimer::timeout, this, &Form1::StatusTimerTick);

  frame2_ = new QGroupBox(QStringLiteral("Report"), this);
  frame2_->setObjectName(QStringLiteral("Frame2"));
  frame2_->setGeometry(TwipsRect(5580, 120, 2775, 3915));

  reportLabel_ = new QLabel(frame2_);
  reportLabel_->setObjectName(QStringLiteral("ReportLBL"));
  reportLabel_->setGeometry(TwipsRect(180, 300, 2475, 2715));
  reportLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  reportLabel_->setTextFormat(Qt::PlainText);
  reportLabel_->setWordWrap(true);

  image1_ = new QLabel(this);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setGeometry(TwipsRect(120, 4140, 1935, 435));
  image1_->setPixmap(QPixmap(QStringLiteral(":/pictures/maker-banner.png")));
  image1_->setScaledContents(true);
  // The pointer's hot spot is the end of the mouse's cable, its top left.
  image1_->setCursor(QCursor(QPixmap(QStringLiteral(":/pictures/mouse-pointer.png")), 0, 0));
  image1_->installEventFilter(this);

  // Laid out below the client area and hidden at start-up: never seen.
  image2_ = new QLabel(this);
  image2_->setObjectName(QStringLiteral("Image2"));
  image2_->setGeometry(TwipsRect(3120, 7800, 915, 315));
  image2_->setPixmap(QPixmap(QStringLiteral(":/pictures/magazine-banner.png")));
  image2_->setScaledContents(true);
  image2_->installEventFilter(this);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("SBar"));
  statusBar_->setSizeGripEnabled(false);
  statusBar_->setGeometry(TwipsRect(0, 4695, 8445, 255));
  // The one panel fills the bar but for a pixel at each end. It is placed
  // by hand: the bar's own layout adds margins that would cut the text of
  // a bar only 17 pixels high.
  statusPanel_ = new QLabel(statusBar_);
  statusPanel_->setObjectName(QStringLiteral("SBar.Panel1"));
  statusPanel_->setTextFormat(Qt::PlainText);
  statusPanel_->setFrameShape(QFrame::StyledPanel);
  statusPanel_->setFrameShadow(QFrame::Sunken);
  statusPanel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  statusPanel_->setIndent(2);
  statusPanel_->setGeometry(1, 0, TwipsToPixels(8415), statusBar_->height());

  for (QWidget* passive : std::initializer_list<QWidget*>{
           frame1_, frame2_, label1_, reportLabel_, image1_, image2_, statusBar_, statusPanel_}) {
    passive->setFocusPolicy(Qt::NoFocus);
  }
  for (int i = 0; i < kRows; ++i) {
    sizeLabels_[i]->setFocusPolicy(Qt::NoFocus);
    bars_[i]->setFocusPolicy(Qt::NoFocus);
    percentLabels_[i]->setFocusPolicy(Qt::NoFocus);
  }
  setTabOrder(driveList_, command1_[0]);
  setTabOrder(command1_[0], command1_[3]);
  setTabOrder(command1_[3], command1_[2]);
  setTabOrder(command1_[2], command1_[4]);
  setTabOrder(command1_[4], command1_[1]);
  driveList_->setFocus();
}

void Form1::FitSizeLabel(QLabel* label) {
  const int index = static_cast<int>(
      std::find(sizeLabels_.begin(), sizeLabels_.end(), label) - sizeLabels_.begin());
  const int right = TwipsToPixels(kSizeLabelLeft + kRowLabelWidth);
  const int width = std::clamp(label->sizeHint().width(), TwipsToPixels(kRowLabelWidth), right - 1);
  PlaceGrowingLabel(label, right - width, width, TwipsToPixels(kRowLabelTop + kRowPitch * index),
                    TwipsToPixels(kRowLabelHeight));
}

void Form1::FitPercentLabel(QLabel* label) {
  const int index = static_cast<int>(
      std::find(percentLabels_.begin(), percentLabels_.end(), label) - percentLabels_.begin());
  const int left = TwipsToPixels(kPercentLabelLeft);
  // The label may use the room up to the frame's right edge, no more.
  const int room = frame1_->width() - left;
  const int width = std::clamp(label->sizeHint().width(), TwipsToPixels(kRowLabelWidth), room);
  PlaceGrowingLabel(label, left, width, TwipsToPixels(kRowLabelTop + kRowPitch * index),
                    TwipsToPixels(kRowLabelHeight));
}

void Form1::Load() {
  forms::ShowingErrors([this] { LoadSteps(); });
  // Whatever failed, the user gets a window to work with or close.
  if (!isVisible() && !closed_) show();
}

void Form1::LoadSteps() {
  for (int i = 0; i < kRows; ++i) {
    sizeLabels_[i]->setText(QZSAMMLUNG2DIVFU::FormatSize(std::pow(2.0, i + 9)));
    FitSizeLabel(sizeLabels_[i]);
    percentLabels_[i]->setText(QStringLiteral("0 %"));
    FitPercentLabel(percentLabels_[i]);
  }
  QZSAMMLUNG::HideMagazineBanner(*this);
  setWindowTitle(QString::fromUtf8(product::kTitle));
  SetReport(kStartPrompt);
  common::SetStatus(*this, kStartPrompt);
  const QString name = QString::fromUtf8(product::kName);
  image1_->setToolTip(kTooltipStart + name + kMakerTooltipEnd);
  image2_->setToolTip(kTooltipStart + name + kMagazineTooltipEnd);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  show();

  if (QZSAMMLUNG::GetOsVersion() < kVersionLimit) return;
  platform::MsgBox(kRefusal, platform::MessageIcon::kStop, QString::fromUtf8(product::kTitle));
  platform::EndProgram(kRefusedExitCode);
}

void Form1::Command1Click(std::int16_t index) {
  forms::ShowingErrors([this, index] {
    switch (index) {
      case 0:
        common::RunAnalysis(*this, fileSystem_, probeSettings_);
        break;
      case 1:
        close();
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
        common::ShowRating();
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

QString Form1::DriveText() const { return driveList_->currentText(); }

void Form1::SetStartEnabled(bool enabled) { command1_[0]->setEnabled(enabled); }

void Form1::SetRatingEnabled(bool enabled) { command1_[4]->setEnabled(enabled); }

void Form1::SetRowHighlighted(int row, bool highlighted) {
  if (row < 0 || row >= kRows) return;
  const QColor colour = highlighted ? QColor(255, 0, 0)
                                    : QApplication::palette().color(QPalette::WindowText);
  // Percentage caption first, then the size caption, as the run paints them.
  for (QLabel* label : {percentLabels_[row], sizeLabels_[row]}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
}

void Form1::SetRowPercent(int row, const QString& caption, float barValue) {
  if (row < 0 || row >= kRows) return;
  percentLabels_[row]->setText(caption);
  FitPercentLabel(percentLabels_[row]);
  // A bar ignores values outside its range; keep the nearest one instead.
  const int value = std::isfinite(barValue)
                        ? std::clamp(static_cast<int>(std::lround(barValue)), 0, 100)
                        : 0;
  bars_[row]->setValue(value);
}

void Form1::SetReport(const QString& text) { reportLabel_->setText(text); }

void Form1::SetStatus(const QString& text) { statusPanel_->setText(text); }

void Form1::SetStatusTimerEnabled(bool enabled) {
  if (!enabled) {
    statusTimer_->stop();
  } else if (!statusTimer_->isActive()) {
    statusTimer_->start();
  }
}

bool Form1::ProcessEvents() {
  QCoreApplication::processEvents();
  return !closed_;
}

void Form1::closeEvent(QCloseEvent* event) {
  closed_ = true;
  // A run ends without touching the window again, so nothing else would
  // stop the ticks.
  statusTimer_->stop();
  QWidget::closeEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && (watched == image1_ || watched == image2_)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    auto* picture = static_cast<QWidget*>(watched);
    if (mouse->button() == Qt::LeftButton && picture->rect().contains(mouse->position().toPoint())) {
      if (watched == image1_) {
        Image1Click();
      } else {
        Image2Click();
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
