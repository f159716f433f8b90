// Zantiscope and Zantitune share one store: after Zantitune's Save, Zantiscope's
// readers (with their own defaults) find exactly what Zantitune showed.

#include "settingskeys.h"
#include "ui_zantitunewindow.h"
#include "zantitunewindow.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Lets the test work the real window: form() exposes its widgets, which stay owned by the window,
// and the empty endProgram() keeps the base version from running, so control returns to the test
// after the click on Save.
class Window : public MainWindow
{
public:
    Ui::MainWindow* form() const { return ui; }

protected:
    void endProgram() override {}
};

// Turns the checked button into the code expected in the store. With no button checked, or one
// outside the map, the result is "<other>", which equals none of the four codes.
QString selectedLanguage(const Ui::MainWindow* f)
{
    // The object names of the buttons whose code Zantiscope compares with.
    const QMap<QAbstractButton*, QString> codes{{f->buttonLanguageDefualt, "def"}, {f->buttonHebrew, "he"},
                                                {f->buttonChineseSimplified, "zh-cn"}, {f->buttonEnglish, "en"}};
    return codes.value(f->buttonGroup->checkedButton(), "<other>");
}

} // namespace

// QTest runs initTestCase() first, then the tests, with the saving test once per data row. They
// share one store on disk, so each begins by clearing it.
class TestSharedKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultsOfAbsentKeys();
    void zantiscopeReadsWhatZantituneSaved_data();
    void zantiscopeReadsWhatZantituneSaved();

private:
    QTemporaryDir systemDir;
};

void TestSharedKeys::initTestCase()
{
    // Has to run before the first store is opened, because setPath() does not affect QSettings
    // objects that already exist. It moves system-scope files into the temporary directory, which
    // lasts as long as the test object.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, systemDir.path());
}

void TestSharedKeys::defaultsOfAbsentKeys()
{
    auto s = ZantiSettings::openStore();
    // With nothing stored, every read below falls back to the default of the reader used.
    s->clear();
    const SettingKey same[] = {ZANTI_VERSION,       ZANTI_DASH,        ZANTI_LANGUAGE,          ZANTI_UNITS_CELSIUS,
                               ZANTI_MAPS_SOURCE,   ZANTI_FIRMWARE_PASSWORD, ZANTI_FIRMWARE_PROPASS, ZANTI_SHOT_HIDEGRID,
                               ZANTI_SELFTEST,      ZANTI_SHOT_WIDTH,  ZANTI_SHOT_WIDTHACTIVE,  ZANTI_LOGGING,
                               ZANTI_SIMULATIONS,   ZANTI_FIRMWARE_DEFPATH};
    // read() uses Zantiscope's default and readTune() Zantitune's. A key whose defaults are meant
    // to differ belongs in the checks below, not in this list; a failure prints the key's name.
    for (const SettingKey& k : same)
        QVERIFY2(ZantiSettings::read(*s, k) == ZantiSettings::readTune(*s, k), k.name);

    // Where the programs differ by design, each keeps its own default.
    QCOMPARE(ZantiSettings::readString(*s, ZANTI_BT_NAME(0)), QString("Group 0"));
    QCOMPARE(ZantiSettings::readTune(*s, ZANTI_BT_NAME(0)).toString(), QString("Group 1"));
    // A slot without a stored port has no logger in either program: Zantiscope's
    // "COMxx" and Zantitune's empty field; neither names a port of another system,
    // which a Save without changes would make Zantiscope try.
    for (int slot = 0; slot < ZANTITUNE_SLOTS; ++slot) {
        QCOMPARE(ZantiSettings::readString(*s, ZANTI_BT_LOGGER(slot)), QString("COMxx"));
        QCOMPARE(ZantiSettings::readTune(*s, ZANTI_BT_LOGGER(slot)).toString(), QString());
    }
    QCOMPARE(ZantiSettings::readTune(*s, ZANTI_FIRMWARE_DEFPATH).toString(), QString());
    QCOMPARE(ZantiSettings::readTune(*s, ZANTI_LAST_BT_PORT).toString(), QString());
}

void TestSharedKeys::zantiscopeReadsWhatZantituneSaved_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::newRow("empty store: Zantitune's defaults become the values") << QVariantMap();
    // The values mix types on purpose: one width is the text "3", the other the number 6, and both
    // must come through loading and saving unchanged as text.
    QTest::newRow("a teacher's store")
        << QVariantMap{{"version", "Zantisprout"},  {"Zantidash", true},        {"language", "he"},
                       {"units/celsius", false},    {"maps/source", "OVI"},    {"firmware/defpath", "/srv/fw"},
                       {"BT/logger2", "/dev/rfcomm1"}, {"BT/name1", "#1 Red"}, {"shot/hidegrid", true},
                       {"SelfTest", true},          {"shot/width", "3"},       {"shot/widthactive", 6},
                       {"logging", true},           {"simulations", true},     {"paths/images", "/home/t/img"}};
}

void TestSharedKeys::zantiscopeReadsWhatZantituneSaved()
{
    QFETCH(QVariantMap, stored);
    {
        auto s = ZantiSettings::openStore();
        s->clear();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            s->setValue(it.key(), it.value());
        // The values must be written before the window is created, since nothing between its
        // construction and the click tells it to load them.
        s->sync();
    }
    Window w;
    const auto* f = w.form();
    // A click on the real button takes the same path as a user's Save, including the signal
    // connections.
    f->buttonBox->button(QDialogButtonBox::Save)->click();

    using namespace ZantiSettings;
    auto s = openStore();
    // Both sides are reduced to a bool, so the check also covers the opposite case: any other
    // stored version must leave this radio button unchecked.
    QCOMPARE(readString(*s, ZANTI_VERSION) == QLatin1String(VERSION_STANDARD), f->radioVersionTarn->isChecked());
    QCOMPARE(readBool(*s, ZANTI_DASH), f->checkBoxPanel->isChecked());
    QCOMPARE(readString(*s, ZANTI_LANGUAGE), selectedLanguage(f));
    QCOMPARE(readBool(*s, ZANTI_UNITS_CELSIUS), f->radioCelsius->isChecked());
    QCOMPARE(readString(*s, ZANTI_MAPS_SOURCE) == QLatin1String(MAPS_GOOGLE), f->Google->isChecked());
    QCOMPARE(readString(*s, ZANTI_FIRMWARE_DEFPATH), f->defualtPathLineEdit->text());
    QCOMPARE(readString(*s, ZANTI_PATHS_IMAGES), f->editImagesFolder->text());
    // Both arrays are in slot order and hold six widgets, so ZANTITUNE_SLOTS must not exceed six.
    const QLineEdit* ports[] = {f->logger1LineEdit, f->logger2LineEdit, f->logger3LineEdit,
                                f->logger4LineEdit, f->logger5LineEdit, f->logger6LineEdit};
    const QLineEdit* names[] = {f->logger1Name, f->logger2Name, f->logger3Name,
                                f->logger4Name, f->logger5Name, f->logger6Name};
    for (int slot = 0; slot < ZANTITUNE_SLOTS; ++slot) {
        // Starting from an empty store, this shows that Save writes even empty fields: were the
        // key left absent, Zantiscope would read its own "COMxx" here instead of the empty text
        // shown.
        QCOMPARE(readString(*s, ZANTI_BT_LOGGER(slot)), ports[slot]->text());
        QCOMPARE(readString(*s, ZANTI_BT_NAME(slot)), names[slot]->text());
    }
    QCOMPARE(readBool(*s, ZANTI_SHOT_HIDEGRID), f->boxHideGrid->isChecked());
    QCOMPARE(readBool(*s, ZANTI_SELFTEST), f->boxSelfTest->isChecked());
    // The field's text is converted because toInt() makes the comparison numeric, whether the
    // width was stored as text or as a number.
    QCOMPARE(readInt(*s, ZANTI_SHOT_WIDTH), f->lineEditNormalWidth->text().toInt());
    QCOMPARE(readInt(*s, ZANTI_SHOT_WIDTHACTIVE), f->lineEditSelectedWidth->text().toInt());
    QCOMPARE(readBool(*s, ZANTI_LOGGING), f->checkBoxLog->isChecked());
    QCOMPARE(readBool(*s, ZANTI_SIMULATIONS), f->simulationsCheckBox->isChecked());

    // And every value Zantitune showed came from what was stored.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        QCOMPARE(s->value(it.key()).toString(), it.value().toString());
}

// The window is made of widgets, which need a QApplication; this macro creates one, unlike the
// guiless variant.
QTEST_MAIN(TestSharedKeys)
#include "tst_sharedkeys.moc"
