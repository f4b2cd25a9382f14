/*
 * Builds the program's identity once, in VersionInfo::program, from the version constants and
 * fixed strings, and formats it for the splash window and the About dialog. The formatting
 * functions only join fields together. Texts of more than one line use CR LF, which the About
 * dialog turns into line breaks for its labels.
 */
#include "AboutTexts.h"

#include "Paths.h"
#include "Version.h"

namespace kavrel {

VersionInfo VersionInfo::program()
{
    VersionInfo v;
    v.title = QLatin1String(AppTitle);
    v.major = version::Major;
    v.minor = version::Minor;
    v.revision = version::Revision;
    v.description = QLatin1String(version::Description);
    v.legal = QStringLiteral("Copyright \u00A9 2026");
    v.company = QStringLiteral("Kavrel Field Systems");
    v.licence = QStringLiteral("Licensed under the Apache License 2.0");
    v.web = QStringLiteral("www.kavrel.example");
    v.email = QStringLiteral("support@kavrel.example");
    return v;
}

QString splashVersionText(const VersionInfo &v)
{
    // Example: major 3, minor 1, revision 42 give "Version 3.1 Build 42".
    return QStringLiteral("Version %1.%2 Build %3").arg(v.major).arg(v.minor).arg(v.revision);
}

QString aboutCaption(const VersionInfo &v)
{
    return QStringLiteral("About ") + v.title;
}

QString aboutTitleText(const VersionInfo &v)
{
    // Lines: title with the version, description, an empty line, legal and company together, then
    // the licence.
    return v.title + QStringLiteral(" Version %1.%2 Build %3").arg(v.major).arg(v.minor).arg(v.revision)
           + QStringLiteral("\r\n") + v.description + QStringLiteral("\r\n\r\n") + v.legal
           + QLatin1Char(' ') + v.company + QStringLiteral("\r\n") + v.licence;
}

QString aboutContactText(const VersionInfo &v)
{
    return QStringLiteral("web: ") + v.web + QStringLiteral("\r\nemail: ") + v.email;
}

QString splashLegalText(const VersionInfo &v)
{
    return v.legal + QLatin1Char(' ') + v.company;
}

} // namespace kavrel
