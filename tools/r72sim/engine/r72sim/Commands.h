#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace kavrel::sim {

class Engine;

// The simulator's command language, one command per line (`help` lists them). Used by
// the command-line tool's console and by tests.
class CommandInterpreter {
public:
    explicit CommandInterpreter(Engine &engine);

    // False for an unknown command or bad arguments; `reply` then says why.
    bool execute(const QString &line, QString *reply);
    QString help() const;

private:
    struct Command {
        QString name;
        QString usage;
        QString help;
        std::function<bool(const QString &args, QString *reply)> run;
    };
    void add(const QString &name, const QString &usage, const QString &help,
             std::function<bool(const QString &, QString *)> run);
    void addStatusCommands();
    void addGpsCommands();
    void addMessageCommands();
    void addLinkCommands();
    void addFileCommands();

    Engine &m_e;
    std::vector<Command> m_commands;
};

} // namespace kavrel::sim
