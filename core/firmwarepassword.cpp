/*
 * Derives salted PBKDF2 keys from passwords, checks typed passwords against them and writes
 * default ones to an INI settings file. hash() packs the scheme, iteration count, salt and key
 * into one string, which parse() takes apart again. matches() repeats the derivation with the salt
 * and count found in the stored string, so hashes made with another iteration count still match.
 */
#include "firmwarepassword.h"

#include "settingskeys.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>

namespace FirmwarePassword {

namespace {

const char* const SCHEME = "pbkdf2-sha256";
// Must stay a multiple of 4, because hash() fills the salt in 32-bit words. Stored hashes with
// another salt length still parse.
constexpr int SALT_BYTES = 16;
// parse() demands exactly this key length, so changing it makes every hash stored before unusable.
constexpr int KEY_BYTES = 32;
// A stored value asking for more work than this is not ours; refusing it keeps
// a tampered settings file from stalling the firmware page.
constexpr int MAX_ITERATIONS = 1000000;

QByteArray derive(const QString& plain, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, plain.toUtf8(), salt, iterations,
                                              KEY_BYTES);
}

// Malformed Base64 gives an empty array, which parse() then refuses as salt or key.
QByteArray decode(const QString& text)
{
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return r ? r.decoded : QByteArray();
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// Base64 text never contains '$', so a well-formed value splits into exactly four parts. On false,
// *out may be partly filled and must not be used.
bool parse(const QString& stored, Parsed* out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String(SCHEME))
        return false;
    bool ok = false;
    out->iterations = parts[1].toInt(&ok);
    if (!ok || out->iterations < 1 || out->iterations > MAX_ITERATIONS)
        return false;
    out->salt = decode(parts[2]);
    out->key = decode(parts[3]);
    return !out->salt.isEmpty() && out->key.size() == KEY_BYTES;
}

// Compares in time independent of where the first difference lies.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString hash(const QString& plain)
{
    if (plain.isEmpty())
        return QString();
    // The bytes start undefined; the next line overwrites all 16 of them as four random words.
    QByteArray salt(SALT_BYTES, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), SALT_BYTES / 4);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(SCHEME))
        .arg(ITERATIONS)
        .arg(QString::fromLatin1(salt.toBase64()))
        .arg(QString::fromLatin1(derive(plain, salt, ITERATIONS).toBase64()));
}

bool isHash(const QString& stored)
{
    Parsed p;
    return parse(stored, &p);
}

bool matches(const QString& typed, const QString& stored)
{
    if (typed.isEmpty() || stored.isEmpty())
        return false;
    Parsed p;
    if (!parse(stored, &p)) {
        qWarning() << "Stored firmware password is not a password hash; no password matches it";
        return false;
    }
    return sameBytes(derive(typed, p.salt, p.iterations), p.key);
}

bool provision(const QString& file, const QString& password, const QString& propass, QString* error)
{
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Could not create the folder %1").arg(info.absolutePath());
        return false;
    }
    {
        // The block ends the life of the QSettings object before the permissions are set on the
        // file it has written.
        QSettings s(file, QSettings::IniFormat);
        const auto store = [&s](const SettingKey& k, const QString& plain) {
            if (!plain.isEmpty())
                ZantiSettings::write(s, k, hash(plain));
        };
        store(ZANTI_FIRMWARE_PASSWORD, password);
        store(ZANTI_FIRMWARE_PROPASS, propass);
        // QSettings holds writes back, so status() can report a failed write only after sync() has
        // tried it.
        s.sync();
        if (s.status() != QSettings::NoError) {
            if (error)
                *error = QStringLiteral("Could not write %1").arg(file);
            return false;
        }
    }
    // Every user must read the fallback; it holds hashes only.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

} // namespace FirmwarePassword
