#pragma once

#include <QIcon>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/forms.h"

class QApplication;

// The program's application object: it starts the window system, creates the main
// form, runs the message loop and shows the exceptions that event handlers let escape.
class TApplication {
 public:
  TApplication();
  ~TApplication();

  // Starts the window system for the program's command line; an application that
  // exists already (a test's) is used as it is.
  void Initialize(int& argc, char** argv);
  void Initialize();

  // Creates a form owned by the application; the first one is the main form.
  template <class Form>
  void CreateForm(Form*& form) {
    form = new Form(nullptr);
    AddForm(form);
  }

  // Shows the main form and processes messages until Terminate or until the main form
  // is closed; the forms it created, and the window system that Initialize started,
  // are freed on the way out.
  void Run();
  // Handles every window message and event waiting, then returns.
  void ProcessMessages();
  // Asks the message loop to end.
  void Terminate();
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const { return main_form_; }
  // Full path of the running program.
  std::string ExeName() const;
  // The program's name without folder: the caption of its message boxes.
  std::string Title() const;
  QIcon Icon() const;

  // The exception's message in the standard error box: a full stop is added unless
  // the message ends in one (or in a character below it).
  void ShowException(const std::exception& error);
  // Runs an event handler; an exception that leaves it is shown by ShowException.
  void Guarded(const std::function<void()>& handler);

 private:
  void AddForm(TForm* form);

  std::unique_ptr<QApplication> own_application_;
  std::vector<QPointer<TForm>> forms_;
  QPointer<TForm> main_form_;
  bool terminated_ = false;
  mutable QIcon icon_;
};

extern TApplication* const Application;
