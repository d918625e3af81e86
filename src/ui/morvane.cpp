#include "ui/morvane.h"

#include "reader/mdbrecovery.h"
#include "ui/morvanedlg.h"

CMorvaneApp theApp;

int CMorvaneApp::InitInstance()
{
    {
        CMorvaneDlg dialog;
        // A second copy refused here leaves the running one's objects alone.
        if (!dialog.OnInitDialog())
            return 1;
        dialog.exec();
    }
    // The objects extracted for the record list and the exports serve no one once it is closed.
    CMdbRecovery::ClearOleFolder();
    return 0;
}
