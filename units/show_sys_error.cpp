#include "toolkit/dialogs.h"
#include "units/comm_procs.h"

bool HideError = false;

void ShowSysError(int code) { MessageDlg(SysErrorText(code), mtError, mbOK, 0); }
