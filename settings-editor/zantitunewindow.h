#pragma once
// Zantitune's window: the entries of the shared settings store that a teacher
// or administrator may change, on the pages of a tool box.

#include <QLocale>
#include <QMainWindow>
#include <QString>

class QLineEdit;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void showCelsiusSymbols();
    // The system's language as the language page names it: "German (de_DE)"; the C
    // locale, which sets no language, reads as the English it shows.
    static QString systemLanguageText(const QLocale& locale);

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_buttonImagesFolder_clicked();
    void on_buttonFirmwareDefaultPath_clicked();

protected:
    // Ends the program with exit code 0 once Save or Cancel is done.
    virtual void endProgram();
    // Tells the user that Save could not write the settings (a message box).
    virtual void reportSaveFailure(const QString& text);

    Ui::MainWindow* ui;

private:
    void readSettings();
    QString selectedLanguage() const;
    void chooseFolder(const QString& title, QLineEdit* field);

    QString initialLanguage;
};
