#pragma once
// What every window of the program shares: white background with black text, and Enter and
// Escape doing nothing in the window itself (no window closes or presses a button on them).
class QWidget;

// White background and black text for the window and its controls while they are enabled;
// disabled controls keep the style's greyed look, so that a user sees they cannot be used.
void ApplyWindowColours(QWidget* window);

// The colours above, and Enter and Escape kept from closing the window or pressing its default
// button. Menus and the controls that use the keys themselves (a menu choosing its item or
// closing on them) still get them. Call once all of the window's controls exist.
void ApplyDialogStyle(QWidget* window);
