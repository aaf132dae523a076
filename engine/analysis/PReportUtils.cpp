/*
 * Keeps the fixed catalogue of report sections and checks, looks entries up in it, forms their
 * titles and reads or changes a check's switch in an option record. Two constant tables hold the
 * data, and a static_assert ties them together at build time. A check has two numberings: the one
 * in its group gives its row in the table, the one in its section gives its bit in an option set.
 * Lookups return pointers and views into the constant tables, so callers own nothing and may keep
 * them. The option record passed in is the only state changed here.
 */
#include "analysis/PReportUtils.h"

#include <array>
#include <utility>

#include "analysis/Quibrex.Voxcore.Options.h"
#include "foundation/Quibrex.Bits.h"

namespace kiv {
namespace {

// Indexed by section number - 1.
constexpr std::array<std::string_view, kReportSectionCount> kSectionCodes = {{
    "CONT", "STAT", "STWA", "WARN", "OPTI", "MEMO", "REDU", "CONV", "INCA", "PREF",
    "NEXT", "TOTA", "MTOT", "COMP", "OOME", "MODU", "IDEN", "DUPI", "SIMI", "EXCP",
    "LSTR", "SUBI", "BIND", "CLON", "THPA", "MOCA", "CTRE", "RCTR", "CIND", "BXRE",
    "XREF", "UOUT", "SUBP", "USES", "COND", "DIRE", "TODO", "MCTR", "HELP", "SEAR",
    "MAPF", "SECU", "CLIX", "CLSU", "CLHI", "CLOF", "COIN", "COAL", "COSI", "COTA",
    "COWA", "PRVA", "MIPR", "FORM", "EVEN", "MWAR", "MOPT", "MRED", "MUSE",
}};

// Code, section code, section, number, group, title index, kind, category,
// help context, title. WARN64 is reported by no check and has no help topic.
constexpr std::array<TCheckInfo, kCheckCount> kChecks = {{
    {"STWA1", "STWA", 3, 1, 0, 1, 1, 1, 1480, "Property access in read/write methods"},
    {"STWA2", "STWA", 3, 2, 0, 2, 1, 1, 1490, "Ambiguous unit references"},
    {"STWA3", "STWA", 3, 3, 0, 3, 1, 1, 1500, "Subprogram calls itself unconditionally"},
    {"STWA4", "STWA", 3, 4, 0, 4, 1, 1, 2661, "Index error"},
    {"STWA5", "STWA", 3, 5, 0, 5, 1, 1, 2662, "Possible bad pointer usage"},
    {"STWA6", "STWA", 3, 6, 0, 6, 1, 1, 2663, "Possible bad typecast (for objects: consider using \"as\")"},
    {"STWA7", "STWA", 3, 7, 0, 7, 1, 1, 2682, "For-loop with possible bad condition"},
    {"STWA8", "STWA", 3, 8, 0, 8, 1, 1, 2683, "Bad parameter usage (same identifier passed for different parameters)"},
    {"STWA9", "STWA", 3, 9, 0, 9, 1, 1, 2684, "Generic interface has GUID"},
    {"STWA10", "STWA", 3, 10, 0, 10, 1, 1, 2700, "Interface lacks GUID"},
    {"STWA11", "STWA", 3, 11, 0, 11, 1, 1, 2701, "Duplicated GUID"},
    {"STWA12", "STWA", 3, 12, 0, 12, 1, 1, 2702, "Equal if-then and if-else statements"},
    {"WARN1", "WARN", 4, 1, 0, 13, 2, 1, 1510, "Interfaced identifiers that are used, but not outside of unit"},
    {"WARN2", "WARN", 4, 2, 0, 14, 2, 1, 1520, "Interfaced class identifiers that are public/published, but not used outside of unit"},
    {"WARN3", "WARN", 4, 3, 0, 15, 2, 1, 1530, "Variables that are referenced, but never set"},
    {"WARN4", "WARN", 4, 4, 0, 16, 2, 1, 1540, "Variables that are referenced, but possibly never set (ref/set by unknown subprograms)"},
    {"WARN5", "WARN", 4, 5, 0, 17, 2, 1, 1550, "Variables that are set, but never referenced"},
    {"WARN6", "WARN", 4, 6, 0, 18, 2, 1, 1560, "Variables that are set, but possibly never referenced (ref/set by unknown subprograms)"},
    {"WARN7", "WARN", 4, 7, 0, 19, 2, 1, 1570, "Local variables that are referenced before they are set"},
    {"WARN8", "WARN", 4, 8, 0, 20, 2, 1, 1580, "Local variables that may be referenced by unknown subprogram before they are set"},
    {"WARN9", "WARN", 4, 9, 0, 21, 2, 1, 1590, "Var parameters that are used, but never set"},
    {"WARN10", "WARN", 4, 10, 0, 22, 2, 1, 1600, "Var parameters that are used, but possibly never set (ref/set by unknown subprograms)"},
    {"WARN11", "WARN", 4, 11, 0, 23, 2, 1, 1610, "Value parameters that are set"},
    {"WARN12", "WARN", 4, 12, 0, 24, 2, 1, 1620, "Value parameters that are possibly set (ref/set by unknown subprogram)"},
    {"WARN13", "WARN", 4, 13, 0, 25, 2, 1, 1630, "Interfaces passed as parameters without \"const\" directive"},
    {"WARN14", "WARN", 4, 14, 0, 26, 2, 1, 1640, "Variables with absolute directive"},
    {"WARN15", "WARN", 4, 15, 0, 27, 2, 1, 1650, "Constructors/destructors without calls to inherited"},
    {"WARN16", "WARN", 4, 16, 0, 28, 2, 1, 1660, "Destructors without override directive"},
    {"WARN17", "WARN", 4, 17, 0, 29, 2, 1, 1670, "Classes with more than one destructor"},
    {"WARN18", "WARN", 4, 18, 0, 30, 2, 1, 1680, "Function result not set"},
    {"WARN19", "WARN", 4, 19, 0, 31, 2, 1, 1690, "Recursive subprograms"},
    {"WARN20", "WARN", 4, 20, 0, 32, 2, 1, 1700, "Dangerous Exit-statements"},
    {"WARN21", "WARN", 4, 21, 0, 33, 2, 1, 1710, "Dangerous Raise"},
    {"WARN22", "WARN", 4, 22, 0, 34, 2, 1, 1720, "Dangerous Label-locations inside for-loops"},
    {"WARN23", "WARN", 4, 23, 0, 35, 2, 1, 1730, "Dangerous Label-locations inside repeat/while-loops"},
    {"WARN24", "WARN", 4, 24, 0, 36, 2, 1, 1740, "Possible bad object creation"},
    {"WARN25", "WARN", 4, 25, 0, 37, 2, 1, 1750, "Bad thread-local variables"},
    {"WARN26", "WARN", 4, 26, 0, 38, 2, 1, 1760, "Instance created of class with abstract methods"},
    {"WARN27", "WARN", 4, 27, 0, 39, 2, 1, 1770, "Empty begin/end-blocks"},
    {"WARN28", "WARN", 4, 28, 0, 40, 2, 1, 1780, "Empty case labels"},
    {"WARN29", "WARN", 4, 29, 0, 41, 2, 1, 1790, "Short-circuited for-statements"},
    {"WARN30", "WARN", 4, 30, 0, 42, 2, 1, 1800, "Short-circuited if/case-statements"},
    {"WARN31", "WARN", 4, 31, 0, 43, 2, 1, 1810, "Short-circuited on-statements"},
    {"WARN32", "WARN", 4, 32, 0, 44, 2, 1, 1820, "Short-circuited repeat-statements"},
    {"WARN33", "WARN", 4, 33, 0, 45, 2, 1, 1830, "Short-circuited while-statements"},
    {"WARN34", "WARN", 4, 34, 0, 46, 2, 1, 1840, "Empty except-block"},
    {"WARN35", "WARN", 4, 35, 0, 47, 2, 1, 1850, "Empty finally-block"},
    {"WARN36", "WARN", 4, 36, 0, 48, 2, 1, 1860, "Forward directive in interface"},
    {"WARN37", "WARN", 4, 37, 0, 49, 2, 1, 1870, "Empty subprogram parameter list"},
    {"WARN38", "WARN", 4, 38, 0, 50, 2, 1, 1880, "Ambiguous references in with-blocks"},
    {"WARN39", "WARN", 4, 39, 0, 51, 2, 1, 1880, "Classes without overrides of abstract methods"},
    {"WARN40", "WARN", 4, 40, 0, 52, 2, 1, 1900, "Local for-loop variables read after loop"},
    {"WARN41", "WARN", 4, 41, 0, 53, 2, 1, 1900, "Local for-loop variables possibly read after loop"},
    {"WARN42", "WARN", 4, 42, 0, 54, 2, 1, 1920, "For-loop variables not used in loop"},
    {"WARN43", "WARN", 4, 43, 0, 55, 2, 1, 1930, "Non-public constructors/destructors"},
    {"WARN44", "WARN", 4, 44, 0, 56, 2, 1, 1940, "Functions called as procedures"},
    {"WARN45", "WARN", 4, 45, 0, 57, 2, 1, 1950, "Mismatch property read/write specifiers"},
    {"WARN46", "WARN", 4, 46, 0, 58, 2, 1, 1960, "Local variables that are set but not later used"},
    {"WARN47", "WARN", 4, 47, 0, 59, 2, 1, 1970, "Duplicate lines"},
    {"WARN48", "WARN", 4, 48, 0, 60, 2, 1, 1980, "Duplicate class types in except-block"},
    {"WARN49", "WARN", 4, 49, 0, 61, 2, 1, 1990, "Redeclared identifiers from System unit"},
    {"WARN50", "WARN", 4, 50, 0, 62, 2, 1, 2000, "Identifier with same name as keyword/directive"},
    {"WARN51", "WARN", 4, 51, 0, 63, 2, 1, 2010, "Out parameter is read before set, or never set"},
    {"WARN52", "WARN", 4, 52, 0, 64, 2, 1, 2020, "Possible bad assignment"},
    {"WARN53", "WARN", 4, 53, 0, 65, 2, 1, 2664, "Mixing interface variables and objects"},
    {"WARN54", "WARN", 4, 54, 0, 66, 2, 1, 2665, "Set before passed as out parameter"},
    {"WARN55", "WARN", 4, 55, 0, 67, 2, 1, 2666, "Redeclares ancestor member, or method in helped class/record"},
    {"WARN56", "WARN", 4, 56, 0, 68, 2, 1, 2667, "Parameter to FreeAndNil is not an object"},
    {"WARN57", "WARN", 4, 57, 0, 69, 2, 1, 2668, "Enumerated constant missing in case structure"},
    {"WARN58", "WARN", 4, 58, 0, 70, 2, 1, 2669, "Mixed operator precedence levels"},
    {"WARN59", "WARN", 4, 59, 0, 71, 2, 1, 2670, "Explicit float comparison"},
    {"WARN60", "WARN", 4, 60, 0, 72, 2, 1, 2671, "Condition evaluates to constant value"},
    {"WARN61", "WARN", 4, 61, 0, 73, 2, 1, 2681, "Assigned to itself"},
    {"WARN62", "WARN", 4, 62, 0, 74, 2, 1, 2687, "Possible orphan event handler"},
    {"WARN63", "WARN", 4, 63, 0, 75, 2, 1, 2690, "Mismatch parameter value (32/64-bits)"},
    {"WARN64", "WARN", 4, 64, 0, 76, 2, 1, 0, "Misformed call to Format-function"},
    {"MEMO1", "MEMO", 6, 1, 0, 77, 3, 1, 2640, "Local objects with unprotected calls to Free"},
    {"MEMO2", "MEMO", 6, 2, 0, 78, 3, 1, 2641, "Non-local objects with unprotected calls to Free"},
    {"MEMO3", "MEMO", 6, 3, 0, 79, 3, 1, 2642, "Objects created in try-structure"},
    {"MEMO4", "MEMO", 6, 4, 0, 80, 3, 1, 2643, "Unbalanced Create/Free"},
    {"MEMO5", "MEMO", 6, 5, 0, 81, 3, 1, 2644, "Local objects that are created more than once without being freed in-between"},
    {"MEMO6", "MEMO", 6, 6, 0, 82, 3, 1, 2645, "Local objects that are referenced before being created"},
    {"MEMO7", "MEMO", 6, 7, 0, 83, 3, 1, 2646, "Local objects that are referenced after being freed"},
    {"COWA1", "COWA", 51, 1, 0, 84, 4, 1, 2647, "Controls that overlap visually"},
    {"COWA2", "COWA", 51, 2, 0, 85, 4, 1, 2648, "Labels with Caption-property that does not end in \":\""},
    {"COWA3", "COWA", 51, 3, 0, 86, 4, 1, 2649, "Conflicting accelerators"},
    {"COWA4", "COWA", 51, 4, 0, 87, 4, 1, 2650, "Labels (or static texts) that have accelerators but FocusControl is not set"},
    {"COWA5", "COWA", 51, 5, 0, 88, 4, 1, 2651, "Conflicting shortcuts"},
    {"COWA6", "COWA", 51, 6, 0, 89, 4, 1, 2652, "Buttons/menuitems with OnClick-event that is unassigned"},
    {"COWA7", "COWA", 51, 7, 0, 90, 4, 1, 2653, "Menu items that have HelpContext=0"},
    {"COWA8", "COWA", 51, 8, 0, 91, 4, 1, 2654, "Hint is not activated"},
    {"CONV1", "CONV", 8, 1, 1, 1, 0, 2, 2310, "Ordinary types that do not start with \"T\""},
    {"CONV2", "CONV", 8, 2, 1, 2, 0, 2, 2320, "Exception types that do not start with \"E\""},
    {"CONV3", "CONV", 8, 3, 1, 3, 0, 2, 2330, "Pointer types that do not start with \"P\""},
    {"CONV4", "CONV", 8, 4, 1, 4, 0, 2, 2340, "Interface types that do not start with \"I\""},
    {"CONV5", "CONV", 8, 5, 1, 5, 0, 2, 2350, "Class fields that are not declared in the private section"},
    {"CONV6", "CONV", 8, 6, 1, 6, 0, 2, 2360, "Class fields that are exposed by properties (read/write) but do not start with \"F\""},
    {"CONV7", "CONV", 8, 7, 1, 7, 0, 2, 2370, "Properties to method pointers that do not start with \"On/Before/After\""},
    {"CONV8", "CONV", 8, 8, 1, 8, 0, 2, 2380, "Functions that are exposed by properties (read) but do not start with \"Get\""},
    {"CONV9", "CONV", 8, 9, 1, 9, 0, 2, 2390, "Procedures that are exposed by properties (write) but do not start with \"Set\""},
    {"CONV10", "CONV", 8, 10, 1, 10, 0, 2, 2400, "Classes that have visible constructors with bad names"},
    {"CONV11", "CONV", 8, 11, 1, 11, 0, 2, 2410, "Classes that have visible destructors with bad names"},
    {"CONV12", "CONV", 8, 12, 1, 12, 0, 2, 2420, "Identifiers that have unsuitable names"},
    {"CONV13", "CONV", 8, 13, 1, 13, 0, 2, 2430, "Multiple with-variables"},
    {"CONV14", "CONV", 8, 14, 1, 14, 0, 2, 2440, "Property access methods that are not private/protected"},
    {"CONV15", "CONV", 8, 15, 1, 15, 0, 2, 2450, "Hard to read identifier names"},
    {"CONV16", "CONV", 8, 16, 1, 16, 0, 2, 2460, "Label usage"},
    {"CONV17", "CONV", 8, 17, 1, 17, 0, 2, 2470, "Bad class visibility order"},
    {"CONV18", "CONV", 8, 18, 1, 18, 0, 2, 2480, "Identifiers with numerals"},
    {"CONV19", "CONV", 8, 19, 1, 19, 0, 2, 2490, "Local identifiers that \"shadow\" outer scope identifiers"},
    {"CONV20", "CONV", 8, 20, 1, 20, 0, 2, 2500, "Local identifiers that \"shadow\" class members"},
    {"CONV21", "CONV", 8, 21, 1, 21, 0, 2, 2510, "Class/member name collision"},
    {"CONV22", "CONV", 8, 22, 1, 22, 0, 2, 2520, "Class fields that are not declared in the private/protected sections"},
    {"CONV23", "CONV", 8, 23, 1, 23, 0, 2, 2521, "Class fields that do not start with \"F\""},
    {"CONV24", "CONV", 8, 24, 1, 24, 0, 2, 2522, "Value parameters that do not start with selected prefix"},
    {"CONV25", "CONV", 8, 25, 1, 25, 0, 2, 2523, "Const parameters that do not start with selected prefix"},
    {"CONV26", "CONV", 8, 26, 1, 26, 0, 2, 2524, "Out parameters that do not start with selected prefix"},
    {"CONV27", "CONV", 8, 27, 1, 27, 0, 2, 2525, "Var parameters that do not start with selected prefix"},
    {"CONV28", "CONV", 8, 28, 1, 28, 0, 2, 2526, "Old-style function result variable"},
    {"CONV29", "CONV", 8, 29, 1, 29, 0, 2, 2431, "With statements"},
    {"CONV30", "CONV", 8, 30, 1, 30, 0, 2, 2527, "Private can be changed to strict private"},
    {"CONV31", "CONV", 8, 31, 1, 31, 0, 2, 2528, "Protected can be changed to strict protected"},
    {"CONV32", "CONV", 8, 32, 1, 32, 0, 2, 2703, "Multiple statements on the same line"},
    {"OPTI1", "OPTI", 5, 1, 2, 1, 0, 3, 2220, "Missing \"const\" for unmodified string parameter"},
    {"OPTI2", "OPTI", 5, 2, 2, 2, 0, 3, 2230, "Missing \"const\" for unmodified record parameter"},
    {"OPTI3", "OPTI", 5, 3, 2, 3, 0, 3, 2240, "Missing \"const\" for unmodified array parameter"},
    {"OPTI4", "OPTI", 5, 4, 2, 4, 0, 3, 2250, "Array properties that are referenced/set within methods"},
    {"OPTI5", "OPTI", 5, 5, 2, 5, 0, 3, 2260, "Virtual methods (procedures/functions) that are not overridden"},
    {"OPTI6", "OPTI", 5, 6, 2, 6, 0, 3, 2270, "Local subprograms with references to outer local variables"},
    {"OPTI7", "OPTI", 5, 7, 2, 7, 0, 3, 2280, "Subprograms with local subprograms"},
    {"OPTI8", "OPTI", 5, 8, 2, 8, 0, 3, 2290, "Parameter is \"var\", can be changed to \"out\""},
    {"OPTI9", "OPTI", 5, 9, 2, 9, 0, 3, 2679, "Inlined subprograms not inlined because not yet implemented"},
    {"OPTI10", "OPTI", 5, 10, 2, 10, 0, 3, 2688, "Managed local variable can be declared inline"},
    {"OPTI11", "OPTI", 5, 11, 2, 11, 0, 3, 2689, "Managed local variable is inlined in loop"},
    {"REDU1", "REDU", 7, 1, 3, 1, 0, 4, 2040, "Identifiers never used"},
    {"REDU2", "REDU", 7, 2, 3, 2, 0, 4, 2050, "Local identifiers only used at a lower scope"},
    {"REDU3", "REDU", 7, 3, 3, 3, 0, 4, 2060, "Local identifiers only used at a lower scope, but in more than one subprogram"},
    {"REDU4", "REDU", 7, 4, 3, 4, 0, 4, 2070, "Local identifiers that are set and referenced once"},
    {"REDU5", "REDU", 7, 5, 3, 5, 0, 4, 2080, "Local identifiers that possibly are set and referenced once"},
    {"REDU6", "REDU", 7, 6, 3, 6, 0, 4, 2090, "Local identifiers that are set more than once without referencing in-between"},
    {"REDU7", "REDU", 7, 7, 3, 7, 0, 4, 2100, "Local identifiers that possibly are set more than once without referencing in-between"},
    {"REDU8", "REDU", 7, 8, 3, 8, 0, 4, 2110, "Class fields that are zero-initialized in constructor"},
    {"REDU9", "REDU", 7, 9, 3, 9, 0, 4, 2120, "Class fields that possibly are zero-initialized in constructor"},
    {"REDU10", "REDU", 7, 10, 3, 10, 0, 4, 2130, "Local long strings that are initialized to empty string"},
    {"REDU11", "REDU", 7, 11, 3, 11, 0, 4, 2140, "Local long strings that possibly are initialized to empty strings"},
    {"REDU12", "REDU", 7, 12, 3, 12, 0, 4, 2150, "Functions called only as procedures (result ignored)"},
    {"REDU13", "REDU", 7, 13, 3, 13, 0, 4, 2160, "Functions/procedures (methods excluded) only called once"},
    {"REDU14", "REDU", 7, 14, 3, 14, 0, 4, 2170, "Methods only called once from other method of the same class"},
    {"REDU15", "REDU", 7, 15, 3, 15, 0, 4, 2180, "Unneeded boolean comparisons"},
    {"REDU16", "REDU", 7, 16, 3, 16, 0, 4, 2190, "Boolean assignment can be shortened"},
    {"REDU17", "REDU", 7, 17, 3, 17, 0, 4, 2200, "Fields only used in single method"},
    {"REDU18", "REDU", 7, 18, 3, 18, 0, 4, 2671, "Consider using interface type"},
    {"REDU19", "REDU", 7, 19, 3, 19, 0, 4, 2672, "Redundant parentheses"},
    {"REDU20", "REDU", 7, 20, 3, 20, 0, 4, 2673, "Common subexpression, consider elimination"},
    {"REDU21", "REDU", 7, 21, 3, 21, 0, 4, 2674, "Default parameter values that can be omitted"},
    {"REDU22", "REDU", 7, 22, 3, 22, 0, 4, 2675, "Inconsistent conditions"},
    {"REDU23", "REDU", 7, 23, 3, 23, 0, 4, 2676, "Typecasts that possibly can be omitted"},
    {"REDU24", "REDU", 7, 24, 3, 24, 0, 4, 2685, "Local identifiers never used"},
}};

// Where each group starts in kChecks, and its size.
constexpr size_t kGroupStart[4] = {0, 91, 123, 134};
// Each start is the sum of the sizes before it: 91, 91 + 32 = 123, 123 + 11 = 134, and 134 + 24 =
// 158 rows in all. Group 0 spans four sections: 12 STWA, 64 WARN, 7 MEMO and 8 COWA checks. A
// check added after the last CONV row therefore needs size 33 for group 1, starts 124 and 135 for
// the two groups after it, and a kCheckCount one larger.
constexpr size_t kGroupSize[4] = {91, 32, 11, 24};

// Walks the table group by group and compares each row with the place it stands in. Only the
// group, the group number and the section code are compared; a row's own code, its number in the
// section, kind, category and help context are not, so these must be kept right by hand.
constexpr bool CatalogueIsConsistent() {
  for (size_t G = 0; G < 4; ++G)
    for (size_t I = 0; I < kGroupSize[G]; ++I) {
      // An index outside the table is an error in constant evaluation, so a start or size that
      // runs past the last row stops the build as surely as a false result does.
      const TCheckInfo& C = kChecks[kGroupStart[G] + I];
      // FindCheck computes a row from the group number instead of searching for it, so the number
      // has to be the row's distance from the group's start plus one. WARN1 is the thirteenth
      // alert, stands at row 12 and carries 13.
      if (C.Group != G || C.GroupNumber != I + 1) return false;
      // Section numbers count from 1 and the code table from 0: a COWA row with section 51 is
      // compared with entry 50.
      if (kSectionCodes[C.Section - 1] != C.SectionCode) return false;
    }
  // The last group must end exactly where the table ends, 134 + 24 = 158, or rows at the end would
  // belong to no group and FindCheck could not reach them.
  return kGroupStart[3] + kGroupSize[3] == kCheckCount;
}
// Evaluated by the compiler, so a misplaced row is found when building and the lookups need no
// check of the table at run time.
static_assert(CatalogueIsConsistent(), "the checks stand in title order with their sections");

}  // namespace

// The inverse of ReportSectionCode. The comparison is exact, including case, and 0 can stand for
// an unknown code because sections are numbered from 1.
uint8_t ReportCodeToSection(std::string_view Code) {
  // The position in the table is the section number less one: "WARN" is entry 3 and gives 4.
  // Reordering the codes would renumber the sections.
  for (size_t I = 0; I < kSectionCodes.size(); ++I)
    if (kSectionCodes[I] == Code) return static_cast<uint8_t>(I + 1);
  return 0;
}

// The view refers to a constant of the program, so it stays valid after the call.
std::string_view ReportSectionCode(uint8_t Section) {
  // Zero has to be refused before the subtraction below, which would otherwise index in front of
  // the table. Both ends of the range give an empty view, not an error.
  if (Section == 0 || Section > kReportSectionCount) return {};
  return kSectionCodes[Section - 1];
}

// Item 0 asks about the section as a whole, any other value about one item of it. MTOT (14) shows
// the difference: item 0 and item 2 are available, item 1 is not. PREF (10) is not in the set, so
// no item of it is available.
bool IsReportSectionAvailable(uint8_t Section, uint8_t Item) {
  // The sections that exist; of these, MTOT (14) has only item 2, USES (34)
  // lacks items 4, 5, 6 and 9, MODU (16) lacks item 2.
  static constexpr uint64_t kAvailable = [] {
    // Bit S stands for section S itself, without the shift by one that the option sets use, so bit
    // 0 stays clear and section 0 is refused like any other absent one. The set is built once, at
    // compile time.
    uint64_t Set = 0;
    // A section added to the code table stays unavailable until its number is listed here too.
    // Numbers up to 63 fit the 64-bit set.
    for (const uint8_t S : {3, 4, 5, 6, 7, 8, 9, 11, 14, 16, 17, 18, 19, 21, 24, 25, 26, 32, 34, 35, 36, 37, 39,
                            40, 41, 47, 48, 49, 50, 51, 52, 53, 55, 56, 57, 58, 59})
      Set |= uint64_t{1} << S;
    return Set;
  }();
  // The range test must come first: shifting a 64-bit value by 64 or more is undefined. Sections
  // 60 to 63 pass it, but their bits are clear.
  if (Section > 63 || ((kAvailable >> Section) & 1u) == 0) return false;
  if (Item == 0) return true;
  // Only sections with gaps need a case. For the others the item is not compared with what the
  // section holds, so a true result does not prove that a check with that number exists;
  // FindSectionCheck answers that.
  switch (Section) {
    case 14:
      return Item == 2;
    case 34:
      return Item != 4 && Item != 5 && Item != 6 && Item != 9;
    case 16:
      return Item != 2;
    default:
      return true;
  }
}

// The rows come in the order of the groups and, inside a group, of the group numbers, which is the
// order the static_assert above enforces. The span looks at the constant table itself and copies
// nothing.
std::span<const TCheckInfo, kCheckCount> AllChecks() { return kChecks; }

// Takes the number within the group, not within the section, and goes straight to the row. Group 0
// with number 13 is WARN1, while WARN13 has number 25 there. Returns null for a group or number
// out of range.
const TCheckInfo* FindCheck(uint8_t Group, int32_t GroupNumber) {
  // The signed test for less than 1 stands before the cast, since a negative number turned into
  // size_t would become a huge one. The group is tested first because it indexes kGroupSize.
  if (Group > 3 || GroupNumber < 1 || static_cast<size_t>(GroupNumber) > kGroupSize[Group]) return nullptr;
  // Group 1 with number 32 gives 91 + 32 - 1 = 122, the row of CONV32 and the last one before
  // OPTI1 at 123.
  return &kChecks[kGroupStart[Group] + static_cast<size_t>(GroupNumber) - 1];
}

// Takes the number that is part of the check's code: section 4 with number 13 is WARN13. These
// numbers start again in each section and so do not give the row directly, hence the search. A
// pair that no row has gives null.
const TCheckInfo* FindSectionCheck(uint8_t Section, int32_t Number) {
  for (const TCheckInfo& C : kChecks)
    if (C.Section == Section && C.Number == Number) return &C;
  return nullptr;
}

// Compares whole codes with regard to case, so "WARN1" does not find WARN10, and a bare section
// code such as "WARN" finds nothing and gives null.
const TCheckInfo* FindCheckByCode(std::string_view Code) {
  for (const TCheckInfo& C : kChecks)
    if (C.Code == Code) return &C;
  return nullptr;
}

namespace {

// Text with every occurrence of From replaced by To, left to right; the
// replacements are not searched again.
void ReplaceEvery(std::string& Text, std::string_view From, std::string_view To) {
  // The result is built apart from Text, so positions found in Text stay valid while replacements
  // of another length are written.
  std::string Out;
  size_t Done = 0;
  // Done is the end of the last match, and each round copies the text between it and the next
  // match before adding To. From must not be empty: an empty match would leave Done where it is
  // and the loop would not end.
  for (size_t At; (At = Text.find(From, Done)) != std::string::npos; Done = At + From.size()) {
    Out.append(Text, Done, At - Done);
    Out.append(To);
  }
  // Every match moves Done beyond 0, even one at the very start, so 0 here means that nothing was
  // found and Text can stay as it is.
  if (Done == 0) return;
  // Adds what follows the last match; without it the text would be cut off there.
  Out.append(Text, Done, std::string::npos);
  Text = std::move(Out);
}

}  // namespace

// Works on parts of words as well, so plurals keep their ending: with "routine", "Recursive
// subprograms" becomes "Recursive routines", and "Subprogram calls itself unconditionally" becomes
// "Routine calls itself unconditionally".
std::string ReplaceSubprogramWord(std::string_view Text, std::string_view Word) {
  std::string Result(Text);
  // An empty word means no replacement. Going on would delete the word from the titles, and the
  // access to the first character below relies on there being one.
  if (Word.empty()) return Result;
  // The search heeds case, so this pass leaves "Subprogram" at the start of a title for the second
  // pass, which puts in the capitalised form.
  ReplaceEvery(Result, "subprogram", Word);
  std::string Capitalised(Word);
  // Only a first letter from a to z is raised, by plain arithmetic independent of the locale; a
  // word starting with any other character is used unchanged.
  if (Capitalised[0] >= 'a' && Capitalised[0] <= 'z') Capitalised[0] = static_cast<char>(Capitalised[0] - 'a' + 'A');
  ReplaceEvery(Result, "Subprogram", Capitalised);
  return Result;
}

// The word is replaced in the title only and the code is put in front afterwards, so the code is
// never altered. Code "WARN19" with the title "Recursive subprograms", the prefix on and the word
// "method" gives "WARN19: Recursive methods".
std::string FormatCheckTitle(std::string_view Code, std::string_view Title, bool ShowPrefix, std::string_view Word) {
  std::string Shown = ReplaceSubprogramWord(Title, Word);
  if (!ShowPrefix) return Shown;
  std::string Result(Code);
  Result += ": ";
  Result += Shown;
  return Result;
}

// Number is the number within the group, as for FindCheck: group 0 with 31 is WARN19, not WARN31.
// A check that does not exist gives an empty string even when the prefix is asked for.
std::string GetCheckTitle(uint8_t Group, int32_t Number, bool ShowPrefix, std::string_view Word) {
  const TCheckInfo* Check = FindCheck(Group, Number);
  return Check != nullptr ? FormatCheckTitle(Check->Code, Check->Title, ShowPrefix, Word) : std::string();
}

namespace {

// The set of Options that holds the checks of a group (in group 0, of a
// kind); nil when none does.
template <class TOptions>
auto CheckSetOf(TOptions& Options, uint8_t Group, uint8_t Kind) -> decltype(&Options.ConventionReportSections) {
  // The returned pointer leads into Options and lives no longer than it. The return type follows
  // the constness of Options, so one body serves both reading and changing: IsCheckEnabled gets a
  // pointer to const, SetCheckEnabled one it can write through. This requires all the sets to have
  // the same type.
  switch (Group) {
    case cgAlerts:
      // The alerts need the kind because their 91 checks would not fit one 64-bit set; each kind
      // has a set of its own, with numbers starting again at 1. In the other groups the kind, 0 in
      // the table, is not looked at.
      switch (Kind) {
        case ckStrongWarning:
          return &Options.StrongWarningsReportSections;
        case ckWarning:
          return &Options.WarningsReportSections;
        case ckMemory:
          return &Options.MemoryReportSections;
        case ckControlWarning:
          return &Options.ControlWarningsReportSections;
        default:
          return nullptr;
      }
    case cgConventions:
      return &Options.ConventionReportSections;
    case cgOptimizations:
      return &Options.OptimizationReportSections;
    case cgReductions:
      return &Options.ReductionReportSections;
    default:
      return nullptr;
  }
}

}  // namespace

// Number has to be counted as SetCheckEnabled counts it, within the check's section; a group-wide
// number such as 91 has no place in a 64-bit set.
bool IsCheckEnabled(const TEngineOptions& Options, uint8_t Group, uint8_t Number, uint8_t Kind) {
  // Null for an unknown group, or for an unknown kind among the alerts; such a check counts as
  // disabled.
  const uint64_t* Set = CheckSetOf(Options, Group, Kind);
  return Set != nullptr && TestBit(Number, *Set);
}

// Takes the check's row, as the lookups return it, so that group, kind and number belong together.
// The other checks of the same set keep their state.
void SetCheckEnabled(TEngineOptions& Options, const TCheckInfo& Check, bool Enabled) {
  uint64_t* Set = CheckSetOf(Options, Check.Group, Check.Kind);
  // Without a set or with a number that has no bit the call does nothing and reports nothing. The
  // limits also keep the shift below between 0 and 63.
  if (Set == nullptr || Check.Number < 1 || Check.Number > 64) return;
  // Check n has bit n - 1: WARN3 gives the mask 4, and WARN64 takes the top bit, 63. The one must
  // be 64 bits wide, since a shift that far is undefined for a plain int.
  const uint64_t Bit = uint64_t{1} << (Check.Number - 1);
  *Set = Enabled ? *Set | Bit : *Set & ~Bit;
}

}  // namespace kiv
