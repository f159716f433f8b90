#pragma once
// The annotation editor: the label's text, box or balloon, and a picture for the
// balloon. Every change reaches the graph at once through the signals; the dialog
// has no cancel.

#include <QDialog>
#include <QPixmap>

namespace Ui {
class BubbleEdit;
}

class BubbleEdit : public QDialog
{
    Q_OBJECT

public:
    // `index`: the marker's index in its graph's list; `allowImage`: the junior
    // edition, whose annotations are always balloons, so the shape box is hidden.
    BubbleEdit(QString text, int index, bool allowImage, bool isBubble, QWidget* parent = nullptr);
    ~BubbleEdit() override;

signals:
    void textChanged(QString text, int index);
    void bubbleChanged(bool tf, int index);
    void imageChanged(QPixmap pic, int index);

private slots:
    void on_textEdit_textChanged();
    void on_imageButton_clicked();
    void on_boxBalloon_clicked(bool checked);

private:
    friend class BubbleEditTestAccess;
    // The chosen picture file, taken as if picked in the file dialog.
    void takeImage(const QString& fileName);

    Ui::BubbleEdit* ui;
    int index;
    QPixmap pic;
};
