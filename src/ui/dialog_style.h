#pragma once
// What every window of the program shares: white background with black text, and Enter and
// Escape doing nothing (no window closes or presses a button on them).
class QWidget;

// Call once all of the window's controls exist.
void ApplyDialogStyle(QWidget* window);
