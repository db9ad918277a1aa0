// Quendel: the bridge between ComfortSoft and the heat pump, with its window. What the
// bridge prints goes to standard output, the console beside the window.
#include <cstdio>
#include <exception>

#include "toolkit/application.h"
#include "toolkit/exceptions.h"
#include "win/ucs_dlg.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
