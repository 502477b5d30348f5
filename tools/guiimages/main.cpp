// Composes the image strips of the user interface from one table
// (tools/guiimages/images.tsv: list, index, meaning, source) and writes them,
// with copies at twice the size for high-DPI screens, into the GUI data
// folder, and a contact sheet of every strip with each image's index and
// meaning beside it.
//
// Sources: "tango:<context>/<name>" a picture of the Tango icon theme
// (public domain), optionally with a "+add" or "+del" badge; "glyph:<text>"
// drawn letters; "draw:marker:<colour>" and "draw:pin:<colour>" drawn map
// markers and icon pins; "blank" nothing.
//
//   brakon_guiimages <table> <tango folder> <output folder> [contact sheet]
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct Row {
    QString list, meaning, source;
    int index = 0;
};

struct Output {
    QString list;
    int width, height;
    QString file;  // the strip as the program loads it
    bool keyed;    // fuchsia background, 24-bit BMP
    int first = 0; // the first row of the list the strip holds
    bool sheet = false; // a sheet the user picks from: no large copy; a keyed one has its names in a ".nam" file
};

// The large action pictures are drawn for image numbers from 20 up, from
// the strip's cell number - 20: the strip starts at row 20.
const Output kOutputs[] = {
    {"tree", 16, 16, "BrakonTreeImagesV8.bmp", true},
    {"action", 16, 16, "BrakonActionImagesV8.bmp", true},
    {"action", 24, 24, "BrakonActionImages.png", false, 20},
    // The user's icons: the icon sheet, found in the data's icon folder.
    {"usericon", 32, 32, "../icons/BrakonUserIcons.bmp", true, 0, true},
    // Fill textures, found in the data's texture folder.
    {"texture", 96, 96, "../textures/BrakonTextures.bmp", false, 0, true},
    {"mode", 32, 32, "BrakonModeImages.png", false},
    {"sidebar", 32, 32, "BrakonSideBarImages32.png", false},
    {"sidebar", 24, 24, "BrakonSideBarImages24.png", false},
    {"marker", 32, 32, "BrakonMapMarkers.png", false},
    {"pin", 32, 32, "BrakonIconPins.png", false},
    {"pinshadow", 59, 32, "BrakonIconPinsShadow.png", false},
};

const QColor kFuchsia(255, 0, 255);

// The theme's picture nearest above the size, scaled.
QImage Tango(const QString& folder, const QString& name, int size) {
    for (int s : {16, 22, 24, 32}) {
        if (s < size && s != 32) continue;
        QImage image(QString("%1/%2x%2/%3.png").arg(folder).arg(s).arg(name));
        if (!image.isNull())
            return image.convertToFormat(QImage::Format_ARGB32).scaled(size, size, Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation);
    }
    return {};
}

void Badge(QPainter& p, int size, bool add) {
    const double r = size * 0.22;
    const QPointF c(size - r - 0.5, size - r - 0.5);
    p.setPen(QPen(Qt::white, size / 16.0));
    p.setBrush(add ? QColor("#4e9a06") : QColor("#cc0000"));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(Qt::white, size / 10.0, Qt::SolidLine, Qt::RoundCap));
    const double a = r * 0.55;
    if (add) {
        p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
    } else {
        p.drawLine(QPointF(c.x() - a, c.y() - a), QPointF(c.x() + a, c.y() + a));
        p.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() + a, c.y() - a));
    }
}

void Glyph(QPainter& p, int size, const QString& text) {
    p.setPen(QPen(QColor("#204a87"), size / 16.0));
    p.setBrush(QColor("#729fcf"));
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QFont font("Liberation Sans");
    font.setBold(true);
    font.setPixelSize(text.size() > 1 ? size * 9 / 16 : size * 11 / 16);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
}

void Marker(QPainter& p, int size, const QColor& colour) {
    // A flag on a pole, its foot at the bottom centre.
    const double s = size / 32.0;
    p.setPen(QPen(QColor("#2e3436"), 2 * s));
    p.drawLine(QPointF(size / 2.0, 3 * s), QPointF(size / 2.0, size - 2 * s));
    QPainterPath flag;
    flag.moveTo(size / 2.0, 3 * s);
    flag.lineTo(size / 2.0 + 12 * s, 8 * s);
    flag.lineTo(size / 2.0, 13 * s);
    flag.closeSubpath();
    p.setPen(QPen(colour.darker(150), s));
    p.setBrush(colour);
    p.drawPath(flag);
}

void Pin(QPainter& p, int width, int height, const QColor& colour, bool shadow) {
    // A round head on a needle whose point is at the bottom centre of a
    // square cell; the shadow falls to the right, as from a low sun.
    const double s = height / 32.0;
    const QPointF tip(height / 2.0, height - 1 * s);
    if (shadow) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.save();
        p.translate(tip);
        p.shear(-1.2, 0);
        p.scale(1.0, 0.45);
        p.drawEllipse(QPointF(0, -22 * s), 7 * s, 7 * s);
        p.restore();
        p.setPen(QPen(QColor(0, 0, 0, 90), 1.5 * s));
        p.drawLine(tip, QPointF(tip.x() + 1.2 * 0.45 * 22 * s, tip.y() - 0.45 * 16 * s));
        return;
    }
    p.setPen(QPen(QColor("#555753"), 1.5 * s));
    p.drawLine(tip, QPointF(tip.x(), 14 * s));
    QRadialGradient g(QPointF(height / 2.0 - 2 * s, 7 * s), 8 * s);
    g.setColorAt(0, colour.lighter(160));
    g.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(170), 1 * s));
    p.setBrush(g);
    p.drawEllipse(QPointF(height / 2.0, 9 * s), 7 * s, 7 * s);
    (void)width;
}

// A fill texture that tiles without seams: every pattern's period divides
// the cell; the scattered ones come from a fixed seed, so each run draws
// the same tile.
void Texture(QPainter& p, int size, const QString& kind) {
    const double s = size / 96.0;
    auto paper = [&](const char* colour) { p.fillRect(0, 0, size, size, QColor(colour)); };
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(range));
    };
    // A mark drawn at (x, y) and, where it crosses an edge, again on the other side.
    auto wrapped = [&](auto draw, double x, double y) {
        for (int dx : {-size, 0, size})
            for (int dy : {-size, 0, size}) draw(x + dx, y + dy);
    };
    p.setRenderHint(QPainter::Antialiasing, kind != "grid" && kind != "brick");
    if (kind == "hatch" || kind == "crosshatch") {
        paper("#f4f1e8");
        p.setPen(QPen(QColor("#6d6a5f"), 1.5 * s));
        for (int i = -size; i <= 2 * size; i += size / 8) {
            p.drawLine(QPointF(i, 0), QPointF(i + size, size));
            if (kind == "crosshatch") p.drawLine(QPointF(i, size), QPointF(i + size, 0));
        }
    } else if (kind == "dots") {
        paper("#f4f1e8");
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#6d6a5f"));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                p.drawEllipse(QPointF((x + (y % 2) * 0.5 + 0.25) * size / 8.0, (y + 0.5) * size / 8.0), 1.6 * s, 1.6 * s);
    } else if (kind == "grid") {
        paper("#f4f1e8");
        p.setPen(QPen(QColor("#8f8b7e"), std::max(1.0, s)));
        for (int i = 0; i < size; i += size / 6) {
            p.drawLine(i, 0, i, size);
            p.drawLine(0, i, size, i);
        }
    } else if (kind == "brick") {
        paper("#b5563a");
        p.setPen(QPen(QColor("#e9dfcf"), 2 * s));
        const int row = size / 6;
        for (int y = 0; y < size; y += row) {
            p.drawLine(0, y, size, y);
            const int shift = (y / row) % 2 ? size / 4 : 0;
            for (int x = shift; x < size + shift; x += size / 2) p.drawLine(x % size, y, x % size, y + row);
        }
    } else if (kind == "sand") {
        paper("#ecd9a6");
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 260; ++i) {
            p.setBrush(QColor(next(2) ? "#c9ad6a" : "#f8ecc4"));
            wrapped([&](double x, double y) { p.drawEllipse(QPointF(x, y), 1.0 * s, 1.0 * s); }, next(size), next(size));
        }
    } else if (kind == "grass") {
        paper("#a8c98a");
        for (int i = 0; i < 140; ++i) {
            p.setPen(QPen(QColor(next(2) ? "#5f8c3a" : "#87b060"), 1.2 * s));
            const double lean = (next(7) - 3) * s;
            wrapped([&](double x, double y) { p.drawLine(QPointF(x, y), QPointF(x + lean, y - 5 * s)); }, next(size),
                    next(size));
        }
    } else if (kind == "waves") {
        paper("#c9e2ee");
        p.setPen(QPen(QColor("#6c9fbd"), 1.5 * s));
        p.setBrush(Qt::NoBrush);
        for (int y = 0; y < size; y += size / 6) {
            QPainterPath wave;
            for (int x = 0; x <= size; x += 2) {
                const double yy = y + size / 24.0 + std::sin(x * 2 * 3.14159265358979 / (size / 2.0)) * 3 * s;
                if (x == 0) wave.moveTo(x, yy);
                else wave.lineTo(x, yy);
            }
            p.drawPath(wave);
        }
    } else {
        std::fprintf(stderr, "unknown texture %s\n", qPrintable(kind));
    }
}

QImage Cell(const Row& row, int width, int height, const QString& tango, bool shadow) {
    QImage cell(width, height, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    QPainter p(&cell);
    p.setRenderHint(QPainter::Antialiasing);
    const QString& src = row.source;
    if (src.startsWith("tango:")) {
        QString name = src.mid(6);
        int add = 0;
        if (name.endsWith("+add")) add = 1, name.chop(4);
        else if (name.endsWith("+del")) add = 2, name.chop(4);
        QImage image = Tango(tango, name, std::min(width, height));
        if (image.isNull()) {
            std::fprintf(stderr, "missing theme picture %s\n", qPrintable(name));
            Glyph(p, height, "?");
        } else {
            p.drawImage((width - image.width()) / 2, (height - image.height()) / 2, image);
        }
        if (add) Badge(p, std::min(width, height), add == 1);
    } else if (src.startsWith("glyph:")) {
        Glyph(p, height, src.mid(6));
    } else if (src.startsWith("draw:texture:")) {
        Texture(p, std::min(width, height), src.mid(13));
    } else if (src.startsWith("draw:marker:")) {
        Marker(p, height, QColor(src.mid(12)));
    } else if (src.startsWith("draw:pin:")) {
        Pin(p, width, height, QColor(src.mid(9)), shadow);
        if (shadow) {
            // The shadow strip shows the pin over its shadow.
            Pin(p, width, height, QColor(src.mid(9)), false);
        }
    }
    return cell;
}

QImage Strip(const std::vector<Row>& rows, int width, int height, const QString& tango, bool keyed, bool shadow) {
    QImage strip(width * static_cast<int>(rows.size()), height, QImage::Format_ARGB32);
    strip.fill(keyed ? kFuchsia : QColor(Qt::transparent));
    QPainter p(&strip);
    for (size_t i = 0; i < rows.size(); ++i) {
        QImage cell = Cell(rows[i], width, height, tango, shadow);
        if (keyed) {
            // No half-transparent edges against fuchsia: each pixel is
            // either the picture (blended onto light grey) or the key.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    QRgb px = cell.pixel(x, y);
                    if (qAlpha(px) < 96) {
                        cell.setPixel(x, y, kFuchsia.rgb());
                    } else {
                        const int a = qAlpha(px);
                        auto mix = [a](int c) { return (c * a + 0xF0 * (255 - a)) / 255; };
                        cell.setPixel(x, y, qRgb(mix(qRed(px)), mix(qGreen(px)), mix(qBlue(px))));
                    }
                }
        }
        p.drawImage(static_cast<int>(i) * width, 0, cell);
    }
    return strip;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <table> <tango folder> <output folder> [contact sheet]\n", argv[0]);
        return 2;
    }
    QFile table(argv[1]);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::map<QString, std::vector<Row>> lists;
    QTextStream in(&table);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList f = line.split('\t');
        if (f.size() < 4) continue;
        Row row{f[0], f[2], f[3], f[1].toInt()};
        auto& list = lists[row.list];
        if (row.index != static_cast<int>(list.size())) {
            std::fprintf(stderr, "%s: index %d out of order\n", qPrintable(row.list), row.index);
            return 1;
        }
        list.push_back(row);
    }
    lists["pinshadow"] = lists["pin"];
    const QString tango = argv[2], out = QString(argv[3]) + "/";
    struct Sheet {
        QString title;
        QImage strip;
        const std::vector<Row>* rows;
        int width;
    };
    std::vector<Sheet> sheets;
    std::vector<std::vector<Row>> parts; // the rows of strips that start further in
    parts.reserve(std::size(kOutputs));
    for (const Output& o : kOutputs) {
        const auto& all = lists[o.list];
        parts.emplace_back(all.begin() + std::min<size_t>(static_cast<size_t>(o.first), all.size()), all.end());
        const auto& rows = parts.back();
        if (o.sheet) {
            // One row of cells; the names file beside it, one name a line.
            QImage strip = Strip(rows, o.width, o.height, tango, o.keyed, false);
            if (!strip.convertToFormat(QImage::Format_RGB888).save(out + o.file, "BMP")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out + o.file));
                return 1;
            }
            if (o.keyed) { // an icon sheet: the names beside it
                QFile names(out + o.file.left(o.file.lastIndexOf('.')) + ".nam");
                if (!names.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
                for (const Row& row : rows) names.write((row.meaning + "\r\n").toLatin1());
            }
            std::printf("%s: %zu cells\n", qPrintable(o.file), rows.size());
            continue;
        }
        for (int scale : {1, 2}) {
            QImage strip = Strip(rows, o.width * scale, o.height * scale, tango, o.keyed, o.list == "pinshadow");
            QString file = o.file;
            // The large keyed strips go into PNG files (keyed all the same):
            // a bitmap of that size would be mostly padding.
            if (scale == 2) file = file.left(file.lastIndexOf('.')) + "@2x.png";
            const bool saved = o.keyed && scale == 1
                                   ? strip.convertToFormat(QImage::Format_RGB888).save(out + file, "BMP")
                                   : strip.convertToFormat(o.keyed ? QImage::Format_RGB888 : QImage::Format_ARGB32)
                                         .save(out + file, "PNG");
            if (!saved) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out + file));
                return 1;
            }
            if (scale == 2) sheets.push_back({file, strip, &rows, o.width * 2});
        }
        std::printf("%s: %zu images\n", qPrintable(o.file), rows.size());
    }
    if (argc > 4) {
        // Each strip as a column list: the picture, its index and meaning.
        const int rowHeight = 70, columnWidth = 330, perColumn = 40;
        int columns = 0;
        for (const Sheet& s : sheets) columns += (static_cast<int>(s.rows->size()) + perColumn - 1) / perColumn;
        QImage sheet(columns * columnWidth, perColumn * rowHeight + 30, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        QFont font("Liberation Sans");
        font.setPixelSize(13);
        p.setFont(font);
        int column = 0;
        for (const Sheet& s : sheets) {
            const int h = s.strip.height();
            for (size_t i = 0; i < s.rows->size(); ++i) {
                const int c = column + static_cast<int>(i) / perColumn, r = static_cast<int>(i) % perColumn;
                const int x = c * columnWidth, y = 30 + r * rowHeight;
                if (r == 0) p.drawText(x + 4, 18, s.title);
                p.drawImage(x + 4, y + (rowHeight - h) / 2, s.strip.copy(static_cast<int>(i) * s.width, 0, s.width, h));
                p.drawText(QRect(x + s.width + 10, y, columnWidth - s.width - 14, rowHeight),
                           Qt::AlignVCenter | Qt::TextWordWrap,
                           QString::number((*s.rows)[i].index) + "  " + (*s.rows)[i].meaning);
            }
            column += (static_cast<int>(s.rows->size()) + perColumn - 1) / perColumn;
        }
        if (!sheet.save(argv[4])) return 1;
    }
    return 0;
}
