#pragma once
// The choose-loggers dialog: which of the paired Bluetooth loggers the program uses
// (at most eight, in slot order) and under which group name each is shown. Save
// stores the choice in the eight slots of the settings store; Connect saves and
// closes with `saved` set, and the main window then reconnects.

#include "paireddevices.h"

#include <QAbstractItemDelegate>
#include <QDialog>
#include <QVector>

class multiConnectionsManager;

namespace Ui {
class selectManyLoggers;
}

class selectManyLoggers : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MAX_USED = 8;

    selectManyLoggers(multiConnectionsManager* manager, QVector<possibleDevice> devices, QWidget* parent = nullptr);
    ~selectManyLoggers() override;

    QVector<possibleDevice> pairedDevices;
    QVector<possibleDevice> usedDevices;
    bool saved = false;
    int nUsed = 0;

    // "Team Red (Quadrix_0042)" -> "Team Red": the parenthesised part and a logger
    // name are not part of a group name.
    static QString cleanGroupName(const QString& edited);

    Ui::selectManyLoggers* ui;

public slots:
    void on_pushAdd_clicked();
    void on_pushRemove_clicked();
    void on_pushButton_Save_clicked();
    void on_pushButton_Connect_clicked();
    void on_pushButton_clicked();
    void on_listUsed_currentTextChanged(const QString& text);
    void ListWidgetEditEnd(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);

private:
    void fillLists();
    void automaticGroupNames();
    QString itemText(int j) const;
    void showHint(const QString& extra = QString());

    multiConnectionsManager* manager;
};
