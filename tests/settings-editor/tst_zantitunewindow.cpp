// Zantitune's window in-process: what it shows for a store, what Save writes
// (read back with Python's configparser), and that Cancel and closing write nothing.

#include "firmwarepassword.h"
#include "settingskeys.h"
#include "specialfile.h"
#include "testsupport.h"
#include "ui_zantitunewindow.h"
#include "zantitunewindow.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {


using Values = QMap<QString, QString>;

// Keys come back as "group/key", for example "BT/logger1", while the keys of the General group
// stand without a group, for example "language". Reading with another parser also checks that the
// file's quoting holds outside QSettings.
Values readIni(const QString& file)
{
    return TestSupport::readIniWithPython(file);
}

// Opens the store just to ask for its path, so the tests look at the very file the window uses and
// spell out no path of their own.
QString storeFile()
{
    return ZantiSettings::openStore()->fileName();
}

// A file that is missing or cannot be opened gives the same empty array as an empty file. A test
// that has to tell them apart must check QFile::exists() as well.
QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Adds to what the store already holds and replaces equal keys; it clears nothing. Call it before
// building a Window, whose widgets are checked as they stand after construction.
void fillStore(const QVariantMap& values)
{
    auto s = ZantiSettings::openStore();
    for (auto it = values.begin(); it != values.end(); ++it)
        s->setValue(it.key(), it.value());
    // Puts the values into the file itself, where fileBytes() and the Python reader look for them.
    s->sync();
}

// The window with its end-of-program step recorded instead of ending the test.
class Window : public MainWindow
{
public:
    // Gives the tests the form's widgets by their member names. The window still owns the form, so
    // the pointer must not be used after the window is gone.
    Ui::MainWindow* form() const { return ui; }
    // Counts the calls instead of noting just that one came, so a test can tell no end (0) from
    // exactly one (1).
    int ended = 0;
    QStringList reported;

protected:
    void endProgram() override { ++ended; }
    // Keeps each text in order, so a test can check how many failures were reported as well as
    // what the message says.
    void reportSaveFailure(const QString& text) override { reported << text; }
};

} // namespace

// QtTest calls init() before each test function and each data row, so a case starts without a user
// store and sees just what it fills in. Only the system-wide folder is shared by the whole run.
class TestZantituneWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void formAsBuilt();
    void emptyStoreShowsDefaults();
    void systemLanguageNamed_data();
    void systemLanguageNamed();
    void storedValuesShown_data();
    void storedValuesShown();
    void saveWithoutChangeWritesEveryShownKey();
    void saveWritesEditedValues();
    void languageChangeCopiesPathKeys_data();
    void languageChangeCopiesPathKeys();
    void unknownMapSourceKeptBySave();
    void passwordsStoredAsHashesOnlyWhenTyped();
    void saveThatCannotWriteSaysSoAndStays_data();
    void saveThatCannotWriteSaysSoAndStays();
    void cancelAndClosingWriteNothing_data();
    void cancelAndClosingWriteNothing();
    void celsiusSymbols();

private:
    // Stands in for the system-wide settings folder. It lives as long as the test object, so a
    // case that puts a file there has to remove it again.
    QTemporaryDir systemDir;
};

void TestZantituneWindow::initTestCase()
{
    // Keep the machine's system-wide settings out of the test.
    QVERIFY(systemDir.isValid());
    // setPath() has no effect on QSettings objects that already exist, so it has to come before
    // the first store is opened, which storeFile() does on the next line.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, systemDir.path());
    // With XDG_CONFIG_HOME set, the store must lie beneath it. This is checked here because init()
    // empties and deletes that file before the cases run.
    QVERIFY(storeFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

// Empties the store in two steps: clear() with sync() drops the keys, then the file itself goes,
// since some cases check that no file exists. Nothing is pending after sync(), so the store object
// does not write the file again when it goes out of scope. The system-wide file is not touched;
// the password test relies on that when it calls init() midway.
void TestZantituneWindow::init()
{
    auto s = ZantiSettings::openStore();
    s->clear();
    s->sync();
    QFile::remove(s->fileName());
}

void TestZantituneWindow::formAsBuilt()
{
    Window w;
    QCOMPARE(w.objectName(), QString("MainWindow"));
    QCOMPARE(w.windowTitle(), QString("Zantitune"));
    QCOMPARE(w.form()->toolBox->count(), 8);
    // The window opens on the second page of the tool box, not the first.
    QCOMPARE(w.form()->toolBox->currentWidget(), w.form()->page_2);
    // These are the object names in the order of the tool box. The number in a name does not give
    // its position: page_6 is fourth and page_4 comes last.
    const QStringList pages{"page", "page_2", "page_3", "page_6", "page_5", "page_7", "page_8", "page_4"};
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(w.form()->toolBox->widget(i)->objectName(), pages[i]);
    QCOMPARE(w.form()->buttonGroup->buttons().size(), 22);
    // In an exclusive QButtonGroup, checking one button unchecks the one before it; the two clicks
    // at the end of this test depend on it.
    QVERIFY(w.form()->buttonGroup->exclusive());
    QCOMPARE(w.form()->csvSeperator->count(), 3);
    QCOMPARE(w.form()->passwordLineEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(w.form()->passwordForDebugModeLineEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(w.form()->buttonBox->standardButtons(), QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QCOMPARE(w.form()->toolBar->windowTitle(), QString("toolBar"));

    // Exactly one language button stays selected.
    w.form()->buttonJapanese->click();
    w.form()->buttonPolish->click();
    QCOMPARE(w.form()->buttonGroup->checkedButton(), w.form()->buttonPolish);
}

// Builds the window on the store that init() has just emptied, so each value checked is a default
// and not something read from a file.
void TestZantituneWindow::emptyStoreShowsDefaults()
{
    Window w;
    const auto* f = w.form();
    QVERIFY(f->radioVersionTarn->isChecked());
    // The window runs inside the test, so applicationDirPath() is the folder of the test program
    // here.
    QCOMPARE(f->editImagesFolder->text(), QCoreApplication::applicationDirPath());
    QVERIFY(!f->checkBoxPanel->isChecked());
    QVERIFY(f->buttonLanguageDefualt->isChecked());
    // A language by name, never a bare locale code such as "C".
    QCOMPARE(f->SystemLanguage->text(), MainWindow::systemLanguageText(QLocale::system()));
    // The comparison above would also pass if systemLanguageText() handed back the bare code; this
    // one rules that out.
    QVERIFY(f->SystemLanguage->text() != QLocale::system().name());
    // Index 0 is the system's separator, 1 the comma and 2 the semicolon, as the rows of
    // storedValuesShown_data() and the Save tests show.
    QCOMPARE(f->csvSeperator->currentIndex(), 0);
    QVERIFY(f->radioCelsius->isChecked());
    // Both buttons are checked because an unknown stored source can leave Google unselected, so
    // the state of one does not settle the other.
    QVERIFY(f->Google->isChecked() && !f->OVI->isChecked());
    QVERIFY(f->passwordLineEdit->text().isEmpty());
    QVERIFY(f->passwordForDebugModeLineEdit->text().isEmpty());
    // No Windows names on Linux: no firmware folder, no port chosen.
    QCOMPARE(f->defualtPathLineEdit->text(), QString());
    QCOMPARE(f->lastConnectionLineEdit->text(), QString());
    QCOMPARE(f->logger1LineEdit->text(), QString());
    QCOMPARE(f->logger4LineEdit->text(), QString());
    QCOMPARE(f->logger6LineEdit->text(), QString());
    QCOMPARE(f->logger1Name->text(), QString("Group 1"));
    QCOMPARE(f->logger6Name->text(), QString("Group 6"));
    QCOMPARE(f->lineEditNormalWidth->text(), QString("2"));
    QCOMPARE(f->lineEditSelectedWidth->text(), QString("4"));
    QVERIFY(!f->boxHideGrid->isChecked() && !f->boxSelfTest->isChecked() && !f->boxDymoTest->isChecked());
    QVERIFY(!f->checkBoxLog->isChecked() && !f->simulationsCheckBox->isChecked());
}

void TestZantituneWindow::systemLanguageNamed_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shown");
    QTest::newRow("LANG=C sets no language: the English the window shows")
        << "C" << "English (the system locale \"C\" sets no language)";
    QTest::newRow("German") << "de_DE" << "German (de_DE)";
    QTest::newRow("Hebrew") << "he_IL" << "Hebrew (he_IL)";
    QTest::newRow("simplified Chinese") << "zh_CN" << "Chinese (zh_CN)";
}

void TestZantituneWindow::systemLanguageNamed()
{
    QFETCH(QString, locale);
    QFETCH(QString, shown);
    // The function is static and takes the locale as an argument, so the rows need no window and
    // give the same result whatever locale the test runs under.
    QCOMPARE(MainWindow::systemLanguageText(QLocale(locale)), shown);
}

void TestZantituneWindow::storedValuesShown_data()
{
    // Each row gives the store's content, the object name of the one widget to look at and what it
    // must show. The other widgets are not checked by that row.
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QVariant>("shown");  // bool: checked; int: combo index; string: text

    QTest::newRow("exactly Zantiscope is the standard edition")
        << QVariantMap{{"version", "Zantiscope"}} << "radioVersionTarn" << QVariant(true);
    QTest::newRow("Zantisprout is the junior edition")
        << QVariantMap{{"version", "Zantisprout"}} << "radioVersionP8" << QVariant(true);
    // Only the exact spelling "Zantiscope" selects radioVersionTarn. A difference in case is
    // enough to end up at radioVersionP8.
    QTest::newRow("another case of Zantiscope is the junior edition")
        << QVariantMap{{"version", "zantiscope"}} << "radioVersionP8" << QVariant(true);
    QTest::newRow("a language with a button selects it")
        << QVariantMap{{"language", "zh-tw"}} << "buttonChineseTraditional" << QVariant(true);
    QTest::newRow("a language without a button leaves the system default")
        << QVariantMap{{"language", "es"}} << "buttonLanguageDefualt" << QVariant(true);
    QTest::newRow("languages compare case-sensitively")
        << QVariantMap{{"language", "HE"}} << "buttonLanguageDefualt" << QVariant(true);
    QTest::newRow("comma separator")
        << QVariantMap{{"csvsep/sysdef", false}, {"csvsep/sepchar", ","}} << "csvSeperator" << QVariant(1);
    QTest::newRow("any other separator shows the semicolon")
        << QVariantMap{{"csvsep/sysdef", false}, {"csvsep/sepchar", "|"}} << "csvSeperator" << QVariant(2);
    // The stored comma alone would give index 1; csvsep/sysdef set to true overrides it and gives
    // index 0.
    QTest::newRow("system separator ignores the stored character")
        << QVariantMap{{"csvsep/sysdef", true}, {"csvsep/sepchar", ","}} << "csvSeperator" << QVariant(0);
    QTest::newRow("Fahrenheit") << QVariantMap{{"units/celsius", false}} << "radioFahrenheit" << QVariant(true);
    QTest::newRow("OVI maps") << QVariantMap{{"maps/source", "OVI"}} << "OVI" << QVariant(true);
    QTest::newRow("an unknown map source selects no map")
        << QVariantMap{{"maps/source", "Bing"}} << "Google" << QVariant(false);
    QTest::newRow("a stored password hash is not shown")
        << QVariantMap{{"firmware/password", FirmwarePassword::hash("4711")}} << "passwordLineEdit" << QVariant("");
    // The store holds the number 7 here, not the text "7", and the line edit must still show it.
    QTest::newRow("width stored as a number shows as text")
        << QVariantMap{{"shot/width", 7}} << "lineEditNormalWidth" << QVariant("7");
    QTest::newRow("port of slot 6") << QVariantMap{{"BT/logger6", "/dev/rfcomm5"}} << "logger6LineEdit"
                                    << QVariant("/dev/rfcomm5");
    QTest::newRow("name beginning with a number sign")
        << QVariantMap{{"BT/name2", "#2 red team"}} << "logger2Name" << QVariant("#2 red team");
    QTest::newRow("self test") << QVariantMap{{"SelfTest", true}} << "boxSelfTest" << QVariant(true);
    // Sets only SelfTest and looks at the other box, so the row fails if both boxes were filled
    // from one key.
    QTest::newRow("Dymo test is its own key") << QVariantMap{{"SelfTest", true}} << "boxDymoTest" << QVariant(false);
}

void TestZantituneWindow::storedValuesShown()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, widget);
    QFETCH(QVariant, shown);
    // Has to come before the window is built: the widgets are checked straight after construction,
    // and nothing in between reloads them.
    fillStore(stored);

    Window w;
    QWidget* target = w.findChild<QWidget*>(widget);
    // Stops on a widget name in the table that does not exist in the form, before the casts below
    // would report it as an unexpected widget.
    QVERIFY(target);
    // The widget's class decides how the expected value is read. "csvSeperator" with QVariant(1)
    // takes the combo box branch and compares index 1, while radio buttons and check boxes are
    // both QAbstractButton and compare their checked state.
    if (auto* b = qobject_cast<QAbstractButton*>(target))
        QCOMPARE(b->isChecked(), shown.toBool());
    else if (auto* c = qobject_cast<QComboBox*>(target))
        QCOMPARE(c->currentIndex(), shown.toInt());
    else if (auto* e = qobject_cast<QLineEdit*>(target))
        QCOMPARE(e->text(), shown.toString());
    else
        QFAIL("unexpected widget");
}

void TestZantituneWindow::saveWithoutChangeWritesEveryShownKey()
{
    Window w;
    w.form()->buttonBox->button(QDialogButtonBox::Save)->click();
    // click() runs the connected code before it returns, so the count can be checked at once
    // without an event loop.
    QCOMPARE(w.ended, 1);

    // The whole map is compared, so a key too many fails just like a missing one. A new key
    // written by Save has to be added here. Empty fields are expected as keys with empty text, not
    // as absent keys.
    const Values expected{{"version", "Zantiscope"},
                          {"paths/images", QCoreApplication::applicationDirPath()},
                          {"Zantidash", "false"},
                          {"language", "def"},
                          {"csvsep/sysdef", "true"},
                          {"units/celsius", "true"},
                          {"maps/source", "Google"},
                          {"firmware/defpath", ""},
                          {"lastBTPortName", ""},
                          {"BT/logger1", ""},
                          {"BT/logger2", ""},
                          {"BT/logger3", ""},
                          {"BT/logger4", ""},
                          {"BT/logger5", ""},
                          {"BT/logger6", ""},
                          {"BT/name1", "Group 1"},
                          {"BT/name2", "Group 2"},
                          {"BT/name3", "Group 3"},
                          {"BT/name4", "Group 4"},
                          {"BT/name5", "Group 5"},
                          {"BT/name6", "Group 6"},
                          {"shot/hidegrid", "false"},
                          {"SelfTest", "false"},
                          {"DymoTest", "false"},
                          {"shot/width", "2"},
                          {"shot/widthactive", "4"},
                          {"logging", "false"},
                          {"simulations", "false"}};
    // No password typed: none written; same language: no path keys; system separator: no character.
    QCOMPARE(readIni(storeFile()), expected);
}

void TestZantituneWindow::saveWritesEditedValues()
{
    // Neither key is among those Save writes in the test above. They must come through unchanged,
    // so Save may not clear the store before writing.
    fillStore({{"BT/logger7", "/dev/rfcomm6"}, {"BT/name8", "kept"}});
    Window w;
    auto* f = w.form();
    f->radioVersionP8->setChecked(true);
    // QSettings reads an unquoted comma as a list separator, and '#' or ';' can begin a comment
    // for an INI reader. This path and the name set for slot 5 therefore check that such texts are
    // quoted in the file and come back whole.
    f->editImagesFolder->setText("/home/teacher/Pictures, 2024");
    f->checkBoxPanel->setChecked(true);
    f->csvSeperator->setCurrentIndex(2);
    f->radioFahrenheit->setChecked(true);
    f->OVI->setChecked(true);
    f->defualtPathLineEdit->setText("/srv/firmware");
    f->lastConnectionLineEdit->setText("/dev/rfcomm0");
    f->logger3LineEdit->setText("/dev/ttyUSB0");
    f->logger5Name->setText("#5 blue; team");
    f->boxHideGrid->setChecked(true);
    f->boxDymoTest->setChecked(true);
    // The width fields accept any text. An empty text and a word are both expected in the file
    // exactly as typed.
    f->lineEditNormalWidth->setText("");
    f->lineEditSelectedWidth->setText("thick");
    f->checkBoxLog->setChecked(true);
    f->simulationsCheckBox->setChecked(true);
    f->buttonBox->button(QDialogButtonBox::Save)->click();

    const Values ini = readIni(storeFile());
    // Unlike the full comparison in the test before, this list names only the edited keys and a
    // few that must stay as they were.
    const Values expected{{"version", "Zantisprout"},
                          {"paths/images", "/home/teacher/Pictures, 2024"},
                          {"Zantidash", "true"},
                          {"csvsep/sysdef", "false"},
                          {"csvsep/sepchar", ";"},
                          {"units/celsius", "false"},
                          {"maps/source", "OVI"},
                          {"firmware/defpath", "/srv/firmware"},
                          {"lastBTPortName", "/dev/rfcomm0"},
                          {"BT/logger3", "/dev/ttyUSB0"},
                          {"BT/name5", "#5 blue; team"},
                          {"BT/logger7", "/dev/rfcomm6"},
                          {"BT/name8", "kept"},
                          {"shot/hidegrid", "true"},
                          {"SelfTest", "false"},
                          {"DymoTest", "true"},
                          {"shot/width", ""},
                          {"shot/widthactive", "thick"},
                          {"logging", "true"},
                          {"simulations", "true"}};
    // The fallback "<absent>" tells a missing key from an empty one: shot/width must be present
    // with empty text, and without the fallback a missing key would pass.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(ini.value(it.key(), "<absent>"), it.value());

    // Zantiscope reads a width that is not a number as 0.
    auto s = ZantiSettings::openStore();
    QCOMPARE(ZantiSettings::readInt(*s, ZANTI_SHOT_WIDTHACTIVE), 0);
}

void TestZantituneWindow::languageChangeCopiesPathKeys_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("copied");

    // The default paths and the current ones differ on purpose, so the result shows whether a copy
    // took place.
    const QVariantMap defaults{{"paths/ExamplesDefault", "/usr/share/quadrix/examples/fr"},
                               {"paths/ActivitiesDefault", "/usr/share/quadrix/activities/fr"},
                               {"paths/Examples", "/old/examples"},
                               {"paths/Activities", "/old/activities"}};
    QVariantMap fr = defaults;
    fr.insert("language", "fr");
    QVariantMap es = defaults;
    es.insert("language", "es");

    QTest::newRow("a new language copies both default paths") << fr << "buttonGerman" << true;
    // The stored "fr" already has buttonFrench checked when the window opens; checking it again is
    // no change, and the old paths stay.
    QTest::newRow("the same language leaves the paths alone") << fr << "buttonFrench" << false;
    // With "es" stored the window already opens on the default button, so checking it here changes
    // nothing on screen. Save still sees a new language, because "def" differs from the stored
    // "es".
    QTest::newRow("a language without a button is saved as def and copies")
        << es << "buttonLanguageDefualt" << true;
}

void TestZantituneWindow::languageChangeCopiesPathKeys()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, button);
    QFETCH(bool, copied);
    fillStore(stored);

    Window w;
    w.findChild<QRadioButton*>(button)->setChecked(true);
    w.form()->buttonBox->button(QDialogButtonBox::Save)->click();

    const Values ini = readIni(storeFile());
    // The stored default is copied as it stands. With "fr" stored and the German button checked,
    // paths/Examples becomes the default that ends in /fr; the folder is not adapted to the new
    // language.
    QCOMPARE(ini.value("paths/Examples"),
             copied ? QString("/usr/share/quadrix/examples/fr") : QString("/old/examples"));
    QCOMPARE(ini.value("paths/Activities"),
             copied ? QString("/usr/share/quadrix/activities/fr") : QString("/old/activities"));
    // The copy goes one way: the default key keeps its value in every row.
    QCOMPARE(ini.value("paths/ExamplesDefault"), QString("/usr/share/quadrix/examples/fr"));
}

void TestZantituneWindow::unknownMapSourceKeptBySave()
{
    // "Bing" leaves the map choice without a selection, so Save has no new source to write and
    // must leave the stored one alone. The stored "de" is there to make the English button below
    // count as a language change.
    fillStore({{"maps/source", "Bing"}, {"language", "de"}});
    Window w;
    w.form()->buttonEnglish->setChecked(true);
    w.form()->buttonBox->button(QDialogButtonBox::Save)->click();
    const Values ini = readIni(storeFile());
    QCOMPARE(ini.value("maps/source"), QString("Bing"));
    // Absent default paths are copied as empty texts.
    QCOMPARE(ini.value("paths/Examples", "<absent>"), QString());
    QCOMPARE(ini.value("paths/Activities", "<absent>"), QString());
}

void TestZantituneWindow::passwordsStoredAsHashesOnlyWhenTyped()
{
    // The system-wide default, as the install provisions it.
    const QString systemFile = systemDir.filePath("Zantiworks/Quadrix.conf");
    // Goes into the folder that initTestCase() set for the system scope. QSettings falls back to
    // that file for a key the user's store does not have.
    QVERIFY(FirmwarePassword::provision(systemFile, "4711", "abc123"));
    const QString oldPropass = FirmwarePassword::hash("olddbg");
    fillStore({{"firmware/propass", oldPropass}});

    {
        auto s = ZantiSettings::openStore();
        // Checks the fallback before the window comes into play: the user's store holds only
        // firmware/propass, so the hash that matches "4711" comes from the system-wide file.
        QVERIFY(FirmwarePassword::matches("4711", ZantiSettings::readString(*s, ZANTI_FIRMWARE_PASSWORD)));
    }

    Window w;
    QVERIFY(w.form()->passwordForDebugModeLineEdit->text().isEmpty());
    w.form()->passwordLineEdit->setText("9876");
    w.form()->buttonBox->button(QDialogButtonBox::Save)->click();

    const Values ini = readIni(storeFile());
    QVERIFY(FirmwarePassword::matches("9876", ini.value("firmware/password")));
    // Once the user's store has its own hash, that one hides the system-wide default, and the old
    // password no longer matches.
    QVERIFY(!FirmwarePassword::matches("4711", ini.value("firmware/password")));
    // The debug password field was left empty, so the hash stored earlier must survive the same
    // Save that replaces the other one.
    QCOMPARE(ini.value("firmware/propass"), oldPropass);
    // Looks at the raw bytes of the whole file, so the typed password would be found under any
    // key.
    QVERIFY(!fileBytes(storeFile()).contains("9876"));

    // An untouched field writes nothing, so the provisioned default still holds.
    init();
    Window again;
    again.form()->buttonBox->button(QDialogButtonBox::Save)->click();
    // Asks the user's file alone. The store opened below also sees the system-wide file and so
    // could not show that the key was left out.
    QVERIFY(!readIni(storeFile()).contains("firmware/password"));
    auto s = ZantiSettings::openStore();
    QVERIFY(FirmwarePassword::matches("4711", ZantiSettings::readString(*s, ZANTI_FIRMWARE_PASSWORD)));
    // systemDir outlives this case; a file left behind would supply its password to the cases that
    // follow.
    QFile::remove(systemFile);
}

// A store that cannot be written: Save says so and the window stays with what the
// teacher typed, instead of ending as if the settings were saved.
void TestZantituneWindow::saveThatCannotWriteSaysSoAndStays_data()
{
    // The kind travels as int, which a QTest column can hold without the enum being registered as
    // a meta type.
    QTest::addColumn<int>("kind");
    QTest::newRow("a pipe in the store file's place") << int(SpecialFile::Pipe);
    QTest::newRow("a folder in the store file's place") << int(SpecialFile::Folder);
}

void TestZantituneWindow::saveThatCannotWriteSaysSoAndStays()
{
    QFETCH(int, kind);
    // The path is fetched before the pipe or folder is put in place, and init() has already
    // removed any file there, so the name is free.
    const QString file = storeFile();
    QVERIFY(SpecialFile::make(SpecialFile::Kind(kind), file));
    {
        // The inner block destroys the window before the pipe or folder is removed below.
        Window w;
        w.form()->logger1LineEdit->setText("/dev/ttyS0");
        w.form()->buttonBox->button(QDialogButtonBox::Save)->click();
        QCOMPARE(w.ended, 0);
        QCOMPARE(w.reported.size(), 1);
        // The message must name the file, so that the reader of it knows which one could not be
        // written.
        QVERIFY2(w.reported.first().contains(file), qPrintable(w.reported.first()));
        QCOMPARE(w.form()->logger1LineEdit->text(), QString("/dev/ttyS0"));
        // Cancel still ends the program.
        w.form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(w.ended, 1);
    }
    // QFile::remove() deletes the pipe but fails on a folder, and then removeRecursively() takes
    // over.
    QVERIFY(QFile::remove(file) || QDir(file).removeRecursively());
}

void TestZantituneWindow::cancelAndClosingWriteNothing_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("storeExists");
    QTest::newRow("Cancel on an empty store creates no file") << true << false;
    QTest::newRow("Cancel leaves a store unchanged") << true << true;
    QTest::newRow("closing leaves a store unchanged") << false << true;
}

void TestZantituneWindow::cancelAndClosingWriteNothing()
{
    QFETCH(bool, cancel);
    QFETCH(bool, storeExists);
    if (storeExists)
        fillStore({{"language", "fr"}, {"BT/logger1", "/dev/rfcomm1"}});
    // Taken after the store is filled and before the window exists, so a write while the window is
    // being built would show up too.
    const QByteArray before = fileBytes(storeFile());

    Window w;
    w.show();
    // Changes a language, a port and a password, so that a Save carried out by mistake would alter
    // the file.
    w.form()->buttonGerman->setChecked(true);
    w.form()->logger1LineEdit->setText("/dev/ttyS0");
    w.form()->passwordLineEdit->setText("1111");
    if (cancel) {
        w.form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(w.ended, 1);
    } else {
        QVERIFY(w.close());
        // Closing the window does not go through endProgram(), unlike Cancel, so the count stays
        // at 0.
        QCOMPARE(w.ended, 0);
    }
    // Needed beside the byte comparison: fileBytes() gives the same empty array for no file and
    // for an empty one.
    QCOMPARE(QFile::exists(storeFile()), storeExists);
    QCOMPARE(fileBytes(storeFile()), before);
}

void TestZantituneWindow::celsiusSymbols()
{
    Window w;
    const QStringList lines = w.form()->celsiusText->text().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("option1: "));
    QVERIFY(lines[1].startsWith("option2: "));
    // The degree sign is built from its code point, so the comparison does not depend on the
    // encoding of this source file.
    const QString degreeC = QString(QChar(0x00B0)) + "C";
    // The prefix "option1: " has nine characters, so mid(9) is exactly what follows it. The whole
    // rest is compared, and a wrongly decoded sign or an extra character fails.
    QCOMPARE(lines[0].mid(9), degreeC);
    QCOMPARE(lines[1].mid(9), degreeC);
}

QTEST_MAIN(TestZantituneWindow)
#include "tst_zantitunewindow.moc"
