#pragma once
// The application object: runs the main window as a modal dialog; the program ends when it
// closes.
class CMorvaneApp {
public:
    // The program's exit code: 0 after the main window closed, 1 when another copy runs.
    int InitInstance();
};

extern CMorvaneApp theApp;
