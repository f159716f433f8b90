#pragma once
// The firmware page's two passwords are kept as salted PBKDF2 hashes, never as
// plain text: "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".

#include <QString>

namespace FirmwarePassword {

// Iterations used for new hashes (about 0.1 s on a classroom PC).
constexpr int ITERATIONS = 100000;

// A new salted hash of `plain`; empty for an empty password, which is never stored.
QString hash(const QString& plain);

// Whether `typed` is the password whose hash is `stored`. An empty password, an
// empty stored value and a stored value not in the hash form never match.
bool matches(const QString& typed, const QString& stored);

// Whether `stored` has the form that hash() produces.
bool isHash(const QString& stored);

// Writes the hashed default passwords into the settings file `file` (the
// system-wide fallback of the store). An empty password is not stored and leaves
// the one stored before as it is. False with a message when the file cannot be
// written.
bool provision(const QString& file, const QString& password, const QString& propass, QString* error = nullptr);

} // namespace FirmwarePassword
