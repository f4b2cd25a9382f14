#pragma once

#include "MapGeometry.h"
#include "PlaceLabelLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace kavrel {

class Gazetteer;

// The map's place names: laid out by PlaceLabelLayout and drawn as dark text in a white halo,
// so they read over the world map and over a pack's imagery alike. Each label is drawn once
// into a small image kept while it is shown; a frame then only copies images, and a view that
// did not change is not laid out again.
class PlaceNameLayer {
public:
    // The credit the place names' licence asks for, shown while they are drawn.
    static QString credit();

    PlaceNameLayer();
    ~PlaceNameLayer();
    PlaceNameLayer(const PlaceNameLayer &) = delete;
    PlaceNameLayer &operator=(const PlaceNameLayer &) = delete;

    // Null: no names. The gazetteer outlives the layer.
    void setGazetteer(const Gazetteer *gazetteer);
    void setShown(bool shown);
    bool shown() const { return m_shown; }
    // Light names on a dark halo.
    void setNight(bool night);
    // Names are drawn: switched on, with a gazetteer that has its data.
    bool active() const;

    // Lays out the view's names clear of `keepClear` and draws them, the most important
    // first; names never drawn before are drawn for a part of a frame's time at most.
    void paint(QPainter &painter, const Viewport &view, const QList<QRectF> &keepClear);
    // The names of the last paint's view; complete() when it drew all of them.
    const QList<PlaceLabel> &labels() const { return m_labels; }
    bool complete() const { return m_complete; }

    // The size a name takes on the screen, halo included.
    QSizeF measure(const QString &text, PlaceRank rank);

private:
    // Null when not drawn yet and `mayDraw` is false.
    const QImage *textImage(const PlaceLabel &label, qreal pixelRatio, bool mayDraw);
    const QImage &markImage(PlaceRank rank, qreal pixelRatio);
    void forget();
    QColor ink(PlaceRank rank) const;
    QColor halo() const;

    const Gazetteer *m_gazetteer = nullptr;
    bool m_shown = true;
    bool m_night = false;
    std::unique_ptr<PlaceLabelLayout> m_layout;
    std::array<QFont, 4> m_fonts;

    // The last layout and what it was made for.
    bool m_laidOut = false;
    Viewport m_view;
    QList<QRectF> m_keepClear;
    QList<PlaceLabel> m_labels;
    bool m_complete = true;

    struct Drawn {
        QImage image;
        quint64 frame = 0;
    };
    std::vector<QFontMetricsF> m_metrics;
    std::array<QHash<char16_t, qreal>, 4> m_advances;
    QHash<QString, Drawn> m_images;
    std::array<QImage, 4> m_marks;
    quint64 m_frame = 0;
};

} // namespace kavrel
