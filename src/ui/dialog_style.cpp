#include "ui/dialog_style.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace {

class EnterEscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void ApplyWindowColours(QWidget* window)
{
    QPalette palette = window->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            palette.setColor(group, role, Qt::white);
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, Qt::black);
    }
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

void ApplyDialogStyle(QWidget* window)
{
    ApplyWindowColours(window);
    // A key a control leaves unused goes on to its window, where the dialog would press its
    // default button or close: it ends there. Menus are windows of their own and keep theirs.
    window->installEventFilter(new EnterEscapeFilter(window));
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}
