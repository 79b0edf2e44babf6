// Loaded into the installed program with LD_PRELOAD, so that a test can
// work the real, installed window without a display or any option of the
// program's own. CLUSTOMAT_TEST_DRIVER says what to do once the main window
// is up:
//   hilfe     click Hilfe, then end the program with code 0;
//   laufwerk  print the chosen entry of the drive list, then end with code 0;
//   start     click Start; once Start is enabled again, print the status line
//             and the size captions of the rows marked red, then end with 0.
// Every message box is printed as "Meldung: <text>" and closed with OK, so
// that a program ending after a message ends here too.

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QWidget* MainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("Form1") && widget->isVisible()) return widget;
  }
  return nullptr;
}

void Say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// Runs again and again, also inside the loops of modal message boxes.
void CloseMessageBoxes() {
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    Say(QStringLiteral("Meldung: ") + box->text());
    box->done(QMessageBox::Ok);
  }
}

void Act(const QByteArray& action) {
  // A message box first: the program may end when it is closed.
  QWidget* form = MainWindow();
  if (form == nullptr || QApplication::activeModalWidget() != nullptr) {
    QTimer::singleShot(20, [action] { Act(action); });
    return;
  }
  if (action == "hilfe") {
    auto* help = form->findChild<QAbstractButton*>(QStringLiteral("Command1(3)"));
    if (help == nullptr) {
      Say(QStringLiteral("kein Knopf Hilfe"));
      QCoreApplication::exit(3);
      return;
    }
    help->click();
    Say(QStringLiteral("Hilfe geklickt"));
  } else if (action == "laufwerk") {
    auto* drives = form->findChild<QComboBox*>(QStringLiteral("DriveList"));
    Say(QStringLiteral("Laufwerk: ") + (drives != nullptr ? drives->currentText() : QString()));
  } else if (action == "start") {
    auto* start = form->findChild<QAbstractButton*>(QStringLiteral("Command1(0)"));
    if (start == nullptr) {
      Say(QStringLiteral("kein Knopf Start"));
      QCoreApplication::exit(3);
      return;
    }
    // The run is one long call inside the click; this timer fires from its
    // event processing and after it.
    auto* watch = new QTimer(form);
    QObject::connect(watch, &QTimer::timeout, [form, start, watch] {
      if (!start->isEnabled() || QApplication::activeModalWidget() != nullptr) return;
      watch->stop();
      auto* status = form->findChild<QLabel*>(QStringLiteral("SBar.Panel1"));
      Say(QStringLiteral("Status: ") + (status != nullptr ? status->text() : QString()));
      for (int row = 0; row < 7; ++row) {
        auto* size = form->findChild<QLabel*>(QStringLiteral("SizeLBL(%1)").arg(row));
        if (size != nullptr && size->palette().color(QPalette::WindowText) == QColor(255, 0, 0)) {
          Say(QStringLiteral("Rot: ") + size->text());
        }
      }
      QCoreApplication::exit(0);
    });
    watch->start(20);
    start->click();
    return;
  }
  QCoreApplication::exit(0);
}

// Called while QApplication is being constructed; the work waits for the
// first event loop.
void Start() {
  const QByteArray action = qgetenv("CLUSTOMAT_TEST_DRIVER");
  if (action.isEmpty()) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [action] {
        auto* boxes = new QTimer(QCoreApplication::instance());
        QObject::connect(boxes, &QTimer::timeout, &CloseMessageBoxes);
        boxes->start(20);
        Act(action);
      },
      Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
