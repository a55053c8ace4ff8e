// Draws the main window's pictures into resources/pictures and the application icon into
// resources/icons/hicolor (run by scripts/draw-artwork.sh).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace {

// The shared palette: kBlue for outlines and fills, kLight for soft backgrounds, kLine for thin
// lines and fold shading, and kRed for accents.
const QColor kBlue(16, 98, 154);
const QColor kLight(234, 244, 254);
const QColor kLine(200, 218, 238);
const QColor kRed(239, 61, 66);

// Every picture starts as a premultiplied ARGB image filled with transparency, so any pixel that
// is never painted stays transparent in the saved PNG.
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A 1200×46 title strip: a horizontal gradient from white to blue, four waves on the right, and a
// rule along the bottom.
void title(const QString& dir) {
    QImage image = canvas(1200, 46);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 1200, 0);
    g.setColorAt(0, Qt::white);
    g.setColorAt(0.55, kLight);
    g.setColorAt(1, QColor(214, 231, 248));
    p.fillRect(image.rect(), g);
    // soft waves on the right
    for (int i = 0; i < 4; ++i) {
        // Wave i starts on the bottom edge at x 520+60i and ends on the right edge at y 8+9i. Its
        // opacity falls from 150 to 75 in steps of 25.
        QPainterPath wave;
        wave.moveTo(520 + i * 60, 46);
        wave.cubicTo(700 + i * 60, 10 - i * 2, 900 + i * 40, 60, 1200, 8 + i * 9);
        QColor c = kLine;
        c.setAlpha(150 - i * 25);
        p.setPen(QPen(c, 2.0));
        p.drawPath(wave);
    }
    // Fills the last two pixel rows, y 44 and 45, of the 46-pixel strip.
    p.fillRect(QRect(0, 44, 1200, 2), kLine);
    image.save(dir + "/title.png");
}

void guide(const QString& dir) {
    QImage image = canvas(230, 115);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), Qt::white);
    // The gradient is centred at (90,58) while the ellipse is centred at (95,58), so the halo is
    // slightly brighter on its left side.
    QRadialGradient halo(90, 58, 90);
    halo.setColorAt(0, kLight);
    halo.setColorAt(1, Qt::white);
    p.setBrush(halo);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(95, 58), 92, 54);
    // back sheet
    p.save();
    p.translate(70, 18);
    p.rotate(-8);
    p.setPen(QPen(kLine, 1.5));
    p.setBrush(QColor(248, 251, 255));
    p.drawRect(QRectF(0, 0, 58, 76));
    p.restore();
    // front sheet with lines and a check mark
    p.setPen(QPen(kBlue, 1.6));
    p.setBrush(Qt::white);
    // The front sheet's top right corner is cut from (132,16) to (146,30), and the two lines below
    // draw the fold.
    QPainterPath sheet;
    sheet.moveTo(84, 16);
    sheet.lineTo(132, 16);
    sheet.lineTo(146, 30);
    sheet.lineTo(146, 100);
    sheet.lineTo(84, 100);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawLine(QPointF(132, 16), QPointF(132, 30));
    p.drawLine(QPointF(132, 30), QPointF(146, 30));
    p.setPen(QPen(kLine, 3, Qt::SolidLine, Qt::RoundCap));
    // The lines run at y 40, 52, 64, 76 and 88. Box i spans y 36+12i to 44+12i, so each line
    // passes through the middle of its box.
    for (int y = 40; y <= 88; y += 12) {
        p.drawLine(QPointF(104, y), QPointF(138, y));
    }
    for (int i = 0; i < 5; ++i) {
        const QRectF box(90, 36 + i * 12, 8, 8);
        p.setPen(QPen(kBlue, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(box);
        // Box 2 stays empty, box 4 gets a red tick, and the others get a blue tick.
        if (i != 2) {
            p.setPen(QPen(i == 4 ? kRed : kBlue, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(box.left() + 1.5, box.top() + 4);
            tick.lineTo(box.left() + 3.5, box.bottom() - 1.5);
            tick.lineTo(box.right() + 1.5, box.top() - 1);
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    }
    // pen
    p.save();
    // The pen is drawn along the x axis and then turned -50° about (160,92). Its red cap overlaps
    // the body from 44 to 52, and the pale tip points toward negative x.
    p.translate(160, 92);
    p.rotate(-50);
    p.setPen(QPen(kBlue, 1.2));
    p.setBrush(kBlue);
    p.drawRect(QRectF(0, -4, 50, 8));
    p.setBrush(kRed);
    p.drawRect(QRectF(44, -4, 8, 8));
    p.setBrush(QColor(250, 226, 180));
    QPainterPath tip;
    tip.moveTo(0, -4);
    tip.lineTo(-11, 0);
    tip.lineTo(0, 4);
    tip.closeSubpath();
    p.drawPath(tip);
    p.restore();
    image.save(dir + "/guide.png");
}

// The 24×24 transparent base for the small pictures below.
QImage icon() {
    return canvas(24, 24);
}

void step1(const QString& dir) { // identification card
    QImage image = icon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlue, 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(1.5, 4.5, 21, 15), 2, 2);
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(4.5, 7.5, 6, 6));
    // Qt angles are in sixteenths of a degree, so 0 to 180·16 draws the upper half of the circle
    // as shoulders under the head.
    p.drawChord(QRectF(3.5, 13, 8, 8), 0, 180 * 16);
    p.setPen(QPen(kBlue, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(13.5, 9.5), QPointF(19.5, 9.5));
    p.drawLine(QPointF(13.5, 13), QPointF(19.5, 13));
    p.drawLine(QPointF(13.5, 16.5), QPointF(17.5, 16.5));
    image.save(dir + "/step1.png");
}

void step2(const QString& dir) { // documents
    QImage image = icon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlue, 1.3));
    p.setBrush(kLight);
    p.drawRect(QRectF(7.5, 1.5, 14, 17));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 5.5, 14, 17));
    p.setPen(QPen(kBlue, 1.3, Qt::SolidLine, Qt::RoundCap));
    // Draws three text lines, at y 10, 14 and 18.
    for (int y = 10; y <= 18; y += 4)
        p.drawLine(QPointF(5.5, y), QPointF(13.5, y));
    image.save(dir + "/step2.png");
}

void step3(const QString& dir) { // envelope with an arrow
    QImage image = icon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlue, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 6.5, 17, 12));
    p.drawLine(QPointF(1.5, 6.5), QPointF(10, 13));
    p.drawLine(QPointF(18.5, 6.5), QPointF(10, 13));
    p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A red arrow at the top right, pointing right, with its head at (22,3).
    p.drawLine(QPointF(14, 3), QPointF(22, 3));
    p.drawLine(QPointF(19, 0.5), QPointF(22, 3));
    p.drawLine(QPointF(19, 5.5), QPointF(22, 3));
    image.save(dir + "/step3.png");
}

void exitIcon(const QString& dir) { // power symbol
    QImage image = icon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
    // The arc starts at 120° and spans 300°, ending at 60°. Qt measures angles counter-clockwise
    // from three o'clock, so the 60° gap sits at the top, where the vertical line goes.
    p.drawArc(QRectF(4, 4.5, 16, 16), 120 * 16, 300 * 16);
    p.drawLine(QPointF(12, 2.5), QPointF(12, 11));
    image.save(dir + "/exit.png");
}

// A blue disc with a white chevron. right selects a chevron pointing right at x 15, otherwise it
// points left at x 9. name gives the file name.
void arrow(const QString& dir, const QString& name, bool right) {
    QImage image = icon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QLinearGradient g(0, 0, 0, 24);
    g.setColorAt(0, QColor(48, 134, 196));
    g.setColorAt(1, kBlue);
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 1, 22, 22));
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (right) {
        path.moveTo(10, 7);
        path.lineTo(15, 12);
        path.lineTo(10, 17);
    } else {
        path.moveTo(14, 7);
        path.lineTo(9, 12);
        path.lineTo(14, 17);
    }
    p.drawPath(path);
    image.save(dir + "/" + name + ".png");
}

// The application icon: a questionnaire sheet with a red tick on a blue tile, drawn on a 256 unit
// grid and scaled to each size of the icon theme. Small sizes get thicker strokes so that the lines
// stay visible.
QImage applicationIcon(int size) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is in 256-unit coordinates. At size 16 the factor is 0.0625, so a 9-unit
    // line becomes 9·2.4·0.0625 ≈ 1.35 pixels.
    p.scale(size / 256.0, size / 256.0);
    const double boost = size <= 16 ? 2.4 : size <= 32 ? 1.6 : 1.0; // stroke factor for small sizes

    // tile
    QLinearGradient tile(0, 8, 0, 248);
    tile.setColorAt(0, QColor(48, 134, 196));
    tile.setColorAt(1, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // sheet with a folded corner
    QPainterPath sheet;
    sheet.moveTo(62, 34);
    sheet.lineTo(160, 34);
    sheet.lineTo(200, 74);
    sheet.lineTo(200, 222);
    sheet.lineTo(62, 222);
    sheet.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(160, 34);
    fold.lineTo(160, 74);
    fold.lineTo(200, 74);
    fold.closeSubpath();
    p.setBrush(kLine);
    p.drawPath(fold);

    // questionnaire lines with answer boxes
    p.setPen(QPen(kBlue, 9 * boost, Qt::SolidLine, Qt::RoundCap));
    // At 16 pixels there are two long lines, at y 92 and 148, reaching to x 176, with no boxes.
    // Larger sizes get four lines at y 92, 122, 152 and 182, each with a box from x 158 to 174.
    const int lines = size <= 16 ? 2 : 4;
    for (int i = 0; i < lines; ++i) {
        const double y = 92 + i * (size <= 16 ? 56 : 30);
        p.drawLine(QPointF(84, y), QPointF(size <= 16 ? 176 : 140, y));
        if (size > 16) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kBlue, 5 * boost));
            p.drawRect(QRectF(158, y - 8, 16, 16));
            // Restores the line pen after drawing the box, so the next line is drawn round-capped
            // again.
            p.setPen(QPen(kBlue, 9 * boost, Qt::SolidLine, Qt::RoundCap));
        }
    }

    // red tick over the lower right corner of the sheet
    p.setPen(QPen(kRed, 26 * (boost > 1 ? 1.2 : 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick's width is 26 units, raised by 1.2 for every size up to 32, where boost is above 1.
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(128, 190);
    tick.lineTo(158, 218);
    tick.lineTo(222, 142);
    p.drawPath(tick);
    return image;
}

// The icon theme's sizes: <root>/<n>x<n>/apps/mero.png.
void applicationIcons(const QString& root) {
    // Each size goes into its own directory, for example root/48x48/apps/mero.png. mkpath creates
    // missing parent directories.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        QDir().mkpath(dir);
        applicationIcon(size).save(dir + "/mero.png");
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // The first argument is the output directory for the pictures, defaulting to ".". Icons are
    // drawn only when a second argument names the icon theme root, while the pictures are always
    // drawn.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    if (argc > 2)
        applicationIcons(QString::fromLocal8Bit(argv[2]));
    title(dir);
    guide(dir);
    step1(dir);
    step2(dir);
    step3(dir);
    exitIcon(dir);
    // "back" is the chevron pointing left and "next" the one pointing right.
    arrow(dir, "back", false);
    arrow(dir, "next", true);
    return 0;
}
