// Paints the program's pictures: the icon in two sizes, the maker's banner
// (wide and upright), the partner magazine's banner, the mouse pointer over
// the banner, the info icon, and the launcher icons for the desktop's menu
// (PNGs and one scalable SVG of the same shapes).
// Run it once with the resources folder as its argument and commit what it
// writes; the build embeds (or installs) the files as they are.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

// The sixteen colours of the standard VGA palette; the icons use no others.
namespace vga {
const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);
const QColor kMaroon(128, 0, 0);
const QColor kGray(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
}  // namespace vga

const QColor kWine(110, 18, 48);
const QColor kWineDark(60, 6, 26);
const QColor kGrape(150, 60, 140);
const QColor kLeaf(120, 170, 60);
const QColor kGold(240, 200, 90);

QImage Transparent(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// A hard disk seen from the front with a row of clusters: full ones in navy
// and the last one only half used, its unused tail in red.
QImage ProgramIcon(int size) {
  QImage image = Transparent(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  const int unit = size / 16;  // 1 at 16 x 16, 2 at 32 x 32

  // Drive body with a light top edge and a dark shadow, the 3-D look of
  // the old desktop.
  const QRect body(0, 3 * unit, 16 * unit, 10 * unit);
  p.fillRect(body, vga::kSilver);
  p.fillRect(QRect(body.left(), body.top(), body.width(), unit), vga::kWhite);
  p.fillRect(QRect(body.left(), body.top(), unit, body.height()), vga::kWhite);
  p.fillRect(QRect(body.left(), body.bottom() - unit + 1, body.width(), unit), vga::kBlack);
  p.fillRect(QRect(body.right() - unit + 1, body.top(), unit, body.height()), vga::kBlack);
  p.fillRect(QRect(body.left() + unit, body.bottom() - 2 * unit + 1, body.width() - 2 * unit, unit),
             vga::kGray);

  // Four clusters in a sunken well.
  const QRect well(2 * unit, 5 * unit, 12 * unit, 4 * unit);
  p.fillRect(well, vga::kBlack);
  const int cell = 3 * unit;
  for (int i = 0; i < 4; ++i) {
    const QRect c(well.left() + i * cell + (unit + 1) / 2, well.top() + unit / 2 + (unit == 1 ? 1 : 0),
                  cell - unit, well.height() - unit - (unit == 1 ? 1 : 0));
    if (i < 3) {
      p.fillRect(c, vga::kBlue);
    } else {
      const QRect used(c.left(), c.top(), c.width() / 2, c.height());
      p.fillRect(c, vga::kRed);
      p.fillRect(used, vga::kBlue);
    }
  }

  // Activity light.
  p.fillRect(QRect(12 * unit, 10 * unit, 2 * unit, unit), vga::kLime);
  p.fillRect(QRect(2 * unit, 10 * unit, 6 * unit, unit), vga::kGray);
  return image;
}

// One shape of the launcher icon, in a 16 x 16 design space: a rounded
// rectangle (`radius` > 0 or 0) or an ellipse filling `box`. The same list is
// painted into the PNGs and written as the scalable SVG, so both show one
// drawing.
struct LauncherShape {
  bool ellipse;
  QRectF box;
  double radius;
  QBrush fill;
  QPen outline;
};

// The program icon for menus and app grids, in any size: the same drive and
// clusters as ProgramIcon, drawn smooth instead of in whole pixels, so that a
// 256 px launcher is sharp rather than a blown-up 32 px picture. At 16 and
// 32 px ProgramIcon itself is the crisper choice.
std::vector<LauncherShape> LauncherShapes() {
  std::vector<LauncherShape> shapes;
  const QPen none(Qt::NoPen);

  const QRectF body(0.5, 2.5, 15.0, 11.0);
  QLinearGradient metal(body.topLeft(), body.bottomLeft());
  metal.setColorAt(0, vga::kWhite);
  metal.setColorAt(0.15, vga::kSilver.lighter(110));
  metal.setColorAt(1, vga::kSilver.darker(125));
  shapes.push_back({false, body, 1.4, metal, QPen(vga::kBlack.lighter(160), 0.25)});

  const QRectF well(2.0, 4.5, 12.0, 4.5);
  shapes.push_back({false, well, 0.6, vga::kBlack, none});
  const double cell = well.width() / 4.0;
  for (int i = 0; i < 4; ++i) {
    const QRectF c(well.left() + i * cell + 0.4, well.top() + 0.5, cell - 0.8, well.height() - 1.0);
    QLinearGradient shade(c.topLeft(), c.bottomLeft());
    shade.setColorAt(0, vga::kBlue.lighter(140));
    shade.setColorAt(1, vga::kNavy);
    if (i < 3) {
      shapes.push_back({false, c, 0.3, shade, none});
    } else {
      // The last cluster: half used, its unused tail the slack in red.
      shapes.push_back({false, QRectF(c.left(), c.top(), c.width() / 2, c.height()), 0.3, shade, none});
      shapes.push_back(
          {false, QRectF(c.center().x(), c.top(), c.width() / 2, c.height()), 0.3, vga::kRed, none});
    }
  }

  shapes.push_back({false, QRectF(2.0, 10.3, 6.0, 1.2), 0.4, vga::kGray, none});
  const QPointF lamp(13.0, 10.9);
  QRadialGradient light(lamp, 1.2);
  light.setColorAt(0, vga::kLime.lighter(150));
  light.setColorAt(1, vga::kGreen);
  shapes.push_back({true, QRectF(lamp - QPointF(0.9, 0.9), QSizeF(1.8, 1.8)), 0, light, none});
  return shapes;
}

QImage LauncherIcon(int size) {
  QImage image = Transparent(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(size / 16.0, size / 16.0);
  for (const LauncherShape& shape : LauncherShapes()) {
    p.setPen(shape.outline);
    p.setBrush(shape.fill);
    if (shape.ellipse) {
      p.drawEllipse(shape.box);
    } else {
      p.drawRoundedRect(shape.box, shape.radius, shape.radius);
    }
  }
  return image;
}

// Numbers for SVG attributes: C-locale digits, at most six significant.
QString SvgNumber(double value) { return QString::number(value, 'g', 6); }

QString SvgColour(const QColor& colour) { return colour.name(QColor::HexRgb); }

// The gradient `brush` holds as an SVG element with the given id; gradient
// coordinates are those of the design space, as QPainter takes them.
QString SvgGradient(const QBrush& brush, const QString& id) {
  const QGradient* gradient = brush.gradient();
  QString element;
  if (gradient->type() == QGradient::LinearGradient) {
    const auto* linear = static_cast<const QLinearGradient*>(gradient);
    element = QStringLiteral("<linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" "
                             "x1=\"%2\" y1=\"%3\" x2=\"%4\" y2=\"%5\">")
                  .arg(id, SvgNumber(linear->start().x()), SvgNumber(linear->start().y()),
                       SvgNumber(linear->finalStop().x()), SvgNumber(linear->finalStop().y()));
  } else {
    const auto* radial = static_cast<const QRadialGradient*>(gradient);
    element = QStringLiteral("<radialGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" "
                             "cx=\"%2\" cy=\"%3\" r=\"%4\">")
                  .arg(id, SvgNumber(radial->center().x()), SvgNumber(radial->center().y()),
                       SvgNumber(radial->radius()));
  }
  for (const QGradientStop& stop : gradient->stops()) {
    element += QStringLiteral("<stop offset=\"%1\" stop-color=\"%2\"/>")
                   .arg(SvgNumber(stop.first), SvgColour(stop.second));
  }
  element += gradient->type() == QGradient::LinearGradient ? QStringLiteral("</linearGradient>")
                                                           : QStringLiteral("</radialGradient>");
  return element;
}

// The launcher icon as a scalable SVG: the shapes of LauncherShapes on a
// 16 x 16 view box, shown at 256 px unless the desktop scales it.
QString LauncherSvg() {
  QString defs;
  QString body;
  int gradients = 0;
  for (const LauncherShape& shape : LauncherShapes()) {
    QString fill;
    if (shape.fill.gradient() != nullptr) {
      const QString id = QStringLiteral("g%1").arg(gradients++);
      defs += QStringLiteral("    ") + SvgGradient(shape.fill, id) + QLatin1Char('\n');
      fill = QStringLiteral("url(#%1)").arg(id);
    } else {
      fill = SvgColour(shape.fill.color());
    }
    QString element;
    if (shape.ellipse) {
      element = QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"")
                    .arg(SvgNumber(shape.box.center().x()), SvgNumber(shape.box.center().y()),
                         SvgNumber(shape.box.width() / 2), SvgNumber(shape.box.height() / 2));
    } else {
      element = QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"")
                    .arg(SvgNumber(shape.box.x()), SvgNumber(shape.box.y()),
                         SvgNumber(shape.box.width()), SvgNumber(shape.box.height()),
                         SvgNumber(shape.radius));
    }
    element += QStringLiteral(" fill=\"%1\"").arg(fill);
    if (shape.outline.style() != Qt::NoPen) {
      element += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                     .arg(SvgColour(shape.outline.color()), SvgNumber(shape.outline.widthF()));
    }
    body += QStringLiteral("  ") + element + QStringLiteral("/>\n");
  }
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
             "viewBox=\"0 0 16 16\">\n"
             "  <title>Clustomat</title>\n"
             "  <defs>\n%1  </defs>\n%2</svg>\n")
      .arg(defs, body);
}

// Grapes with a leaf: the maker's mark, drawn into `box`.
void DrawMakerMark(QPainter& p, const QRectF& box) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const double r = box.width() / 11.0;
  const QPointF top(box.center().x(), box.top() + box.height() * 0.24);
  // Leaf and stem.
  QPainterPath leaf;
  leaf.moveTo(top + QPointF(0, -r * 0.6));
  leaf.cubicTo(top + QPointF(r * 1.5, -r * 3.2), top + QPointF(r * 4.0, -r * 1.6),
               top + QPointF(r * 3.4, -r * 0.4));
  leaf.cubicTo(top + QPointF(r * 2.0, r * 0.2), top + QPointF(r * 0.8, -r * 0.2),
               top + QPointF(0, -r * 0.6));
  p.setPen(Qt::NoPen);
  p.setBrush(kLeaf);
  p.drawPath(leaf);
  p.setPen(QPen(kLeaf.darker(140), r * 0.35, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(top + QPointF(0, -r * 1.8), top + QPointF(0, r * 0.2));
  // Berries in rows of 4, 3, 2, 1.
  const int rows[] = {4, 3, 2, 1};
  for (int row = 0; row < 4; ++row) {
    for (int k = 0; k < rows[row]; ++k) {
      const QPointF c(top.x() + (k - (rows[row] - 1) / 2.0) * 2.0 * r,
                      top.y() + r * 1.2 + row * 1.75 * r);
      QRadialGradient g(c + QPointF(-r * 0.35, -r * 0.35), r * 1.2);
      g.setColorAt(0, kGrape.lighter(170));
      g.setColorAt(1, kGrape.darker(130));
      p.setBrush(g);
      p.setPen(QPen(kWineDark, r * 0.12));
      p.drawEllipse(c, r, r);
    }
  }
  p.restore();
}

QFont BannerFont(int pixelSize, int weight = QFont::Bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

QLinearGradient WineGradient(const QPointF& from, const QPointF& to) {
  QLinearGradient g(from, to);
  g.setColorAt(0, kWine.lighter(130));
  g.setColorAt(1, kWineDark);
  return g;
}

// 1020 x 224: the mark at the left, the name large enough to stay legible
// when the window shrinks the banner to 129 x 29 pixels.
QImage MakerBanner() {
  QImage image(1020, 224, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.fillRect(image.rect(), WineGradient(QPointF(0, 0), QPointF(0, 224)));
  p.fillRect(QRect(0, 0, 1020, 10), kGold);
  p.fillRect(QRect(0, 214, 1020, 10), kGold);
  DrawMakerMark(p, QRectF(20, 20, 190, 190));
  p.setPen(vga::kWhite);
  p.setFont(BannerFont(112));
  p.drawText(QRect(226, 10, 780, 150), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kelterwerk"));
  p.setPen(kGold);
  p.setFont(BannerFont(38, QFont::DemiBold));
  p.drawText(QRect(236, 150, 780, 56), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Software-Werkzeuge für Ihren PC"));
  return image;
}

// The same design standing upright, 224 x 1020, for the info dialog.
QImage MakerBannerVertical() {
  QImage image(224, 1020, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.fillRect(image.rect(), WineGradient(QPointF(0, 0), QPointF(224, 1020)));
  p.fillRect(QRect(0, 0, 10, 1020), kGold);
  p.fillRect(QRect(214, 0, 10, 1020), kGold);
  DrawMakerMark(p, QRectF(17, 20, 190, 190));
  p.save();
  p.translate(112, 620);
  p.rotate(-90);
  p.setPen(vga::kWhite);
  p.setFont(BannerFont(118));
  p.drawText(QRect(-390, -105, 780, 150), Qt::AlignCenter, QStringLiteral("Kelterwerk"));
  p.setPen(kGold);
  p.setFont(BannerFont(34, QFont::DemiBold));
  p.drawText(QRect(-390, 40, 780, 60), Qt::AlignCenter, QStringLiteral("Software-Werkzeuge für Ihren PC"));
  p.restore();
  return image;
}

// 1170 x 268: the partner magazine, a fountain (Brunnen) of blue drops.
QImage MagazineBanner() {
  QImage image(1170, 268, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  QLinearGradient g(0, 0, 1170, 0);
  g.setColorAt(0, QColor(10, 40, 110));
  g.setColorAt(1, QColor(30, 110, 190));
  p.fillRect(image.rect(), g);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 5; ++i) {
    const double x = 60 + i * 34;
    const double h = 60 + (i == 2 ? 80 : (i % 2 == 1 ? 50 : 20));
    QPainterPath drop;
    drop.moveTo(x, 200 - h);
    drop.cubicTo(x + 22, 200 - h * 0.45, x + 22, 200, x, 200);
    drop.cubicTo(x - 22, 200, x - 22, 200 - h * 0.45, x, 200 - h);
    p.setBrush(QColor(150, 210, 255, 220));
    p.drawPath(drop);
  }
  p.setBrush(QColor(150, 210, 255));
  p.drawRoundedRect(QRectF(30, 206, 200, 22), 8, 8);
  p.setPen(vga::kWhite);
  p.setFont(BannerFont(150));
  p.drawText(QRect(260, 0, 900, 200), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Brunnhall"));
  p.setPen(QColor(255, 230, 120));
  p.setFont(BannerFont(40, QFont::DemiBold));
  p.drawText(QRect(266, 190, 900, 60), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Das Magazin für Computer und Technik"));
  return image;
}

// A small computer mouse in black and white; its cable begins at the top
// left pixel, the pointer's hot spot. Everything else is transparent.
QImage MousePointer() {
  QImage image = Transparent(32, 32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Cable from the hot spot down to the mouse.
  p.setPen(QPen(vga::kBlack, 1));
  const QPoint cable[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7},
                          {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 11}, {13, 11}, {14, 11}};
  for (const QPoint& pt : cable) p.drawPoint(pt);
  for (const QPoint& pt : cable) p.drawPoint(pt + QPoint(1, 0));
  // Body: a rounded box, white inside, black outline.
  const QRect body(8, 12, 14, 19);
  p.setPen(vga::kBlack);
  p.setBrush(vga::kWhite);
  p.drawRoundedRect(body, 5, 5);
  // Two buttons divided by a line, and a line under them.
  p.drawLine(body.left() + 1, body.top() + 7, body.right() - 1, body.top() + 7);
  p.drawLine(body.center().x(), body.top() + 1, body.center().x(), body.top() + 7);
  p.end();
  // Keep exactly two colours: drop any soft edge the rounding produced.
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 128) {
        image.setPixelColor(x, y, Qt::transparent);
      } else {
        image.setPixelColor(x, y, c.lightness() < 128 ? vga::kBlack : vga::kWhite);
      }
    }
  }
  return image;
}

// A white speech bubble with a blue letter i, outlined in black.
QImage InfoIcon(int size) {
  QImage image = Transparent(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, size > 16);
  const double s = size / 32.0;
  QPainterPath bubble;
  bubble.addEllipse(QRectF(1 * s, 1 * s, 30 * s - 1, 23 * s));
  QPainterPath tail;
  tail.moveTo(8 * s, 19 * s);
  tail.lineTo(5 * s, 31 * s - 1);
  tail.lineTo(16 * s, 22 * s);
  tail.closeSubpath();
  p.setPen(QPen(vga::kBlack, size > 16 ? 1.5 : 1.0));
  p.setBrush(vga::kWhite);
  p.drawPath(bubble.united(tail));
  p.setPen(Qt::NoPen);
  p.setBrush(vga::kBlue);
  p.drawEllipse(QRectF(13.5 * s, 4 * s, 5 * s, 4.5 * s));
  p.drawRect(QRectF(14 * s, 10 * s, 4 * s, 10 * s));
  p.drawRect(QRectF(12 * s, 10 * s, 3 * s, 2 * s));
  p.drawRect(QRectF(12 * s, 18 * s, 8 * s, 2 * s));
  return image;
}

bool SaveText(const QString& text, const QString& folder, const QString& name) {
  const QString path = folder + QLatin1Char('/') + name;
  QFile file(path);
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

bool Save(const QImage& image, const QString& folder, const QString& name, const char* format,
          int quality = -1) {
  const QString path = folder + QLatin1Char('/') + name;
  if (!image.save(path, format, quality)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  bool ok = true;
  ok &= Save(ProgramIcon(32), folder, "program-icon-32.png", "PNG");
  ok &= Save(ProgramIcon(16), folder, "program-icon-16.png", "PNG");
  ok &= Save(MakerBanner(), folder, "maker-banner.png", "PNG");
  ok &= Save(MagazineBanner(), folder, "magazine-banner.png", "PNG");
  ok &= Save(MousePointer(), folder, "mouse-pointer.png", "PNG");
  ok &= Save(MakerBannerVertical(), folder, "maker-banner-vertical.jpg", "JPEG", 90);
  ok &= Save(InfoIcon(32), folder, "info-icon-32.png", "PNG");
  ok &= Save(InfoIcon(16), folder, "info-icon-16.png", "PNG");
  // Launcher icons for the desktop's menu, installed into the hicolor theme.
  QDir(folder).mkpath(QStringLiteral("launcher"));
  for (const int size : {16, 32}) {
    ok &= Save(ProgramIcon(size), folder, QStringLiteral("launcher/clustomat-%1.png").arg(size), "PNG");
  }
  for (const int size : {22, 48, 64, 128, 256}) {
    ok &= Save(LauncherIcon(size), folder, QStringLiteral("launcher/clustomat-%1.png").arg(size), "PNG");
  }
  ok &= SaveText(LauncherSvg(), folder, QStringLiteral("launcher/clustomat.svg"));
  return ok ? 0 : 1;
}
