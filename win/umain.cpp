// Quendel: the bridge between ComfortSoft and the heat pump, with its window. What the
// bridge prints goes to standard output, the console beside the window.
#include <cstdio>
#include <exception>

#include "platform/standard_output.h"
#include "toolkit/application.h"
#include "toolkit/exceptions.h"
#include "win/ucs_dlg.h"

int main(int argc, char** argv) {
  // The bridge loop runs on the window's thread: a console that is not read must not hold it.
  take_standard_output(WhenConsoleHeld::drop_lines);
  try {
    Application->Initialize(argc, argv);
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const Exception& error) {
    Application->ShowException(error);
  } catch (...) {
    Application->ShowException(Exception(""));
  }
  return 0;
}
