#include "mainwindow.h"
#include "settingskeys.h"
#include "startup.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    Startup::installMessageHandler();
    qDebug() << "Hello";
    {
        auto settings = ZantiSettings::openStore();
        QFile::remove(Startup::LOG_FILE);
        Startup::setLogToFile(ZantiSettings::readBool(*settings, ZANTI_LOGGING));
    }

    // The web views (simulations, meters, map) need this before the application exists.
    Startup::prepareWebEngine();
    // The resources are compiled into the program and register themselves.
    QApplication app(argc, argv);

    qDebug().noquote() << "lib pathes" + QCoreApplication::libraryPaths().join(" ");
    qDebug().noquote() << QDir::currentPath();
    qDebug().noquote() << "app arg=" + QCoreApplication::arguments().value(0);
    qDebug().noquote() << "app core" + QCoreApplication::applicationDirPath();

    // Only the first argument counts. The system hands it over in its local
    // 8-bit encoding, which QCoreApplication::arguments() decodes.
    const QStringList args = QCoreApplication::arguments();
    QString argumentFile;
    if (args.size() >= 2) {
        if (Startup::applyArgument(args.at(1)) == Startup::ARG_EXPERIMENT_FILE)
            argumentFile = args.at(1);
    }

    QString language;
    {
        auto settings = ZantiSettings::openStore();
        ZantiSettings::readString(*settings, ZANTI_VERSION);
        language = ZantiSettings::readString(*settings, ZANTI_LANGUAGE);
    }
    const QString code = Startup::localeCode(language, QLocale::system().name());

    const QString dashes(56, '-');
    qDebug().noquote() << dashes;
    qDebug().noquote() << " New Run " + QDateTime::currentDateTime().toString();
    qDebug().noquote() << dashes;
    qDebug().noquote() << "language = " + language;
    qDebug().noquote() << "locale = " + code;

    QTranslator translator;
    Startup::loadTranslation(translator, "zantimesh_", code, false);
    app.installTranslator(&translator);
    QTranslator qtTranslator;
    Startup::loadTranslation(qtTranslator, "qt_", code, true);
    app.installTranslator(&qtTranslator);

    QFile css(":/Zantiscope.css");
    if (css.open(QIODevice::ReadOnly | QIODevice::Text))
        app.setStyleSheet(QString::fromUtf8(css.readAll()));

    MainWindow w;
    // The meter-panel edition stays full-screen; showing it maximised would leave that.
    if (w.isPanel)
        w.showFullScreen();
    else
        w.showMaximized();

    if (!argumentFile.isEmpty()) {
        w.setArgumentFile(argumentFile);
        qDebug().noquote() << "argfile is set to: " + argumentFile;
    }

    // The meter-panel edition never outlives the run that asked for it.
    ZantiSettings::writeAndSync(ZANTI_DASH, false);

    return app.exec();
}
