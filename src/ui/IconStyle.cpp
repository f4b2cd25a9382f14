/*
 * Hands out its own SVG icons for three standard pixmaps and leaves every other request to the
 * base style. Each icon is loaded from resources on first request and then cached in a mutable
 * member of the const method.
 */
#include "IconStyle.h"

namespace kavrel {

namespace {

const QIcon &made(QIcon &icon, const char *path)
{
    // An icon is loaded only while its cached copy is null.
    if (icon.isNull())
        icon = QIcon(QString::fromLatin1(path));
    return icon;
}

} // namespace

IconStyle::IconStyle(const QString &baseKey)
    : QProxyStyle(baseKey)
{
}

QIcon IconStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    switch (which) {
    case SP_ToolBarHorizontalExtensionButton:
        return made(m_more, ":/icons/toolbar-more.svg");
    case SP_ToolBarVerticalExtensionButton:
        return made(m_moreDown, ":/icons/toolbar-more-down.svg");
    case SP_LineEditClearButton:
        return made(m_clear, ":/icons/clear-text.svg");
    default:
        return QProxyStyle::standardIcon(which, option, widget);
    }
}

} // namespace kavrel
