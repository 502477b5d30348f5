// Draws the picture of the About window, "BrakonAbout.bmp": the program's
// name over a night-blue ground with a few contour lines; the window writes
// its version in white at the top left corner, so that corner stays dark.
//
//   brakon_aboutimage <output.bmp> [<icon.png>]
//
// With a second name it also draws the program's icon (64 x 64): the same
// ground and rings on a rounded square with a white "B".
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: brakon_aboutimage <output.bmp> [<icon.png>]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImage image(420, 260, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, image.height());
    ground.setColorAt(0, QColor(10, 24, 58));
    ground.setColorAt(1, QColor(24, 74, 120));
    p.fillRect(image.rect(), ground);
    // Contour lines: nested, gently wobbling rings off centre.
    for (int ring = 0; ring < 9; ++ring) {
        QPainterPath path;
        const double r = 40 + ring * 22;
        for (int i = 0; i <= 180; ++i) {
            const double a = i * 2 * M_PI / 180;
            const double wobble = 1 + 0.08 * std::sin(3 * a + ring) + 0.05 * std::cos(5 * a);
            const QPointF pt(300 + r * wobble * std::cos(a), 190 + 0.7 * r * wobble * std::sin(a));
            if (i == 0) path.moveTo(pt);
            else path.lineTo(pt);
        }
        p.setPen(QPen(QColor(120, 170, 140, 90 - ring * 6), 1.5));
        p.drawPath(path);
    }
    QFont title("Liberation Sans", 44, QFont::Bold);
    p.setFont(title);
    p.setPen(QColor(245, 245, 235));
    p.drawText(QRect(0, 70, image.width(), 70), Qt::AlignHCenter | Qt::AlignVCenter, "Brakon");
    QFont sub("Liberation Sans", 13);
    p.setFont(sub);
    p.setPen(QColor(200, 220, 230));
    p.drawText(QRect(0, 140, image.width(), 30), Qt::AlignHCenter | Qt::AlignVCenter, "Maps of New Zealand");
    p.drawText(QRect(0, 222, image.width(), 24), Qt::AlignHCenter | Qt::AlignVCenter, "Not for navigation");
    p.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "brakon_aboutimage: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        QImage icon(64, 64, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter q(&icon);
        q.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        QLinearGradient iconGround(0, 0, 0, 64);
        iconGround.setColorAt(0, QColor(10, 24, 58));
        iconGround.setColorAt(1, QColor(24, 74, 120));
        q.fillPath(square, iconGround);
        q.setClipPath(square);
        for (int ring = 0; ring < 4; ++ring) {
            q.setPen(QPen(QColor(120, 170, 140, 120), 1.5));
            q.drawEllipse(QPointF(44, 46), 8.0 + ring * 7, 6.0 + ring * 5);
        }
        q.setPen(QColor(245, 245, 235));
        q.setFont(QFont("Liberation Sans", 30, QFont::Bold));
        q.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, "B");
        q.end();
        if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
            std::fprintf(stderr, "brakon_aboutimage: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
