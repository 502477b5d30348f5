/*
 * Lays out and paints the height profile, and turns it into status and clipboard text.
 * PaintProfileChart derives metres-per-pixel scales from the profile and the bitmap, paints from
 * back to front and returns the scales, so that the caller can map a pointer position back to a
 * distance. The label functions compute positions without painting; they rely on the painter's
 * font and height formula, so a change to one must be made in the other. Samples are numbered from
 * 1, and a sample may have no height.
 */
#include "output/profile/ProfileChart.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/base/QValueText.h"
#include "output/profile/QLineGeoProfile.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gui/QtConvert.h"

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return int(std::nearbyint(v)); }

// fromRgba keeps the alpha byte, which the plain QColor constructor would ignore.
QColor Argb(uint32_t c) { return QColor::fromRgba(c); }
QColor Rgb(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

// Hundreds above 100, tens above 10, else as it is.
int32_t RoundToStep(int32_t v) {
    const int32_t a = v < 0 ? -v : v;
    // Examples: 147 gives 100, -260 gives -300 and 14 gives 10. Exactly 100 is handled by the
    // tens.
    if (a > 100) return int32_t(std::nearbyint(v / 100.0)) * 100;
    if (a > 10) return int32_t(std::nearbyint(v / 10.0)) * 10;
    return v;
}

// Up to the next hundred above 100, the next ten above 10.
int32_t CeilToStep(int32_t v) {
    // Examples: 101 gives 200, 32 gives 40, and 100 stays 100.
    if (v > 100) return (v + 99) / 100 * 100;
    if (v > 10) return (v + 9) / 10 * 10;
    return v;
}

QFont ChartFont() {
    // The same font serves for measuring and for drawing, and its size is in pixels because the
    // label arithmetic is too.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13); // 10 points on a 96-dpi screen
    return f;
}

QPen GridPen() {
    QPen pen(QColor(0, 0, 0, 180));
    pen.setWidthF(1.0);
    pen.setStyle(Qt::DotLine);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Dark lines at the top and left and light ones at the bottom and right make the chart look
// sunken. The light lines come second and so own the corners they share with the dark ones.
void SunkenFrame(QPainter& p, int w, int h) {
    p.setPen(Rgb(platform::clBtnShadow));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(Rgb(platform::clBtnHighlight));
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(0, h - 1, w - 1, h - 1);
}

} // namespace

// Chooses the first height label and the step between labels. For heights 120 to 480 at 2 metres a
// pixel, a chart 300 high and text 16 high, the heights span 180 pixels, so n is 180 / 32 = 5. The
// first label is 100, the even share (480 - 100) / 5 = 76 rounds to 80, and the text needs 40, so
// the step is 80.
int ProfileHeightLabelCount(int32_t min, int32_t max, double yScale, int chartHeight, int textHeight,
                            int32_t* firstOut, int32_t* stepOut) {
    const int h = chartHeight;
    const int32_t mid = min + (max - min) / 2;
    const int yMin = h / 2 - Round((min - mid) / yScale), yMax = h / 2 - Round((max - mid) / yScale);
    int n = std::min((yMin - yMax) / std::max(1, 2 * textHeight), 10);
    if (n <= 0) n = 1;
    // Counts of 6 to 9 drop to 5, while 10 stays.
    if (n > 5) n -= n % 5;
    const int32_t first = RoundToStep(min);
    // At least a metre, or a nearly flat line would never reach its top;
    // and at least a text height on the chart, rounded up as the steps are,
    // or a long line's labels (its heights a few pixels apart at the shared
    // scale) would be written over each other.
    const double room = std::ceil(textHeight * yScale);
    // The cap keeps the conversion to a 32-bit integer in range when the scale is huge.
    const int32_t apart = room > 1e9 ? 1000000000 : CeilToStep(int32_t(room));
    const int32_t step = std::max({int32_t(1), RoundToStep((max - first) / n), apart});
    if (firstOut) *firstOut = first;
    if (stepOut) *stepOut = step;
    return n;
}

int ProfileChartTextHeight() { return QFontMetrics(ChartFont()).height(); }

std::vector<TProfileHeightLabel> ProfileHeightLabels(int32_t min, int32_t max, double yScale, int chartHeight,
                                                     int textHeight) {
    std::vector<TProfileHeightLabel> labels;
    const int h = chartHeight;
    const int32_t mid = min + (max - min) / 2;
    int32_t first = 0, step = 1;
    ProfileHeightLabelCount(min, max, yScale, h, textHeight, &first, &step);
    // Counted in 64 bits because max plus a large step can pass the 32-bit range. The limit lets
    // in the first step at or above max: with heights to 480, first 100 and step 80, the labels
    // run from 100 to 500.
    for (int64_t value = first; value < int64_t(max) + step; value += step) {
        const int y = h / 2 - Round((double(value) - mid) / yScale);
        // Labels stop below the title's cell rather than write over it.
        if (y < textHeight / 2 || y - textHeight / 2 < textHeight) break;
        // The first value is rounded and can lie below the lowest height, off the chart's bottom;
        // higher ones may still fit, so the loop goes on.
        if (y >= h) continue;
        // Never over the label below it, whatever the rounding.
        if (!labels.empty() && labels.back().Y - y < textHeight) continue;
        labels.push_back({int32_t(value), y});
    }
    return labels;
}

TProfileChartScales PaintProfileChart(platform::TBitmap32& bitmap, const TQLineGeoProfile& profile, bool fit,
                                      const std::string& note) {
    TProfileChartScales scales;
    const int w = bitmap.Width(), ht = bitmap.Height();
    // A bitmap without area cannot be painted on, so the scales go back as constructed.
    if (w <= 0 || ht <= 0) return scales;
    const int h = ht - kProfileChartBottom;
    const int left = kProfileChartLeft;
    QPainter p(&bitmap.Image());
    p.fillRect(0, 0, w, ht, Rgb(platform::clBtnFace));
    p.setPen(Qt::white);
    p.drawRect(0, 0, w - 1, ht - 1);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, Argb(0xFFE0FFFFu));
    sky.setColorAt(1, Argb(0xFF00BFFFu));
    p.fillRect(QRect(left, 0, w - left, h), sky);
    p.setFont(ChartFont());
    const QFontMetrics fm(p.font());
    const int textHeight = fm.height();

    int32_t min = 0, max = 0;
    const bool heights = profile.HeightRange(min, max);
    // Fewer than two samples make no line. The scales go back unset here, before any division by
    // the chart's width or height.
    if (profile.SampleCount() < 2 || w <= left || h <= 0) {
        p.setPen(Qt::black);
        if (note.empty())
            p.drawText(QRect(0, 0, w, ht), Qt::AlignCenter, QStringLiteral("Please select source from Profile menu"));
        else
            // Within the chart, clear of both axes' margins, as the note
            // beside a profile.
            p.drawText(QRect(left + 6, 0, std::max(w - left - 12, 1), std::max(h, 1)),
                       Qt::AlignCenter | Qt::TextWordWrap, platform::ToQ(note));
        SunkenFrame(p, w, ht);
        return scales;
    }
    const int n = profile.SampleCount();
    double xScale = profile.GetDistance(n) / (w - left);
    // A flat line spans a metre, so the scale never becomes 0.
    double yScale = (max > min ? double(max - min) : 1.0) / h;
    // Without fit both axes share the coarser scale, so slopes keep their true shape: 5000 metres
    // over 500 pixels is 10 a pixel, and 300 metres of height then take 30 pixels.
    if (!fit) xScale = yScale = std::max(xScale, yScale);
    // Reached with fit on when the line has no length; the chart's width then stands for one
    // metre. Written as a negated test so that a NaN is caught as well.
    if (!(xScale > 0)) xScale = 1.0 / (w - left);
    scales.X = xScale;
    scales.Y = yScale;
    const int32_t mid = min + (max - min) / 2;
    // The middle height sits at half the chart's height, and higher ground gets a smaller y.
    // ProfileHeightLabels repeats this formula.
    auto yOf = [&](double height) { return h / 2 - Round((height - mid) / yScale); };
    auto xOf = [&](int i) { return left + Round(profile.GetDistance(i) / xScale); };

    // Terrain: one polygon per run of samples with heights.
    p.setRenderHint(QPainter::Antialiasing, true);
    if (heights) {
        QLinearGradient ground(0, yOf(max), 0, h);
        ground.setColorAt(0, Argb(0xFF8B4513u));
        ground.setColorAt(1, Argb(0xFF228B22u));
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        // i moves on inside the body. With heights at samples 1 to 3 and 5 to 6, two polygons are
        // drawn and the sky shows between them; each is closed straight down to the chart's
        // bottom.
        for (int i = 1; i <= n;) {
            if (!profile.HasHeight(i)) {
                ++i;
                continue;
            }
            QPolygonF poly;
            poly << QPointF(xOf(i), h);
            int last = i;
            for (; i <= n && profile.HasHeight(i); ++i) {
                poly << QPointF(xOf(i), yOf(profile.GetHeight(i)));
                last = i;
            }
            poly << QPointF(xOf(last), h);
            p.drawPolygon(poly);
        }
        p.setBrush(Qt::NoBrush);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    // Sea below the zero line.
    const int sea = yOf(0) + 1;
    // Painted after the terrain, so ground below zero is covered by water.
    if (sea < h) p.fillRect(QRect(left, sea, w - left, h - sea), Argb(0xFF4682B4u));
    // Margins.
    p.fillRect(QRect(0, 0, left, ht), Qt::white);
    // The margins come after terrain and sea, to cover what spills over the axes, and before the
    // labels that stand on them.
    p.fillRect(QRect(0, h, w, ht - h), Qt::white);

    // Height axis.
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, left, textHeight), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("(m)"));
    if (heights) {
        const int star = fm.horizontalAdvance(QLatin1Char('*'));
        for (const TProfileHeightLabel& label : ProfileHeightLabels(min, max, yScale, h, textHeight)) {
            const int y = label.Y;
            p.setPen(Qt::black);
            p.drawText(QRect(0, y - textHeight / 2, left - star, textHeight), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(label.Value));
            p.drawLine(45, y, 55, y);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(GridPen());
            p.drawLine(QPointF(55, y), QPointF(w - 1, y));
            p.setRenderHint(QPainter::Antialiasing, false);
        }
    }
    // Distance axis.
    p.setPen(Qt::black);
    for (const TProfileAxisLabel& label : ProfileDistanceLabels(w, ht, xScale)) {
        p.setPen(Qt::black);
        p.drawText(QRect(label.Left, label.Top, label.Right - label.Left, label.Bottom - label.Top), Qt::AlignCenter,
                   platform::ToQ(label.Text));
        p.drawLine(label.TickX, h + 5, label.TickX, h - 5);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(GridPen());
        p.drawLine(QPointF(label.TickX, 0), QPointF(label.TickX, h - 5));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    // A note beside a profile (part of the model unread) stands at the top
    // of the chart on a white ground, so the profile cannot hide it.
    if (!note.empty()) {
        const QRect room(left + 6, 4, w - left - 12, h - 8);
        const QString text = platform::ToQ(note);
        // Measured with the same rectangle width and wrapping as the drawing below, so the white
        // ground fits the wrapped text.
        const QRect box = p.boundingRect(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        p.fillRect(box.adjusted(-3, -2, 3, 2), Qt::white);
        p.setPen(Qt::black);
        p.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    SunkenFrame(p, w, ht);
    return scales;
}

std::vector<TProfileAxisLabel> ProfileDistanceLabels(int width, int height, double xScale) {
    std::vector<TProfileAxisLabel> labels;
    const int left = kProfileChartLeft, h = height - kProfileChartBottom;
    // The length the chart's width stands for, not the profile's: with a shared scale the axis can
    // run past the line's end.
    const double length = (width - left) * xScale;
    if (width <= left || !(length > 0)) return labels;
    const QFontMetrics fm(ChartFont());
    // Room between two labels, and the sunken frame kept clear at the right.
    const int gap = fm.horizontalAdvance(QStringLiteral("00")), lastRight = width - 2;
    // As many steps as the widest label and a gap allow at first, fewer
    // while any two labels would touch or the last would not fit.
    const QString widest = platform::ToQ(DistanceToStr(length * 1000, 0, 0));
    // A first guess from a text for a thousand times the length, which allows for wide labels; the
    // loop below checks the real ones.
    int m = std::max(1, (width - left) / (fm.horizontalAdvance(widest) + gap));
    for (; m >= 1; --m) {
        labels.clear();
        const double step = length / m;
        bool fits = true;
        for (int j = 1; j <= m && fits; ++j) {
            TProfileAxisLabel label;
            label.Text = DistanceToStr(j * step, 0, 0);
            // At 500 pixels for 5000 metres and m = 5, ticks stand 100 pixels apart, labelled for
            // 1000 to 5000 metres.
            label.TickX = left + Round((width - left) / length * (j * step));
            const int tw = fm.horizontalAdvance(platform::ToQ(label.Text));
            // The last tick lies on the chart's right edge, so its label is pushed left to stay
            // whole instead of being centred.
            label.Left = std::min(label.TickX - tw / 2, lastRight - tw);
            label.Right = label.Left + tw;
            label.Top = h + 5;
            label.Bottom = h + 5 + fm.height();
            if (label.Left < 1 || (!labels.empty() && label.Left < labels.back().Right + gap)) fits = false;
            labels.push_back(std::move(label));
        }
        if (fits) return labels;
    }
    // Not even one label fits the width.
    labels.clear();
    return labels;
}

// Gives the number of the sample nearest to a distance, or 0 for an empty profile. It relies on
// distances rising from sample to sample and stops at the first one that is no nearer. For samples
// at 0, 50 and 100 metres, 60 gives sample 2; 75 is a tie and gives the earlier one, also 2.
int ProfileNearestSample(const TQLineGeoProfile& profile, double metres) {
    const int n = profile.SampleCount();
    if (n < 1) return 0;
    int best = 1;
    double diff = std::fabs(profile.GetDistance(1) - metres);
    for (int i = 2; i <= n; ++i) {
        const double d = std::fabs(profile.GetDistance(i) - metres);
        if (d >= diff) break;
        diff = d;
        best = i;
    }
    return best;
}

std::string ProfileStatusText(const TQLineGeoProfile& profile, double metres) {
    const int i = ProfileNearestSample(profile, metres);
    // The test for 0 comes first, because an empty profile has no sample to ask for a height.
    const std::string height = i > 0 && profile.HasHeight(i) ? std::to_string(profile.GetHeight(i)) : "-";
    // The two lengths are kept in tenths of a metre and divided here, while metres is passed on
    // unchanged.
    return "Span: " + DistanceToStr(profile.Length() / 10, 0, 0) +
           ",   Length: " + DistanceToStr(profile.SurfaceLength() / 10, 0, 0) + ",   HAS: " + height +
           "m,   Distance: " + DistanceToStr(metres, 0, 0);
}

std::string ProfileClipboardText(const TQLineGeoProfile& profile) {
    std::string text = "Height (m)\tDistance (m)\tX\tY\r\n";
    for (int i = 1; i <= profile.SampleCount(); ++i) {
        const TProfileSample& s = profile.Sample(i);
        // A sample without height leaves its cell empty but keeps the tab, so the columns stay in
        // line when pasted into a table.
        if (profile.HasHeight(i)) text += std::to_string(s.Height);
        // Distance and coordinates are stored in tenths, unlike the height: a stored X of 12345 is
        // written from 1234.5.
        text += "\t" + FloatToStrDigits(0, ffFixed, 15, s.Distance / 10.0) + "\t" +
                FloatToStrDigits(1, ffFixed, 15, s.X / 10.0) + "\t" + FloatToStrDigits(1, ffFixed, 15, s.Y / 10.0) +
                "\r\n";
    }
    return text;
}
