#include "source/PTokBuf.h"

#include <utility>

#include "foundation/Quibrex.TextHash.h"
#include "model/PAnalysisGlobals.h"
#include "source/PKeyword.h"

namespace kiv {

namespace {

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  return S;
}

bool StopsStatement(uint8_t KeywordId) {
  switch (KeywordId) {
    case kwAsm:
    case kwBegin:
    case kwDo:
    case kwElse:
    case kwEnd:
    case kwOf:
    case kwThen:
      return true;
    default:
      return false;
  }
}

}  // namespace

TStatementBuf::TStatementBuf(TAnsiTokenizer& Tokenizer, TStringTable& Names)
    : Tokenizer_(Tokenizer), Names_(Names) {
  Windows_[0] = std::make_unique<TWindow>();
  Windows_[1] = std::make_unique<TWindow>();
  W_ = Windows_[0].get();
  Previous_ = Windows_[1].get();
}

void TStatementBuf::Reset() {
  Count_ = 0;
  Remaining_ = 0;
  W_->Count = 0;
}

void TStatementBuf::Fill() {
  // The window held becomes the previous statement.
  std::swap(W_, Previous_);
  TWindow& W = *W_;
  Count_ = 0;
  Remaining_ = 0;
  AssignPos_ = -1;
  TargetPos_ = -1;
  RightSideNames_.SetCount(0);
  AssignmentMarker_ = 2;
  for (;;) {
    const size_t I = Idx(Count_);
    TToken Kind;
    uint8_t KeywordId;
    Tokenizer_.NextToken(Kind, KeywordId, W.Texts[I]);
    if (Kind == toAssignment) AssignmentMarker_ = 1;
    W.Kinds[I] = Kind;
    W.KeywordIds[I] = KeywordId;
    W.Columns[I] = Tokenizer_.TokenColumn();
    W.Lines[I] = Tokenizer_.Line();
    W.Count = ++Count_;
    if (Count_ == kWindowSize || Kind == toEndOfFile || Kind == toSemicolon || StopsStatement(KeywordId)) break;
  }
  Remaining_ = Count_;
  if (AssignmentMarker_ == 1) FindAssignment();
  Current_ = -1;
  if (CheckDuplicates) RecordDuplicate();
}

void TStatementBuf::FindAssignment() {
  const TWindow& W = *W_;
  for (int32_t I = 0; I < Count_; ++I) {
    if (W.Kinds[Idx(I)] == toAssignment) {
      AssignPos_ = I;
      break;
    }
  }
  if (AssignPos_ < 0) return;
  // The target: the first word before ":=" outside parentheses and brackets.
  int32_t Paren = 0;
  int32_t Brack = 0;
  for (int32_t I = AssignPos_ - 1; I >= 0; --I) {
    const TToken K = W.Kinds[Idx(I)];
    if (K == toRightPar) {
      --Paren;
    } else if (K == toLeftPar) {
      ++Paren;
    } else if (K == toRightBrack) {
      --Brack;
    } else if (K == toLeftBrack) {
      ++Brack;
    } else if (K == toDot) {
      break;
    } else if (K == toSymbol && Paren == 0 && Brack == 0) {
      TargetPos_ = I;
      break;
    }
  }
  // The names on the right side, outside parentheses and brackets; of a
  // dotted chain only the last name.
  Paren = Brack = 0;
  int32_t Dots = 0;
  for (int32_t I = Count_ - 1; I > AssignPos_; --I) {
    switch (W.Kinds[Idx(I)]) {
      case toRightPar: --Paren; break;
      case toLeftPar: ++Paren; break;
      case toRightBrack: --Brack; break;
      case toLeftBrack: ++Brack; break;
      case toDot: ++Dots; break;
      case toDiv:
      case toMultiply:
      case toPlus:
      case toMinus:
      case toLeftChevron:
      case toRightChevron:
        Dots = 0;
        break;
      case toSymbol:
        if (Paren == 0 && Brack == 0 && Dots == 0) RightSideNames_.Add(I);
        break;
      default:
        break;
    }
  }
}

bool TStatementBuf::RepeatsPrevious() const {
  const TWindow& W = *W_;
  const TWindow& P = *Previous_;
  if (Count_ != P.Count || Count_ <= 1 || W.Kinds[Idx(Count_ - 1)] == toEndOfFile) return false;
  for (int32_t I = 0; I < Count_; ++I) {
    const size_t J = Idx(I);
    const TToken K = W.Kinds[J];
    if (K != P.Kinds[J]) return false;
    const bool Same = (K == toAnsiString || K == toUnicodeString) ? W.Texts[J] == P.Texts[J]
                                                                   : SameTextAscii(W.Texts[J], P.Texts[J]);
    if (!Same) return false;
  }
  return true;
}

void TStatementBuf::RecordDuplicate() {
  if (Module == nullptr || !RepeatsPrevious()) return;
  const int32_t FirstLine = W_->Lines[0];
  const std::string LineText = Module->RecordedLineText(FirstLine);
  if (SameTextAscii(TrimBlanks(LineText), "end;")) return;
  if (Module->SuppressionEnabled() &&
      (Module->IsReportSuppressedAt(FirstLine, kDuplicateLinesSection, kDuplicateLinesCheck) ||
       Module->IsReportSuppressedAt(Previous_->Lines[0], kDuplicateLinesSection, kDuplicateLinesCheck)))
    return;
  TDuplicateLine Duplicate;
  Duplicate.ModuleIndex = Module->RecordedModuleIndex();
  Duplicate.Line = FirstLine;
  Module->AddDuplicateLine(Duplicate);
}

void TStatementBuf::NextToken(TToken& Kind, uint8_t& KeywordId, std::string& Text, int32_t& Line) {
  if (Remaining_ == 0) Fill();
  ++Current_;
  --Remaining_;
  const size_t I = Idx(Current_);
  Kind = W_->Kinds[I];
  KeywordId = W_->KeywordIds[I];
  Text = W_->Texts[I];
  Line = W_->Lines[I];
  PreviousLine_ = CurrentLine_;
  CurrentLine_ = Line;
}

void TStatementBuf::CurrentToken(TToken& Kind, uint8_t& KeywordId, std::string& Text, int32_t& Line) const {
  if (Current_ < 0 || Current_ >= Count_) {
    Kind = toNone;
    KeywordId = 0;
    Text.clear();
    Line = CurrentLine_;
    return;
  }
  const size_t I = Idx(Current_);
  Kind = W_->Kinds[I];
  KeywordId = W_->KeywordIds[I];
  Text = W_->Texts[I];
  Line = W_->Lines[I];
}

void TStatementBuf::PeekToken(TToken& Kind, std::string& Text) {
  if (Remaining_ == 0) Fill();
  const size_t I = Idx(Current_ + 1);
  Kind = W_->Kinds[I];
  Text = W_->Texts[I];
}

void TStatementBuf::PeekKind(TToken& Kind, uint8_t& KeywordId) {
  if (Remaining_ == 0) Fill();
  const size_t I = Idx(Current_ + 1);
  Kind = W_->Kinds[I];
  KeywordId = W_->KeywordIds[I];
}

int32_t TStatementBuf::PeekLine() {
  if (Remaining_ == 0) Fill();
  return W_->Lines[Idx(Current_ + 1)];
}

uint8_t TStatementBuf::PeekSubkind() const {
  if (Remaining_ == 0) return 0;
  return W_->KeywordIds[Idx(Current_ + 1)];
}

int32_t TStatementBuf::PeekNameId(TToken& Kind) {
  if (Remaining_ == 0) Fill();
  const size_t I = Idx(Current_ + 1);
  Kind = W_->Kinds[I];
  const std::string& Text = W_->Texts[I];
  LowerText_.assign(Text);
  for (char& C : LowerText_)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + ('a' - 'A'));
  return Names_.Add(LowerText_);
}

void TStatementBuf::LookAhead(int32_t N, TToken& Kind, std::string& Text) const {
  const int32_t I = Current_ + N + 1;
  if (N >= 0 && Remaining_ > N && W_->Kinds[Idx(I)] != toEndOfFile) {
    Kind = W_->Kinds[Idx(I)];
    Text = W_->Texts[Idx(I)];
    return;
  }
  Kind = toNone;
  Text.clear();
}

void TStatementBuf::SkipTo(int32_t Index) {
  while (Current_ < Index && Remaining_ > 0) {
    ++Current_;
    --Remaining_;
    PreviousLine_ = CurrentLine_;
    CurrentLine_ = W_->Lines[Idx(Current_)];
  }
}

bool TStatementBuf::SkipToImplementation() {
  for (;;) {
    if (Remaining_ == 0) {
      Fill();
      if (Count_ == 0) return false;
    }
    ++Current_;
    --Remaining_;
    const size_t I = Idx(Current_);
    PreviousLine_ = CurrentLine_;
    CurrentLine_ = W_->Lines[I];
    if (W_->KeywordIds[I] == kwImplementation) return true;
    if (W_->Kinds[I] == toEndOfFile) return false;
  }
}

bool TStatementBuf::IsAssignmentTarget() const {
  if (TargetPos_ < 0 || Current_ < 0) return false;
  int32_t J = Current_ < Count_ ? Current_ : Count_ - 1;
  while (J >= 0 && W_->Kinds[Idx(J)] != toSymbol) --J;
  if (J != TargetPos_) return false;
  // Not dereferenced; a target that ends the window counts as such.
  return J + 1 >= Count_ || W_->Kinds[Idx(J + 1)] != toCaret;
}

bool TStatementBuf::FollowsCloseParen() const {
  for (int32_t I = (Current_ <= Count_ ? Current_ : Count_) - 1; I >= 0; --I) {
    const TToken K = W_->Kinds[Idx(I)];
    if (K == toRightPar) return true;
    if (K == toSymbol) return false;
  }
  return false;
}

int32_t TStatementBuf::CountCallArguments() {
  if (Current_ < 0) {
    // The call begins at the window's first token, which counts as delivered.
    Current_ = 0;
    if (Remaining_ > 0) --Remaining_;
  }
  const TWindow& W = *W_;
  int32_t Paren = 0;
  int32_t Brack = 0;
  int32_t Chev = 0;
  int32_t Args = 0;
  for (int32_t I = Current_; I < Count_; ++I) {
    switch (W.Kinds[Idx(I)]) {
      case toLeftPar:
        if (Paren == 0 && Brack == 0 && Chev == 0 && I + 1 < Count_ && W.Kinds[Idx(I + 1)] != toRightPar) ++Args;
        ++Paren;
        break;
      case toComma:
        if (Paren == 0) return 0;
        if (Paren == 1 && Brack == 0 && Chev == 0) ++Args;
        break;
      case toRightPar:
        if (Paren > 0 && --Paren == 0) return Args;
        break;
      case toCaret:
      case toDot:
        if (I == Current_ || I == Current_ + 1) return 0;
        break;
      case toDiv:
      case toMultiply:
      case toPlus:
      case toMinus:
        if (Paren == 0) return 0;
        break;
      case toSymbol:
        if (W.KeywordIds[Idx(I)] != 0 && Args == 0) return 0;
        break;
      case toLeftBrack: ++Brack; break;
      case toRightBrack: --Brack; break;
      case toLeftChevron: ++Chev; break;
      case toRightChevron: --Chev; break;
      default: break;
    }
  }
  return Args;
}

int32_t TStatementBuf::CountGenericParams() const {
  const TWindow& W = *W_;
  int32_t Start;
  if (Current_ + 1 < Count_ && W.Kinds[Idx(Current_ + 1)] == toLeftChevron)
    Start = Current_ + 1;
  else if (Current_ >= 0 && Current_ < Count_ && W.Kinds[Idx(Current_)] == toLeftChevron)
    Start = Current_;
  else
    return 0;
  int32_t Depth = 1;
  int32_t Result = 1;
  for (int32_t I = Start + 1; I < Count_; ++I) {
    switch (W.Kinds[Idx(I)]) {
      case toSemicolon:
        if (Depth == 1) ++Result;
        break;
      case toComma:
        if (Depth == 1 && I + 1 < Count_) {
          const uint8_t Next = W.KeywordIds[Idx(I + 1)];
          if (Next != kwClass && Next != kwConstructor && Next != kwRecord) ++Result;
        }
        break;
      case toLeftChevron:
        ++Depth;
        break;
      case toRightChevron:
        if (Depth == 1) return Result;
        --Depth;
        break;
      default:
        break;
    }
  }
  return Result;
}

bool TStatementBuf::IsGenericArgList(int32_t& Arity, bool SkipOne) const {
  Arity = 1;
  const int32_t Start = Current_ + (SkipOne ? 2 : 1);
  int32_t Depth = 0;
  for (int32_t I = Start; I < Count_; ++I) {
    switch (W_->Kinds[Idx(I)]) {
      case toSymbol:
      case toDot:
        break;
      case toComma:
        if (Depth == 0) ++Arity;
        break;
      case toLeftChevron:
        ++Depth;
        break;
      case toRightChevron:
        if (Depth == 0) return I != Start;
        --Depth;
        break;
      default:
        return false;
    }
  }
  return false;
}

bool TStatementBuf::FindGenericCloseBeforeDot(int32_t& Index) const {
  int32_t Depth = 1;
  for (int32_t I = Current_ + 1; I < Count_; ++I) {
    const TToken K = W_->Kinds[Idx(I)];
    if (K == toLeftChevron) {
      ++Depth;
    } else if (K == toRightChevron) {
      if (Depth > 1) {
        --Depth;
        continue;
      }
      if (I + 1 < Count_ && W_->Kinds[Idx(I + 1)] == toDot) {
        Index = I;
        return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace kiv
