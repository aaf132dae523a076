// The checks that read only an expression's token kinds, over token
// strings the parser would hardly give as well as the usual ones.
#include "analysis/checks/Expressions.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

// Feeds short token strings to the expression store, runs the token checks over the expression
// they make and compares the comments filed with the expected ones. Composite records the tokens
// and then closes them into one expression; a check files its comments into the lists taken from
// the store, and Texts reads them back from that store by comment kind. Comments pile up in the
// store, so each case builds a run of its own.
struct TCheckRun : kivtest::TTestModel {
  TExprManager& Store = InstallExprManager(G);

  TExpression& Composite(std::initializer_list<std::string_view> Tokens, uint8_t Ctx = ecIfCond) {
    for (std::string_view T : Tokens) Store.RecordToken(T);
    TBaseExpression* E = Store.AddExpression(TLoc{0, 9}, Ctx, -1, nullptr, true);
    EXPECT_TRUE(IsCompositeExpression(E));
    // The downcast relies on the tokens having made a composite expression, which the expectation
    // above checks.
    return static_cast<TExpression&>(*E);
  }
  // The texts of the comments of a kind, in the order they were filed.
  std::vector<std::string> Texts(uint8_t Kind) const {
    std::vector<std::string> Out;
    for (const TExprComment& C : Store.GetComments().ListOfKind(Kind)->Snapshot()) Out.push_back(C.Text);
    return Out;
  }
};

struct TTokenCase {
  std::initializer_list<std::string_view> Tokens;
  bool Comment;
};

// Puts a space after every token, the last one included: "a", "+" gives "a + ". Used to name the
// failing case.
std::string Joined(std::initializer_list<std::string_view> Tokens) {
  std::string S;
  for (std::string_view T : Tokens) (S += T) += ' ';
  return S;
}

TEST(ExprTokenChecks, RedundantParentheses) {
  const TTokenCase Cases[] = {
      {{"(", "a", ">", "b", ")"}, true},
      {{"(", "a", ")", "+", "b"}, true},
      {{"(", "(", "a", "+", "b", ")", ")"}, true},
      {{"a", "+", "(", "b", "+", "c", ")", "+", "d"}, true},  // the same level on both sides
      {{"a", "*", "(", "b", "+", "c", ")"}, false},
      {{"(", "a", "+", "b", ")", "*", "c"}, false},
      {{"sqrt", "(", "a", "+", "b", ")"}, false},
      {{"string", "(", "p", ")"}, false},
      // Unbalanced or stray parentheses end the search quietly.
      {{"(", "a", "+", "b"}, false},
      {{")", "a", "("}, false},
      {{"(", "(", "("}, false},
  };
  for (const TTokenCase& C : Cases) {
    TCheckRun R;
    TExprCommentLists Lists = R.Store.GetComments();
    CheckRedundantParentheses(R.Composite(C.Tokens), Lists);
    // The count is exact: "( ( a + b ) )" has one pair inside another and still gets a single
    // comment.
    EXPECT_EQ(R.Texts(kRedu19.CommentKind).size(), C.Comment ? 1u : 0u) << Joined(C.Tokens);
  }
}

TEST(ExprTokenChecks, MixedPrecedenceNamesBothOperators) {
  struct TCase {
    std::initializer_list<std::string_view> Tokens;
    // The tighter operator is named first whatever the order in the source: "a + b * c" gives "*"
    // and then "+". An empty list means that no comment may be filed.
    std::vector<std::string> Texts;
  } Cases[] = {
      {{"a", "+", "b", "*", "c"}, {"Mixing \"*\" and \"+\""}},
      {{"a", "and", "b", "or", "c"}, {"Mixing \"and\" and \"or\""}},
      {{"a", "=", "-", "b", "*", "c", "+", "d"}, {"Mixing \"*\" and \"+\""}},
      {{"a", "+", "(", "b", "*", "c", ")"}, {}},
      {{"-", "a", "*", "b"}, {}},
      {{"a", "*", "b", "div", "c", "mod", "d"}, {}},
      // A comma or a comparison starts afresh.
      {{"a", "+", "b", ",", "c", "*", "d"}, {}},
      {{"a", "+", "b", "<", "c", "*", "d"}, {}},
      {{"(", "(", "a", "+"}, {}},
      {{")", ")", "+", "*", "*"}, {}},
  };
  for (const auto& C : Cases) {
    TCheckRun R;
    TExprCommentLists Lists = R.Store.GetComments();
    CheckMixedPrecedence(R.Composite(C.Tokens), Lists);
    EXPECT_EQ(R.Texts(kWarn58.CommentKind), C.Texts) << Joined(C.Tokens);
  }
}

TEST(ExprTokenChecks, OptionBitsChooseTheChecks) {
  struct TCase {
    int Bits;
    std::vector<size_t> Counts;  // comments of kinds 5 and 7
  } Cases[] = {
      {0, {0, 0}},
      {kRedu19.Bit, {1, 0}},
      {kWarn58.Bit, {0, 1}},
      {kRedu19.Bit | kWarn58.Bit, {1, 1}},
  };
  for (const TCase& C : Cases) {
    TCheckRun R;
    R.Store.SetOptions(C.Bits);
    TExprCommentLists Lists = R.Store.GetComments();
    // One expression gives both checks something to report: the parentheses around the lone a for
    // kRedu19, "+" beside "*" for kWarn58. The option bits alone therefore decide the counts, down
    // to none for 0.
    TExpression& E = R.Composite({"(", "a", ")", "+", "b", "*", "c"});
    RunChecks(E, static_cast<int32_t>(E.Id), Lists, nullptr, R.Store);
    EXPECT_EQ((std::vector<size_t>{R.Texts(kRedu19.CommentKind).size(), R.Texts(kWarn58.CommentKind).size()}),
              C.Counts)
        << C.Bits;
  }
}

}  // namespace
}  // namespace kiv
