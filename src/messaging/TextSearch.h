#pragma once

#include <QList>
#include <QString>

namespace kavrel {

// Incremental, case-insensitive search in a text that may change under it: the matches of
// the query, which one is current, and the "n of m" the find bar shows.
class TextSearch {
public:
    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    // The text searched; the current match becomes the first one at or after `anchor`
    // (wrapping to the first), so an open search stays where the crew was looking.
    void setText(const QString &text, qsizetype anchor);
    // A new query searched from `anchor` on, wrapping to the first match.
    void setQuery(const QString &query, qsizetype anchor);

    // The next and previous match, wrapping round at either end.
    void next();
    void previous();

    const QString &query() const { return m_query; }
    const QList<Match> &matches() const { return m_matches; }
    // -1 without a match.
    int current() const { return m_current; }
    // "3 of 12", "No matches", or nothing for an empty query.
    QString countText() const;

private:
    void search(qsizetype anchor);

    QString m_text;
    QString m_query;
    QList<Match> m_matches;
    int m_current = -1;
};

} // namespace kavrel
