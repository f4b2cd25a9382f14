/*
 * Turns the header's key table into the calls Settings takes. Section and name become Latin-1
 * strings, and each typed read passes the table's default and read limit, so callers never spell a
 * key or a default themselves. allSettingKeys hands out one array of pointers for code that walks
 * every key.
 */
#include "SettingsSchema.h"

namespace kavrel {

namespace {

using namespace keys;

// This array fixes the order allSettingKeys reports; a key added to keys:: but left out here is
// missed by anything that walks the table.
constexpr const SettingKey *All[] = {
    &FormState, &FormWidth, &FormHeight, &FormLeft, &FormTop, &BarPosY, &BarPosY2, &BarPosX, &BarPosX2,
    &FontSize, &TouchKeyboard, &Notify, &SettingsPassword, &MsgFile, &UnitsKM, &NightMode,
    &MessageID,
    &ComPort, &ComSpeed, &Overlapped, &UseCOM, &Device,
    &AutomaticIP, &IpAddress, &IpPort, &PlainPassphrase, &Passphrase, &PassKey,
    &UseMapPoint, &TilePack, &PlaceNames,
    &EmergencyDelay, &UsePanicKey, &PanicKey, &DesktopShortcut,
    &QuickText1, &QuickText2, &QuickText3, &QuickText4, &QuickText5, &QuickText6, &QuickText7, &QuickText8, &QuickText9,
};

} // namespace

QString settingSection(const SettingKey &key)
{
    return QString::fromLatin1(key.section);
}

QString settingName(const SettingKey &key)
{
    return QString::fromLatin1(key.name);
}

QString settingDefault(const SettingKey &key)
{
    // A null def, meaning a default known only at run time, and an empty def both give a null
    // QString, so callers cannot tell them apart here.
    return key.def && *key.def ? QString::fromLatin1(key.def) : QString();
}

std::span<const SettingKey *const> allSettingKeys()
{
    return All;
}

bool readBool(Settings &settings, const SettingKey &key)
{
    // Only the exact spelling "True" makes the default true; a null def or any other text defaults
    // to false.
    return settings.GetSettingBool(settingSection(key), settingName(key), key.def && qstrcmp(key.def, "True") == 0);
}

qint32 readInt(Settings &settings, const SettingKey &key)
{
    // QByteArray::toInt gives 0 when the text is not a number, so a key without a numeric default
    // reads 0 when missing; "4004" gives 4004.
    return settings.GetSettingInt(settingSection(key), settingName(key), QByteArray(key.def).toInt());
}

QString readText(Settings &settings, const SettingKey &key)
{
    // Goes through the three-argument overload so both paths apply the key's read limit.
    return readText(settings, key, settingDefault(key));
}

QString readText(Settings &settings, const SettingKey &key, const QString &def)
{
    // key.limit caps the characters kept, for example 255 for MsgFile and 4095 for TilePack.
    return settings.GetSettingStr(settingSection(key), settingName(key), def, key.limit);
}

void writeSetting(Settings &settings, const SettingKey &key, const QString &value)
{
    settings.WriteSetting(settingSection(key), settingName(key), value);
}

Settings::Entry settingEntry(const SettingKey &key, const QString &value)
{
    return {settingSection(key), settingName(key), value};
}

QString boolText(bool value)
{
    // These spellings are the ones readBool's default check compares against.
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace kavrel
