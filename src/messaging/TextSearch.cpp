/*
 * Keeps the matches of one query in one text and which match is current. setText and setQuery each
 * rerun search, which rebuilds every match and chooses the current one from an anchor; next and
 * previous only step that index, wrapping.
 */
#include "TextSearch.h"

#include <algorithm>

namespace kavrel {

void TextSearch::setText(const QString &text, qsizetype anchor)
{
    m_text = text;
    search(anchor);
}

void TextSearch::setQuery(const QString &query, qsizetype anchor)
{
    m_query = query;
    search(anchor);
}

void TextSearch::search(qsizetype anchor)
{
    m_matches.clear();
    m_current = -1;
    if (m_query.isEmpty())
        return;
    // Matches never overlap: each search resumes after the whole previous match, so "aa" in "aaa"
    // gives only offset 0.
    for (qsizetype at = m_text.indexOf(m_query, 0, Qt::CaseInsensitive); at >= 0;
         at = m_text.indexOf(m_query, at + m_query.size(), Qt::CaseInsensitive))
        m_matches.append({at, m_query.size()});
    if (m_matches.isEmpty())
        return;
    const auto after = std::lower_bound(m_matches.cbegin(), m_matches.cend(), anchor,
                                        [](const Match &m, qsizetype a) { return m.start < a; });
    // Starts are ascending, so with matches at 2 and 9, anchor 10 wraps to index 0.
    m_current = after == m_matches.cend() ? 0 : int(after - m_matches.cbegin());
}

void TextSearch::next()
{
    if (!m_matches.isEmpty())
        m_current = (m_current + 1) % int(m_matches.size());
}

void TextSearch::previous()
{
    if (!m_matches.isEmpty())
        m_current = (m_current + int(m_matches.size()) - 1) % int(m_matches.size());
}

QString TextSearch::countText() const
{
    if (m_query.isEmpty())
        return {};
    if (m_matches.isEmpty())
        return QStringLiteral("No matches");
    return QStringLiteral("%1 of %2").arg(m_current + 1).arg(m_matches.size());
}

} // namespace kavrel
