#pragma once
// What every window of the program shares: white background with black text, and what Enter
// and Escape do in the window itself.
#include <functional>

class QPushButton;
class QWidget;

// White background and black text for the window and its controls while they are enabled;
// disabled controls keep the style's greyed look, so that a user sees they cannot be used.
void ApplyWindowColours(QWidget* window);

// What Enter and Escape do in a window. With nothing named, neither key closes the window or
// presses a button in it.
struct DialogKeys {
    // The dialog's default button: Enter presses it, or the button that has the focus. Escape
    // still does nothing.
    QPushButton* m_pDefault = nullptr;
    // The button that ends the window once its work is over, none while the work runs: Enter
    // and Escape press it then.
    std::function<QPushButton*()> m_fnFinish;
};

// The colours above and the keys as `keys` says. Menus and the controls that use the keys
// themselves (a menu choosing its item or closing on them) still get them. Call once all of the
// window's controls exist.
void ApplyDialogStyle(QWidget* window, DialogKeys keys = {});
