/*
 * Builds the splash window and the About dialog from a VersionInfo. Sizes are given in twips and
 * converted with toPixelsX and toPixelsY for the widget they belong to. Each label is plain text
 * and has an object name. The splash is shown and painted at once by showNow, then updated by
 * setStatus and by the event log's start-up errors. The dialog closes through its default OK
 * button.
 */
#include "AboutWindows.h"

#include "AboutTexts.h"
#include "Logo.h"
#include "Theme.h"
#include "Twips.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kavrel {

namespace {

QLabel *label(QWidget *parent, const char *name, const QFont &font, Qt::Alignment align = Qt::AlignLeft)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // Plain text, so a title or error containing markup is shown exactly as written.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    // Vertical centring is added to whatever horizontal alignment the caller gives.
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

// Labels show CR LF text as line breaks.
QString display(const QString &text)
{
    QString t = text;
    // QString::replace changes the copy and returns it; the caller's text is untouched.
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QWidget *logo(QWidget *parent, int widthTw, int heightTw)
{
    auto *w = new Logo(parent);
    w->setObjectName(QStringLiteral("imgLogo"));
    w->setFixedSize(toPixelsX(widthTw, parent), toPixelsY(heightTw, parent));
    return w;
}

void centreOnScreen(QWidget *w)
{
    if (QScreen *s = w->screen())
        w->move(s->availableGeometry().center() - w->rect().center());
}

} // namespace

SplashWindow::SplashWindow(const VersionInfo &info)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("splashWindow"));
    setWindowTitle(info.title);
    setFixedSize(toPixelsX(7215, this), toPixelsY(3375, this));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The theme is read once, so an open splash does not follow a later theme change.
    const bool night = Theme::instance().mode() == ThemeMode::Night;
    pal.setColor(QPalette::Window, night ? themeColours(ThemeMode::Night).window : QColor(Qt::white));
    pal.setColor(QPalette::WindowText, night ? themeColours(ThemeMode::Night).windowText : QColor(Qt::black));
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    // Zero margins put the box frame on the window's edge.
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("border"));
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    outer->addWidget(frame);

    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(12, 10, 14, 8);
    grid->setHorizontalSpacing(16);
    // The logo takes rows 0 to 5 of column 0; the legal line on row 6 spans both columns below it.
    grid->addWidget(logo(frame, 2175, 2145), 0, 0, 6, 1, Qt::AlignVCenter);

    lblCompany = label(frame, "lblCompany", arial(18, true), Qt::AlignRight);
    lblProductName = label(frame, "lblProductName", arial(32.25, true));
    lblVersion = label(frame, "lblVersion", arial(12, true), Qt::AlignRight);
    lblPlatform = label(frame, "lblPlatform", arial(15.75, true), Qt::AlignRight);
    lblStatus = label(frame, "lblStatus", arial(9));
    startupErrors = label(frame, "startupErrors", arial(8.25));
    startupErrors->setWordWrap(true);
    lblLegal = label(frame, "lblLegal", arial(8.25), Qt::AlignRight);

    grid->addWidget(lblCompany, 0, 1);
    grid->addWidget(lblProductName, 1, 1);
    grid->addWidget(lblVersion, 2, 1);
    grid->addWidget(lblPlatform, 3, 1);
    grid->addWidget(lblStatus, 4, 1);
    grid->addWidget(startupErrors, 5, 1);
    grid->addWidget(lblLegal, 6, 0, 1, 2);
    // Column 1 takes the spare width, so right-aligned labels reach the right edge.
    grid->setColumnStretch(1, 1);

    lblVersion->setText(splashVersionText(info));
    lblProductName->setText(info.title);
    // The other edition brands this window differently; this is the standard one.
    lblCompany->setText(info.company);
    lblLegal->setText(splashLegalText(info));
    lblStatus->setText(QStringLiteral("Starting Program..."));
    startupErrors->clear();
    // Runs after the fixed size is set, since the centring uses rect().
    centreOnScreen(this);
}

void SplashWindow::setStatus(const QString &text)
{
    lblStatus->setText(text);
    // repaint paints at once, since start-up does not return to the event loop between its steps.
    lblStatus->repaint();
}

void SplashWindow::showNow()
{
    show();
    raise();
    // Start-up does not return to the event loop until the main window shows.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

void SplashWindow::followStartupErrors(EventLog &log)
{
    // The connection has this window as its context, so it ends when the window is destroyed.
    connect(&log, &EventLog::errorBeforeShown, this, [this](const QString &text) {
        startupErrors->setText(text);
        startupErrors->repaint();
    });
}

AboutDialog::AboutDialog(QWidget *owner, const VersionInfo &info)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(aboutCaption(info));
    setFixedSize(toPixelsX(5895, this), toPixelsY(3270, this));

    auto *grid = new QGridLayout(this);
    auto *pic = logo(this, 1500, 1480);
    grid->addWidget(pic, 0, 0, Qt::AlignTop);
    lblTitle = label(this, "lblTitle", arial(8.25));
    lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTitle->setWordWrap(true);
    lblTitle->setText(display(aboutTitleText(info)));
    grid->addWidget(lblTitle, 0, 1);
    // Under the title: the credit the map's place names ask for.
    QLabel *credits = label(this, "lblCredits", arial(8.25));
    credits->setText(QStringLiteral("Place names: GeoNames (CC BY 4.0)"));
    grid->addWidget(credits, 0, 1, Qt::AlignLeft | Qt::AlignBottom);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    grid->addWidget(rule, 1, 0, 1, 2);

    lblContact = label(this, "lblContact", arial(8.25));
    lblContact->setText(display(aboutContactText(info)));
    grid->addWidget(lblContact, 2, 0);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setFont(arial(9.75));
    // Default, so Enter closes the dialog with accept.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(ok, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->setColumnStretch(1, 1);
    centreOnScreen(this);
}

} // namespace kavrel
