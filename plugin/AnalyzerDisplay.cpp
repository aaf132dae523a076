// The analysis host's reading of engine lines: the statistics header, the
// findings with their prefixes, fonts and colours, the plain lines shown
// once when repeated, and the end line.
#include <charconv>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ide/IdeServices.h"
#include "platform/Paths.h"
#include "platform/Utf.h"
#include "plugin/FontStyles.h"
#include "plugin/Analyzer.h"
#include "plugin/CustomMessage.h"
#include "plugin/IdeVersion.h"
#include "runner/EngineLibrary.h"
#include "foundation/FilePaths.h"

namespace kiv {

namespace {

// Errors and cancellations: fixed red on white, whatever the options say.
constexpr ide::TColor kErrorBackColor = 0xFFFFFF;
constexpr ide::TColor kErrorForeColor = 0x0000FF;
constexpr const char* kErrorFontName = "Tahoma";
constexpr int32_t kErrorFontSize = 8;

// S as a whole decimal integer of type T (an optional sign, then digits
// only); nothing for anything else, a value out of range included.
template <class T>
std::optional<T> ReadInteger(std::string_view S) {
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  T Value{};
  const auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), Value);
  if (S.empty() || Error != std::errc() || End != S.data() + S.size()) return std::nullopt;
  return Value;
}

std::vector<std::string_view> SplitFields(std::string_view Line) {
  std::vector<std::string_view> Fields;
  for (std::size_t Start = 0;;) {
    const std::size_t Semicolon = Line.find(';', Start);
    Fields.push_back(Line.substr(Start, Semicolon == std::string_view::npos ? std::string_view::npos
                                                                              : Semicolon - Start));
    if (Semicolon == std::string_view::npos) return Fields;
    Start = Semicolon + 1;
  }
}

void AddWithDisplay(ide::IIdeServices* Services, const std::string& Text, std::string_view FileName,
                    const TKivDisplayOptions& Display, int32_t LineNumber, int32_t HelpContext,
                    ide::IMessageGroup* Group) {
  AddCustomMessage(Services, Text, FileName, Display.FontName, Display.Size,
                   FontStyleToByte(Display.Bold, Display.Italic, Display.StrikeOut, Display.Underline), LineNumber,
                   static_cast<ide::TColor>(Display.BackColor), static_cast<ide::TColor>(Display.ForeColor),
                   HelpContext, Group);
}

}  // namespace

void KIV_STDCALL TKivAnalyzer::EngineCallback(void* UserData, char16_t* Msg) {
  if (Msg == nullptr) return;
  auto* Self = static_cast<TKivAnalyzer*>(UserData);
  if (Self == nullptr) return;
  Self->HandleLine(Msg);
  // The engine allocated the line for this process: hand it back, whatever
  // its handling did.
  if (Self->FEngine->FreeString != nullptr) Self->FEngine->FreeString(Msg);
}

void TKivAnalyzer::HandleLine(std::u16string_view Line) noexcept {
  try {
    ShowLine(Line);
  } catch (const std::exception& E) {
    LogException(E.what());
  } catch (...) {
    LogException("unknown exception while a message line was shown");
  }
}

void TKivAnalyzer::ShowLine(std::u16string_view Line) {
  std::string S = plat::Utf16ToNativeText(Line);
  // The ANSI IDE keeps its texts in its code page: what that cannot hold is
  // shown as it would be there.
  S = FBuild->IdeText(S);
  if (S.starts_with("===")) {
    ShowHeader(S);
    return;
  }
  if (!S.empty() && S.front() == '#') {
    ShowSummary(S);
    return;
  }
  if (!S.empty() && S.front() == '@')
    AddReportItem(S);
  else if (!S.empty())
    AddPlainMessage(S);
  // Lets the IDE (its Stop command, its timers) through between lines.
  ide::Application().ProcessMessages();
}

void TKivAnalyzer::AddPlainMessage(const std::string& Text) {
  if (Text == FLastMessageText) return;
  AddWithDisplay(FServices, Text, {}, Options.Normal, 0, -1, MessageGroup());
  FLastMessageText = Text;
}

void TKivAnalyzer::ShowHeader(const std::string& Line) {
  if (Options.RemoveParserMessages) {
    if (auto* Messages = ide::Supports<ide::IMessageServices>(FServices)) Messages->ClearMessageGroup(MessageGroup());
  }
  AddPlainMessage(Line.substr(3));
  AddPlainMessage("Reported issues for " + (ModuleRun ? ModuleFileName : ProjectFileName) + ":");
}

void TKivAnalyzer::ShowSummary(const std::string& Line) {
  EndRunAfter([&] {
    if (Line.size() <= 1) return;
    const std::string_view Rest = std::string_view(Line).substr(1);
    const std::string_view Count = Rest.substr(0, Rest.find(';'));
    // A count that is not a number is not shown; the line still ends the run.
    const std::optional<int32_t> N = ReadInteger<int32_t>(Count);
    if (!N) return;
    IssueCount = *N;
    std::string Text = "Found " + std::string(Count) + " issues";
    if (PreviousIssueCount != -1) Text += ", last run found " + std::to_string(PreviousIssueCount) + " issues";
    AddPlainMessage(Text);
  });
}

void TKivAnalyzer::AddReportItem(const std::string& Line) {
  const std::vector<std::string_view> Fields = SplitFields(Line);
  auto Field = [&](std::size_t Number) { return Number <= Fields.size() ? Fields[Number - 1] : std::string_view(); };
  const std::optional<int64_t> CategoryNumber = ReadInteger<int64_t>(Field(1).substr(1));
  if (!CategoryNumber)
    throw std::invalid_argument("'" + std::string(Field(1).substr(1)) + "' is not a valid integer value");
  const auto Category = static_cast<uint8_t>(static_cast<uint64_t>(*CategoryNumber) & 0xFF);

  const std::string Prefix = Options.ShowKivPrefix ? "[Lintwright] " : "";
  const std::string CodePart =
      Category != 0 && Options.ShowVRTReportPrefix ? std::string(Field(4)) + ": " : std::string();
  const std::string ElementPart = Field(2).empty() ? std::string() : std::string(Field(2)) + " in ";
  const std::string FileName = plat::UnescapeMessagePath(Field(3));
  const std::optional<int32_t> LineValue = ReadInteger<int32_t>(Field(6));
  const int32_t LineNumber = LineValue ? *LineValue : -1;
  const std::optional<int32_t> HelpValue = ReadInteger<int32_t>(Field(7));
  const int32_t HelpContext = HelpValue ? *HelpValue : -1;
  const std::string LinePart = LineNumber != 0 ? "(" + std::string(Field(6)) + "): " : " ";
  const std::string Shown =
      Prefix + CodePart + ElementPart + ExtractFileName(FileName) + LinePart + std::string(Field(5));

  if (Category == 0) {
    EndRunAfter([&] {
      AddCustomMessage(FServices, Shown, FileName, kErrorFontName, kErrorFontSize, 0, LineNumber, kErrorBackColor,
                       kErrorForeColor, HelpContext, MessageGroup());
    });
    return;
  }
  ++FFindingsShown;
  const TKivDisplayOptions* Display = &Options.Normal;  // a category the engine does not send
  switch (Category) {
    case 1: Display = &Options.Alert; break;
    case 2: Display = &Options.Conv; break;
    case 3: Display = &Options.Opti; break;
    case 4: Display = &Options.Redu; break;
    default: break;
  }
  AddWithDisplay(FServices, Shown, FileName, *Display, LineNumber, HelpContext, MessageGroup());
}

void TKivAnalyzer::ReportError(const std::string& Text) {
  EndRunAfter([&] {
    const std::string Prefix = Options.ShowKivPrefix ? "[Lintwright] " : "";
    AddCustomMessage(FServices, Prefix + " " + Text, {}, kErrorFontName, kErrorFontSize, 0, 0, kErrorBackColor,
                     kErrorForeColor, -1, MessageGroup());
  });
}

void TKivAnalyzer::EndRunAfter(const std::function<void()>& Show) {
  // The run ends even when showing its last line failed; the failure is
  // passed on afterwards.
  std::exception_ptr Failure;
  try {
    Show();
  } catch (...) {
    Failure = std::current_exception();
  }
  EndRun();
  if (Failure) std::rethrow_exception(Failure);
}

}  // namespace kiv
