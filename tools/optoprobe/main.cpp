// Optoprobe_Init: opens a serial port with the optical interface's line settings, sends
// one typed telegram and shows the line's traffic in the port's monitor window.
#include "platform/standard_output.h"
#include "toolkit/application.h"
#include "tools/optoprobe/optoprobe_form.h"

int main(int argc, char** argv) {
  // The serial port must not become the toolkit's standard error.
  open_closed_standard_descriptors();
  Application->Initialize(argc, argv);
  Application->CreateForm(frmOptoprobe);
  Application->Run();
  return 0;
}
