#include "PlaceFinder.h"

#include <algorithm>

namespace kavrel {

PlaceFinder::PlaceFinder(const Gazetteer &places, Go go) : m_places(places), m_go(std::move(go)) {}

void PlaceFinder::open()
{
    setQuery({});
    m_open = true;
}

void PlaceFinder::setQuery(const QString &typed)
{
    m_query = typed;
    // Leading blanks are never part of a name; an empty box suggests nothing rather than
    // the largest cities of the world.
    const QStringView key = QStringView(typed).trimmed();
    m_suggestions = key.isEmpty() ? QList<Place>{} : m_places.complete(key, SuggestionLimit);
    m_current = m_suggestions.isEmpty() ? -1 : 0;
}

void PlaceFinder::move(int rows)
{
    if (!m_suggestions.isEmpty())
        m_current = std::clamp(m_current + rows, 0, int(m_suggestions.size()) - 1);
}

void PlaceFinder::pick(int row)
{
    if (row >= 0 && row < m_suggestions.size())
        m_current = row;
}

bool PlaceFinder::enter(bool route)
{
    if (m_current < 0)
        return false;
    const Place place = m_suggestions.at(m_current);
    m_open = false;
    if (m_go)
        m_go(place, route);
    return true;
}

QString PlaceFinder::label(const Place &place)
{
    return place.country.isEmpty() ? place.name : place.name + QStringLiteral(", ") + place.country;
}

} // namespace kavrel
