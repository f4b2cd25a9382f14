// The settings file on arbitrary bytes: reading any key never fails, and writing one key
// changes that key only: every other value reads as before.
#include "FuzzFile.h"
#include "Settings.h"

#include <cstdio>

using kavrel::Settings;

namespace {

struct Key {
    const char *section;
    const char *key;
};
constexpr Key Keys[] = {{"R72", "UseCOM"}, {"R72", "Device"}, {"R72", "Port"}, {"R72", "IPAddress"},
                        {"GENERAL", "MsgFile"}, {"GENERAL", "FontSize"}, {"GENERAL", "UnitsKM"},
                        {"MAPS", "UseMapPoint"}, {"WINDOW", "FormState"}, {"r72", "usecom"}};

QStringList readAll(Settings &s)
{
    QStringList out;
    for (const Key &k : Keys) {
        out << s.GetSettingStr(k.section, k.key, QStringLiteral("<none>"), Settings::EncodedReadLimit);
        out << QString::number(s.GetSettingInt(k.section, k.key, -7));
        out << QString::number(s.GetSettingBool(k.section, k.key, true));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kavrel::fuzz::writeScratch("Kavrel R72.ini", data, size);
    QStringList before;
    {
        Settings s(path, [](const QString &) {});
        before = readAll(s);
    }
    // A key of its own, so the values read before must all stay.
    {
        Settings s(path, [](const QString &) {});
        s.WriteSetting(QStringLiteral("FUZZ"), QStringLiteral("Written"), QStringLiteral("value 1"));
    }
    Settings again(path, [](const QString &) {});
    if (readAll(again) != before)
        std::abort();
    if (again.GetSettingStr(QStringLiteral("FUZZ"), QStringLiteral("Written"), QString()) != QLatin1String("value 1")) {
        std::fprintf(stderr, "written file:\n%s\n", kavrel::fuzz::readAll(path).toPercentEncoding(" =[];").constData());
        std::abort();
    }
    return 0;
}
