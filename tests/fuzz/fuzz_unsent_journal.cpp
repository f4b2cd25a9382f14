// The unsent-message journal on arbitrary bytes: either refused (set aside) or read, and
// what is read is kept and read back the same.
#include "FuzzFile.h"
#include "UnsentJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kavrel::fuzz::writeScratch("unsent_message.json", data, size);
    kavrel::UnsentJournal journal(path, [](const QString &) {});
    const auto entry = journal.load();
    if (!entry)
        return 0;
    journal.keep(*entry);
    const auto back = journal.load();
    if (!back || back->text != entry->text || back->messageID != entry->messageID
        || back->queuedSince != entry->queuedSince)
        std::abort();
    return 0;
}
