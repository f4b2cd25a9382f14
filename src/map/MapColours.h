#pragma once

#include <QColor>

namespace kavrel {

// The map's own colours by day and by night: at night dark land and sea, a dim graticule,
// a dimming layer over map-pack tiles, and dark overlays with light marks.
struct MapColours {
    QColor sea, offMap, land, border, coast;
    QColor graticuleLine, graticuleText;
    QColor tileDimming; // drawn over the tiles; transparent by day
    QColor buttonFace, buttonEdge, buttonMark; // the zoom buttons
    QColor furnitureText;                      // version and scale bar
    QColor panelFace, panelEdge, panelText;    // the credits and the directions pane
    QColor labelFace, labelText, labelFadedText; // a pushpin's name; its selection ring
};

const MapColours &mapColours(bool night);

} // namespace kavrel
