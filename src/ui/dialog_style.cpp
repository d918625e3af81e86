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

void ApplyDialogStyle(QWidget* window)
{
    QPalette palette = window->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, Qt::white);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::black);
    window->setPalette(palette);
    window->setAutoFillBackground(true);

    auto* filter = new EnterEscapeFilter(window);
    window->installEventFilter(filter);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        child->installEventFilter(filter);
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }
}
