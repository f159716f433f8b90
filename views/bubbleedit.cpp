#include "bubbleedit.h"
#include "ui_bubbleedit.h"

#include "readwrite.h"
#include "settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QMessageBox>

BubbleEdit::BubbleEdit(QString text, int index, bool allowImage, bool isBubble, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::BubbleEdit)
    , index(index)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    ui->textEdit->setPlainText(text);
    ui->boxBalloon->setChecked(isBubble);
    ui->boxBalloon->setVisible(!allowImage);
    // Through the translation, so that a language can show a picture of its own.
    ui->icon->setPixmap(QPixmap(tr(":icons/Annotate.png")));
}

BubbleEdit::~BubbleEdit()
{
    delete ui;
}

void BubbleEdit::on_textEdit_textChanged()
{
    QString text = ui->textEdit->toPlainText();
    const int excess = text.size() - ReadWrite::MaxTextChars;
    if (excess > 0) {
        // A file keeps no longer label: what was typed or pasted last, before the
        // cursor, is taken back, as a line edit refuses keys beyond its length.
        QTextCursor cursor = ui->textEdit->textCursor();
        const int end = cursor.position();
        const int start = qMax(0, end - excess);
        cursor.setPosition(start);
        cursor.setPosition(start + excess, QTextCursor::KeepAnchor);
        {
            const QSignalBlocker blocker(ui->textEdit);
            cursor.removeSelectedText();
        }
        ui->textEdit->setTextCursor(cursor);
        text = ui->textEdit->toPlainText();
    }
    emit textChanged(text, index);
}

void BubbleEdit::on_boxBalloon_clicked(bool checked)
{
    emit bubbleChanged(checked, index);
}

void BubbleEdit::on_imageButton_clicked()
{
    QString folder;
    {
        auto s = ZantiSettings::openStore();
        folder = ZantiSettings::readString(*s, ZANTI_PATHS_IMAGES);
    }
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    const QString fileName = QFileDialog::getOpenFileName(nullptr, tr("Select image"), folder,
                                                          tr("Image files (*.jpg *.jpeg *.bmp *.png *.tif)"));
    if (fileName.isEmpty())
        return;
    takeImage(fileName);
}

void BubbleEdit::takeImage(const QString& fileName)
{
    ZantiSettings::writeAndSync(ZANTI_PATHS_IMAGES, QFileInfo(fileName).absolutePath());
    // Read as the marker keeps it: a regular file only (a pipe would freeze the window),
    // scaled down to the balloon's picture size.
    QString error;
    const QImage image = ReadWrite::loadPicture(fileName, &error);
    if (image.isNull()) {
        // The balloon keeps the picture it had.
        qWarning().noquote() << "BubbleEdit:" << error;
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Add image"), error, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName("pictureFailedBox");
        box->open();
        return;
    }
    pic = QPixmap::fromImage(image);
    emit imageChanged(pic, index);
    // Only a balloon shows a picture.
    ui->boxBalloon->setChecked(true);
    emit bubbleChanged(true, index);
}
