// Zantitune: edits the settings store that Zantiscope reads at its next start.

#include "settingskeys.h"
#include "zantitunewindow.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

namespace {

// Looks in the working directory first, then one folder up (the layout of an
// installed program next to its translations).
void installTranslation(QApplication& app, QTranslator& translator, const QString& name)
{
    if (!translator.load(name))
        translator.load(QStringLiteral("../") + name);
    app.installTranslator(&translator);
}

} // namespace

int main(int argc, char* argv[])
{
    QString language;
    {
        auto s = ZantiSettings::openStore();
        language = ZantiSettings::readTune(*s, ZANTI_LANGUAGE).toString();
    }
    QApplication app(argc, argv);

    // "def" follows the system: "en" for a system locale named en_US.
    const QString locale =
        language == QLatin1String(ZantiSettings::LANGUAGE_SYSTEM) ? QLocale::system().name().left(2) : language;

    QTranslator tuneTranslator;
    installTranslation(app, tuneTranslator, QStringLiteral("zantitune_") + locale);
    QTranslator qtTranslator;
    installTranslation(app, qtTranslator, QStringLiteral("qt_") + locale);

    MainWindow w;
    w.show();
    return app.exec();
}
