#pragma once

#include "Gazetteer.h"

#include <QList>
#include <QString>
#include <functional>

namespace kavrel {

// The Find Place box without its window: what the crew typed, the places it may mean (the
// largest first) and the one picked among them. Enter goes to the picked place, Alt+Enter
// also routes there; Escape closes the box.
class PlaceFinder {
public:
    static constexpr int SuggestionLimit = 10;
    // Shows the place on the map; `route` also calculates the route from the unit to it.
    using Go = std::function<void(const Place &place, bool route)>;

    PlaceFinder(const Gazetteer &places, Go go);

    // Without place data the command is off.
    bool isAvailable() const { return m_places.isAvailable(); }

    // An empty box, shown.
    void open();
    void setQuery(const QString &typed);
    // Down (+1) or Up (-1) through the suggestions; stops at either end.
    void move(int rows);
    void pick(int row);
    // Enter or Alt+Enter: goes to the picked place and closes. False, and the box stays,
    // while nothing is suggested.
    bool enter(bool route);
    void escape() { m_open = false; }

    bool isOpen() const { return m_open; }
    const QString &query() const { return m_query; }
    const QList<Place> &suggestions() const { return m_suggestions; }
    // The picked row; -1 while nothing is suggested.
    int current() const { return m_current; }
    // "Kandahār, Afghanistan": how a suggestion reads and what the pin is called.
    static QString label(const Place &place);

private:
    const Gazetteer &m_places;
    Go m_go;
    QString m_query;
    QList<Place> m_suggestions;
    int m_current = -1;
    bool m_open = false;
};

} // namespace kavrel
