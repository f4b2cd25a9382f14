#include "PlaceLabelLayout.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kavrel {

namespace {

// A capital outranks a city this many times its size: a country's capital is named before
// the larger cities around it, a village that happens to be one is not.
constexpr double CapitalWeight = 6;
// Room kept between a label and anything else, and between a mark and its text.
constexpr double Spacing = 2;
constexpr double Gap = 2;
constexpr int Cell = 64;
// The screen is asked about in parts of about this size.
constexpr double CellWidth = 480, CellHeight = 360;

// The screen cut into cells, each listing the boxes that reach into it, so a candidate is
// tested against its neighbours only.
class Occupied {
public:
    explicit Occupied(QSize size)
        : m_cols(std::max(1, (size.width() + Cell - 1) / Cell)), m_rows(std::max(1, (size.height() + Cell - 1) / Cell)),
          m_cells(size_t(m_cols) * size_t(m_rows))
    {
    }

    bool isFree(const QRectF &r) const
    {
        const Span s = span(r);
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1; ++x)
                for (const int i : m_cells[size_t(y) * size_t(m_cols) + size_t(x)])
                    if (m_boxes[size_t(i)].intersects(r))
                        return false;
        return true;
    }

    void take(const QRectF &r)
    {
        if (r.isEmpty())
            return;
        const int index = int(m_boxes.size());
        m_boxes.push_back(r);
        const Span s = span(r);
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1; ++x)
                m_cells[size_t(y) * size_t(m_cols) + size_t(x)].push_back(index);
    }

private:
    struct Span {
        int x0, y0, x1, y1;
    };
    Span span(const QRectF &r) const
    {
        auto cell = [](double v, int count) { return std::clamp(int(std::floor(v / Cell)), 0, count - 1); };
        return {cell(r.left(), m_cols), cell(r.top(), m_rows), cell(r.right(), m_cols), cell(r.bottom(), m_rows)};
    }

    int m_cols, m_rows;
    std::vector<std::vector<int>> m_cells;
    std::vector<QRectF> m_boxes;
};

struct Candidate {
    double importance;
    const Place *place;
};

} // namespace

PlaceLabelLayout::PlaceLabelLayout(const Gazetteer &gazetteer, Measure measure)
    : m_gazetteer(gazetteer), m_measure(std::move(measure))
{
}

PlaceLabelLayout::Query PlaceLabelLayout::queryFor(double kmPerPixel, QSize size)
{
    // About one label's worth of candidates per 10 000 square pixels (a name and the room
    // around it), and a floor that keeps the suburbs of a city, and villages, off a view of
    // whole countries: 50 000 people at 1.6 km a pixel, a million at 7 km and wider.
    const double area = double(std::max(size.width(), 0)) * double(std::max(size.height(), 0));
    Query q;
    q.limit = std::clamp(int(area / 10000), 8, 240);
    const double floor = std::isfinite(kmPerPixel) ? 20000 * kmPerPixel * kmPerPixel : 1e6;
    q.minPopulation = quint32(std::clamp(floor, 0.0, 1e6));
    return q;
}

PlaceRank PlaceLabelLayout::rankOf(const Place &place)
{
    if (place.capital)
        return PlaceRank::Capital;
    if (place.population >= 1000000)
        return PlaceRank::Metropolis;
    if (place.population >= 100000)
        return PlaceRank::City;
    return PlaceRank::Town;
}

double PlaceLabelLayout::markRadius(PlaceRank rank)
{
    switch (rank) {
    case PlaceRank::Capital: return 4;
    case PlaceRank::Metropolis:
    case PlaceRank::City: return 3;
    case PlaceRank::Town: break;
    }
    return 2;
}

QList<PlaceLabel> PlaceLabelLayout::layout(const Viewport &view, const QList<QRectF> &keepClear) const
{
    QList<PlaceLabel> out;
    if (view.size.isEmpty() || !(view.unitsPerPixel > 0) || !std::isfinite(view.unitsPerPixel)
        || !m_gazetteer.isAvailable())
        return out;
    const QRectF world = view.worldRect();
    const double top = std::clamp(world.top(), 0.0, 1.0), bottom = std::clamp(world.bottom(), 0.0, 1.0);
    if (!(bottom > top))
        return out;
    const double centreLatitude = geo::unproject({0, std::clamp(view.centre.y(), 0.0, 1.0)}).latitude;
    const double kmPerPixel = view.unitsPerPixel * geo::WorldWidthKm * std::cos(centreLatitude * geo::Pi / 180);
    const Query q = queryFor(kmPerPixel, view.size);

    // The largest places of each part of the screen, so that a region of small towns beside
    // one of cities still has its names; and the capitals, whatever their size (no place is
    // that large).
    const auto boxOf = [](double west, double north, double east, double south) {
        GeoBox b;
        b.north = geo::unproject({0, north}).latitude;
        b.south = geo::unproject({0, south}).latitude;
        if (east - west < 1) {
            b.west = west * 360 - 180;
            b.east = east * 360 - 180;
        }
        return b;
    };
    const int cols = std::max(1, int(std::lround(view.size.width() / CellWidth)));
    const int rows = std::max(1, int(std::lround(view.size.height() / CellHeight)));
    const int perCell = q.limit * 3 / (2 * cols * rows) + 4;
    std::vector<QList<Place>> found;
    found.push_back(m_gazetteer.placesIn(boxOf(world.left(), top, world.right(), bottom),
                                         std::numeric_limits<quint32>::max(), std::max(8, q.limit / 4)));
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const double west = world.left() + world.width() * col / cols, east = world.left() + world.width() * (col + 1) / cols;
            const double north = std::clamp(world.top() + world.height() * row / rows, 0.0, 1.0);
            const double south = std::clamp(world.top() + world.height() * (row + 1) / rows, 0.0, 1.0);
            if (south > north)
                found.push_back(m_gazetteer.placesIn(boxOf(west, north, east, south), q.minPopulation, perCell));
        }
    std::vector<Candidate> candidates;
    QSet<quint32> seen;
    for (const QList<Place> &list : found)
        for (const Place &p : list)
            if (!seen.contains(p.index) && !p.name.isEmpty() && std::abs(p.latitude) <= geo::MaxLatitude) {
                seen.insert(p.index);
                candidates.push_back({double(p.population) * (p.capital ? CapitalWeight : 1), &p});
            }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.importance != b.importance ? a.importance > b.importance : a.place->index < b.place->index;
    });

    Occupied occupied(view.size);
    for (const QRectF &r : keepClear)
        occupied.take(r);
    const QRectF screen(QPointF(0, 0), QSizeF(view.size));
    const QRectF onScreen = screen.adjusted(1, 1, -1, -1);
    const auto fits = [&](const QRectF &r) {
        return onScreen.contains(r) && occupied.isFree(r.adjusted(-Spacing, -Spacing, Spacing, Spacing));
    };

    for (const Candidate &c : candidates) {
        const Place &p = *c.place;
        const PlaceRank rank = rankOf(p);
        const double r = markRadius(rank);
        // Measured once a mark has room: in a crowded view most have none.
        double w = 0, h = 0;
        const QPointF w0 = geo::project(p.latitude, p.longitude);
        // Each copy of the world the screen shows.
        const long long firstCopy = std::llround(std::ceil(world.left() - w0.x()));
        const long long lastCopy = std::llround(std::floor(world.right() - w0.x()));
        for (long long copy = firstCopy; copy <= lastCopy; ++copy) {
            const QPointF pixel = view.toPixel({w0.x() + double(copy), w0.y()});
            const QPointF at(std::round(pixel.x()), std::round(pixel.y()));
            const QRectF mark(at.x() - r, at.y() - r, 2 * r, 2 * r);
            if (!fits(mark))
                continue;
            if (w == 0) {
                const QSizeF measured = m_measure(p.name, rank);
                w = std::ceil(measured.width());
                h = std::ceil(measured.height());
                if (!(w > 0 && h > 0))
                    break;
            }
            // Right of the mark, then above, below, left, then the corners.
            const double cx = std::round(at.x() - w / 2), cy = std::round(at.y() - h / 2);
            const QPointF corners[] = {
                {at.x() + r + Gap, cy},         {cx, at.y() - r - Gap - h}, {cx, at.y() + r + Gap},
                {at.x() - r - Gap - w, cy},     {at.x() + r, at.y() - r - h}, {at.x() + r, at.y() + r},
                {at.x() - r - w, at.y() - r - h}, {at.x() - r - w, at.y() + r},
            };
            for (const QPointF &corner : corners) {
                const QRectF text(corner, QSizeF(w, h));
                if (!fits(text))
                    continue;
                occupied.take(mark);
                occupied.take(text);
                out.append({p.index, p.name, rank, at, mark, text});
                break;
            }
        }
    }
    return out;
}

} // namespace kavrel
