// Draws every picture the tool shows and writes them into a resources folder:
//
//   make_pictures <resources-dir>
//
// Runs on Qt's offscreen platform with the Fusion style, as the tests do,
// because the byte ruler is laid out from a real sent-frame box.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace {

// These names must be spelt as QFontInfo reports them, because requireFont and measureByteFields
// compare them for equality.
const QString kSongFamily = QStringLiteral("AR PL UMing CN");
const QString kSansFamily = QStringLiteral("DejaVu Sans");

const QColor kEmblemBlue(0x1F, 0x4E, 0x9A);
const QColor kEmblemMidBlue(0x3C, 0x78, 0xC8);
const QColor kEmblemLightBlue(0x6F, 0xA3, 0xE0);
const QColor kEmblemOrange(0xF0, 0x8C, 0x00);
const QColor kButtonFace(0xF0, 0xF0, 0xF0);
const QColor kWireRed(0xD3, 0x2F, 0x2F);

// The size is in pixels of the painter's own space, so it follows the painter's scale: 40 in
// module space at a scale of 0.3 comes out as 12.
QFont fontOf(const QString &family, int pixelSize, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// A silent fallback would change every picture (and misplace the ruler).
void requireFont(const QString &family) {
  // QFont keeps the name it was asked for; QFontInfo tells which family was really matched, so
  // only the latter shows a substitute.
  if (QFontInfo(QFont(family)).family() != family)
    throw std::runtime_error("font not installed: " + family.toStdString());
}

// ---- the emblem: a mast sending waves to both sides -------------------------

void drawEmblem(QPainter &p, const QRectF &box) {
  // Draws in a 100 x 100 space. Width and height are scaled apart, so a box that is not square
  // would squash the emblem; the callers pass square boxes. The restore at the end lets them go on
  // in their own coordinates.
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 100, box.height() / 100);
  const QPointF source(50, 38);

  p.setPen(QPen(kEmblemBlue, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(source, QPointF(36, 93));
  p.drawLine(source, QPointF(64, 93));
  p.drawLine(QPointF(41, 76), QPointF(59, 76));

  const std::array<QColor, 3> waveColours = {kEmblemBlue, kEmblemMidBlue, kEmblemLightBlue};
  for (int i = 0; i < 3; ++i) {
    // Radii 18, 30.5 and 43. The outermost reaches x = 93, and with half its pen 96, so the waves
    // stay inside the 100 units.
    const double radius = 18 + 12.5 * i;
    const QRectF circle(source.x() - radius, source.y() - radius, 2 * radius, 2 * radius);
    p.setPen(QPen(waveColours[i], 6, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: -40 with a
    // span of 80 covers -40 to 40 on the right, and 140 to 220 is its mirror image on the left.
    p.drawArc(circle, -40 * 16, 80 * 16);
    p.drawArc(circle, 140 * 16, 80 * 16);
  }

  p.setPen(Qt::NoPen);
  p.setBrush(kEmblemOrange);
  // Drawn last, to cover the point where the mast's two legs meet.
  p.drawEllipse(source, 10, 10);
  p.restore();
}

// Places emblem, name and line by fractions of the width, and so needs a space about as high as it
// is wide: at 105 x 105 the emblem ends at y = 62, the name at 92, and the line lies at 94.5. The
// font stays at 22 whatever the space, so another size needs a new font size too.
void drawLogo(QPainter &p, QSizeF space) {
  p.fillRect(QRectF(QPointF(0, 0), space), Qt::white);
  const double size = space.width();
  drawEmblem(p, QRectF(size * 0.22, size * 0.03, size * 0.56, size * 0.56));
  p.setPen(kEmblemBlue);
  p.setFont(fontOf(kSansFamily, 22, true));
  p.drawText(QRectF(0, size * 0.60, size, size * 0.28), Qt::AlignCenter, QStringLiteral("Zorvic"));
  p.setPen(QPen(kEmblemOrange, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(size * 0.28, size * 0.90), QPointF(size * 0.72, size * 0.90));
}

void drawSplashEmblem(QPainter &p, QSizeF space) {
  p.fillRect(QRectF(QPointF(0, 0), space), Qt::white);
  drawEmblem(p, QRectF(QPointF(0, 0), space).adjusted(2, 2, -2, -2));
}

void drawIcon(QPainter &p, QSizeF space) {
  // The inset leaves room for the outline, of which half the pen, 1 pixel, falls outside the tile.
  // No background is painted, so the corners keep the canvas's transparency.
  const QRectF tile = QRectF(QPointF(0, 0), space).adjusted(2, 2, -2, -2);
  QLinearGradient shade(tile.topLeft(), tile.bottomLeft());
  shade.setColorAt(0, Qt::white);
  shade.setColorAt(1, QColor(0xDC, 0xE8, 0xF6));
  p.setPen(QPen(kEmblemBlue, 2));
  p.setBrush(shade);
  p.drawRoundedRect(tile, 12, 12);
  drawEmblem(p, tile.adjusted(4, 3, -4, -5));
}

void drawSelectPattern(QPainter &p, QSizeF space) {
  p.fillRect(QRectF(QPointF(0, 0), space), QColor(0xEC, 0xEC, 0xEC));
  p.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 6));
  // Starts at minus the height, since each line leans right by the full height: the first one ends
  // in the top left corner, and a start at 0 would leave the triangle above it bare.
  for (double x = -space.height(); x < space.width(); x += 24)
    p.drawLine(QPointF(x, space.height()), QPointF(x + space.height(), 0));
}

// ---- the modules -------------------------------------------------------------

// Modules are drawn in a 400 x 612 design space (the shape of the 81 x 124
// boxes that show them); pin i sits at x = kPinX0 + i * kPinPitch.
constexpr double kModuleWidth = 400;
constexpr double kModuleHeight = 612;
// Pins 0 to 5 stand at x = 75 to 325, evenly about the module's middle at 200.
constexpr double kPinX0 = 75;
constexpr double kPinPitch = 50;
constexpr double kPinTipY = 608;
// The position here is the pin number used throughout: by the boards, the diagram's controllerRows
// and the modulePin of a Wire. Reordering the names means changing those numbers as well.
const std::array<QString, 6> kPinNames = {"VCC", "RXD", "TXD", "SET", "CS", "GND"};

enum class Antenna { Coil, Whip };

struct ModuleLook {
  QColor board;
  QColor boardEdge;
  QString label;
  Antenna antenna;
};

const ModuleLook kZq16r{QColor(0x1E, 0x7B, 0x3A), QColor(0x12, 0x52, 0x26), "ZQ_16R", Antenna::Coil};
const ModuleLook kVelkan{QColor(0x1B, 0x4F, 0x8A), QColor(0x10, 0x33, 0x5C), "Velkan", Antenna::Whip};

// The same mapping as enterModuleSpace, for points needed outside module space. Both axes use the
// width's scale, so only a box of the 400:612 shape is filled exactly.
QPointF moduleToPicture(const QRectF &box, QPointF design) {
  return box.topLeft() + design * (box.width() / kModuleWidth);
}

// For a box at (190, 52) of width 120 the scale is 0.3, so the tip of pin 5 lies at (287.5,
// 234.4).
QPointF modulePinTip(const QRectF &box, int pin) {
  return moduleToPicture(box, QPointF(kPinX0 + pin * kPinPitch, kPinTipY));
}

// Changes the painter without saving it; the callers save before and restore after.
void enterModuleSpace(QPainter &p, const QRectF &box) {
  p.translate(box.topLeft());
  p.scale(box.width() / kModuleWidth, box.width() / kModuleWidth);
}

void drawCoilAntenna(QPainter &p) {
  const QColor copper(0xB8, 0x73, 0x33);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(copper.darker(130), 9, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(200, 150), QPointF(200, 128));
  // The dark upper half of a loop is the wire's far side, the bright lower half its near side.
  // Loops are 22 high but only 13 apart, so each overlaps the one above, and the order from top to
  // bottom decides what covers what.
  for (int turn = 0; turn < 8; ++turn) {
    const QRectF loop(165, 20 + turn * 13, 70, 22);
    p.setPen(QPen(copper.darker(140), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(loop, 0, 180 * 16);
    p.setPen(QPen(copper, 9, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(loop, 180 * 16, 180 * 16);
  }
}

void drawWhipAntenna(QPainter &p) {
  // Gradient points are in the painter's coordinates, not the shape's, so this one shades both
  // collars as a single round body although they differ in width.
  QLinearGradient gold(170, 0, 230, 0);
  gold.setColorAt(0, QColor(0xB8, 0x8A, 0x1E));
  gold.setColorAt(0.5, QColor(0xF2, 0xD2, 0x6B));
  gold.setColorAt(1, QColor(0xA0, 0x76, 0x14));
  p.setPen(QPen(QColor(0x80, 0x60, 0x10), 2));
  p.setBrush(gold);
  p.drawRect(QRectF(172, 112, 56, 42));
  p.drawRect(QRectF(184, 96, 32, 18));
  QLinearGradient rubber(178, 0, 222, 0);
  rubber.setColorAt(0, QColor(0x10, 0x10, 0x10));
  rubber.setColorAt(0.4, QColor(0x50, 0x50, 0x50));
  rubber.setColorAt(1, QColor(0x08, 0x08, 0x08));
  p.setPen(Qt::NoPen);
  p.setBrush(rubber);
  p.drawRoundedRect(QRectF(180, 6, 40, 94), 18, 18);
}

// Board, antenna, header pins and their silkscreen names: what both sides show.
void drawBoard(QPainter &p, const ModuleLook &look) {
  // The antenna comes first so that the board, whose top edge is at 150, covers its foot.
  if (look.antenna == Antenna::Coil)
    drawCoilAntenna(p);
  else
    drawWhipAntenna(p);

  p.setPen(QPen(look.boardEdge, 4));
  p.setBrush(look.board);
  p.drawRoundedRect(QRectF(40, 150, 320, 440), 14, 14);
  for (double x : {72.0, 328.0}) {
    p.setPen(QPen(QColor(0xD8, 0xB0, 0x4A), 6));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(x, 182), 11, 11);
  }

  p.setFont(fontOf(kSansFamily, 20, true));
  for (int pin = 0; pin < 6; ++pin) {
    const double x = kPinX0 + pin * kPinPitch;
    p.setPen(Qt::white);
    p.drawText(QRectF(x - 25, 470, 50, 26), Qt::AlignCenter, kPinNames[pin]);
    p.setPen(QPen(QColor(0x9C, 0x7A, 0x20), 2));
    p.setBrush(QColor(0xE6, 0xC2, 0x5A));
    p.drawRect(QRectF(x - 15, 510, 30, 30));
    QLinearGradient pinShade(x - 6, 0, x + 6, 0);
    pinShade.setColorAt(0, QColor(0xB0, 0x8A, 0x2A));
    pinShade.setColorAt(0.5, QColor(0xF6, 0xDC, 0x80));
    pinShade.setColorAt(1, QColor(0xA0, 0x7C, 0x20));
    p.setPen(Qt::NoPen);
    p.setBrush(pinShade);
    // The pin ends 18 below the board's edge at 590. It uses kPinTipY, as modulePinTip does, so
    // wires meet the drawn tip.
    p.drawRect(QRectF(x - 6, 520, 12, kPinTipY - 520));
  }
}

void drawLed(QPainter &p, QPointF centre, bool lit) {
  if (lit) {
    QRadialGradient glow(centre, 34);
    glow.setColorAt(0, QColor(255, 60, 40, 220));
    glow.setColorAt(1, QColor(255, 60, 40, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 34, 34);
  }
  p.setPen(QPen(QColor(0x60, 0x10, 0x10), 2));
  p.setBrush(lit ? QColor(0xFF, 0x50, 0x40) : QColor(0x90, 0x20, 0x20));
  p.drawRect(QRectF(centre.x() - 13, centre.y() - 9, 26, 18));
}

void drawModuleFront(QPainter &p, const QRectF &box, const ModuleLook &look, bool ledLit) {
  p.save();
  enterModuleSpace(p, box);
  drawBoard(p, look);

  QLinearGradient silver(0, 200, 0, 400);
  silver.setColorAt(0, QColor(0xEE, 0xEE, 0xEE));
  silver.setColorAt(1, QColor(0xA4, 0xA4, 0xA8));
  p.setPen(QPen(QColor(0x70, 0x70, 0x74), 4));
  p.setBrush(silver);
  p.drawRoundedRect(QRectF(80, 206, 240, 196), 8, 8);
  p.setPen(QPen(QColor(0xC8, 0xC8, 0xCC), 3));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(92, 218, 216, 172), 4, 4);
  p.setPen(QColor(0x3A, 0x3A, 0x40));
  p.setFont(fontOf(kSansFamily, 40, true));
  p.drawText(QRectF(80, 250, 240, 56), Qt::AlignCenter, look.label);
  p.setFont(fontOf(kSansFamily, 20));
  p.drawText(QRectF(80, 312, 240, 30), Qt::AlignCenter, QStringLiteral("RF MODULE"));

  // A crystal, three chip parts and the status LED.
  p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
  p.setBrush(QColor(0xD0, 0xD0, 0xD4));
  p.drawRoundedRect(QRectF(76, 420, 74, 30), 14, 14);
  for (int i = 0; i < 3; ++i) {
    const QRectF part(172 + i * 34, 426, 26, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x28, 0x20));
    p.drawRect(part);
    p.setBrush(QColor(0xD8, 0xD8, 0xD0));
    p.drawRect(QRectF(part.left(), part.top(), 6, part.height()));
    p.drawRect(QRectF(part.right() - 6, part.top(), 6, part.height()));
  }
  // drawWiringPhoto works out its callout from this same point, (306, 434), so both must move
  // together.
  drawLed(p, QPointF(306, 434), ledLit);
  p.restore();
}

void drawModuleBack(QPainter &p, const QRectF &box, const ModuleLook &look) {
  p.save();
  enterModuleSpace(p, box);
  // drawBoard places the pins alike on both sides, which is why modulePinTip can serve the back
  // view too.
  drawBoard(p, look);
  p.setPen(QPen(Qt::white, 3));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(100, 250, 200, 110));
  p.setFont(fontOf(kSansFamily, 36, true));
  p.drawText(QRectF(100, 256, 200, 56), Qt::AlignCenter, look.label);
  p.setFont(fontOf(kSansFamily, 20));
  p.drawText(QRectF(100, 310, 200, 40), Qt::AlignCenter, QStringLiteral("V1.0"));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD8, 0xB0, 0x4A));
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 7; ++column)
      p.drawEllipse(QPointF(92 + column * 36, 394 + row * 24), 5, 5);
  p.restore();
}

QRectF moduleBox(QSizeF space) {
  // In the 81 x 124 space the module is 77.8 wide and 119 high, so with 2 above it, it ends at
  // 121, inside the picture.
  const double width = space.width() * 0.96;
  return QRectF((space.width() - width) / 2, 2, width, width * kModuleHeight / kModuleWidth);
}

void drawModulePhoto(QPainter &p, QSizeF space, const ModuleLook &look) {
  p.fillRect(QRectF(QPointF(0, 0), space), Qt::white);
  drawModuleFront(p, moduleBox(space), look, false);
}

// ---- the byte ruler over the sent-frame box ----------------------------------

struct ByteField {
  double left;  // x where the first hex digit starts, from the box's left edge
  double right; // x where the second ends
  double centre() const { return (left + right) / 2; }
};

// cursorRect is protected in QLineEdit; the using-declaration makes it public so that the ruler
// can be measured from outside.
class MeasuredLineEdit : public QLineEdit {
public:
  using QLineEdit::cursorRect;
};

// The sent-frame box as the main window has it: 473 x 24, the window font.
std::vector<ByteField> measureByteFields() {
  // Three characters a byte, two digits and a blank, with no blank after the last: 18 bytes make
  // 53 characters.
  const QString frameText = QStringLiteral("AA 5C 00 00 00 00 00 00 00 00 00 00 00 00 00 12 00 18");
  MeasuredLineEdit edit;
  // This family name reaches kSongFamily only through the substitution that main enters, so main
  // must do that before measuring; the check below stops the run when it has not worked.
  edit.setFont(fontOf(QString::fromUtf8("宋体"), 16));
  edit.resize(473, 24);
  edit.setText(frameText);
  edit.show();
  QApplication::processEvents();
  if (QFontInfo(edit.font()).family() != kSongFamily)
    throw std::runtime_error("the window font does not resolve to " + kSongFamily.toStdString());

  // The cursor rectangle is centred on the cursor's x.
  const auto cursorX = [&edit](int position) {
    // Measures by moving the cursor, so each call changes the box; the position counts the
    // characters to the cursor's left.
    edit.setCursorPosition(position);
    return QRectF(edit.cursorRect()).center().x();
  };
  std::vector<ByteField> fields;
  // Byte 0 runs from position 0 to 2, byte 17 from 51 to 53, the end of the text; the blank after
  // a byte belongs to no field.
  for (int byte = 0; byte < 18; ++byte)
    fields.push_back({cursorX(3 * byte), cursorX(3 * byte + 2)});
  if (cursorX(static_cast<int>(frameText.size())) > edit.width())
    throw std::runtime_error("the frame text does not fit the sent-frame box");
  return fields;
}

// Field groups as the frame explainer colours them: flag, set fields,
// reserved bytes, checksum.
QColor fieldColour(int byte) {
  // Bytes count from 1 here, while measureByteFields counts from 0. The default takes the rest: 2
  // to 6, 8, 10, 12, 14 and 15.
  switch (byte) {
  case 1:
    return QColor(0xED, 0x1C, 0x24);
  case 7:
  case 9:
  case 11:
  case 13:
  case 16:
  case 17:
    return QColor(0x7F, 0x7F, 0x7F);
  case 18:
    return QColor(0xE0, 0xB8, 0x00);
  default:
    return QColor(0x22, 0xB1, 0x4C);
  }
}

// Uses the measured x values unshifted, so the numbers stand over their bytes only where the
// picture's left edge lies on that of the box.
void drawRuler(QPainter &p, QSizeF space, const std::vector<ByteField> &fields) {
  p.fillRect(QRectF(QPointF(0, 0), space), kButtonFace);
  p.setFont(fontOf(kSansFamily, 11, true));
  for (int byte = 1; byte <= static_cast<int>(fields.size()); ++byte) {
    const ByteField &field = fields[byte - 1];
    p.setPen(Qt::black);
    p.drawText(QRectF(field.centre() - 12, 0, 24, 12), Qt::AlignCenter, QString::number(byte));
    const double left = field.left + 1.5;
    const double right = field.right - 1.5;
    p.setPen(QPen(fieldColour(byte), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPolyline(QPolygonF({{left, 11.5}, {left, 14.5}, {right, 14.5}, {right, 11.5}}));
  }
}

// ---- the explainer's strip between its byte boxes and their captions -------

// Tops of the explainer's 18 byte boxes, counted from the strip's top.
constexpr std::array<int, 18> kByteBoxTops = {0,   24,  49,  73,  97,  121, 146, 170, 194,
                                              219, 243, 267, 292, 316, 340, 364, 389, 413};
constexpr int kByteBoxHeight = 21;
constexpr int kStripThickness = 3;
constexpr int kStripLength = 28;

// The explainer's checksum row is a brighter yellow than the ruler's.
QColor stripColour(int byte) {
  return byte == 18 ? QColor(0xFF, 0xF2, 0x00) : fieldColour(byte);
}

// A line level with each one-byte row; a bracket, two lines joined at their
// right ends, for each two-byte field. Whole pixels, no smoothing.
void drawExplainerStrip(QPainter &p, QSizeF space) {
  p.fillRect(QRectF(QPointF(0, 0), space), kButtonFace);
  // Centres a line on its box: (21 - 3) / 2 = 9 below the top, so byte 3 gets y = 58 and byte 4
  // gets 82.
  const auto lineTop = [](int byte) { return kByteBoxTops[byte - 1] + (kByteBoxHeight - kStripThickness) / 2; };
  // First and last byte of each field, counted from 1. Together the pairs must cover 1 to 18 once,
  // or a row would get no line.
  const std::array<std::pair<int, int>, 15> fields = {{{1, 1},
                                                       {2, 2},
                                                       {3, 4},
                                                       {5, 6},
                                                       {7, 7},
                                                       {8, 8},
                                                       {9, 9},
                                                       {10, 10},
                                                       {11, 11},
                                                       {12, 12},
                                                       {13, 13},
                                                       {14, 15},
                                                       {16, 16},
                                                       {17, 17},
                                                       {18, 18}}};
  for (const auto &[first, last] : fields) {
    // The first byte's colour can stand for the pair, because 3-4, 5-6 and 14-15 each share one
    // colour in fieldColour.
    const QColor colour = stripColour(first);
    p.fillRect(QRect(0, lineTop(first), kStripLength, kStripThickness), colour);
    if (last != first) {
      p.fillRect(QRect(0, lineTop(last), kStripLength, kStripThickness), colour);
      // The upright runs from the top of the first line to the bottom of the last: for bytes 3 and
      // 4 from 58 to 85, the extra thickness filling the lower corner.
      p.fillRect(QRect(kStripLength - kStripThickness, lineTop(first), kStripThickness,
                       lineTop(last) - lineTop(first) + kStripThickness),
                 colour);
    }
  }
}

// ---- the two wiring-help pictures --------------------------------------------

void drawGroundSymbol(QPainter &p, QPointF top) {
  // Draws with the caller's pen. The bars get shorter downwards: half widths 14, 9 and 4.
  p.drawLine(top, top + QPointF(0, 14));
  for (int bar = 0; bar < 3; ++bar) {
    const double half = 14 - bar * 5;
    const double y = top.y() + 14 + bar * 5;
    p.drawLine(QPointF(top.x() - half, y), QPointF(top.x() + half, y));
  }
}

void drawPin(QPainter &p, QPointF at) {
  p.setBrush(Qt::white);
  p.drawEllipse(at, 3.5, 3.5);
}

void drawWiringDiagram(QPainter &p, QSizeF space) {
  p.fillRect(QRectF(QPointF(0, 0), space), Qt::white);
  p.setPen(Qt::black);
  p.setFont(fontOf(kSongFamily, 22, true));
  p.drawText(QRectF(0, 14, space.width(), 30), Qt::AlignCenter, QString::fromUtf8("模块设置状态接线示意图"));

  const QRectF module(40, 70, 130, 296);
  const QRectF controller(350, 70, 130, 296);
  const auto pinY = [](int pin) { return 120.0 + 45 * pin; };
  const QColor frame(0x40, 0x40, 0x40);

  p.setPen(QPen(frame, 2));
  p.setBrush(QColor(0xE6, 0xF2, 0xE8));
  p.drawRoundedRect(module, 6, 6);
  p.setBrush(QColor(0xE8, 0xEE, 0xF8));
  p.drawRoundedRect(controller, 6, 6);
  p.setPen(Qt::black);
  p.setFont(fontOf(kSongFamily, 16, true));
  p.drawText(QRectF(module.left(), 76, module.width(), 22), Qt::AlignCenter, QString::fromUtf8("无线模块"));
  p.drawText(QRectF(controller.left(), 76, controller.width(), 22), Qt::AlignCenter, QString::fromUtf8("单片机"));
  p.setFont(fontOf(kSongFamily, 14));
  p.drawText(QRectF(controller.left(), 96, controller.width(), 18), Qt::AlignCenter, QString::fromUtf8("(3.3V 电平)"));

  // The module's six pins on its right edge; the controller's four on its left.
  const std::array<QString, 4> controllerPins = {"3.3V", "TXD", "RXD", "GND"};
  // Rows are module pin numbers, so each controller pin sits level with its partner and the wires
  // run straight: its TXD in row 1 faces the module's RXD, its RXD in row 2 the TXD. Rows 3 and 4,
  // SET and CS, have no controller pin.
  const std::array<int, 4> controllerRows = {0, 1, 2, 5};
  p.setFont(fontOf(kSansFamily, 14, true));
  for (int pin = 0; pin < 6; ++pin)
    p.drawText(QRectF(module.right() - 70, pinY(pin) - 10, 60, 20), Qt::AlignRight | Qt::AlignVCenter, kPinNames[pin]);
  for (std::size_t i = 0; i < controllerPins.size(); ++i)
    p.drawText(QRectF(controller.left() + 10, pinY(controllerRows[i]) - 10, 60, 20), Qt::AlignLeft | Qt::AlignVCenter,
               controllerPins[i]);

  const double moduleEdge = module.right();
  const double controllerEdge = controller.left();
  p.setPen(QPen(Qt::black, 2));
  for (int row : controllerRows)
    p.drawLine(QPointF(moduleEdge, pinY(row)), QPointF(controllerEdge, pinY(row)));
  p.setFont(fontOf(kSansFamily, 11));
  p.drawText(QRectF(190, pinY(1) - 18, 140, 16), Qt::AlignCenter, QStringLiteral("RXD \u2190 TXD"));
  p.drawText(QRectF(190, pinY(2) - 18, 140, 16), Qt::AlignCenter, QStringLiteral("TXD \u2192 RXD"));

  // SET and CS pulled to ground: the lines that put the module in setting state.
  const double bus = 262;
  p.setPen(QPen(kWireRed, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(moduleEdge, pinY(3)), QPointF(bus, pinY(3)));
  p.drawLine(QPointF(moduleEdge, pinY(4)), QPointF(bus, pinY(4)));
  // Takes SET down past CS to the GND row. The dots mark the joints at CS and GND; at SET the line
  // only turns a corner.
  p.drawLine(QPointF(bus, pinY(3)), QPointF(bus, pinY(5)));
  p.setBrush(kWireRed);
  p.drawEllipse(QPointF(bus, pinY(4)), 3.5, 3.5);
  p.drawEllipse(QPointF(bus, pinY(5)), 4.5, 4.5);
  p.setPen(QPen(Qt::black, 2));
  p.drawEllipse(QPointF(300, pinY(5)), 3.5, 3.5);
  drawGroundSymbol(p, QPointF(300, pinY(5)));

  p.setPen(QPen(frame, 1.5));
  // Pins come after the wires so that their white fill covers the wire ends.
  for (int pin = 0; pin < 6; ++pin)
    drawPin(p, QPointF(moduleEdge, pinY(pin)));
  for (int row : controllerRows)
    drawPin(p, QPointF(controllerEdge, pinY(row)));

  p.setFont(fontOf(kSongFamily, 16));
  p.setPen(kWireRed);
  p.drawText(QRectF(24, 392, space.width() - 48, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("注：图中红色连线必须连接，模块才能进入设置状态；"));
  p.setPen(Qt::black);
  p.drawText(QRectF(24, 420, space.width() - 48, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("    SET 脚悬空时为高电平，低电平有效。"));
}

// The adapter in a 300 x 90 design space; its header pins stand on the top edge.
const std::array<QString, 5> kAdapterPins = {"GND", "Rx", "Tx", "3V3", "5V"};

QPointF adapterPin(const QRectF &box, int pin) {
  // The same (30 + 40 * pin, 8) as in drawUsbAdapter, which must change with it. In the box at
  // (110, 350), 290 wide, pin 3 lies at (255, 357.7).
  return box.topLeft() + QPointF(30 + 40 * pin, 8) * (box.width() / 300);
}

void drawUsbAdapter(QPainter &p, const QRectF &box) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 300, box.width() / 300);
  QLinearGradient metal(0, 20, 0, 70);
  metal.setColorAt(0, QColor(0xF0, 0xF0, 0xF0));
  metal.setColorAt(1, QColor(0x9A, 0x9A, 0xA0));
  p.setPen(QPen(QColor(0x60, 0x60, 0x66), 2));
  p.setBrush(metal);
  // The plug starts at 232 and the board, drawn after it, reaches 238, so the two join without a
  // gap.
  p.drawRect(QRectF(232, 22, 66, 46));
  p.setPen(QPen(QColor(0x7A, 0x14, 0x14), 3));
  p.setBrush(QColor(0xB8, 0x22, 0x22));
  p.drawRoundedRect(QRectF(2, 4, 236, 82), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1A, 0x1A, 0x1A));
  p.drawRect(QRectF(120, 34, 44, 32));
  p.setPen(Qt::white);
  p.setFont(fontOf(kSongFamily, 14, true));
  p.drawText(QRectF(170, 60, 66, 22), Qt::AlignCenter, QString::fromUtf8("USB转TTL"));
  p.setFont(fontOf(kSansFamily, 11, true));
  for (int pin = 0; pin < static_cast<int>(kAdapterPins.size()); ++pin) {
    const QPointF at(30 + 40 * pin, 8);
    p.setPen(Qt::white);
    p.drawText(QRectF(at.x() - 20, 22, 40, 16), Qt::AlignCenter, kAdapterPins[pin]);
    p.setPen(QPen(QColor(0x9C, 0x7A, 0x20), 1.5));
    p.setBrush(QColor(0xE6, 0xC2, 0x5A));
    p.drawRect(QRectF(at.x() - 7, at.y() - 4, 14, 14));
  }
  p.restore();
}

struct Wire {
  int modulePin;
  int adapterPin;
  QColor colour;
};

void drawWire(QPainter &p, QPointF from, QPointF to, const QColor &colour) {
  QPainterPath path(from);
  // The control points lie 60 below the start and 60 above the end, so the wire leaves the module
  // downwards and enters the adapter from above.
  path.cubicTo(from + QPointF(0, 60), to - QPointF(0, 60), to);
  p.setBrush(Qt::NoBrush);
  // The darker stroke is 2 wider than the one painted over it, which leaves an outline of 1 on
  // each side.
  p.setPen(QPen(colour.darker(170), 5.5, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(path);
  p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(path);
}

void drawWiringPhoto(QPainter &p, QSizeF space) {
  p.fillRect(QRectF(QPointF(0, 0), space), QColor(0xEC, 0xE7, 0xDE));
  const QRectF front(36, 52, 120, 120 * kModuleHeight / kModuleWidth);
  const QRectF back(190, 52, 120, 120 * kModuleHeight / kModuleWidth);
  const QRectF adapter(110, 350, 290, 87);

  p.setPen(Qt::black);
  p.setFont(fontOf(kSongFamily, 16, true));
  p.drawText(QRectF(front.left(), 24, front.width(), 24), Qt::AlignCenter, QString::fromUtf8("正面"));
  p.drawText(QRectF(back.left(), 24, back.width(), 24), Qt::AlignCenter, QString::fromUtf8("背面"));
  drawModuleFront(p, front, kZq16r, true);
  drawModuleBack(p, back, kZq16r);
  drawUsbAdapter(p, adapter);

  // RXD and TXD cross over: module pin 1 goes to Tx, pin 2 to Rx. SET, CS and GND share the
  // adapter's pin 0, and its 5V pin stays free.
  const std::array<Wire, 6> wires = {{{0, 3, kWireRed},
                                      {1, 2, QColor(0xF2, 0xC2, 0x0E)},
                                      {2, 1, QColor(0x2E, 0x9D, 0x4A)},
                                      {3, 0, QColor(0x1E, 0x6A, 0xD0)},
                                      {4, 0, QColor(0xA0, 0xA0, 0xA0)},
                                      {5, 0, QColor(0x22, 0x22, 0x22)}}};
  // Runs after the boards so that the wires lie on top. At the shared GND pin the last wire in the
  // list covers the others.
  for (const Wire &wire : wires)
    drawWire(p, modulePinTip(back, wire.modulePin), adapterPin(adapter, wire.adapterPin), wire.colour);

  // Callout from the lit LED.
  const QPointF led = moduleToPicture(front, QPointF(306, 434));
  p.setPen(QPen(kWireRed, 1.5));
  p.drawLine(led + QPointF(0, 8), QPointF(110, 272));
  p.setFont(fontOf(kSongFamily, 15, true));
  p.drawText(QRectF(40, 272, 120, 22), Qt::AlignCenter, QString::fromUtf8("LED 常亮"));

  p.setPen(Qt::black);
  p.setFont(fontOf(kSongFamily, 16, true));
  p.drawText(QRectF(340, 64, 170, 22), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("接线说明："));
  p.setFont(fontOf(kSongFamily, 15));
  const std::array<QString, 4> lines = {QString::fromUtf8("GND、CS、SET → GND"), QString::fromUtf8("TXD → Rx"),
                                        QString::fromUtf8("RXD → Tx"), QString::fromUtf8("VCC → 3.3V")};
  for (std::size_t i = 0; i < lines.size(); ++i)
    p.drawText(QRectF(340, 94 + 26 * i, 175, 22), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);

  p.setPen(kWireRed);
  p.setFont(fontOf(kSongFamily, 16));
  p.drawText(QRectF(0, 444, space.width(), 22), Qt::AlignCenter,
             QString::fromUtf8("模块上的 LED 常亮，表示模块已进入设置状态。"));
}

// ---- writing -------------------------------------------------------------------

struct Picture {
  QString file;
  QSize stored;
  QSize shown; // the box a control stretches it to; the stored size if not stretched
  std::function<void(QPainter &, QSizeF)> draw;
};

// The drawing happens in the shown box's own pixels, so that a picture
// stretched by its control looks undistorted on screen.
QImage render(const Picture &picture, bool withAlpha) {
  QImage canvas(picture.stored, withAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  // On an opaque canvas this leaves no transparency to rely on, so the drawings other than
  // drawIcon begin by painting their whole space.
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  // The ruler, shown at 425 x 16 and stored at 828 x 21, is scaled by 1.95 across and 1.31 down;
  // the control's stretching undoes the difference.
  p.scale(double(picture.stored.width()) / picture.shown.width(),
          double(picture.stored.height()) / picture.shown.height());
  picture.draw(p, QSizeF(picture.shown));
  // Painting ends before the image is returned, as the painter still holds on to the canvas.
  p.end();
  return canvas;
}

// BMPs as uncompressed 24-bit, the JPEG baseline with three components,
// the icon as PNG with transparency.
void write(const Picture &picture, const QDir &folder) {
  const QString path = folder.filePath(picture.file);
  const QString suffix = QFileInfo(picture.file).suffix().toLower();
  QImageWriter writer(path);
  bool written = false;
  if (suffix == "png") {
    writer.setFormat("PNG");
    written = writer.write(render(picture, true));
  } else {
    const QImage rgb = render(picture, false).convertToFormat(QImage::Format_RGB888);
    writer.setFormat(suffix == "jpg" ? "JPEG" : "BMP");
    if (suffix == "jpg") {
      writer.setQuality(90);
      writer.setProgressiveScanWrite(false);
    }
    written = writer.write(rgb);
  }
  // The throw ends the run in main; pictures written before it stay in the folder.
  if (!written)
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + writer.errorString().toStdString());
  std::cout << path.toStdString() << "\n";
}

// The ruler's function keeps its own copy of the fields, because main passes a temporary that may
// be gone by the time the pictures are drawn.
std::vector<Picture> pictures(const std::vector<ByteField> &byteFields) {
  const QSize moduleBoxShown(81, 124);
  return {
      {"img_ZQ_16R.bmp", {163, 276}, moduleBoxShown, [](QPainter &p, QSizeF s) { drawModulePhoto(p, s, kZq16r); }},
      {"img_Velkan.bmp", {298, 510}, moduleBoxShown, [](QPainter &p, QSizeF s) { drawModulePhoto(p, s, kVelkan); }},
      {"img1_ruler.bmp", {828, 21}, {425, 16}, [byteFields](QPainter &p, QSizeF s) { drawRuler(p, s, byteFields); }},
      {"img3_logo.jpg", {214, 186}, {105, 105}, drawLogo},
      {"icon.png", {64, 64}, {64, 64}, drawIcon},
      {"help_wiring.bmp", {519, 474}, {519, 474}, drawWiringDiagram},
      {"help_photo.bmp", {519, 474}, {519, 474}, drawWiringPhoto},
      {"splash_emblem.bmp", {431, 342}, {41, 41}, drawSplashEmblem},
      {"select_pattern.bmp", {63, 46}, {457, 305}, drawSelectPattern},
      {"explainer_strip.bmp", {33, 431}, {33, 431}, drawExplainerStrip},
  };
}

} // namespace

int main(int argc, char **argv) {
  // QApplication picks its platform while it is constructed, so the variable must be set first. A
  // value already in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Checked after QApplication has taken its own options out of argc and argv, so those do not
  // count as arguments.
  if (argc != 2) {
    std::cerr << "usage: make_pictures <resources-dir>\n";
    return 2;
  }
  QApplication::setStyle(QStringLiteral("Fusion"));
  // Style and substitution both affect the measured box, so they come before measureByteFields.
  QFont::insertSubstitutions(QString::fromUtf8("宋体"), {kSongFamily});
  try {
    // The fonts are checked before anything is written, so a missing one leaves the folder as it
    // was.
    requireFont(kSongFamily);
    requireFont(kSansFamily);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists())
      throw std::runtime_error(std::string("no such folder: ") + argv[1]);
    for (const Picture &picture : pictures(measureByteFields()))
      write(picture, folder);
  } catch (const std::exception &error) {
    std::cerr << "make_pictures: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
