#pragma once

#include <QString>
#include <QStringList>

namespace kavrel {

// The desktop's services the program uses: opening a file in the user's chosen program and
// starting a helper program. Neither builds a command line from text, so a path can never
// become a command.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens a file with the desktop's standard opener (for a text file: the text editor);
    // on failure `why` says what went wrong.
    virtual bool openFile(const QString &path, QString *why) = 0;
    // Starts a program found on PATH with an argument list; false when it is not installed
    // or does not start.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;
    virtual bool programInstalled(const QString &program) const = 0;
};

class SystemDesktop final : public Desktop {
public:
    bool openFile(const QString &path, QString *why) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;
    bool programInstalled(const QString &program) const override;
};

} // namespace kavrel
