#include "parser/ExpressionRecorder.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace kiv {
namespace {

int16_t ToParamIndex(int Index) {
  return static_cast<int16_t>(std::clamp(Index, -1, static_cast<int>(std::numeric_limits<int16_t>::max())));
}

}  // namespace

TExprRecorder::TExprRecorder(TExprRecorderHost& AHost) : FHost(AHost) {}

TExprRecorder::~TExprRecorder() = default;

TExprManager* TExprRecorder::Store() const { return FHost.ExprStore(); }

void TExprRecorder::Start(uint8_t NewKind) {
  TExprManager* S = Store();
  if (Active || Suspended || S == nullptr || S->Options() == 0) return;
  Active = true;
  StartLoc = FHost.CurrentLoc();
  FirstElement = nullptr;
  FirstRefIndex = -1;
  StoredElement = nullptr;
  StoredRefIndex = -1;
  // The next index of a multi-index, the next range of an array
  // declaration and a for loop's final value continue the holder.
  const bool Continues = (Kind == ecIdx && NewKind == ecIdx) || (Kind == ecArrHiDec && NewKind == ecArrLoDec) ||
                         (Kind == ecAssFor && NewKind == ecToCond);
  if (!Continues) {
    // All arguments of one call share the called routine.
    if (NewKind != ecParam) Holder = nullptr;
    LastExpr = nullptr;
    LastExprIndex = 0;
  }
  Kind = NewKind;
}

void TExprRecorder::Suspend() {
  if (Active) Stop();
  Suspended = true;
}

void TExprRecorder::NoteElement(TAbsElement* Element, bool AsSelf) {
  if (Element == nullptr) return;
  // Self, found as the method's type, stands in the expression for the
  // predefined variable Self, the object or record the method runs on.
  TAbsElement* Named = Element;
  int32_t NameId = Element->NameId;
  if (TAnalysisGlobals* G = Element->Globals;
      AsSelf && Element->IsType() && G != nullptr && G->PredefinedTypeRegister.Self != nullptr) {
    Named = G->PredefinedTypeRegister.Self;
    NameId = G->LookupName("self");
    FSelfType = Element;
  }
  TExprManager* S = Store();
  const bool NothingRecorded = !Active || S == nullptr || S->GetRecordedTokens().Empty();
  if (Active && S != nullptr) {
    switch (Kind) {
      case ecAss:
      case ecAssFor:
      case ecIdx:
        if (NothingRecorded) {
          // The assignment target, loop variable or indexed element: its
          // newest reference gets the expression.
          FirstElement = Element;
          const TAbsBaseElement* Base = AsBase(Element);
          FirstRefIndex = Base != nullptr ? Base->RefCount() - 1 : -1;
        } else {
          S->BindRecordedToken(Named, NameId);
        }
        break;
      case ecDefParam:
      case ecParam:
        S->BindRecordedToken(Named, NameId);
        if (NothingRecorded && Element->IsSubprog()) Holder = Element;
        break;
      default: S->BindRecordedToken(Named, NameId); break;
    }
  }
  // The loop variable holds the loop's bounds: the names of the start value
  // (Low(TArr)) do not.
  if (Kind == ecAssFor && NothingRecorded) Holder = Element;
  if (!FLastCompleted && IsCompositeExpression(LastExpr)) {
    // The element of an expression's last name is often resolved after the
    // token that ended the expression. An element that the finished
    // expression does not name (one of the next index) is not linked to it.
    if (auto* Composite = static_cast<TExpression*>(LastExpr); Composite->BindElement(Named, NameId)) {
      if (Named != Element) Composite->SelfType = FSelfType;
      LinkNamedAtLocation(Named);
    }
    FLastCompleted = true;
    LastExprIndex = 0;
  }
}

bool TExprRecorder::KeepFirstElement() const { return FHost.AtComma() || FHost.NextIsLeftBracket(); }

void TExprRecorder::Stop() {
  if (!Active) return;
  Active = false;
  TExprManager* S = Store();
  if (S == nullptr) return;
  // The token that ended the expression.
  S->DropLastToken();
  switch (Kind) {
    case ecAss:
    case ecAssFor:
      if (MakeExpression(0, FirstElement)) {
        if (Kind == ecAss && StoredElement != nullptr) LinkStoredValue();
        if (FirstElement != nullptr) {
          if (FirstRefIndex != -1) LinkRef(FirstElement, FirstRefIndex);
          if (Kind == ecAss) Holder = FirstElement;
          if (!KeepFirstElement()) FirstElement = nullptr;
        }
      }
      break;
    case ecIdx:
      if (FirstElement != nullptr && FirstRefIndex != -1 && LastExprIndex != 0) LinkRef(FirstElement, FirstRefIndex);
      if (MakeExpression(0, Holder)) {
        LinkNewestRef(Holder);
        if (FirstElement != nullptr) {
          if (FirstRefIndex != -1) LinkRef(FirstElement, FirstRefIndex);
          if (Holder == nullptr) Holder = FirstElement;
          if (!KeepFirstElement()) FirstElement = nullptr;
        }
      }
      break;
    case ecToCond:
      if (MakeExpression(0, FirstElement)) LinkNewestRef(Holder);
      break;
    case ecParam: MakeExpression(ToParamIndex(FHost.CurrentArgIndex()), FHost.InnermostCallee()); break;
    case ecDefParam: {
      TAbsElement* D = FHost.DeclaredConstantCount() > 0 ? FHost.DeclaredConstant(0) : nullptr;
      TAbsBaseElement* DBase = AsBase(D);
      TAbsSubprog* Routine = DBase != nullptr ? DBase->SubprogOwner : nullptr;
      if (MakeExpression(ToParamIndex(FHost.CurrentArgIndex()), Routine) && D != nullptr) {
        if (TAbsTypedElement* Typed = AsTyped(D)) Typed->EditExpressions().Expressions.push_back(LastExpr);
        if (Routine != nullptr) Holder = Routine;
      }
      break;
    }
    default: {
      // A constant's value names its constant, so that its evaluation can
      // give the constant the value.
      TAbsElement* Before = FirstElement;
      if (Before == nullptr && Kind == ecConDec && FHost.DeclaredConstantCount() > 0)
        Before = FHost.DeclaredConstant(0);
      if (MakeExpression(0, Before)) {
        for (int I = 0; I < FHost.DeclaredConstantCount(); ++I) {
          TAbsTypedElement* Typed = AsTyped(FHost.DeclaredConstant(I));
          if (Typed == nullptr) continue;
          if (Kind == ecArrHiDec)
            Typed->EditExpressions().HighArray.push_back(LastExpr);
          else if (Kind == ecArrLoDec)
            Typed->EditExpressions().LowArray.push_back(LastExpr);
          else if (Kind == ecConDec)
            Typed->EditExpressions().Expressions.push_back(LastExpr);
        }
      }
      break;
    }
  }
}

bool TExprRecorder::MakeExpression(int16_t ParamIndex, TAbsElement* ObjBefore) {
  TExprManager* S = Store();
  LastExpr = S->AddExpression(StartLoc, Kind, ParamIndex, ObjBefore, FHost.IsRecording());
  FLastCompleted = false;
  if (LastExpr == nullptr) {
    LastExprIndex = 0;
    return false;
  }
  LastExprIndex = S->ExpressionCount() - 1;
  LastExpr->Structure = FHost.CurrentStructure();
  if (IsCompositeExpression(LastExpr)) {
    // Each element once: a name written twice has a reference per spelling,
    // and both lie at the expression's location.
    std::vector<TAbsElement*> Elements;
    auto* Composite = static_cast<TExpression*>(LastExpr);
    for (TAbsElement* E : Composite->RObjs)
      if (E != nullptr && std::find(Elements.begin(), Elements.end(), E) == Elements.end()) Elements.push_back(E);
    for (const TAbsElement* E : Elements)
      if (E->Globals != nullptr && E == E->Globals->PredefinedTypeRegister.Self) Composite->SelfType = FSelfType;
    for (TAbsElement* E : Elements) LinkNamedAtLocation(E);
  }
  return true;
}

void TExprRecorder::LinkStoredValue() {
  TAbsBaseElement* Base = AsBase(StoredElement);
  if (Base == nullptr || LastExprIndex == 0 || StoredRefIndex < 0 || StoredRefIndex >= Base->RefCount()) return;
  TRefList& Refs = Base->GetRefs();
  TRef Ref;
  Refs.GetRef(StoredRefIndex, Ref);
  Ref.SetValueExprIndex(LastExprIndex);
  Refs.PutRef(StoredRefIndex, Ref);
}

void TExprRecorder::LinkNamedAtLocation(TAbsElement* Element) {
  LinkAtLocation(Element);
  // Self names the method's class, record or object, which holds the
  // references of Self: a test of Self (Self = nil) is a test of those.
  const TAnalysisGlobals* G = Element != nullptr ? Element->Globals : nullptr;
  if (FSelfType != nullptr && G != nullptr && Element == G->PredefinedTypeRegister.Self) LinkAtLocation(FSelfType);
}

void TExprRecorder::LinkAtLocation(TAbsElement* Element) {
  TAbsBaseElement* Base = AsBase(Element);
  if (Base == nullptr || LastExpr == nullptr || Base->RefCount() == 0) return;
  const TLoc At = LastExpr->Loc;
  // A condition is recorded once it is read to its end: the element's
  // references since its first line are its operands, also those on the
  // lines it goes on over (a test P = nil on the second line of it).
  const bool Condition = Kind == ecIfCond || Kind == ecWhileCond || Kind == ecUntilCond;
  TRefList& Refs = Base->GetRefs();
  for (int32_t R = Refs.Count() - 1; R >= 0; --R) {
    const TLoc& L = Refs[R].Loc;
    if (L == At || (Condition && L.ModIdx == At.ModIdx && L.Position > At.Position)) {
      LinkRef(Element, R);
    } else if (L.ModIdx == At.ModIdx && L.Position < At.Position) {
      break;
    }
  }
}

void TExprRecorder::LinkNewestRef(TAbsElement* Element) {
  const TAbsBaseElement* Base = AsBase(Element);
  if (Base != nullptr && Base->RefCount() > 0) LinkRef(Element, Base->RefCount() - 1);
}

void TExprRecorder::LinkRef(TAbsElement* Element, int32_t RefIndex) {
  TAbsBaseElement* Base = AsBase(Element);
  if (Base == nullptr || RefIndex < 0 || RefIndex >= Base->RefCount()) return;
  const int32_t I = LastExprIndex;
  // The indexed element, when this is an index.
  TAbsBaseElement* Indexed = nullptr;
  if (Kind == ecIdx) {
    TAbsElement* Q = FHost.LastElement();
    if (Q == Element) Q = FHost.PrevElement();
    if (Q != Element) Indexed = AsBase(Q);
  }
  TRefList& Refs = Base->GetRefs();
  TRef Ref;
  Refs.GetRef(RefIndex, Ref);
  // A reference reached twice for one expression (as the indexed element and
  // as the first element) names it once.
  if (I == 0 || Ref.ExprIndex1() == I || Ref.ExprIndex2() == I || Ref.ExprIndex3() == I) return;
  if (Ref.ExprIndex1() == 0) {
    Ref.SetExprIndex1(I);
    if (Indexed != nullptr && Indexed->RefCount() > 0) {
      TRef Last = Indexed->GetLastRef();
      if (Last.IsElementFollows() && Last.ExprIndex1() == 0) {
        Last.SetExprIndex1(I);
        Indexed->ReplaceLastRef(Last);
      }
    }
  } else if (Kind == ecAss && Ref.IsSet() && Ref.IsTypecasted()) {
    // A store through a cast: the cast's argument was linked first; what a
    // store names is the value it stores.
    if (Ref.ExprIndex2() == 0) Ref.SetExprIndex2(Ref.ExprIndex1());
    Ref.SetExprIndex1(I);
  } else if (Kind == ecIdx) {
    if (Ref.ExprIndex2() == 0)
      Ref.SetExprIndex2(I);
    else
      Ref.SetExprIndex3(I);
  } else if (Kind == ecToCond) {
    if (Ref.ExprIndex2() == 0)
      Ref.SetExprIndex2(I);
    else if (Ref.ExprIndex3() == 0)
      Ref.SetExprIndex3(I);
  }
  Refs.PutRef(RefIndex, Ref);
}

}  // namespace kiv
