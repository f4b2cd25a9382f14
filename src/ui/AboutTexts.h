#pragma once

#include <QString>

namespace kavrel {

// Who the program is, as the splash window and the About dialog show it.
struct VersionInfo {
    QString title;
    int major = 0;
    int minor = 0;
    int revision = 0;
    QString description;
    QString legal;
    QString company;
    QString licence;
    QString web;
    QString email;

    static VersionInfo program();
};

QString splashVersionText(const VersionInfo &v);
QString aboutCaption(const VersionInfo &v);
QString aboutTitleText(const VersionInfo &v);
QString aboutContactText(const VersionInfo &v);
QString splashLegalText(const VersionInfo &v);

} // namespace kavrel
