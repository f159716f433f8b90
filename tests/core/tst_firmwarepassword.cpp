// The firmware passwords' salted hashes: form, matching, and the provisioning
// of the system-wide defaults, checked against Python's hashlib and configparser.

#include "firmwarepassword.h"
#include "settingskeys.h"
#include "testsupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads through Python rather than QSettings, so the tests see what is on the disk and not values
// QSettings holds in the process.
QMap<QString, QString> readIni(const QString& file)
{
    return TestSupport::readIniWithPython(file);
}

} // namespace

class TestFirmwarePassword : public QObject
{
    Q_OBJECT

private slots:
    void hashIsSaltedPbkdf2();
    void matching_data();
    void matching();
    void hashMadeElsewhereMatches();
    void provisionWritesHashesOnly();
    void provisionWithEmptyPasswordKeepsEarlierOne();
    void provisionReportsUnwritableFile();
};

// Pins the stored form: scheme and iteration count in front, a fresh salt for each call, and an
// empty result instead of a hash for an empty password.
void TestFirmwarePassword::hashIsSaltedPbkdf2()
{
    const QString a = FirmwarePassword::hash("0815");
    const QString b = FirmwarePassword::hash("0815");
    QVERIFY(FirmwarePassword::isHash(a));
    QVERIFY(a.startsWith("pbkdf2-sha256$100000$"));
    QVERIFY2(a != b, "two hashes of one password must differ by their salt");
    QVERIFY(!a.contains("0815"));
    QVERIFY(FirmwarePassword::hash(QString()).isEmpty());
    // Has the hash recomputed outside FirmwarePassword, so an error shared by hash() and matches()
    // cannot hide.
    QVERIFY(TestSupport::isPasswordHashOf(a, "0815"));
}

void TestFirmwarePassword::matching_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("match");

    const QString good = FirmwarePassword::hash("k3yk3y");
    // Four parts: scheme, iterations, salt and key. Base64 contains no '$', so the split is
    // unambiguous.
    const QStringList parts = good.split('$');
    QString flipped = parts[3];
    // Swaps the first character for another valid Base64 letter. It carries the top six bits of
    // the key's first byte, so the key differs while the form stays correct.
    flipped[0] = flipped[0] == 'A' ? 'B' : 'A';

    QTest::newRow("the right password matches its hash") << "k3yk3y" << good << true;
    QTest::newRow("a wrong password does not match") << "k3yk3z" << good << false;
    QTest::newRow("case matters") << "K3YK3Y" << good << false;
    QTest::newRow("an empty password never matches") << "" << good << false;
    QTest::newRow("an empty stored value never matches") << "k3yk3y" << "" << false;
    QTest::newRow("a stored plain text equal to the typed one does not match") << "k3yk3y" << "k3yk3y" << false;
    QTest::newRow("another scheme does not match")
        << "k3yk3y" << QString(good).replace("pbkdf2-sha256", "pbkdf2-sha1") << false;
    QTest::newRow("a changed hash does not match")
        << "k3yk3y" << QStringList{parts[0], parts[1], parts[2], flipped}.join('$') << false;
    QTest::newRow("zero iterations is not a hash")
        << "k3yk3y" << QStringList{parts[0], "0", parts[2], parts[3]}.join('$') << false;
    // The count is 20,000 times the usual 100,000; computing it would stall the test, so the row
    // also shows that the bound is applied before the work.
    QTest::newRow("an absurd iteration count is refused, not computed")
        << "k3yk3y" << QStringList{parts[0], "2000000000", parts[2], parts[3]}.join('$') << false;
    QTest::newRow("a salt that is not base64 is not a hash")
        << "k3yk3y" << QStringList{parts[0], parts[1], "!!!", parts[3]}.join('$') << false;
    QTest::newRow("a missing part is not a hash") << "k3yk3y" << QStringList{parts[0], parts[1], parts[3]}.join('$')
                                                  << false;
}

void TestFirmwarePassword::matching()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, match);
    QCOMPARE(FirmwarePassword::matches(typed, stored), match);
}

// The count of 1000 differs from the program's own 100,000, so a match proves that the iterations
// are taken from the stored text. The umlauts prove that the password is hashed as UTF-8, which is
// what Python's encode() yields.
void TestFirmwarePassword::hashMadeElsewhereMatches()
{
    // A hash of the documented form made by another tool (an administrator's script).
    const char* const make = R"(
import base64, hashlib
salt = b'0123456789abcdef'
key = hashlib.pbkdf2_hmac('sha256', 'pässwört'.encode(), salt, 1000, 32)
print('pbkdf2-sha256$1000$' + base64.b64encode(salt).decode() + '$' + base64.b64encode(key).decode())
)";
    QByteArray out;
    QCOMPARE(TestSupport::runPython(make, {}, &out), 0);
    // trimmed() removes the newline that print adds, which would otherwise be part of the key.
    const QString stored = QString::fromLatin1(out.trimmed());
    QVERIFY(FirmwarePassword::matches(QString::fromUtf8("pässwört"), stored));
    QVERIFY(!FirmwarePassword::matches("passwort", stored));
}

// Provisions into a folder that already holds settings, then looks at the file both as parsed
// values and as raw bytes.
void TestFirmwarePassword::provisionWritesHashesOnly()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("xdg/Zantiworks/Quadrix.conf");
    {
        // The inner scope matters: the destructor of QSettings writes the file, which must be
        // there before provision() opens it.
        QSettings other(file, QSettings::IniFormat);
        other.setValue(ZANTI_UPDATE_HOST.key(), "updates.example.org");
    }
    QVERIFY(FirmwarePassword::provision(file, "4711", "abc123"));

    const auto ini = readIni(file);
    QVERIFY(FirmwarePassword::matches("4711", ini.value(ZANTI_FIRMWARE_PASSWORD.key())));
    QVERIFY(FirmwarePassword::matches("abc123", ini.value(ZANTI_FIRMWARE_PROPASS.key())));
    // A key that provisioning does not concern must survive the rewrite.
    QCOMPARE(ini.value(ZANTI_UPDATE_HOST.key()), QString("updates.example.org"));

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(!bytes.contains("4711"));
    QVERIFY(!bytes.contains("abc123"));
    // The defaults are system-wide, so programs run by other users must be able to read them.
    QVERIFY(f.permissions() & QFile::ReadOther);
}

// An empty password means "leave as it is", not "remove". Since a new hash would get a new salt,
// an identical string proves that the first entry was not even rehashed.
void TestFirmwarePassword::provisionWithEmptyPasswordKeepsEarlierOne()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Quadrix.conf");
    QVERIFY(FirmwarePassword::provision(file, "4711", "abc123"));
    const QString before = readIni(file).value(ZANTI_FIRMWARE_PASSWORD.key());
    QVERIFY(FirmwarePassword::provision(file, "", "zyx987"));

    const auto ini = readIni(file);
    QCOMPARE(ini.value(ZANTI_FIRMWARE_PASSWORD.key()), before);
    QVERIFY(FirmwarePassword::matches("4711", ini.value(ZANTI_FIRMWARE_PASSWORD.key())));
    QVERIFY(FirmwarePassword::matches("zyx987", ini.value(ZANTI_FIRMWARE_PROPASS.key())));
}

void TestFirmwarePassword::provisionReportsUnwritableFile()
{
    QTemporaryDir dir;
    // A plain file stands where the folder should be. Creating a file below it fails even for
    // root, whom permission bits would not stop.
    QFile blocker(dir.filePath("notafolder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!FirmwarePassword::provision(dir.filePath("notafolder/Quadrix.conf"), "4711", "abc123", &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestFirmwarePassword)
#include "tst_firmwarepassword.moc"
