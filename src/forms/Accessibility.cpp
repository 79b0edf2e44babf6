#include "forms/Accessibility.h"

#include "forms/Banner.h"
#include "forms/ReportLabel.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace forms {

namespace {

constexpr char kRoleProperty[] = "clustomatAccessibleRole";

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

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* banner = qobject_cast<Banner*>(object)) return new BannerInterface(banner);
  if (auto* report = qobject_cast<ReportLabel*>(object)) return new ReportInterface(report);
  if (!object || !object->isWidgetType()) return nullptr;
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

}  // namespace forms
