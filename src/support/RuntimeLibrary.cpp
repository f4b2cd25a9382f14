/*
 * Opens the first library of a list of sonames that loads and hands out its symbols by name,
 * keeping the loader's errors and the names of required symbols it lacked.
 */
#include "RuntimeLibrary.h"

namespace kavrel {

RuntimeLibrary::RuntimeLibrary(std::initializer_list<Soname> sonames)
{
    QStringList errors;
    for (const Soname &soname : sonames) {
        auto library = std::make_unique<QLibrary>(QString::fromLatin1(soname.name), soname.version);
        if (library->load()) {
            m_library = std::move(library);
            return;
        }
        errors << library->errorString();
    }
    m_loadError = errors.join(QStringLiteral("; "));
}

// QLibrary leaves the library loaded when it goes; only unload() would close it.
RuntimeLibrary::~RuntimeLibrary() = default;

QFunctionPointer RuntimeLibrary::lookup(const char *symbol, bool required)
{
    const QFunctionPointer function = m_library ? m_library->resolve(symbol) : nullptr;
    // Nothing is noted when no library loaded, since isComplete() is already false through
    // isLoaded() then.
    if (!function && required && m_library)
        m_missing << QString::fromLatin1(symbol);
    return function;
}

} // namespace kavrel
