/*
 * Creates the Qt application and returns the main window's exit code.
 */
#include <QApplication>

#include "ui/morvane.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    return theApp.InitInstance();
}
