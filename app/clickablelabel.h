#pragma once
// A label that reports a mouse press with its id; the title of a logger's table.

#include <QLabel>

class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(int id, QWidget* parent = nullptr);
    int getId() const { return id; }

signals:
    void clicked(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int id;
};
