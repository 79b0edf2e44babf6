#include "forms/Accessibility.h"

#include "forms/Banner.h"
#include "forms/ReportLabel.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace forms {

namespace {

constexpr char kRoleProperty[] = "clustomatAccessibleRole";
constexpr char kStatusLineProperty[] = "clustomatStatusLine";

TextUpdateObserver& Observer() {
  static TextUpdateObserver observer;
  return observer;
}

class BannerInterface : public QAccessibleWidget {
 public:
  explicit BannerInterface(Banner* banner) : QAccessibleWidget(banner, QAccessible::Link) {}

  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << pressAction();
  }

  void doAction(const QString& actionName) override {
    if (actionName == pressAction()) {
      static_cast<Banner*>(widget())->Press();
    } else {
      QAccessibleWidget::doAction(actionName);
    }
  }
};

// The report reads as a static text whose name is what it shows.
class ReportInterface : public QAccessibleWidget {
 public:
  explicit ReportInterface(ReportLabel* report)
      : QAccessibleWidget(report, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return static_cast<const ReportLabel*>(widget())->ShownText();
    }
    return QAccessibleWidget::text(kind);
  }
};

// A status line: a named status bar whose text a screen reader reads
// through the text interface, and whose changes reach it as text updates.
// The text cannot be selected or edited.
class StatusLineInterface : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit StatusLineInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Text();
    return QAccessibleWidget::text(kind);
  }

  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString all = Text();
    const int start = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    const int end = endOffset < 0 ? static_cast<int>(all.size())
                                  : std::clamp(endOffset, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = std::max(offset, characterCount());
    return {};
  }

 private:
  QString Text() const { return static_cast<const QLabel*>(widget())->text(); }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* banner = qobject_cast<Banner*>(object)) return new BannerInterface(banner);
  if (auto* report = qobject_cast<ReportLabel*>(object)) return new ReportInterface(report);
  if (!object || !object->isWidgetType()) return nullptr;
  if (auto* label = qobject_cast<QLabel*>(object); label && label->property(kStatusLineProperty).toBool()) {
    return new StatusLineInterface(label);
  }
  const QVariant role = object->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object),
                               static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void InstallAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

void SetAccessibleRole(QWidget& window, QAccessible::Role role) {
  InstallAccessibleInterfaces();
  window.setProperty(kRoleProperty, static_cast<int>(role));
}

void MakeStatusLine(QLabel& label, const QString& name) {
  InstallAccessibleInterfaces();
  label.setProperty(kStatusLineProperty, true);
  label.setAccessibleName(name);
}

void SetStatusLineText(QLabel& label, const QString& text) {
  const QString before = label.text();
  if (before == text) return;
  label.setText(text);
  QAccessibleTextUpdateEvent event(&label, 0, before, text);
  QAccessible::updateAccessibility(&event);
  if (const TextUpdateObserver& observer = Observer()) observer(&label, text);
}

ScopedTextUpdateObserver::ScopedTextUpdateObserver(TextUpdateObserver observer)
    : previous_(std::exchange(Observer(), std::move(observer))) {}

ScopedTextUpdateObserver::~ScopedTextUpdateObserver() { Observer() = std::move(previous_); }

}  // namespace forms
