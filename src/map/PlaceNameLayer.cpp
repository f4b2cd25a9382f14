#include "PlaceNameLayer.h"

#include "Gazetteer.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavrel {

namespace {

// The halo's width around the text, in pixels, and its strength.
constexpr int Halo = 2;
constexpr int HaloAlpha = 235;
// Drawn images kept beyond those the last frame used.
constexpr int SpareImages = 512;
// A frame spends this long on the names at most, laying them out included, and leaves those
// it had no time to draw to the next frame: a jump to a new place brings a few hundred new
// names, a few frames' work. A few new ones are drawn whatever the time, so a view that is
// laid out anew on every frame still fills in.
constexpr qint64 FrameBudgetNs = 1'400'000;
constexpr int NewNamesAlways = 4;

const QColor DayInk[] = {QColor(16, 20, 28), QColor(20, 24, 32), QColor(36, 40, 48), QColor(64, 68, 76)};
// At night light letters on a dark halo.
const QColor NightInk[] = {QColor(236, 238, 242), QColor(226, 229, 234), QColor(206, 210, 216), QColor(180, 185, 192)};
const QColor NightHalo(16, 20, 28);

int index(PlaceRank rank)
{
    return int(rank);
}

QFont fontFor(PlaceRank rank)
{
    QFont f = QGuiApplication::font();
    // Pixels rather than points: the measure and the drawing agree on every device.
    static const int pixels[] = {13, 12, 12, 11};
    f.setPixelSize(pixels[index(rank)]);
    f.setBold(rank == PlaceRank::Capital || rank == PlaceRank::Metropolis);
    return f;
}

// Grows the coverage `a`, `stride` pixels a row, by one pixel: into every neighbour when
// `square`, else into the four beside it; alternating the two grows a near-round halo. The
// first and last row are left alone, and a border blanker than the growth is wide keeps rows
// from reaching into each other.
void grow(std::vector<uchar> &a, size_t stride, bool square, std::vector<uchar> &tmp)
{
    const size_t n = a.size();
    tmp.assign(n, 0);
    const uchar *src = a.data();
    uchar *dst = tmp.data();
    if (square) {
        // Across, then down: the three by three square.
        for (size_t i = 1; i + 1 < n; ++i)
            dst[i] = std::max(std::max(src[i - 1], src[i]), src[i + 1]);
        std::fill(a.begin(), a.end(), uchar(0));
        uchar *out = a.data();
        for (size_t i = stride; i + stride < n; ++i)
            out[i] = std::max(std::max(dst[i - stride], dst[i]), dst[i + stride]);
        return;
    }
    for (size_t i = stride; i + stride < n; ++i)
        dst[i] = std::max(std::max(std::max(src[i - 1], src[i]), std::max(src[i + 1], src[i - stride])), src[i + stride]);
    a.swap(tmp);
}

// The text in `ink` over a `haloColour` halo that follows the letters' shapes.
QImage haloText(const QString &text, const QFont &font, QColor ink, QColor haloColour, QSizeF logical, qreal ratio)
{
    const QSize size(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(Halo, Halo + QFontMetricsF(font).ascent()), text);
    }
    const int radius = std::max(1, int(std::lround(Halo * ratio)));
    // The coverage with a blank border around it.
    const int border = radius + 1;
    const size_t stride = size_t(size.width() + 2 * border);
    std::vector<uchar> cover(stride * size_t(size.height() + 2 * border), 0), halo, tmp;
    const auto at = [&](int x, int y) { return size_t(y + border) * stride + size_t(x + border); };
    for (int y = 0; y < size.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = cover.data() + at(0, y);
        for (int x = 0; x < size.width(); ++x)
            out[x] = uchar(qAlpha(line[x]));
    }
    halo = cover;
    for (int step = 0; step < radius; ++step)
        grow(halo, stride, step % 2 == 0, tmp);
    const int r = ink.red(), g = ink.green(), b = ink.blue();
    const int hr = haloColour.red(), hg = haloColour.green(), hb = haloColour.blue();
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const uchar *a = cover.data() + at(0, y), *h = halo.data() + at(0, y);
        for (int x = 0; x < size.width(); ++x) {
            if (h[x] == 0) {
                line[x] = 0;
                continue;
            }
            const int under = h[x] * HaloAlpha / 255 * (255 - a[x]) / 255; // white beneath the text
            line[x] = qRgba((r * a[x] + hr * under) / 255, (g * a[x] + hg * under) / 255,
                            (b * a[x] + hb * under) / 255, a[x] + under);
        }
    }
    return image;
}

} // namespace

QString PlaceNameLayer::credit()
{
    return QStringLiteral("Place names: GeoNames (CC BY 4.0)");
}

PlaceNameLayer::PlaceNameLayer()
{
    for (int r = 0; r < 4; ++r) {
        m_fonts[size_t(r)] = fontFor(PlaceRank(r));
        m_metrics.emplace_back(m_fonts[size_t(r)]);
    }
}

PlaceNameLayer::~PlaceNameLayer() = default;

void PlaceNameLayer::setGazetteer(const Gazetteer *gazetteer)
{
    if (gazetteer == m_gazetteer)
        return;
    m_gazetteer = gazetteer;
    m_layout.reset();
    if (gazetteer)
        m_layout = std::make_unique<PlaceLabelLayout>(
            *gazetteer, [this](const QString &text, PlaceRank rank) { return measure(text, rank); });
    forget();
}

void PlaceNameLayer::setShown(bool shown)
{
    m_shown = shown;
    forget();
}

bool PlaceNameLayer::active() const
{
    return m_shown && m_gazetteer && m_gazetteer->isAvailable();
}

void PlaceNameLayer::forget()
{
    m_laidOut = false;
    m_labels.clear();
    m_keepClear.clear();
}

QSizeF PlaceNameLayer::measure(const QString &text, PlaceRank rank)
{
    // Letter by letter, each letter's width measured once: laying a name out as the font
    // would costs more than the rest of a frame's names together. Kerning moves a letter by
    // a pixel at most, which the halo's margin takes; a name with letters that combine with
    // their neighbours is measured whole.
    const QFontMetricsF &fm = m_metrics[size_t(index(rank))];
    QHash<char16_t, qreal> &widths = m_advances[size_t(index(rank))];
    qreal width = 0;
    for (const QChar c : text) {
        if (c.isSurrogate() || c.isMark()) {
            width = fm.horizontalAdvance(text);
            break;
        }
        auto it = widths.constFind(c.unicode());
        if (it == widths.constEnd())
            it = widths.insert(c.unicode(), fm.horizontalAdvance(c));
        width += *it;
    }
    return {std::ceil(width) + 2 * Halo + 1, std::ceil(fm.height()) + 2 * Halo};
}

const QImage *PlaceNameLayer::textImage(const PlaceLabel &label, qreal ratio, bool mayDraw)
{
    const QString key = QChar(u'0' + index(label.rank)) + QString::number(ratio) + u'|' + label.text;
    auto it = m_images.find(key);
    if (it == m_images.end()) {
        if (!mayDraw)
            return nullptr;
        it = m_images.insert(key, {haloText(label.text, m_fonts[size_t(index(label.rank))], ink(label.rank), halo(),
                                            label.textBox.size(), ratio),
                                   0});
    }
    it->frame = m_frame;
    return &it->image;
}

QColor PlaceNameLayer::ink(PlaceRank rank) const
{
    return (m_night ? NightInk : DayInk)[index(rank)];
}

QColor PlaceNameLayer::halo() const
{
    return m_night ? NightHalo : QColor(Qt::white);
}

void PlaceNameLayer::setNight(bool night)
{
    if (night == m_night)
        return;
    m_night = night;
    m_images.clear();
    for (QImage &mark : m_marks)
        mark = QImage();
}

const QImage &PlaceNameLayer::markImage(PlaceRank rank, qreal ratio)
{
    QImage &mark = m_marks[size_t(index(rank))];
    if (!mark.isNull() && mark.devicePixelRatio() == ratio)
        return mark;
    const double r = PlaceLabelLayout::markRadius(rank);
    mark = QImage(QSize(int(std::ceil(2 * r * ratio)), int(std::ceil(2 * r * ratio))), QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    mark.setDevicePixelRatio(ratio);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c(r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(halo());
    p.drawEllipse(c, r, r);
    p.setBrush(ink(rank));
    p.drawEllipse(c, r - 1, r - 1);
    if (rank == PlaceRank::Capital) {
        // A ring with a dot: the capital's mark.
        p.setBrush(halo());
        p.drawEllipse(c, r - 2, r - 2);
        p.setBrush(ink(rank));
        p.drawEllipse(c, r - 3, r - 3);
    }
    return mark;
}

void PlaceNameLayer::paint(QPainter &p, const Viewport &view, const QList<QRectF> &keepClear)
{
    QElapsedTimer clock;
    clock.start();
    m_complete = true;
    if (!active()) {
        forget();
        return;
    }
    if (!m_laidOut || !(view == m_view) || keepClear != m_keepClear) {
        m_labels = m_layout->layout(view, keepClear);
        m_view = view;
        m_keepClear = keepClear;
        m_laidOut = true;
    }
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    ++m_frame;
    int drawnNew = 0;
    for (const PlaceLabel &l : std::as_const(m_labels)) {
        const bool mayDraw = drawnNew < NewNamesAlways || clock.nsecsElapsed() < FrameBudgetNs;
        const qsizetype before = m_images.size();
        const QImage *text = textImage(l, ratio, mayDraw);
        if (!text) {
            m_complete = false;
            continue;
        }
        drawnNew += m_images.size() > before;
        p.drawImage(l.mark.topLeft(), markImage(l.rank, ratio));
        p.drawImage(l.textBox.topLeft(), *text);
    }
    if (m_images.size() > m_labels.size() + SpareImages)
        m_images.removeIf([this](const auto &entry) { return entry.value().frame != m_frame; });
}

} // namespace kavrel
