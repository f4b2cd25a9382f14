#pragma once

#include "Gazetteer.h"
#include "MapGeometry.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

namespace kavrel {

// How much a place counts on the map, which sets the size of its name and its mark.
enum class PlaceRank : quint8 { Capital, Metropolis, City, Town };

// One place name placed on the screen: its mark on the place and its text beside it, both in
// pixels. The text box holds the text's halo.
struct PlaceLabel {
    quint32 place = 0; // the gazetteer's index
    QString text;
    PlaceRank rank = PlaceRank::Town;
    QPointF at;
    QRectF mark;
    QRectF textBox;

    bool operator==(const PlaceLabel &) const = default;
};

// Picks the places a view names and places their labels. The view's scale decides which
// places are asked for: the largest ones and the capitals at the world view, smaller ones as
// the view narrows, and never more than its area has room for. The most important place
// (population, capitals counting several times over) is placed first, its text to the right
// of its mark or else above, below, left or at a corner; a label that fits nowhere is left
// out. No label overlaps another, its mark or any of the boxes the caller keeps clear (the
// pushpin and its label, the buttons, the credits), and each lies wholly on the screen.
class PlaceLabelLayout {
public:
    // The size of a place's text on the screen, halo included.
    using Measure = std::function<QSizeF(const QString &text, PlaceRank rank)>;

    PlaceLabelLayout(const Gazetteer &gazetteer, Measure measure);

    struct Query {
        quint32 minPopulation = 0;
        int limit = 0;
    };
    // What a view of `kmPerPixel` on the ground at its centre and of `size` asks for.
    static Query queryFor(double kmPerPixel, QSize size);
    static PlaceRank rankOf(const Place &place);
    // The mark's radius in pixels.
    static double markRadius(PlaceRank rank);

    // The labels of the view, the most important first.
    QList<PlaceLabel> layout(const Viewport &view, const QList<QRectF> &keepClear) const;

private:
    const Gazetteer &m_gazetteer;
    Measure m_measure;
};

} // namespace kavrel
