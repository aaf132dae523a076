#pragma once
// The table of checks: one row per check code, the one place that says what
// a check is. A row holds the code, the title (the text of an element
// finding and of the options dialog's item), the help context, the checker
// that walks the check, the shared work the check needs from the run, the
// expression option bit that has the parse phase do the check's work, the
// kinds of element the check visits and, for an expression check, the kind
// of comment it files.
//
// Visits: the element and form checkers hand a check only the elements of
// these kinds; the check's own gate then holds the finer conditions (a
// whole-project run, known arguments, a class method ...). The kinds are
// the model's element classes, one bit each. A Visits narrower than what
// a gate accepts would drop findings without a word, so a test walks rich
// projects and holds that every element a gate accepts is of a kind its
// row visits. The form checker's rows visit form objects; the rows of the
// checkers that walk no elements (code structures, expression comments,
// statements per line) and the row of no check visit nothing.
//
// Everything else is derived from the rows: the identity numbers of a code
// (section, group, kind, number, category) from its family, the catalogue
// of reports and the options dialog (title order, CheckCatalogue), the order
// in which each checker tries its checks (the order of its rows here) and
// the expression options of a run. The family files of this folder bind
// their judging functions to codes; they say nothing of titles, order or
// needs.
//
// Invariants, held at compile time (CheckTable.cpp):
// - every code of the seven families' ranges has exactly one row;
// - the expression option bits 0 .. n-1 each belong to exactly one row;
// - the expression comments are needed by the expression checker's rows
//   only, the form work lists by the form checker's only, and no row of
//   the element or form checker is whole-project-only;
// - every row of the element checker visits some kind, the form checker's
//   rows visit form objects only and every other row visits nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

// The checker that walks a check; None for a code that no check reports.
enum class TChecker : uint8_t { Elements, FormObjects, CodeStructures, Expressions, StatementsPerLine, None };
inline constexpr int kCheckerCount = 5;

// The shared work of a run that a check declares it reads; the run makes
// it once, and a check's context hands out only what the check declared.
using TCheckNeeds = uint8_t;
// The usage of elements along the code paths of their routines.
inline constexpr TCheckNeeds cnUsagePaths = 1;
// The comment lists the expression pass fills.
inline constexpr TCheckNeeds cnExprComments = 2;
// The form checker's selections of the run's form objects.
inline constexpr TCheckNeeds cnFormWorkLists = 4;
// The lists of the whole project: the check runs only in a whole-project
// run, never in a module or quick run.
inline constexpr TCheckNeeds cnWholeProject = 8;
// The expressions the parse records, read by a check that has no
// expression option bit of its own: the run has the parse record them
// whenever such a check is enabled (kExprBitRecordOnly), as it does for
// any check that has a bit.
inline constexpr TCheckNeeds cnExpressions = 16;
// The names of the objects the project's form files declare, by module.
inline constexpr TCheckNeeds cnFormObjectNames = 32;

// The expression option bit that only has the parse record expressions:
// it belongs to no check's row and asks for no check's work.
inline constexpr int kExprBitRecordOnly = 30;

// The kinds of element a check visits: one bit per element class of the
// model, in the order of TElemClass (CheckRegistry.cpp holds the two in
// step and maps an element to its kind).
using TVisits = uint32_t;
inline constexpr TVisits vkFormObject = 1u << 0;
inline constexpr TVisits vkModule = 1u << 1;
inline constexpr TVisits vkLabel = 1u << 2;
inline constexpr TVisits vkType = 1u << 3;
inline constexpr TVisits vkVariable = 1u << 4;
inline constexpr TVisits vkFieldInstance = 1u << 5;
inline constexpr TVisits vkPropertyInstance = 1u << 6;
inline constexpr TVisits vkField = 1u << 7;
inline constexpr TVisits vkProperty = 1u << 8;
inline constexpr TVisits vkParameter = 1u << 9;
inline constexpr TVisits vkConstant = 1u << 10;
inline constexpr TVisits vkModuleBlock = 1u << 11;
inline constexpr TVisits vkProcedure = 1u << 12;
inline constexpr TVisits vkMethodProcedure = 1u << 13;
inline constexpr TVisits vkFunction = 1u << 14;
inline constexpr TVisits vkMethodFunction = 1u << 15;
inline constexpr TVisits vkOperator = 1u << 16;
inline constexpr TVisits vkConstructor = 1u << 17;
inline constexpr TVisits vkDestructor = 1u << 18;
// The model's branches of classes.
// Variables, the instances of fields and properties, fields, properties,
// parameters and constants (TAbsElement::IsPascalVariable).
inline constexpr TVisits vkAnyVariable = vkVariable | vkFieldInstance | vkPropertyInstance | vkField | vkProperty |
                                         vkParameter | vkConstant;
// The declared ones among them: no instance of a field or property.
inline constexpr TVisits vkDeclaredVariable = vkAnyVariable & ~(vkFieldInstance | vkPropertyInstance);
// Everything with a type (IsTypedElement).
inline constexpr TVisits vkTyped = vkType | vkAnyVariable;
// The methods (IsMethod).
inline constexpr TVisits vkMethod = vkMethodProcedure | vkMethodFunction | vkOperator | vkConstructor | vkDestructor;
// The routines, the module's main block too (IsSubprog).
inline constexpr TVisits vkRoutine = vkModuleBlock | vkProcedure | vkFunction | vkMethod;
// What can hold an object of its own: variables, fields, their instances
// and constants; parameters and properties hold none of their own.
inline constexpr TVisits vkObjectHolder = vkAnyVariable & ~(vkParameter | vkProperty);
// The functions with a result the caller may ignore (IsFunctionOrOperator).
inline constexpr TVisits vkFunctionOrOperator = vkFunction | vkMethodFunction | vkOperator;
// Every element of the source (IsBaseElement): no module, no form object.
inline constexpr TVisits vkBase = vkLabel | vkTyped | vkRoutine;
inline constexpr TVisits vkAnyElement = vkFormObject | vkModule | vkBase;

struct TCheckRow {
  std::string_view Code;   // "STWA4"
  std::string_view Title;  // before the user's subprogram word
  int32_t HelpContext;     // 0: no help topic
  TChecker Checker;
  TCheckNeeds Needs;
  int8_t ExprBit;  // the expression option bit; -1 when the check has none
  TVisits Visits = 0;  // the kinds of element the checker hands the check
  // The expression checker's rows: the kind of the comments the check files
  // (1 .. 7, one kind per row), and whether their text carries its own
  // quote marks.
  uint8_t CommentKind = 0;
  bool TextQuoted = false;
};

// Each checker's rows stand in the order in which it tries them.
inline constexpr TCheckRow kCheckTable[] = {
    // The element checker: the alerts, then the reductions, optimizations and conventions.
    {"STWA1", "Property access in read/write methods", 1480, TChecker::Elements, 0, -1, vkProperty},
    {"STWA3", "Subprogram calls itself unconditionally", 1500, TChecker::Elements, 0, -1, vkRoutine & ~(vkConstructor | vkDestructor)},
    {"STWA4", "Index error", 2661, TChecker::Elements, cnUsagePaths, 0, vkTyped},
    {"STWA5", "Possible bad pointer usage", 2662, TChecker::Elements, cnUsagePaths, 1, vkTyped},
    {"STWA6", "Possible bad typecast (for objects: consider using \"as\")", 2663, TChecker::Elements, cnUsagePaths | cnExpressions, -1, vkVariable},
    {"STWA8", "Bad parameter usage (same identifier passed for different parameters)", 2683, TChecker::Elements, 0, -1, vkVariable},
    {"STWA9", "Generic interface has GUID", 2684, TChecker::Elements, 0, -1, vkType},
    {"STWA10", "Interface lacks GUID", 2700, TChecker::Elements, 0, -1, vkType},
    {"WARN1", "Interfaced identifiers that are used, but not outside of unit", 1510, TChecker::Elements, 0, -1, vkBase},
    {"WARN2", "Interfaced class identifiers that are public/published, but not used outside of unit", 1520, TChecker::Elements, 0, -1, vkBase},
    {"WARN3", "Variables that are referenced, but never set", 1530, TChecker::Elements, cnUsagePaths, 3, vkVariable},
    {"WARN4", "Variables that are referenced, but possibly never set (ref/set by unknown subprograms)", 1540, TChecker::Elements, cnUsagePaths, 4, vkVariable},
    {"WARN5", "Variables that are set, but never referenced", 1550, TChecker::Elements, cnUsagePaths, 5, vkVariable},
    {"WARN6", "Variables that are set, but possibly never referenced (ref/set by unknown subprograms)", 1560, TChecker::Elements, 0, -1, vkVariable},
    {"WARN7", "Local variables that are referenced before they are set", 1570, TChecker::Elements, cnUsagePaths, 6, vkVariable},
    {"WARN8", "Local variables that may be referenced by unknown subprogram before they are set", 1580, TChecker::Elements, cnUsagePaths, 7, vkVariable},
    {"WARN9", "Var parameters that are used, but never set", 1590, TChecker::Elements, cnUsagePaths, -1, vkParameter},
    {"WARN10", "Var parameters that are used, but possibly never set (ref/set by unknown subprograms)", 1600, TChecker::Elements, cnUsagePaths, -1, vkParameter},
    {"WARN11", "Value parameters that are set", 1610, TChecker::Elements, 0, -1, vkParameter},
    {"WARN12", "Value parameters that are possibly set (ref/set by unknown subprogram)", 1620, TChecker::Elements, 0, -1, vkParameter},
    {"WARN13", "Interfaces passed as parameters without \"const\" directive", 1630, TChecker::Elements, 0, -1, vkParameter},
    {"WARN14", "Variables with absolute directive", 1640, TChecker::Elements, 0, -1, vkAnyVariable},
    {"WARN15", "Constructors/destructors without calls to inherited", 1650, TChecker::Elements, 0, -1, vkRoutine},
    {"WARN16", "Destructors without override directive", 1660, TChecker::Elements, 0, -1, vkDestructor},
    {"WARN17", "Classes with more than one destructor", 1670, TChecker::Elements, 0, -1, vkType},
    {"WARN18", "Function result not set", 1680, TChecker::Elements, cnUsagePaths, 8, vkFunctionOrOperator},
    {"WARN19", "Recursive subprograms", 1690, TChecker::Elements, 0, -1, vkRoutine},
    {"WARN22", "Dangerous Label-locations inside for-loops", 1720, TChecker::Elements, 0, -1, vkLabel},
    {"WARN23", "Dangerous Label-locations inside repeat/while-loops", 1730, TChecker::Elements, 0, -1, vkLabel},
    {"WARN25", "Bad thread-local variables", 1750, TChecker::Elements, 0, -1, vkVariable},
    {"WARN39", "Classes without overrides of abstract methods", 1880, TChecker::Elements, 0, -1, vkMethodProcedure | vkMethodFunction},
    {"WARN62", "Possible orphan event handler", 2687, TChecker::Elements, 0, -1, vkMethodProcedure},
    {"WARN43", "Non-public constructors/destructors", 1930, TChecker::Elements, 0, -1, vkConstructor | vkDestructor},
    {"WARN44", "Functions called as procedures", 1940, TChecker::Elements, 0, -1, vkFunction},
    {"WARN45", "Mismatch property read/write specifiers", 1950, TChecker::Elements, 0, -1, vkProperty},
    {"WARN46", "Local variables that are set but not later used", 1960, TChecker::Elements, cnUsagePaths, 11, vkAnyVariable & ~(vkParameter | vkProperty)},
    {"WARN49", "Redeclared identifiers from System unit", 1990, TChecker::Elements, 0, -1, vkAnyElement},
    {"WARN50", "Identifier with same name as keyword/directive", 2000, TChecker::Elements, 0, -1, vkAnyElement},
    {"WARN51", "Out parameter is read before set, or never set", 2010, TChecker::Elements, cnUsagePaths, 12, vkParameter},
    {"WARN52", "Possible bad assignment", 2020, TChecker::Elements, 0, 13, vkDeclaredVariable},
    {"WARN53", "Mixing interface variables and objects", 2664, TChecker::Elements, 0, -1, vkDeclaredVariable},
    {"WARN54", "Set before passed as out parameter", 2665, TChecker::Elements, cnUsagePaths, 14, vkDeclaredVariable},
    {"WARN61", "Assigned to itself", 2681, TChecker::Elements, 0, 18, vkDeclaredVariable},
    {"WARN63", "Mismatch parameter value (32/64-bits)", 2690, TChecker::Elements, cnExpressions, -1, vkDeclaredVariable},
    {"WARN55", "Redeclares ancestor member, or method in helped class/record", 2666, TChecker::Elements, 0, -1, vkField | vkFieldInstance | vkProperty | vkPropertyInstance | vkMethod},
    {"WARN56", "Parameter to FreeAndNil is not an object", 2667, TChecker::Elements, 0, -1, vkBase},
    {"MEMO1", "Local objects with unprotected calls to Free", 2640, TChecker::Elements, 0, -1, vkObjectHolder},
    {"MEMO2", "Non-local objects with unprotected calls to Free", 2641, TChecker::Elements, 0, -1, vkObjectHolder},
    {"MEMO3", "Objects created in try-structure", 2642, TChecker::Elements, 0, -1, vkObjectHolder},
    {"MEMO4", "Unbalanced Create/Free", 2643, TChecker::Elements, cnUsagePaths, 25, vkObjectHolder},
    {"MEMO5", "Local objects that are created more than once without being freed in-between", 2644, TChecker::Elements, cnUsagePaths, 26, vkObjectHolder},
    {"MEMO6", "Local objects that are referenced before being created", 2645, TChecker::Elements, cnUsagePaths, 27, vkObjectHolder},
    {"MEMO7", "Local objects that are referenced after being freed", 2646, TChecker::Elements, cnUsagePaths, 28, vkObjectHolder},
    {"REDU1", "Identifiers never used", 2040, TChecker::Elements, cnExpressions, -1, vkBase},
    {"REDU2", "Local identifiers only used at a lower scope", 2050, TChecker::Elements, cnUsagePaths, -1, vkBase},
    {"REDU3", "Local identifiers only used at a lower scope, but in more than one subprogram", 2060, TChecker::Elements, 0, -1, vkBase},
    {"REDU4", "Local identifiers that are set and referenced once", 2070, TChecker::Elements, cnExpressions, -1, vkAnyVariable & ~(vkParameter | vkProperty)},
    {"REDU5", "Local identifiers that possibly are set and referenced once", 2080, TChecker::Elements, cnExpressions, -1, vkAnyVariable & ~vkParameter},
    {"REDU6", "Local identifiers that are set more than once without referencing in-between", 2090, TChecker::Elements, cnUsagePaths, 19, vkDeclaredVariable},
    {"REDU7", "Local identifiers that possibly are set more than once without referencing in-between", 2100, TChecker::Elements, cnUsagePaths, 20, vkDeclaredVariable},
    {"REDU8", "Class fields that are zero-initialized in constructor", 2110, TChecker::Elements, 0, -1, vkField},
    {"REDU9", "Class fields that possibly are zero-initialized in constructor", 2120, TChecker::Elements, 0, -1, vkField},
    {"REDU10", "Local long strings that are initialized to empty string", 2130, TChecker::Elements, 0, -1, vkAnyVariable & ~(vkParameter | vkProperty)},
    {"REDU11", "Local long strings that possibly are initialized to empty strings", 2140, TChecker::Elements, 0, -1, vkAnyVariable & ~(vkParameter | vkProperty)},
    {"REDU12", "Functions called only as procedures (result ignored)", 2150, TChecker::Elements, 0, -1, vkFunctionOrOperator},
    {"REDU13", "Functions/procedures (methods excluded) only called once", 2160, TChecker::Elements, 0, -1, vkProcedure | vkFunction},
    {"REDU14", "Methods only called once from other method of the same class", 2170, TChecker::Elements, 0, -1, vkMethodProcedure | vkMethodFunction},
    {"REDU16", "Boolean assignment can be shortened", 2190, TChecker::Elements, 0, -1, vkAnyVariable},
    {"REDU17", "Fields only used in single method", 2200, TChecker::Elements, cnUsagePaths, -1, vkField},
    {"REDU18", "Consider using interface type", 2671, TChecker::Elements, 0, -1, vkAnyElement},
    {"REDU23", "Typecasts that possibly can be omitted", 2676, TChecker::Elements, 0, -1, vkAnyVariable},
    {"REDU24", "Local identifiers never used", 2685, TChecker::Elements, 0, -1, vkBase & ~vkParameter},
    {"OPTI1", "Missing \"const\" for unmodified string parameter", 2220, TChecker::Elements, 0, -1, vkParameter},
    {"OPTI2", "Missing \"const\" for unmodified record parameter", 2230, TChecker::Elements, 0, -1, vkParameter},
    {"OPTI3", "Missing \"const\" for unmodified array parameter", 2240, TChecker::Elements, 0, -1, vkParameter},
    {"OPTI4", "Array properties that are referenced/set within methods", 2250, TChecker::Elements, 0, -1, vkProperty},
    {"OPTI5", "Virtual methods (procedures/functions) that are not overridden", 2260, TChecker::Elements, 0, -1, vkRoutine},
    {"OPTI6", "Local subprograms with references to outer local variables", 2270, TChecker::Elements, 0, -1, vkRoutine},
    {"OPTI7", "Subprograms with local subprograms", 2280, TChecker::Elements, 0, -1, vkRoutine},
    {"OPTI8", "Parameter is \"var\", can be changed to \"out\"", 2290, TChecker::Elements, cnUsagePaths, 29, vkParameter},
    {"OPTI9", "Inlined subprograms not inlined because not yet implemented", 2679, TChecker::Elements, 0, -1, vkRoutine},
    {"OPTI10", "Managed local variable can be declared inline", 2688, TChecker::Elements, 0, -1, vkVariable},
    {"OPTI11", "Managed local variable is inlined in loop", 2689, TChecker::Elements, 0, -1, vkVariable},
    {"CONV1", "Ordinary types that do not start with \"T\"", 2310, TChecker::Elements, 0, -1, vkType},
    {"CONV2", "Exception types that do not start with \"E\"", 2320, TChecker::Elements, 0, -1, vkType},
    {"CONV3", "Pointer types that do not start with \"P\"", 2330, TChecker::Elements, 0, -1, vkType},
    {"CONV4", "Interface types that do not start with \"I\"", 2340, TChecker::Elements, 0, -1, vkType},
    {"CONV5", "Class fields that are not declared in the private section", 2350, TChecker::Elements, 0, -1, vkField},
    {"CONV6", "Class fields that are exposed by properties (read/write) but do not start with \"F\"", 2360, TChecker::Elements, 0, -1, vkProperty},
    {"CONV7", "Properties to method pointers that do not start with \"On/Before/After\"", 2370, TChecker::Elements, 0, -1, vkProperty},
    {"CONV8", "Functions that are exposed by properties (read) but do not start with \"Get\"", 2380, TChecker::Elements, 0, -1, vkProperty},
    {"CONV9", "Procedures that are exposed by properties (write) but do not start with \"Set\"", 2390, TChecker::Elements, 0, -1, vkProperty},
    {"CONV10", "Classes that have visible constructors with bad names", 2400, TChecker::Elements, 0, -1, vkConstructor},
    {"CONV11", "Classes that have visible destructors with bad names", 2410, TChecker::Elements, 0, -1, vkDestructor},
    {"CONV12", "Identifiers that have unsuitable names", 2420, TChecker::Elements, 0, -1, vkAnyElement & ~vkFieldInstance},
    {"CONV14", "Property access methods that are not private/protected", 2440, TChecker::Elements, 0, -1, vkProperty},
    {"CONV15", "Hard to read identifier names", 2450, TChecker::Elements, 0, -1, vkAnyElement & ~vkFieldInstance},
    {"CONV16", "Label usage", 2460, TChecker::Elements, 0, -1, vkLabel},
    {"CONV17", "Bad class visibility order", 2470, TChecker::Elements, 0, -1, vkType},
    {"CONV18", "Identifiers with numerals", 2480, TChecker::Elements, 0, -1, vkAnyElement & ~vkFieldInstance},
    {"CONV19", "Local identifiers that \"shadow\" outer scope identifiers", 2490, TChecker::Elements, 0, -1, vkBase & ~(vkFieldInstance | vkPropertyInstance)},
    {"CONV20", "Local identifiers that \"shadow\" class members", 2500, TChecker::Elements, 0, -1, vkBase & ~(vkFieldInstance | vkPropertyInstance)},
    {"CONV21", "Class/member name collision", 2510, TChecker::Elements, 0, -1, vkBase & ~(vkFieldInstance | vkPropertyInstance)},
    {"CONV22", "Class fields that are not declared in the private/protected sections", 2520, TChecker::Elements, 0, -1, vkField},
    {"CONV23", "Class fields that do not start with \"F\"", 2521, TChecker::Elements, cnFormObjectNames, -1, vkField},
    {"CONV24", "Value parameters that do not start with selected prefix", 2522, TChecker::Elements, 0, -1, vkParameter},
    {"CONV25", "Const parameters that do not start with selected prefix", 2523, TChecker::Elements, 0, -1, vkParameter},
    {"CONV26", "Out parameters that do not start with selected prefix", 2524, TChecker::Elements, 0, -1, vkParameter},
    {"CONV27", "Var parameters that do not start with selected prefix", 2525, TChecker::Elements, 0, -1, vkParameter},
    {"CONV28", "Old-style function result variable", 2526, TChecker::Elements, 0, -1, vkFunctionOrOperator},
    {"CONV30", "Private can be changed to strict private", 2527, TChecker::Elements, 0, -1, vkBase & ~vkFieldInstance},
    {"CONV31", "Protected can be changed to strict protected", 2528, TChecker::Elements, 0, -1, vkBase & ~vkFieldInstance},
    // The form checker.
    {"COWA1", "Controls that overlap visually", 2647, TChecker::FormObjects, 0, -1, vkFormObject},
    {"COWA2", "Labels with Caption-property that does not end in \":\"", 2648, TChecker::FormObjects, 0, -1, vkFormObject},
    {"COWA3", "Conflicting accelerators", 2649, TChecker::FormObjects, cnFormWorkLists, -1, vkFormObject},
    {"COWA4", "Labels (or static texts) that have accelerators but FocusControl is not set", 2650, TChecker::FormObjects, cnFormWorkLists, -1, vkFormObject},
    {"COWA5", "Conflicting shortcuts", 2651, TChecker::FormObjects, 0, -1, vkFormObject},
    {"COWA6", "Buttons/menuitems with OnClick-event that is unassigned", 2652, TChecker::FormObjects, cnFormWorkLists, -1, vkFormObject},
    {"COWA7", "Menu items that have HelpContext=0", 2653, TChecker::FormObjects, cnFormWorkLists, -1, vkFormObject},
    {"COWA8", "Hint is not activated", 2654, TChecker::FormObjects, 0, -1, vkFormObject},
    // The checker over the collected structures and location lists.
    {"STWA2", "Ambiguous unit references", 1490, TChecker::CodeStructures, cnWholeProject, -1},
    {"STWA7", "For-loop with possible bad condition", 2682, TChecker::CodeStructures, 0, 2},
    {"STWA11", "Duplicated GUID", 2701, TChecker::CodeStructures, 0, -1},
    {"STWA12", "Equal if-then and if-else statements", 2702, TChecker::CodeStructures, 0, -1},
    {"WARN20", "Dangerous Exit-statements", 1700, TChecker::CodeStructures, 0, -1},
    {"WARN21", "Dangerous Raise", 1710, TChecker::CodeStructures, 0, -1},
    {"WARN24", "Possible bad object creation", 1740, TChecker::CodeStructures, 0, -1},
    {"WARN26", "Instance created of class with abstract methods", 1760, TChecker::CodeStructures, 0, -1},
    {"WARN27", "Empty begin/end-blocks", 1770, TChecker::CodeStructures, 0, -1},
    {"WARN28", "Empty case labels", 1780, TChecker::CodeStructures, 0, -1},
    {"WARN29", "Short-circuited for-statements", 1790, TChecker::CodeStructures, 0, -1},
    {"WARN30", "Short-circuited if/case-statements", 1800, TChecker::CodeStructures, 0, -1},
    {"WARN31", "Short-circuited on-statements", 1810, TChecker::CodeStructures, 0, -1},
    {"WARN32", "Short-circuited repeat-statements", 1820, TChecker::CodeStructures, 0, -1},
    {"WARN33", "Short-circuited while-statements", 1830, TChecker::CodeStructures, 0, -1},
    {"WARN34", "Empty except-block", 1840, TChecker::CodeStructures, 0, -1},
    {"WARN35", "Empty finally-block", 1850, TChecker::CodeStructures, 0, -1},
    {"WARN36", "Forward directive in interface", 1860, TChecker::CodeStructures, 0, -1},
    {"WARN37", "Empty subprogram parameter list", 1870, TChecker::CodeStructures, 0, -1},
    {"WARN38", "Ambiguous references in with-blocks", 1880, TChecker::CodeStructures, 0, -1},
    {"WARN40", "Local for-loop variables read after loop", 1900, TChecker::CodeStructures, cnUsagePaths, 9},
    {"WARN41", "Local for-loop variables possibly read after loop", 1900, TChecker::CodeStructures, cnUsagePaths, 10},
    {"WARN42", "For-loop variables not used in loop", 1920, TChecker::CodeStructures, 0, -1},
    {"WARN47", "Duplicate lines", 1970, TChecker::CodeStructures, 0, -1},
    {"WARN48", "Duplicate class types in except-block", 1980, TChecker::CodeStructures, 0, -1},
    {"WARN57", "Enumerated constant missing in case structure", 2668, TChecker::CodeStructures, cnExpressions, -1},
    {"REDU15", "Unneeded boolean comparisons", 2180, TChecker::CodeStructures, 0, -1},
    {"CONV13", "Multiple with-variables", 2430, TChecker::CodeStructures, 0, -1},
    {"CONV29", "With statements", 2431, TChecker::CodeStructures, 0, -1},
    // The checker over the expression comments: no elements visited, the comment kind, quoted text.
    {"REDU19", "Redundant parentheses", 2672, TChecker::Expressions, cnExprComments, 21, 0, 5},
    {"REDU20", "Common subexpression, consider elimination", 2673, TChecker::Expressions, cnExprComments, 22, 0, 1, true},
    {"REDU21", "Default parameter values that can be omitted", 2674, TChecker::Expressions, cnExprComments, 23, 0, 6},
    {"REDU22", "Inconsistent conditions", 2675, TChecker::Expressions, cnExprComments, 24, 0, 4},
    {"WARN58", "Mixed operator precedence levels", 2669, TChecker::Expressions, cnExprComments, 15, 0, 7},
    {"WARN59", "Explicit float comparison", 2670, TChecker::Expressions, cnExprComments, 16, 0, 3},
    {"WARN60", "Condition evaluates to constant value", 2671, TChecker::Expressions, cnExprComments, 17, 0, 2},
    // The checker over the statements of a line.
    {"CONV32", "Multiple statements on the same line", 2703, TChecker::StatementsPerLine, 0, -1},
    // Reported by no check: the code keeps its title, bit and summary line, and has no help topic.
    {"WARN64", "Misformed call to Format-function", 0, TChecker::None, 0, -1},
};

// A family of codes: the prefix and where its checks stand in the option
// record, the reports and the title numbering.
struct TCheckFamily {
  std::string_view Prefix;
  uint8_t Section;   // the suppression section
  uint8_t Group;     // 0 alerts, 1 CONV, 2 OPTI, 3 REDU
  uint8_t Kind;      // within group 0: 1 STWA, 2 WARN, 3 MEMO, 4 COWA; else 0
  uint8_t Category;  // of the "@" line: 1 alerts, 2 CONV, 3 OPTI, 4 REDU
  uint8_t Size;      // the codes run from 1 to Size
};

inline constexpr TCheckFamily kCheckFamilies[] = {
    {"STWA", 3, 0, 1, 1, 12}, {"WARN", 4, 0, 2, 1, 64}, {"MEMO", 6, 0, 3, 1, 7},  {"COWA", 51, 0, 4, 1, 8},
    {"CONV", 8, 1, 0, 2, 32}, {"OPTI", 5, 2, 0, 3, 11}, {"REDU", 7, 3, 0, 4, 24},
};

// Who a check is: the numbers every report and enabled test takes.
struct TCheckIdent {
  std::string_view Code;  // "STWA4"
  uint8_t Section = 0;    // the suppression section (3 STWA, 4 WARN, 5 OPTI, 6 MEMO, 7 REDU, 8 CONV, 51 COWA)
  uint8_t Group = 0;      // 0 alerts, 1 CONV, 2 OPTI, 3 REDU
  uint8_t Kind = 0;       // within group 0: 1 STWA, 2 WARN, 3 MEMO, 4 COWA
  uint8_t Number = 0;     // the number in the code
  uint8_t Category = 0;   // of the "@" line: 1 alerts, 2 CONV, 3 OPTI, 4 REDU
  int32_t HelpContext = 0;

  // The identity of a code ("WARN47"); Section 0 when the code is not one
  // of the seven families or its number is outside the family.
  static constexpr TCheckIdent Of(std::string_view Code, int32_t HelpContext);
  // The identity of a row.
  static constexpr TCheckIdent Of(const TCheckRow& Row) { return Of(Row.Code, Row.HelpContext); }
};

constexpr TCheckIdent TCheckIdent::Of(std::string_view Code, int32_t HelpContext) {
  TCheckIdent Id;
  Id.Code = Code;
  Id.HelpContext = HelpContext;
  for (const TCheckFamily& F : kCheckFamilies) {
    if (!Code.starts_with(F.Prefix)) continue;
    const std::string_view Digits = Code.substr(F.Prefix.size());
    if (Digits.empty()) return Id;
    unsigned Number = 0;
    for (char C : Digits) {
      if (C < '0' || C > '9') return Id;
      // Past the family's size it stays past it, without overflow.
      if (Number <= F.Size) Number = Number * 10 + static_cast<unsigned>(C - '0');
    }
    if (Number < 1 || Number > F.Size) return Id;
    Id.Section = F.Section;
    Id.Group = F.Group;
    Id.Kind = F.Kind;
    Id.Category = F.Category;
    Id.Number = static_cast<uint8_t>(Number);
    return Id;
  }
  return Id;
}

// The row of a code (exact, case-sensitive); nil for any other text.
constexpr const TCheckRow* FindCheckRow(std::string_view Code) {
  for (const TCheckRow& Row : kCheckTable)
    if (Row.Code == Code) return &Row;
  return nullptr;
}

// The codes of a checker in the order it tries them; empty for None.
std::span<const std::string_view> CheckOrder(TChecker Checker);

}  // namespace kiv
