/*
 * Builds the two plain forms of a place name declared in PlaceNames.h. plainLetters, shared by
 * both, applies NFKD, drops combining marks and swaps the letters in a fixed table for ASCII
 * spellings. placeSearchKey then case-folds that result and folds punctuation and spacing into a
 * UTF-8 key, while asciiPlaceName keeps only printable ASCII.
 */
#include "PlaceNames.h"

namespace kavrel {

namespace {

// Latin letters that Unicode does not decompose into a base letter and a mark.
const char *spelledOut(char16_t c)
{
    switch (c) {
    case u'ß': return "ss";
    case u'ẞ': return "SS";
    case u'Æ': return "AE";
    case u'æ': return "ae";
    case u'Œ': return "OE";
    case u'œ': return "oe";
    case u'Ø': return "O";
    case u'ø': return "o";
    case u'Đ': return "D";
    case u'đ': return "d";
    case u'Ð': return "D";
    case u'ð': return "d";
    case u'Ħ': return "H";
    case u'ħ': return "h";
    case u'ı': return "i";
    case u'Ł': return "L";
    case u'ł': return "l";
    case u'Þ': return "Th";
    case u'þ': return "th";
    case u'Ŧ': return "T";
    case u'ŧ': return "t";
    case u'‘':
    case u'’':
    case u'ʼ':
    case u'ʻ':
    case u'´': return "'";
    case u'“':
    case u'”': return "\"";
    case u'‐':
    case u'‑':
    case u'–':
    case u'—': return "-";
    default: return nullptr;
    }
}

// Takes all three Unicode mark categories, so every combining accent that NFKD splits off a
// letter, such as the umlaut of ü, is dropped.
bool isMark(QChar c)
{
    const auto cat = c.category();
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

// Decomposed, marks dropped, special letters spelled out; case and everything else kept.
QString plainLetters(QStringView text)
{
    // NFKD rather than NFD also turns compatibility forms such as ligatures or full-width letters
    // into plain letters before the marks are stripped.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (isMark(c))
            continue;
        // The table is checked after decomposition because letters like ł or Ø come through NFKD
        // whole and would otherwise keep their non-ASCII form.
        if (const char *s = spelledOut(c.unicode()))
            out += QLatin1StringView(s);
        else
            out += c;
    }
    return out;
}

} // namespace

QByteArray placeSearchKey(QStringView text)
{
    // Folding after spelling out keeps the two sharp s forms equal: ẞ becomes "SS", then "ss", the
    // same as ß.
    const QString plain = plainLetters(text).toCaseFolded();
    QString out;
    out.reserve(plain.size());
    bool lastSpace = true; // drops leading spaces
    for (const QChar c : plain) {
        if (c == u'\'' || c == u'"' || c == u'.' || c == u'`')
            continue;
        // lastSpace is cleared only by a kept character, so a trailing separator still adds one
        // space and is never trimmed: "San-" gives "san ".
        if (c.isSpace() || c == u'-' || c == u'_' || c == u'/') {
            if (!lastSpace)
                out += u' ';
            lastSpace = true;
            continue;
        }
        out += c;
        lastSpace = false;
    }
    return out.toUtf8();
}

QString asciiPlaceName(QStringView text)
{
    QString out;
    for (const QChar c : plainLetters(text))
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += c;
    // Characters below space and from DEL up are dropped one at a time, and simplified() then
    // trims and collapses the whitespace this can leave behind.
    return out.simplified();
}

} // namespace kavrel
