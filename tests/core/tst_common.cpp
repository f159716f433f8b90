/*
 * Checks the language predicates and number formatting of Common, mostly from tables of locale
 * names and expected results. Most tests write the static locale and its "already read" flag
 * directly, so the settings store plays no part. Two tests clear the flag instead, which makes the
 * next query look the locale up again. This state is shared by the whole process, so a test has to
 * set it before it asks anything. The system locale can only be varied in a new process, so one
 * test starts this executable again.
 */
#include "common.h"
#include "settingskeys.h"
#include "testsupport.h"

#include <QProcess>
#include <QtTest>

class tst_Common : public QObject
{
    Q_OBJECT

    static void choose(const QString& locale)
    {
        // Both fields are needed: with the flag still false, the next predicate would look the
        // locale up and replace the name set here.
        Common::locale = locale;
        Common::isLocaleRead = true;
    }

private slots:
    void languageTests_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<bool>("azeri");
        QTest::addColumn<bool>("portuguese");
        QTest::addColumn<bool>("commaSeparator");
        QTest::newRow("Russian system locale") << "ru_RU" << true << false << false << false << true;
        QTest::newRow("stored pt_BR is Portuguese") << "pt_BR" << false << false << false << true << true;
        // False here although myToString writes "1,5" for the same locale, so isCommaSeparator
        // does not tell whether a language uses a decimal comma.
        QTest::newRow("Azerbaijani has no semicolon separator") << "az" << false << false << true << false << false;
        QTest::newRow("anything containing es is Spanish") << "es_ES" << false << true << false << false << true;
        QTest::newRow("RU in capitals is not Russian") << "RU" << false << false << false << false << false;
        QTest::newRow("Polish") << "pl" << false << false << false << false << true;
        QTest::newRow("German") << "de_DE" << false << false << false << false << false;
    }
    void languageTests()
    {
        QFETCH(QString, locale);
        choose(locale);
        QTEST(Common::isRussian(), "russian");
        QTEST(Common::isSpanish(), "spanish");
        QTEST(Common::isAzeri(), "azeri");
        QTEST(Common::isPortuguese(), "portuguese");
        QTEST(Common::isCommaSeparator(), "commaSeparator");
    }

    void myToString_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<char>("format");
        QTest::addColumn<double>("precision");
        QTest::addColumn<QString>("text");
        // The test runs under the C locale (LANG unset by CTest is not guaranteed), so
        // the "other language" rows name a language of their own.
        QTest::newRow("Russian decimal comma") << "ru_RU" << 0.5 << 'f' << 2.0 << "0,50";
        QTest::newRow("Russian never groups thousands") << "ru" << 98765.432 << 'f' << 2.0 << "98765,43";
        QTest::newRow("Azeri comma") << "az" << 1.5 << 'f' << 1.0 << "1,5";
        QTest::newRow("Spanish without group separator") << "es" << 7654321.0 << 'f' << 0.0 << "7654321";
        // The precision is a double: 2.9 counts as 2 and gives "2,00", where rounding would give
        // three decimals.
        QTest::newRow("precision is cut, not rounded") << "ru" << 2.0 << 'f' << 2.9 << "2,00";
        QTest::newRow("Polish") << "pl" << -1234.5 << 'f' << 1.0 << "-1234,5";
    }
    void myToString()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(char, format);
        QFETCH(double, precision);
        choose(locale);
        QTEST(Common::myToString(value, format, precision), "text");
    }

    void systemLocaleFormatsWithoutGroups()
    {
        choose("en_US");
        // English system locale or C: a point and no grouping either way.
        QString text = Common::myToString(98765.432, 'f', 2);
        QVERIFY2(text == "98765.43", qPrintable(text));
    }

    void readsStoredLanguageOnce()
    {
        {
            // The inner block ends the life of this store handle before Common looks the setting
            // up.
            auto s = ZantiSettings::openStore();
            ZantiSettings::write(*s, ZANTI_LANGUAGE, "pt_BR");
        }
        // Clearing the flag makes isPortuguese() read the store once; after that the cached
        // "pt_BR" answers, even when the store says "ru".
        Common::isLocaleRead = false;
        QVERIFY(Common::isPortuguese());
        QCOMPARE(Common::locale, QString("pt_BR"));
        {
            auto s = ZantiSettings::openStore();
            ZantiSettings::write(*s, ZANTI_LANGUAGE, "ru");
        }
        // A change takes effect at the next start only.
        QVERIFY(!Common::isRussian());
    }

    void defaultTakesSystemLocale()
    {
        // The system locale is fixed when the process starts: ask a child process.
        if (qEnvironmentVariableIsSet("ZS_CHILD_EXPECT_RUSSIAN")) {
            // Only the child process gets here. It has to return before the code below, or it
            // would start a child of its own.
            Common::isLocaleRead = false;
            QVERIFY(Common::isRussian());
            QCOMPARE(Common::myToString(0.5, 'f', 2), QString("0,50"));
            return;
        }
        QTemporaryDir home;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "ru_RU.UTF-8");
        env.insert("LC_ALL", "ru_RU.UTF-8");
        // A fresh configuration directory keeps a stored language, such as the one written by
        // readsStoredLanguageOnce, from hiding the system locale.
        env.insert("XDG_CONFIG_HOME", home.path());
        env.insert("ZS_CHILD_EXPECT_RUSSIAN", "1");
        child.setProcessEnvironment(env);
        // Naming the function makes Qt Test run that one alone in the child; its exit code is 0
        // only if nothing failed.
        child.start(QCoreApplication::applicationFilePath(), {"defaultTakesSystemLocale"});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
    }
};

QTEST_GUILESS_MAIN(tst_Common)
#include "tst_common.moc"
