#pragma once
// The pickers' drop-down list: a frameless pop-up list where Enter or a
// double click choose the current row, and Escape or losing the focus
// close it.
#include <QKeyEvent>
#include <QListWidget>
#include <functional>

class TB8DropDownList : public QListWidget {
public:
    std::function<void(int)> OnChoose;

    TB8DropDownList()
    {
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        setFrameShape(QFrame::StyledPanel);
        QObject::connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { Choose(); });
    }

    void Choose()
    {
        const int row = currentRow();
        hide();
        if (row >= 0 && OnChoose)
            OnChoose(row);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            Choose();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QListWidget::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QListWidget::focusOutEvent(e);
        hide();
    }
};
