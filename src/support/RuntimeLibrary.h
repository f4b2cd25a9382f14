#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>

namespace kavrel {

// A shared library opened while the program runs instead of linked at build time: it costs
// nothing until a feature first needs it, and a system without it loses only that feature.
// Once open it stays loaded until the process ends, since the functions taken from it are
// kept in plain pointers; destroying this object does not unload it.
class RuntimeLibrary {
public:
    // A name to try, as the loader spells it from base name and major version:
    // {"crypto", 3} is libcrypto.so.3.
    struct Soname {
        const char *name;
        int version;
    };

    // Opens the first of `sonames` that loads.
    explicit RuntimeLibrary(std::initializer_list<Soname> sonames);
    ~RuntimeLibrary();

    bool isLoaded() const { return m_library != nullptr; }
    // The loader's words for why none of the names loaded; empty once one has.
    const QString &loadError() const { return m_loadError; }

    // Points `function` at the library's `symbol`, or at null when it has none; a missing
    // symbol is noted in missingSymbols(). False when it is missing.
    template <typename Function>
    bool resolve(Function *&function, const char *symbol)
    {
        function = reinterpret_cast<Function *>(lookup(symbol, true));
        return function != nullptr;
    }
    // The same for a function the caller can do without: a missing one is not noted.
    template <typename Function>
    bool resolveOptional(Function *&function, const char *symbol)
    {
        function = reinterpret_cast<Function *>(lookup(symbol, false));
        return function != nullptr;
    }

    // Loaded, and every symbol asked for with resolve() found.
    bool isComplete() const { return isLoaded() && m_missing.isEmpty(); }
    const QStringList &missingSymbols() const { return m_missing; }

private:
    QFunctionPointer lookup(const char *symbol, bool required);

    std::unique_ptr<QLibrary> m_library;
    QString m_loadError;
    QStringList m_missing;
};

} // namespace kavrel
