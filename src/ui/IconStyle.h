#pragma once

#include <QIcon>
#include <QProxyStyle>

namespace kavrel {

// The desktop's style, except for the standard icons the main window shows from its first
// frame (the toolbar's overflow button, the find bar's clear button), which are our own SVGs.
// Qt keeps its own as PNGs, and the first PNG a program reads makes Qt load every
// image-format plugin, and libjpeg with them, only to ask each whether it reads PNG.
class IconStyle : public QProxyStyle {
public:
    // `baseKey` names the style to follow, as QStyleFactory knows it.
    explicit IconStyle(const QString &baseKey);

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

private:
    mutable QIcon m_more;
    mutable QIcon m_moreDown;
    mutable QIcon m_clear;
};

} // namespace kavrel
