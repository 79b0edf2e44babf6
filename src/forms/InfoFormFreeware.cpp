#include "forms/InfoFormFreeware.h"

#include "forms/Accessibility.h"
#include "forms/Banner.h"
#include "forms/FocusFrame.h"
#include "forms/ButtonKeys.h"
#include "forms/LayoutScale.h"
#include "forms/MessagePresenter.h"
#include "forms/QZSAMMLUNGForms.h"
#include "forms/WindowFont.h"
#include "forms/WindowPlacement.h"
#include "shared/Product.h"
#include "shared/QZSAMMLUNG.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

constexpr QChar kCr(13);

// The client area in twips.
constexpr QSize kClientTwips(9390, 6360);

// The first year of the copyright notice.
constexpr int kFirstYear = 2024;

struct ButtonSlot {
  int index;
  QRect twips;
  const char* caption;
};

// In tab order; the close button sits at the right end of the row.
const ButtonSlot kButtons[] = {
    {4, {1140, 5700, 1275, 555}, "&Wer ist Kelterwerk?"},
    {0, {2490, 5700, 1575, 555}, "&Mail an Kelterwerk schreiben"},
    {1, {4140, 5700, 1695, 555}, "Was gibts Neues auf &Kelterwerk?"},
    {3, {8190, 5700, 1125, 555}, "Fenster &schliessen"},
};

}  // namespace

InfoFormFreeware::InfoFormFreeware()
    : QWidget(nullptr),
      scale_(forms::ScaleForWindow(QApplication::font(), screen(), kClientTwips)) {
  setObjectName(QStringLiteral("InfoFormFreeware"));
  forms::SetAccessibleRole(*this, QAccessible::Dialog);
  // A window of its own, not a tool or dialog window: the X11 window system
  // keeps those above every window of the program (Qt makes them transient
  // for the whole program) and some window managers do not activate them.
  // So the main window can be raised above it, and it counts as a window of
  // the program: the program runs on while it is open.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Before the controls exist, so that they all inherit it.
  setFont(forms::DesignFont(QApplication::font(), scale_));
  setFixedSize(scale_.Pixels(kClientTwips.width()), scale_.Pixels(kClientTwips.height()));

  QIcon icon;
  icon.addFile(QStringLiteral(":/pictures/info-icon-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/pictures/info-icon-16.png"), QSize(16, 16));
  setWindowIcon(icon);

  image1_ = new forms::Banner(QStringLiteral(":/pictures/maker-banner-vertical.jpg"),
                              QStringLiteral("Website von Kelterwerk"), this);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setGeometry(scale_.Rect(90, 120, 915, 6135));
  image1_->setToolTip(QStringLiteral(
      "Klicken Sie hier, um noch mehr interessante Kelterwerk-Programme kennenzulernen ..."));
  const QPixmap pointer(QStringLiteral(":/pictures/mouse-pointer.png"));
  if (!pointer.isNull()) image1_->setCursor(QCursor(pointer));
  connect(image1_, &forms::Banner::clicked, this, &InfoFormFreeware::Image1Click);

  label0_ = new QLabel(this);
  label0_->setObjectName(QStringLiteral("Label(0)"));
  label0_->setGeometry(scale_.Rect(1140, 120, 8115, 5415));
  label0_->setFont(forms::InfoTextFont(scale_));
  label0_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label0_->setWordWrap(true);
  label0_->setTextFormat(Qt::PlainText);

  line1_ = new QFrame(this);
  line1_->setObjectName(QStringLiteral("Line1"));
  line1_->setFrameShape(QFrame::HLine);
  line1_->setFrameShadow(QFrame::Sunken);
  forms::SetAccessibleRole(*line1_, QAccessible::Separator);
  const int lineY = scale_.Pixels(5580);
  line1_->setGeometry(scale_.Pixels(1140), lineY - 1, scale_.Pixels(9300 - 1140), 3);

  QWidget* previous = nullptr;
  for (const ButtonSlot& slot : kButtons) {
    auto* button = new QPushButton(QString::fromUtf8(slot.caption), this);
    button->setObjectName(QStringLiteral("Btn(%1)").arg(slot.index));
    button->setAutoDefault(false);
    button->setDefault(false);
    forms::PressOnReturn(*button);
    // The caption may be broken onto two lines below; its name is not.
    button->setAccessibleName(QString::fromUtf8(slot.caption).remove(QLatin1Char('&')));
    const auto index = static_cast<std::int16_t>(slot.index);
    connect(button, &QPushButton::clicked, this, [this, index] { BtnClick(index); });
    btn_[static_cast<std::size_t>(slot.index)] = button;
    if (previous) setTabOrder(previous, button);
    previous = button;
  }
  LayOutButtons();
}

// A caption too wide for its button goes on two lines, broken at the blank
// that needs the least width, as the maker's push buttons wrapped their
// captions; where even that does not fit, the button is widened. The left
// group keeps its order and gaps, the close button its right edge.
void InfoFormFreeware::LayOutButtons() {
  const int gap = scale_.Pixels(75);
  int nextLeft = 0;
  for (const ButtonSlot& slot : kButtons) {
    QPushButton* button = btn_[static_cast<std::size_t>(slot.index)];
    const QRect wanted = scale_.Rect(slot.twips);
    const QString caption = QString::fromUtf8(slot.caption);
    int needed = button->sizeHint().width();
    if (needed > wanted.width()) {
      QString best = caption;
      for (qsizetype blank = caption.indexOf(QChar(' ')); blank >= 0;
           blank = caption.indexOf(QChar(' '), blank + 1)) {
        QString broken = caption;
        broken[blank] = QChar('\n');
        button->setText(broken);
        if (button->sizeHint().width() < needed) {
          needed = button->sizeHint().width();
          best = broken;
        }
      }
      button->setText(best);
    }
    const int width = std::max(wanted.width(), needed);
    int left = std::max(wanted.left(), nextLeft);
    if (slot.index == 3) left = wanted.left() + wanted.width() - width;
    button->setGeometry(left, wanted.top(), width, wanted.height());
    nextLeft = left + width + gap;
  }
}

void InfoFormFreeware::Load() {
  PlaceOnScreen();
  forms::PlaceAgainOnceFramed(*this, [this] { PlaceOnScreen(); });
  setWindowTitle(QStringLiteral("Info über ") + QString::fromUtf8(product::kName));
  infoText_ = ComposeInfoText(QDate::currentDate().year());
  // QLabel breaks lines at a line feed only; the composed text keeps its CR.
  QString shown = infoText_;
  shown.replace(kCr, QChar('\n'));
  label0_->setText(shown);
  // Return closes the dialog rather than opening a web page, and the focus
  // frame shows where the keyboard is before the first Tab.
  btn_[3]->setFocus();
}

void InfoFormFreeware::PlaceOnScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QRect area = screen->geometry();
  if (PlacesInCorner(static_cast<float>(area.width()), static_cast<float>(area.height()))) {
    move(x(), area.top());
    move(area.left(), area.top());
  } else {
    QZSAMMLUNG::CenterForm(*this);
  }
  forms::KeepOnScreen(*this);
}

void InfoFormFreeware::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) forms::ShowFocusFrame(*this);
}

void InfoFormFreeware::keyPressEvent(QKeyEvent* event) {
  // Escape closes the dialog as its close button does.
  if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
    BtnClick(3);
    return;
  }
  QWidget::keyPressEvent(event);
}

bool InfoFormFreeware::PlacesInCorner(float screenWidthPixels, float screenHeightPixels) {
  return screenHeightPixels <= 480.0F || screenWidthPixels <= 640.0F;
}

QString InfoFormFreeware::ComposeInfoText(int year) {
  using QZSAMMLUNG2DIVFU::AppVersionText;
  using QZSAMMLUNG2DIVFU::IIfText;
  const QString name = QString::fromUtf8(product::kName);
  const QString description =
      QStringLiteral("Analyse des Speicherverschnitts (Slack) auf Datenträgern.");
  const QString years =
      year > kFirstYear ? QStringLiteral("%1–%2").arg(kFirstYear).arg(year) : QString::number(kFirstYear);
  const QString paragraphBreak = QString(2, kCr);

  QString text = name;
  text += AppVersionText(0x100);
  text += QStringLiteral(" –");
  text += IIfText(QStringLiteral(" "), description.isEmpty() ? 0 : 1, QString());
  text += description;
  text += paragraphBreak;
  text += QStringLiteral("Copyright © %1 Kelterwerk. Alle Rechte vorbehalten.").arg(years);
  text += paragraphBreak;
  text += QStringLiteral("Die Nutzung von ");
  text += name;
  text += QStringLiteral(
      " ist kostenlos (Freeware). Das Programm darf unverändert und unentgeltlich "
      "weitergegeben werden. Die Nutzung erfolgt auf eigene Gefahr.");
  text += paragraphBreak;
  text += QStringLiteral(
      "Verbesserungsvorschläge sind mir immer gern willkommen. Weitere interessante Tools "
      "und Infos finden Sie auf meiner Web-Site unter ");
  text += QString::fromUtf8(product::kMakerHost).toUpper();
  return text;
}

QString InfoFormFreeware::SupportMailAddress() {
  return QStringLiteral("mailto:") + QString::fromUtf8(product::kSupportMail) +
         QStringLiteral("?subject=") + QString::fromUtf8(product::kName) +
         QZSAMMLUNG2DIVFU::AppVersionText(0x100) + QStringLiteral(" unter Windows ") +
         QZSAMMLUNG::OsVersionText();
}

void InfoFormFreeware::BtnClick(std::int16_t index) {
  forms::ShowingErrors([this, index] {
    switch (index) {
      case 0:
        QZSAMMLUNG::OpenDocument(SupportMailAddress(), 0);
        break;
      case 1:
        QZSAMMLUNG::OpenMakerSite();
        break;
      case 3:
        close();
        break;
      case 4:
        QZSAMMLUNG::OpenDocument(
            QString::fromUtf8(product::kMakerHost) + QStringLiteral("/ueber_kelterwerk.htm"), 0);
        break;
      default:
        break;
    }
  });
}

void InfoFormFreeware::Image1Click() {
  forms::ShowingErrors([] { QZSAMMLUNG::OpenMakerSite(); });
}
