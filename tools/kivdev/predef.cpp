// kivdev predef --target N [--dump]: runs the predefinition step of a run for
// compiler target N (0..255) and prints what its System-unit and intrinsic
// routine tables declared, in two lines:
//   system constants=C variables=V types=T roottypes=R fields=F methods=M functions=FN procedures=P
//   intrinsic functions=F procedures=P constants=C declarations=D slots=S
// With --dump, every declaration of the step comes first, one line each, in
// declaration order:
//   STEP OP NAME owner=OWNER type=TYPENAME => RESOLVED KIND params=(...) dirs=BITS slot=SLOT
// STEP is basic, intrinsic, system or step (False, True, "T", "Self"); NAME
// is the element's display name, a generic type's followed by its count
// ("TArray<1>": a predefined generic type displays its plain name); OWNER
// is a member's owner or a nested type's outer type; TYPENAME is the type or
// result name as written, RESOLVED the type element it resolved to and KIND
// the element's type kind (a function's or method's: its result's); each
// parameter prints as NAME MODE TYPENAME => RESOLVED KIND [default]. Empty
// texts and missing elements print "-".
// When the step fails (targets without tables), the two lines still print,
// the error goes to stderr and the exit code is 1.
#include <string>

#include "kivdev.h"
#include "model/AnalysisGlobals.h"
#include "model/Descriptions.h"
#include "predefined/Predefinition.h"

namespace {

std::string_view OrDash(std::string_view Text) { return Text.empty() ? std::string_view("-") : Text; }

// The display name, with the count of a generic declaration, so that the
// plain and the generic form of a name tell apart in the dump.
std::string NameOr(const kiv::TAbsElement* E) {
  if (E == nullptr) return "-";
  std::string Name = E->GetName();
  const kiv::TAbsBaseElement* B = kiv::AsBase(E);
  if (B != nullptr && B->GenericParams != nullptr && B->NumGenericParams > 0 && Name.find('<') == std::string::npos)
    Name += "<" + std::to_string(B->NumGenericParams) + ">";
  return Name;
}

std::string_view ModeWord(int Mode) {
  static constexpr std::string_view kWords[] = {"val", "const", "uconst", "var", "uvar", "out", "uout"};
  return Mode >= kiv::efValParam && Mode <= kiv::efUntypedOutParam ? kWords[Mode - kiv::efValParam] : "?";
}

// "=> RESOLVED KIND" of a typed element.
std::string Resolution(const kiv::TAbsTypedElement* E) {
  if (E == nullptr) return "=> - -";
  return "=> " + NameOr(E->PasType) + " " + kiv::PasTypeKindName(E->PasTypeKind);
}

void PrintDeclaration(std::ostream& out, const kiv::TPredefinedDeclaration& D) {
  const kiv::TAbsElement* E = D.Element;
  out << D.Step << ' ' << D.Op << ' ' << (E != nullptr ? NameOr(E) : std::string(D.Name));
  const kiv::TAbsBaseElement* Owner = nullptr;
  if (const kiv::TPascalType* T = kiv::AsType(E))
    Owner = T->NestedOuter;
  else if (const kiv::TAbsBaseElement* B = kiv::AsBase(E))
    Owner = B->Owner;
  out << " owner=" << NameOr(Owner) << " type=" << OrDash(D.TypeName) << ' ';
  const kiv::TAbsSubprog* Sub = kiv::AsSubprog(E);
  if (const kiv::TPascalFunction* F = kiv::AsFunction(E))
    out << Resolution(F->ResultVar.get());
  else if (Sub != nullptr)
    out << "=> - -";
  else
    out << Resolution(kiv::AsTyped(E));
  out << " params=(";
  if (Sub != nullptr) {
    for (std::size_t i = 0; i < Sub->Params.size(); ++i) {
      const kiv::TPascalParameter* P = Sub->Params[i];
      const std::string_view Written =
          D.Row != nullptr && i < D.Row->params.size() ? D.Row->params[i].typeName : std::string_view();
      out << (i > 0 ? "; " : "") << P->GetName() << ' ' << ModeWord(P->ParamKind()) << ' ' << OrDash(Written) << ' '
          << Resolution(P) << (P->IsDefaultParam() ? " default" : "");
    }
  }
  out << ") dirs=";
  bool First = true;
  if (E != nullptr) {
    for (int Bit = 0; Bit <= kiv::kMaxDirective; ++Bit) {
      if (!E->HasDirective(Bit)) continue;
      out << (First ? "" : ",") << Bit;
      First = false;
    }
  }
  if (First) out << '-';
  std::string_view Slot = D.Row != nullptr ? D.Row->slot : std::string_view();
  if (D.Row == nullptr && D.Name == "Self") Slot = "PredefSelf";
  if (D.Row == nullptr && D.Name == "T") Slot = "PredefGenericParamT";
  out << " slot=" << OrDash(Slot) << '\n';
}

int Predef(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  int target = -1;
  bool dump = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--target" && i + 1 < args.size()) {
      if (!kivdev::ParseTargetArg(args[++i], target)) {
        err << "kivdev predef: bad target \"" << args[i] << "\"\n";
        return 2;
      }
    } else if (args[i] == "--dump") {
      dump = true;
    } else {
      target = -1;
      break;
    }
  }
  if (target < 0) {
    err << "usage: kivdev predef --target N [--dump]\n";
    return 2;
  }

  kiv::TAnalysisGlobals globals;
  globals.Settings.Target = static_cast<kiv::TCompilerTarget>(target);
  globals.ResetObjectPools();
  kiv::TPredefinedTrace trace;
  if (dump) trace = [&out](const kiv::TPredefinedDeclaration& D) { PrintDeclaration(out, D); };
  kiv::TPredefinition predefinition(globals, trace);
  std::string error;
  try {
    predefinition.BuildPredefinedDeclarations();
  } catch (const kiv::EKivError& e) {
    error = e.what();
  }
  const kiv::TPredefinitionStats& s = predefinition.Stats();
  out << "system constants=" << s.System.Constants << " variables=" << s.System.Variables
      << " types=" << s.System.Types << " roottypes=" << s.System.RootTypes << " fields=" << s.System.Fields
      << " methods=" << s.System.Methods << " functions=" << s.System.Functions
      << " procedures=" << s.System.Procedures << '\n';
  out << "intrinsic functions=" << s.Intrinsic.Functions << " procedures=" << s.Intrinsic.Procedures
      << " constants=" << s.Intrinsic.Constants << " declarations=" << s.Intrinsic.Declarations()
      << " slots=" << s.Intrinsic.Slots << '\n';
  if (!error.empty()) {
    err << "kivdev predef: " << error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

KIVDEV_COMMAND("predef", "--target N [--dump]", Predef);
