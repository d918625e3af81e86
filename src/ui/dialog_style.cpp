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
    EnterEscapeFilter(QObject* parent, DialogKeys keys) : QObject(parent), m_keys(std::move(keys))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
            if (enter || key == Qt::Key_Escape) {
                QPushButton* finish = m_keys.m_fnFinish ? m_keys.m_fnFinish() : nullptr;
                if (finish && finish->isVisible() && finish->isEnabled()) {
                    finish->click();
                    return true;
                }
                // The dialog itself presses its default button on Enter.
                return !(enter && m_keys.m_pDefault);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    DialogKeys m_keys;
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

void ApplyDialogStyle(QWidget* window, DialogKeys keys)
{
    ApplyWindowColours(window);
    // A key a control leaves unused goes on to its window, where the dialog would press its
    // default button or close: the filter decides there. Menus are windows of their own and
    // keep theirs.
    QPushButton* defaultButton = keys.m_pDefault;
    window->installEventFilter(new EnterEscapeFilter(window, std::move(keys)));
    // With a default button, Enter on a button that has the focus presses that button, as in
    // any dialog; without one no button takes Enter.
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // The buttons of a dialog owned by this window are that dialog's to set.
        if (button->window() != window)
            continue;
        button->setAutoDefault(defaultButton != nullptr);
        button->setDefault(button == defaultButton);
    }
}
