// Optoprobe_Init: opens a serial port with the optical interface's line settings, sends
// one typed telegram and shows the line's traffic in the port's monitor window.
#include "platform/standard_output.h"
#include "toolkit/application.h"
#include "tools/optoprobe/optoprobe_form.h"

int main(int argc, char** argv) {
  // The window never waits for its console, and the serial port must not become the
  // toolkit's standard error.
  take_standard_output(WhenConsoleHeld::drop_lines);
  Application->Initialize(argc, argv);
  Application->CreateForm(frmOptoprobe);
  Application->Run();
  return 0;
}
