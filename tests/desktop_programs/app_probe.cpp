// A program built as the window programs are: the application object creates its main
// form and runs until the form is closed (here right after it was first shown).
#include <QTimer>
#include <cstdio>

#include "toolkit/application.h"
#include "toolkit/exceptions.h"

namespace {

class MainForm : public TForm {
 public:
  explicit MainForm(TComponent* owner) : TForm(owner) {
    SetCaption("Quendel");
    OnShow = [this](TObject*) {
      std::printf("shown\n");
      QTimer::singleShot(0, this, [this] { close(); });
    };
    OnDestroy = [](TObject*) { std::printf("destroyed\n"); };
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Application->Initialize(argc, argv);
  MainForm* form = nullptr;
  Application->CreateForm(form);
  std::printf("main form %s\n", Application->MainForm() == form ? "set" : "not set");
  Application->Run();
  std::printf("run ended, terminated %s\n", Application->Terminated() ? "yes" : "no");
  Application->ShowException(Exception("after the run"));
  return 0;
}
