/*
 * Passes the parent to QDialog and copies the settings key into the dialog.
 */
#include "usagemessage.h"

usageMessage::usageMessage(const QString& settingsKey, QWidget* parent)
    : QDialog(parent)
    , key(settingsKey)
{
}
