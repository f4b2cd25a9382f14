#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace kavrel {

class NoticeDialog;
class Sounds;

// The program's own notices and questions over the main window: the notice that waits for
// Ok, the one that lets the crew work on (another user on the unit), yes/no prompts and the
// save dialogs. Followers of KAVREL_LOG see every notice as a "[notice]" line.
class Notices {
public:
    using Mirror = std::function<void(const QString &)>;

    Notices(Sounds &sounds, Mirror mirror);
    ~Notices();

    // The main window, once loaded: the windows open over it.
    void setOwner(QWidget *owner) { m_owner = owner; }

    // A notice the crew closes with Ok; `fit` sizes the window to the text.
    void info(const QString &text, bool fit = false);
    // The notice that another user holds the unit: it stays open while the crew works on.
    void showOther(const QString &text);
    void hideOther();
    bool otherVisible() const;
    bool askYesNo(const QString &question, bool defaultYes);
    // Exports start where the crew keeps documents, not in the program's own folder.
    QString chooseSaveFile(const QString &title, const QString &suggested, const QString &filter);

private:
    void mirror(const QString &text);

    Sounds &m_sounds;
    Mirror m_mirror;
    QWidget *m_owner = nullptr;
    QPointer<NoticeDialog> m_info;
    QPointer<NoticeDialog> m_other;
};

} // namespace kavrel
