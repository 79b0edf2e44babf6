#include "forms/Accessibility.h"

#include "forms/Banner.h"
#include "forms/ReportLabel.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace forms {

namespace {

constexpr char kRoleProperty[] = "clustomatAccessibleRole";
// On the label that holds the status text, and on the status bar around it.
constexpr char kStatusLineProperty[] = "clustomatStatusLine";
constexpr char kStatusBarProperty[] = "clustomatStatusBar";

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

// A drop-down list that cannot be edited: named and valued by its entry (on
// Linux the caption is its label by relation), pressed to open its list.
// The list is its child only while it is open: closed, it is a window that
// is not shown, which a screen reader would meet as an object without size.
class DropDownInterface : public QAccessibleWidget {
 public:
  explicit DropDownInterface(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  int childCount() const override { return OpenList() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    QAbstractItemView* list = OpenList();
    return index == 0 && list ? QAccessible::queryAccessibleInterface(list) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    QAbstractItemView* list = OpenList();
    return list && child && child->object() == list ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name || kind == QAccessible::Value) {
      const QString entry = Box()->currentText();
      if (!entry.isEmpty()) return entry;
    }
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = OpenList() != nullptr;
    return state;
  }

  QStringList actionNames() const override {
    return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
  }
  QString localizedActionDescription(const QString& actionName) const override {
    if (actionName == pressAction() || actionName == showMenuAction()) {
      return QComboBox::tr("Open the combo box selection popup");
    }
    return QAccessibleWidget::localizedActionDescription(actionName);
  }
  // Pressed while open, the list closes again, as a click on the box does.
  void doAction(const QString& actionName) override {
    if (actionName != pressAction() && actionName != showMenuAction()) {
      QAccessibleWidget::doAction(actionName);
    } else if (OpenList()) {
      Box()->hidePopup();
    } else {
      Box()->showPopup();
    }
  }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
  QAbstractItemView* OpenList() const {
    QAbstractItemView* list = Box()->view();
    return list && list->isVisible() ? list : nullptr;
  }
};

// An interface whose children are those on show: a control hidden for good
// (the magazine banner) or a window closed for now (the info dialog) is no
// object of zero size for a screen reader to stumble on.
template <typename Base>
class ShowingOnly : public Base {
 public:
  using Base::Base;

  int childCount() const override { return static_cast<int>(Shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QAccessibleInterface*> shown = Shown();
    return index >= 0 && index < static_cast<int>(shown.size()) ? shown[index] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<QAccessibleInterface*> shown = Shown();
    const auto at = std::find(shown.begin(), shown.end(), child);
    return at == shown.end() ? -1 : static_cast<int>(at - shown.begin());
  }

 private:
  std::vector<QAccessibleInterface*> Shown() const {
    std::vector<QAccessibleInterface*> shown;
    for (int i = 0; i < Base::childCount(); ++i) {
      QAccessibleInterface* each = Base::child(i);
      const auto* widget = each ? qobject_cast<const QWidget*>(each->object()) : nullptr;
      if (each && !(widget && widget->isHidden())) shown.push_back(each);
    }
    return shown;
  }
};

// A status line: the status bar, named, whose text (its panel's) a screen
// reader reads through the text interface, and whose changes reach it as
// text updates. The panel is not an object of its own, so that there is
// one status bar. The text cannot be selected or edited.
class StatusLineInterface : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  StatusLineInterface(QStatusBar* bar, QLabel* panel)
      : QAccessibleWidget(bar, QAccessible::StatusBar), panel_(panel) {}

  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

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
  QString Text() const { return panel_ ? panel_->text() : QString(); }

  QPointer<QLabel> panel_;
};

QLabel* PanelOf(QStatusBar* bar) {
  for (QLabel* label : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->property(kStatusLineProperty).toBool()) return label;
  }
  return nullptr;
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* banner = qobject_cast<Banner*>(object)) return new BannerInterface(banner);
  if (auto* report = qobject_cast<ReportLabel*>(object)) return new ReportInterface(report);
  if (object != nullptr && object == QCoreApplication::instance()) {
    return new ShowingOnly<QAccessibleApplication>();
  }
  if (!object || !object->isWidgetType()) return nullptr;
  if (auto* box = qobject_cast<QComboBox*>(object); box && !box->isEditable()) {
    return new DropDownInterface(box);
  }
  if (auto* bar = qobject_cast<QStatusBar*>(object); bar && bar->property(kStatusBarProperty).toBool()) {
    return new StatusLineInterface(bar, PanelOf(bar));
  }
  const QVariant role = object->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new ShowingOnly<QAccessibleWidget>(static_cast<QWidget*>(object),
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

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
  InstallAccessibleInterfaces();
  widget.setProperty(kRoleProperty, static_cast<int>(role));
}

void MakeStatusLine(QStatusBar& bar, QLabel& panel, const QString& name) {
  InstallAccessibleInterfaces();
  panel.setProperty(kStatusLineProperty, true);
  // A label without a name of its own tells each new text as a name change;
  // the bar's text update already tells it, and the panel is no object a
  // reader could find.
  panel.setAccessibleName(name);
  bar.setProperty(kStatusBarProperty, true);
  bar.setAccessibleName(name);
}

void SetStatusLineText(QLabel& label, const QString& text) {
  const QString before = label.text();
  if (before == text) return;
  label.setText(text);
  QObject* line = &label;
  if (QWidget* bar = label.parentWidget(); bar && bar->property(kStatusBarProperty).toBool()) {
    line = bar;
  }
  QAccessibleTextUpdateEvent event(line, 0, before, text);
  QAccessible::updateAccessibility(&event);
  if (const TextUpdateObserver& observer = Observer()) observer(line, text);
}

void ReportNameChange(QWidget& widget, const QString& name) {
  QAccessibleEvent changed(&widget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
  if (const TextUpdateObserver& observer = Observer()) observer(&widget, name);
}

ScopedTextUpdateObserver::ScopedTextUpdateObserver(TextUpdateObserver observer)
    : previous_(std::exchange(Observer(), std::move(observer))) {}

ScopedTextUpdateObserver::~ScopedTextUpdateObserver() { Observer() = std::move(previous_); }

}  // namespace forms
