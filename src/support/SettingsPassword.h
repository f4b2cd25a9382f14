#pragma once

#include <QString>

namespace kavrel {

// The password that guards the options, as GENERAL/Settings keeps it:
//   pbkdf2-sha256$<iterations>$<salt, 16 bytes as hex>$<PBKDF2-HMAC-SHA-256 digest, 32 bytes as hex>
// or empty when there is none. Older files hold the password itself as plain text; it still
// verifies and gives way to the hashed form at the next change.

// Some 50-100 ms for one hash on our build machine; a file keeps the count it was made
// with, so raising this later leaves stored passwords working.
inline constexpr int SettingsPasswordIterations = 200000;
// A stored count above this is taken as damage: verifying it would hang the window.
inline constexpr int SettingsPasswordMaxIterations = 5000000;

// The stored form of a new password; empty for an empty password (no guard). When the
// system's random source or the hash fails it returns empty too and says why in `error`
// (cleared otherwise): the caller must store nothing then, or the guard would be gone.
QString hashSettingsPassword(const QString &password, QString *error = nullptr);

// True when `entry` is the password `stored` stands for: with nothing stored only an empty
// entry; a hashed form compared in constant time; a damaged hashed form never; anything else
// is an old plain-text password and must match exactly, case included. When a hashed form
// could not be checked at all (libcrypto missing or failing) it is false and `error` says
// why; `error` is cleared otherwise.
bool verifySettingsPassword(const QString &stored, const QString &entry, QString *error = nullptr);

// True when `stored` carries the hash tag (damaged or not), so it is never read as plain text.
bool isHashedSettingsPassword(const QString &stored);

} // namespace kavrel
