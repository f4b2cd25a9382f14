// waypoint.dat on arbitrary bytes: the table stays within its bounds, every entry passes
// its range check, and the file is never changed.
#include "FuzzFile.h"
#include "Waypoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kavrel::fuzz::writeScratch("waypoint.dat", data, size);
    kavrel::Waypoints table;
    table.LoadWaypoints(path, [](const QString &) {});
    if (table.count() < 0 || table.count() > kavrel::Waypoints::MaxEntries)
        std::abort();
    for (int n = -1; n <= table.count() + 1; ++n) {
        table.CheckWaypoint(n);
        (void)table.entry(n).latitude;
    }
    if (kavrel::fuzz::readAll(path) != QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)))
        std::abort();
    return 0;
}
