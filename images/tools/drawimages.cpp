// Draws the program's four pictures into the directory given:
//   drawimages DIRECTORY
// The PNG files it writes are committed beside it; change a picture here, run this, commit both.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A rippled silver-grey: 85 close greys with a faint blue cast, in rings around the centre.
QImage background()
{
    QImage image(800, 600, QImage::Format_RGB32);
    const double pi = std::acos(-1.0);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double r = std::hypot(x - 399.5, y - 299.5);
            const double wave =
                0.5 + 0.5 * std::sin(2 * pi * r / 46.0) * (0.75 + 0.25 * std::cos(2 * pi * r / 310.0));
            const int level = std::clamp(int(std::lround(wave * 84)), 0, 84);
            const int red = 178 + level / 2;
            line[x] = qRgb(red, red + 2, red + 8 + level % 2);
        }
    }
    return image;
}

// A light grey bar that shades into a faint lavender towards its lower edge.
QImage smallButton()
{
    QImage image(110, 31, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0.0, QColor(232, 232, 234));
    gradient.setColorAt(0.55, QColor(222, 221, 230));
    gradient.setColorAt(1.0, QColor(200, 196, 232));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(176, 174, 196));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

// A fox's face in warm orange and brown under two short lines of lettering, on transparency.
QImage icon()
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(32, 36, 44));
    painter.drawText(QRect(0, 0, 48, 9), Qt::AlignCenter, QStringLiteral("ZELQUIN"));
    painter.drawText(QRect(0, 8, 48, 9), Qt::AlignCenter, QStringLiteral("BACKUP"));
    painter.setPen(Qt::NoPen);

    const QColor brown(110, 52, 18);
    QRadialGradient fur(24, 30, 20);
    fur.setColorAt(0.0, QColor(240, 140, 50));
    fur.setColorAt(0.7, QColor(214, 104, 32));
    fur.setColorAt(1.0, QColor(150, 70, 22));

    QPainterPath ears;
    ears.addPolygon(QPolygonF({{3, 16}, {18, 22}, {6, 32}}));
    ears.addPolygon(QPolygonF({{45, 16}, {30, 22}, {42, 32}}));
    painter.setBrush(brown);
    painter.drawPath(ears);

    QPainterPath head;
    head.moveTo(24, 48);
    head.cubicTo(12, 48, 3, 39, 4, 29);
    head.cubicTo(6, 22, 15, 20, 24, 20);
    head.cubicTo(33, 20, 42, 22, 44, 29);
    head.cubicTo(45, 39, 36, 48, 24, 48);
    painter.setBrush(fur);
    painter.drawPath(head);

    painter.setBrush(QColor(250, 214, 160)); // the pale muzzle
    painter.drawEllipse(QPointF(24, 40), 7.5, 6.5);
    painter.setBrush(QColor(60, 30, 12));
    painter.drawEllipse(QPointF(18, 33), 1.8, 2.2);
    painter.drawEllipse(QPointF(30, 33), 1.8, 2.2);
    painter.drawEllipse(QPointF(24, 37.5), 2.2, 1.6);
    return image;
}

// The 256 colours of the button face: 203 greys from white down to 70 in each channel, red never
// rising, some of them with a faint blue cast; the rest black and unused.
QList<QRgb> buttonColours()
{
    QList<QRgb> colours;
    for (int v = 255; v >= 70; --v) {
        colours << qRgb(v, v, v);
        if (v >= 120 && v <= 184 && (v - 120) % 4 == 0)
            colours << qRgb(v, v + 6, v + 14);
    }
    while (colours.size() < 256)
        colours << qRgb(0, 0, 0);
    return colours;
}

int nearest(const QList<QRgb> &colours, QRgb wanted)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < 203; ++i) {
        const int dr = qRed(colours[i]) - qRed(wanted);
        const int dg = qGreen(colours[i]) - qGreen(wanted);
        const int db = qBlue(colours[i]) - qBlue(wanted);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// A flat face: a thin blue-grey border, a darker grey frame, a white panel that greys towards its edges.
QImage buttonFace()
{
    const QList<QRgb> colours = buttonColours();
    QImage image(90, 35, QImage::Format_Indexed8);
    image.setColorTable(colours);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int edge = std::min({x, y, image.width() - 1 - x, image.height() - 1 - y});
            QRgb wanted;
            if (edge == 0) {
                wanted = qRgb(124, 132, 146);
            } else if (edge <= 2) {
                wanted = qRgb(150 - 8 * edge, 150 - 8 * edge, 150 - 8 * edge);
            } else {
                const double dx = (x - 44.5) / 42.0;
                const double dy = (y - 17.0) / 14.5;
                const double d = std::min(1.0, std::max(std::abs(dx), std::abs(dy)));
                const int v = int(std::lround(255 - 42 * std::pow(d, 3)));
                wanted = qRgb(v, v, v);
            }
            image.setPixel(x, y, uint(nearest(colours, wanted)));
        }
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawimages DIRECTORY\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const bool ok = background().save(dir.filePath(QStringLiteral("background1.png"))) &&
                    smallButton().save(dir.filePath(QStringLiteral("smallbutton.png"))) &&
                    icon().save(dir.filePath(QStringLiteral("quonhead1.png"))) &&
                    buttonFace().save(dir.filePath(QStringLiteral("squarewhitelg.png")));
    return ok ? 0 : 1;
}
