#pragma once

#include <QLabel>
#include <QString>

namespace forms {

// A picture that acts on a click: the banners of both windows. A left click
// released over it, or the press action of its accessible interface (see
// forms::InstallAccessibleInterfaces), emits `clicked`; other buttons do
// nothing. The picture fills the control.
class Banner : public QLabel {
  Q_OBJECT

 public:
  // `picture` is a resource path; `accessibleName` is what a screen reader
  // announces, the tooltip being its description.
  Banner(const QString& picture, const QString& accessibleName, QWidget* parent);

  // Does what a click does.
  void Press();

 Q_SIGNALS:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace forms
