#pragma once

#include "EventLog.h"

#include <QDialog>
#include <QWidget>

class QLabel;

namespace kavrel {

struct VersionInfo;

// Shown while the program starts; `Main` repaints it before each slow step.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(const VersionInfo &info);

    QLabel *lblProductName;
    QLabel *lblCompany;
    QLabel *lblStatus;
    QLabel *lblVersion;
    QLabel *lblPlatform;
    QLabel *lblLegal;
    QLabel *startupErrors; // start-up error lines while the main window is hidden

    void setStatus(const QString &text);
    // Shows the window and paints it at once, before start-up goes on.
    void showNow();
    // Shows the event log's errors while the main window is not yet on the screen.
    void followStartupErrors(EventLog &log);
};

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(QWidget *owner, const VersionInfo &info);

    QLabel *lblTitle;
    QLabel *lblContact;
};

} // namespace kavrel
