// The map document loader on arbitrary bytes: it must either refuse the input with a
// MapError or accept it, and whatever it accepts must save and load again to the same bytes.
#include "MapDocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using kavrel::MapDocument;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray saved;
    try {
        saved = MapDocument::fromJson(input).toJson();
    } catch (const kavrel::MapError &) {
        return 0;
    }
    if (MapDocument::fromJson(saved).toJson() != saved)
        std::abort();
    return 0;
}
