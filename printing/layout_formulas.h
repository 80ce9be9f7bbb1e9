// Layout formulas: the lines of a kind's formula list, each an expression in
// which tokens name variables of the document ("F1_20_" header variable 20,
// "F@2_07_" line variable 7 summed over all lines, "FI____FI_DESCRIPCION01_"
// a field of the product table). Tokens are replaced by their values and
// the text goes to the formula evaluator; a token of a text variable makes
// the formula a text formula, which is joined instead of evaluated.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "printing/report/layout_document.h"
#include "printing/variable_registry.h"

class TValueBinder;

// One piece of an expression: literal text, or a token (its text without
// the opening "F", the "@" and the closing character).
struct TFormulaPiece {
  bool IsToken = false;
  QString Text;
  bool EsSumatoria = false;  // the token held "@": a sum over all lines
};

// Every "F" outside a token opens one; a token runs to the next blank (not
// included) or the end.
std::vector<TFormulaPiece> SplitFormula(const QString& expression);

// How a variable reads in a formula: text and date make the formula a text
// or a date formula; memo reads the variable's lines.
struct TVariableClass {
  bool Memo = false;
  bool Date = false;
  bool Text = false;
};
// Group 0, 1 or 2 of formula family `family`; `status_op` is the header's
// StatusOp (family 18 reads two tables by it).
TVariableClass ClassOfVariable(int group, int family, int index, int status_op);
// A master-table token by its type code.
TVariableClass ClassOfFieldType(int type_code);

// A master-table token: the table number (3 to 9), the field and the type
// code; table 0 when the token names no table.
struct TFieldToken {
  int Table = 0;
  QString Field;
  int TypeCode = 0;
};
TFieldToken ReadFieldToken(const QString& token);

// The expression of a formula-list line: everything after its second
// comma; false when the line has fewer than two commas.
bool FormulaExpression(const std::string& line, QString& expression);
// A number value as the evaluator reads it: no thousands separators, "."
// as the decimal separator (the program's separators).
QString SinSeparadorMiles(const QString& value);
// A text formula's result: "(", ")", "*", "+", "-" and "/" removed where a
// blank stands right before or right after them.
QString SinOperadores(const QString& text);
// The kind whose registered routines serve a formula family (header
// routines; the line routines of families 1, 6, 11, 16 and 28).
int FormulaFamilyKind(int family);

// One evaluation of formulas over a binder's job.
class TLayoutFormulas {
 public:
  explicit TLayoutFormulas(TValueBinder& binder) : binder_(binder) {}

  // Formula `index` of the job's list into `component`.
  void EvaluarFormula(const TVariableCall& call, LayoutComponent& component);
 private:
  QString GetToken(const TFormulaPiece& token, const LayoutComponent& formula_component);
  void CalcSumatoria(int index, bool all_lines, const TVariableClass& variable, LayoutComponent& target);
  void Raise(const TVariableClass& variable);

  TValueBinder& binder_;
  bool es_string_ = false;
  bool es_fecha_ = false;
  LayoutComponent local_label_;
  LayoutComponent local_memo_;
};
