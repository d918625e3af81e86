#include "ui/morvane.h"

#include "ui/morvanedlg.h"

CMorvaneApp theApp;

int CMorvaneApp::InitInstance()
{
    CMorvaneDlg dialog;
    if (!dialog.OnInitDialog())
        return 1;
    dialog.exec();
    return 0;
}
