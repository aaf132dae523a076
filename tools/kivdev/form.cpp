// kivdev form [--target N] FILE: the form objects that the parse of a form
// file makes, one per line:
//   <level> TAB <name> TAB <class> TAB <parent name> TAB <properties>
// where properties are the values the form checks read (Left, Top, Width,
// Height, TabOrder, ShortCut, Caption, and the flags that are set). The form
// is parsed alone: with a unit of its own that names it and declares
// nothing, so classes stay unresolved. A binary FILE is converted first.
// kivdev form --text FILE: the form's text alone (a binary form converted).
// Exit status: 0 parsed, 1 the form stopped with an error, 2 usage error.
#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/FilePaths.h"
#include "kivdev.h"
#include "temporary_paths.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/FormObjects.h"
#include "model/ElementList.h"
#include "analysis/ProjectParse.h"
#include "platform/FormBinary.h"

namespace {

namespace fs = std::filesystem;

// Creates Path (it must not exist yet, nor be a link) for its owner alone
// and writes Bytes into it.
bool WriteNewFile(const fs::path& Path, std::string_view Bytes) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Fd < 0) return false;
  bool Ok = true;
  while (Ok && !Bytes.empty()) {
    const ssize_t N = ::write(Fd, Bytes.data(), Bytes.size());
    if (N < 0 && errno == EINTR) continue;
    Ok = N > 0;
    if (Ok) Bytes.remove_prefix(static_cast<std::size_t>(N));
  }
  return ::close(Fd) == 0 && Ok;
}

// The engine's message about the work copy at Copy, told of the file the
// user gave: its path for the copy's, its name where the message names the
// copy by its name alone ("at Form.dfm row 4").
std::string OfGivenFile(std::string Message, const fs::path& Copy, const std::string& Given) {
  const auto Replace = [&Message](const std::string& From, const std::string& To) {
    for (size_t At = Message.find(From); At != std::string::npos; At = Message.find(From, At + To.size()))
      Message.replace(At, From.size(), To);
  };
  Replace(Copy.string(), Given);
  Replace(" at " + Copy.filename().string() + " row ", " at " + fs::path(Given).filename().string() + " row ");
  return Message;
}

std::string FormLine(const kiv::TAnalysisGlobals& G, const kiv::TDfmObject& O) {
  std::string Line = std::to_string(O.Level) + "\t" + O.GetName() + "\t" +
                     (O.DfmType != nullptr ? O.DfmType->GetName() : std::string()) + "\t" +
                     (O.Parent != nullptr ? O.Parent->GetName() : std::string()) + "\t";
  std::vector<std::string> Props;
  auto Int = [&](const char* Name, int32_t V) {
    if (V != kiv::kDfmUnset) Props.push_back(std::string(Name) + "=" + std::to_string(V));
  };
  Int("Left", O.Left);
  Int("Top", O.Top);
  Int("Width", O.Width);
  Int("Height", O.Height);
  if (O.TabOrder >= 0) Props.push_back("TabOrder=" + std::to_string(O.TabOrder));
  if (O.ShortCut != 0) Props.push_back("ShortCut=" + std::to_string(O.ShortCut));
  if (O.Caption != 0) Props.push_back("Caption='" + G.Values->GetString(O.Caption) + "'");
  const struct {
    int Flag;
    const char* Name;
  } Flags[] = {{kiv::efHasOnClickEvent, "OnClick"}, {kiv::efHasHint, "Hint"},
               {kiv::efHasFocusControl, "FocusControl"}, {kiv::efIsFormInherited, "Inherited"}};
  for (const auto& F : Flags)
    if (O.HasFlag(F.Flag)) Props.push_back(F.Name);
  for (size_t I = 0; I < Props.size(); ++I) Line += (I > 0 ? " " : "") + Props[I];
  return Line;
}

int RunForm(const kivdev::Args& Args, std::ostream& Out, std::ostream& Err) {
  kiv::TProjectParseOptions Options;
  Options.Quick = true;
  bool TextOnly = false;
  std::string File;
  bool Usage = false;
  for (size_t I = 0; I < Args.size() && !Usage; ++I) {
    if (kivdev::ReadRunOption(Args, I, Options, kivdev::roTarget, Usage)) {
    } else if (Args[I] == "--text") {
      TextOnly = true;
    } else if (File.empty() && !Args[I].empty() && Args[I][0] != '-') {
      File = Args[I];
    } else {
      Usage = true;
    }
  }
  if (Usage || File.empty()) {
    Err << "usage: kivdev form [--target N] [--text] FILE\n";
    return 2;
  }
  std::string Bytes;
  try {
    kiv::LoadStreamWithRetry(File, Bytes);
  } catch (const std::exception&) {
    Err << "Error loading " << File << "\n";
    return 1;
  }
  if (TextOnly) {
    if (!plat::IsBinaryForm(Bytes)) {
      Out << Bytes;
      return 0;
    }
    const plat::TFormTextResult Text = plat::BinaryFormToText(Bytes);
    if (!Text.Ok) {
      Err << "Error loading " << File << ": " << Text.Error << "\n";
      return 1;
    }
    Out << Text.Text;
    return 0;
  }

  // A unit of its own beside a copy of the form, in a folder made for the
  // run alone (the temporary folder is shared with other users: nothing is
  // written through a name someone else may have prepared there).
  kivdev::TTemporaryPaths Temporary(true);
  const std::string Template = Temporary.Create([] {
    std::string Made = (fs::temp_directory_path() / "kivdev_form_XXXXXX").string();
    return ::mkdtemp(Made.data()) == nullptr ? std::string() : Made;
  });
  if (Template.empty()) {
    Err << "kivdev form: cannot make a work folder in " << fs::temp_directory_path().string() << "\n";
    return 1;
  }
  const fs::path Dir = Template;
  const std::string Ext = fs::path(File).extension().string();
  const fs::path FormFile = Dir / ("Form" + Ext);
  const fs::path UnitFile = Dir / "Form.pas";
  Temporary.Add(FormFile.string());
  Temporary.Add(UnitFile.string());
  const bool Written = WriteNewFile(FormFile, Bytes) &&
                       WriteNewFile(UnitFile, "unit Form;\ninterface\nimplementation\n{$R *" + Ext + "}\nend.\n");
  int Code = 0;
  if (!Written) {
    Err << "kivdev form: cannot write the work files in " << Dir.string() << "\n";
    Code = 1;
  }
  if (Written) {
    kiv::TProjectParse Run(Options);
    const kiv::TProjectParseResult R = Run.Parse(UnitFile.string());
    if (!R.Ok()) {
      Out << (R.Modules.empty() ? std::string("no module") : OfGivenFile(R.Modules[0].Error, FormFile, File)) << "\n";
      Code = 1;
    }
    const kiv::TAnalysisGlobals& G = Run.Globals();
    for (kiv::TAbsElement* E : G.List(kiv::slDfmObjects).Items)
      if (const kiv::TDfmObject* O = kiv::AsDfmObject(E)) Out << FormLine(G, *O) << "\n";
  }
  ::unlink(FormFile.c_str());
  ::unlink(UnitFile.c_str());
  ::rmdir(Dir.c_str());
  return Code;
}

}  // namespace

KIVDEV_COMMAND("form", "[--target N] [--text] FILE", RunForm);
