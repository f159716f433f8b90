#pragma once
// The usage message for a settings key. It is made but shows nothing: its
// constructor returns before it builds a form.

#include <QDialog>
#include <QString>

class usageMessage : public QDialog
{
    Q_OBJECT

public:
    explicit usageMessage(const QString& settingsKey, QWidget* parent = nullptr);

    QString key;
};
