#pragma once
// A scripted application for the dialog tests: each modal form that is
// shown is handed to the next queued "user" (a function that acts on the
// form, e.g. clicks OK); message boxes take queued answers; every message
// box, help request, shell request and modal form is logged. The test
// program exports it as the hosting program's application object.
//
// Include this header in one file per test program only.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ide/ClassLib.h"
#include "ide/Forms.h"

namespace kivtest {

class TScriptedApplication : public ide::IApplication {
public:
  using TUser = std::function<void(ide::TForm&)>;
  std::deque<TUser> Users;
  std::deque<ide::TModalResult> Answers;
  std::vector<std::string> Log;
  ide::TCursor Cursor = ide::TCursor::Default;

  void Reset() {
    Users.clear();
    Answers.clear();
    Log.clear();
    Cursor = ide::TCursor::Default;
  }

  void ProcessMessages() override {}
  void Queue(std::function<void()> Call) override { Call(); }
  ide::TModalResult MessageBox(ide::TWindowHandle, std::string_view Text, std::string_view Caption,
                               ide::TMessageIcon Icon, ide::TMessageButtons Buttons) override {
    Log.push_back("box " + std::string(ide::MessageIconName(Icon)) + " " + std::string(Caption) + ": " +
                  std::string(Text));
    if (Answers.empty()) return ide::DefaultAnswer(Buttons);
    const ide::TModalResult Answer = Answers.front();
    Answers.pop_front();
    return Answer;
  }
  void HtmlHelp(ide::TWindowHandle, std::string_view File, ide::THelpCommand Command, int Data) override {
    Log.push_back("help " + std::string(File) +
                  (Command == ide::THelpCommand::DisplayContents ? " contents" : " " + std::to_string(Data)));
  }
  void ShellOpen(std::string_view Verb, std::string_view Target) override {
    Log.push_back("shell " + std::string(Verb) + " " + std::string(Target));
  }
  // No queued user: the form is closed as by its close box.
  ide::TModalResult RunModal(ide::TForm& Form) override {
    Log.push_back("modal " + Form.Name() + " \"" + Form.Caption + "\"");
    if (Users.empty()) return ide::mrCancel;
    TUser User = std::move(Users.front());
    Users.pop_front();
    User(Form);
    return Form.ModalResult;
  }
  void SetScreenCursor(ide::TCursor ACursor) override { Cursor = ACursor; }
  void ActionCreated(ide::TAction&) override {}
  void ActionDestroyed(ide::TAction&) override {}
  void TimerCreated(ide::TTimer&) override {}
  void TimerDestroyed(ide::TTimer&) override {}
};

inline TScriptedApplication& App() {
  static TScriptedApplication Application;
  return Application;
}

// The control of a form by name, as the type the test expects.
template <class T>
T& Ctl(ide::TForm& Form, std::string_view Name) {
  ide::TControl* Control = Form.FindControl(Name);
  if (Control == nullptr) throw std::runtime_error("no control " + std::string(Name));
  return dynamic_cast<T&>(*Control);
}

inline bool Click(ide::TForm& Form, std::string_view Name) { return Ctl<ide::TControl>(Form, Name).Click(); }

}  // namespace kivtest

extern "C" ide::IApplication* KivIdeApplication() { return &kivtest::App(); }
