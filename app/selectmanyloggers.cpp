/*
 * Sorts the found devices into a used and an unused list, lets the user move and rename them, and
 * writes the used ones to the settings. The two vectors hold the truth and the list widgets only
 * mirror them: row j of a widget is element j of its vector, so each change edits the vectors
 * first and then calls fillLists. A device's position in usedDevices becomes its slot number on
 * saving. The slots named on_object_signal are connected by setupUi through their names, so
 * renaming one silently cuts its connection.
 */
#include "selectmanyloggers.h"

#include "settingskeys.h"
#include "ui_selectmanyloggers.h"

#include <QDebug>
#include <QRegExp>
#include <QSettings>

#include <algorithm>

// A device counts as used when its port is stored in one of the eight slots, and it takes the
// group name from that same slot. A stored port that is not among the given devices adds no entry.
selectManyLoggers::selectManyLoggers(multiConnectionsManager* manager, QVector<possibleDevice> devices,
                                     QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::selectManyLoggers)
    , manager(manager)
{
    ui->setupUi(this);
    // The list's delegate reports the end of an in-place edit, by which time the item already
    // holds the new text.
    connect(ui->listUsed->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            &selectManyLoggers::ListWidgetEditEnd);

    QStringList ports;
    QStringList names;
    {
        auto settings = ZantiSettings::openStore();
        for (int i = 0; i < MAX_USED; ++i) {
            ports << ZantiSettings::readString(*settings, ZANTI_BT_LOGGER(i));
            names << ZantiSettings::readString(*settings, ZANTI_BT_NAME(i));
        }
    }
    for (possibleDevice& d : devices) {
        const int slot = ports.indexOf(d.port);
        // A ninth logger in use could not be stored: it stays among the unused ones.
        if (slot >= 0 && usedDevices.size() < MAX_USED) {
            d.group = names.at(slot);
            usedDevices << d;
        } else {
            pairedDevices << d;
        }
    }
    fillLists();
}

selectManyLoggers::~selectManyLoggers()
{
    delete ui;
}

// Names are completed before the items are made, because itemText reads them. The closing showHint
// call replaces any earlier hint, so a caller with a message of its own must show it after this.
void selectManyLoggers::fillLists()
{
    ui->listPaired->clear();
    ui->listUsed->clear();
    automaticGroupNames();
    for (const possibleDevice& d : qAsConst(pairedDevices))
        ui->listPaired->addItem(d.name);
    for (int j = 0; j < usedDevices.size(); ++j) {
        auto* item = new QListWidgetItem(itemText(j), ui->listUsed);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    nUsed = usedDevices.size();
    showHint();
}

void selectManyLoggers::showHint(const QString& extra)
{
    QString hint = extra;
    if (hint.isEmpty() && pairedDevices.isEmpty() && usedDevices.isEmpty())
        hint = tr("No paired logger was found. Pair the logger with this computer in the Bluetooth "
                  "settings and bind it to a serial port, then open this window again.");
    ui->labelHint->setText(hint);
}

// ListWidgetEditEnd compares the items with this text to find edits, so both must use the same
// format.
QString selectManyLoggers::itemText(int j) const
{
    const possibleDevice& d = usedDevices.at(j);
    if (d.group.isEmpty())
        return d.name;
    return QString("%1 (%2)").arg(d.group, d.name);
}

// Empty names and names of the form "Group" plus one character are lettered again in list order;
// other names stay and use up no letter. With "Group A", "Team Red", "Group C" the last becomes
// "Group B". A typed "Group X" is also relettered.
void selectManyLoggers::automaticGroupNames()
{
    const QString letters = QStringLiteral("ABCDEFGH");
    const QString group = tr("Group");
    const QRegExp automatic(group + " ?", Qt::CaseInsensitive, QRegExp::Wildcard);
    int k = 0;
    for (possibleDevice& d : usedDevices) {
        if (d.group.isEmpty() || automatic.exactMatch(d.group)) {
            d.group = group + " " + letters.at(k % letters.size());
            ++k;
        }
    }
}

// The wildcard * is greedy: the cut runs from the first opening to the last closing parenthesis,
// so "A (x) B (y)" leaves "A". In the second pattern each ? stands for exactly one character.
QString selectManyLoggers::cleanGroupName(const QString& edited)
{
    QString name = edited;
    name.remove(QRegExp("(*)", Qt::CaseSensitive, QRegExp::Wildcard));
    name.remove(QRegExp("Quadrix_????", Qt::CaseSensitive, QRegExp::Wildcard));
    return name.trimmed();
}

// An abandoned edit leaves the text equal to itemText and changes nothing. A name cleaned down to
// nothing gets an automatic one in fillLists.
void selectManyLoggers::ListWidgetEditEnd(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    Q_UNUSED(editor);
    Q_UNUSED(hint);
    bool changed = false;
    for (int j = 0; j < ui->listUsed->count() && j < usedDevices.size(); ++j) {
        const QString text = ui->listUsed->item(j)->text();
        if (text != itemText(j)) {
            usedDevices[j].group = cleanGroupName(text);
            changed = true;
        }
    }
    if (changed)
        fillLists();
}

// With six used and three selected, two are moved and the third is refused with a hint.
void selectManyLoggers::on_pushAdd_clicked()
{
    QVector<int> rows;
    for (QListWidgetItem* item : ui->listPaired->selectedItems())
        rows << ui->listPaired->row(item);
    QVector<possibleDevice> moved;
    QVector<int> taken;
    for (int r : qAsConst(rows)) {
        if (usedDevices.size() + moved.size() >= MAX_USED)
            break;
        moved << pairedDevices.at(r);
        taken << r;
    }
    const bool refused = taken.size() < rows.size();
    // Removal runs from the highest row down, so that the rows still to be removed keep their
    // numbers.
    std::sort(taken.begin(), taken.end(), std::greater<int>());
    for (int r : qAsConst(taken))
        pairedDevices.remove(r);
    usedDevices << moved;
    fillLists();
    if (refused)
        showHint(tr("At most %1 loggers can be used at once: remove one before adding another.").arg(MAX_USED));
}

void selectManyLoggers::on_pushRemove_clicked()
{
    QVector<int> rows;
    for (QListWidgetItem* item : ui->listUsed->selectedItems())
        rows << ui->listUsed->row(item);
    QVector<possibleDevice> moved;
    for (int r : qAsConst(rows))
        moved << usedDevices.at(r);
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : qAsConst(rows))
        usedDevices.remove(r);
    pairedDevices << moved;
    fillLists();
}

// All eight slots are written: with three loggers in use, slots 3 to 7 are reset, or a removed
// logger would come back from its old entry.
void selectManyLoggers::on_pushButton_Save_clicked()
{
    auto settings = ZantiSettings::openStore();
    for (int i = 0; i < MAX_USED; ++i) {
        const bool used = i < usedDevices.size();
        ZantiSettings::write(*settings, ZANTI_BT_LOGGER(i), used ? usedDevices.at(i).port : QStringLiteral("COMxx"));
        ZantiSettings::write(*settings, ZANTI_BT_NAME(i), used ? usedDevices.at(i).group : QString());
    }
    settings->sync();
}

// The flag is set before closing, so whoever opened the dialog can tell this from a plain close.
void selectManyLoggers::on_pushButton_Connect_clicked()
{
    on_pushButton_Save_clicked();
    saved = true;
    close();
}

void selectManyLoggers::on_pushButton_clicked()
{
    close();
}

void selectManyLoggers::on_listUsed_currentTextChanged(const QString& text)
{
    Q_UNUSED(text);
}
