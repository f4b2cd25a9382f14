/*
 * Shows the program's notices and prompts over the owner window, and copies each notice to the
 * mirror first. The two notice dialogs are made on first use and reused. askYesNo and
 * chooseSaveFile open a modal prompt or a file dialog each time they are called.
 */
#include "Notices.h"

#include "FileDialogMemory.h"
#include "Paths.h"
#include "PromptDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>

namespace kavrel {

Notices::Notices(Sounds &sounds, Mirror mirror) : m_sounds(sounds), m_mirror(std::move(mirror)) {}

Notices::~Notices() = default;

void Notices::mirror(const QString &text)
{
    // With no mirror set, the notice is only shown.
    if (m_mirror)
        m_mirror(QStringLiteral("[notice] ") + text);
}

void Notices::info(const QString &text, bool fit)
{
    mirror(text);
    // A QPointer goes null if the dialog is deleted, so a new one is made on the next notice.
    if (!m_info)
        m_info = new NoticeDialog(m_owner, m_sounds, true);
    m_info->showMessage(text, fit);
}

void Notices::showOther(const QString &text)
{
    mirror(text);
    if (!m_other)
        m_other = new NoticeDialog(m_owner, m_sounds, false);
    m_other->showMessage(text, false);
}

void Notices::hideOther()
{
    if (m_other)
        m_other->hide();
}

bool Notices::otherVisible() const
{
    return m_other && m_other->isVisible();
}

bool Notices::askYesNo(const QString &question, bool defaultYes)
{
    // Cancelling counts as No, and the answer is read after the modal exec returns.
    YesNoDialog prompt(m_owner);
    prompt.questionLabel->setText(question);
    prompt.defaultYes = defaultYes;
    prompt.cancelYes = false;
    prompt.Update();
    prompt.exec();
    return prompt.responseYes;
}

QString Notices::chooseSaveFile(const QString &title, const QString &suggested, const QString &filter)
{
    // Starts in saveDialogFolder with the suggested name. "CSV Files (*.csv)" becomes "CSV Files
    // (*.csv);;All Files (*)". A cancelled dialog returns an empty path.
    const QString start = QDir(saveDialogFolder()).filePath(suggested);
    const QString path =
        QFileDialog::getSaveFileName(m_owner, title, start, filter + QStringLiteral(";;All Files (*)"));
    releaseFileDialogMemory();
    return path;
}

} // namespace kavrel
