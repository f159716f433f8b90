#pragma once
// What both setup dialogs share: which loggers are busy recording, and reading a
// number the user typed in the chosen language.

#include <QList>
#include <QString>

class multiConnectionsManager;
class QWidget;

namespace SetupCommon {

// The main window's 4K flag (a primary screen wider than 3000 pixels), which the
// window hands over before it opens a dialog: icon sizes double when it is set.
bool is4K();
void set4K(bool wide);

// The slots in use whose logger is connected and reported a mode other than idle.
// A logger that has not reported its mode yet is not counted.
QList<int> busyLoggers(const multiConnectionsManager* mDrum);

// Tells the user that a change was refused because loggers are recording.
void showBusyWarning(QWidget* parent);

// A number as the user typed it: with a decimal point, or with a decimal comma when the
// chosen language writes one. Anything else, empty text included, is not a number.
bool readNumber(const QString& text, double* value);

} // namespace SetupCommon
