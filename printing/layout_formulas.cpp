/*
 * Computes the formulas of a print layout and writes the result into the component that shows it.
 * A formula line is cut into literal text and F tokens; each token is filled by a variable routine
 * or a table field into a scratch label or memo, and its text is spliced back in. The kinds of the
 * tokens decide the outcome: one text value turns the whole formula into joined text, otherwise
 * the expression goes to the evaluator as a number or date. The flags for this live in the object
 * for one evaluation, so EvaluarFormula clears them before any token is read.
 */
#include "printing/layout_formulas.h"

#include <cmath>
#include <exception>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "printing/formula_evaluator.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"

namespace {

// Whether `index` is in a list such as "0-9,11,16-18".
bool InIndexList(const char* list, int index) {
  // Both ends of a range count, and a single number is a range of one. An empty list matches no
  // index.
  const QStringList parts = QString::fromLatin1(list).split(u',', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    const qsizetype dash = part.indexOf(u'-');
    const int low = part.left(dash < 0 ? part.size() : dash).toInt();
    const int high = dash < 0 ? low : part.mid(dash + 1).toInt();
    if (index >= low && index <= high) return true;
  }
  return false;
}

// With `text_excludes` the text list names the indexes that are not text: for "1,2,10", index 2 is
// not text and index 3 is.
TVariableClass VariableClassOf(int index, const char* memo, const char* date, const char* text, bool text_excludes = false) {
  TVariableClass c;
  c.Memo = InIndexList(memo, index);
  c.Date = InIndexList(date, index);
  c.Text = InIndexList(text, index) != text_excludes;
  return c;
}

// A blank follows each line, the last one included, so words of neighbouring lines don't run
// together.
QString MemoLinesText(const LayoutComponent& memo) {
  QString text;
  for (const QString& line : memo.Lines) text += line + u' ';
  return text;
}

}  // namespace

// A token runs from a capital F to the next blank, which stays in the following literal. "F2.05;@
// * 2" gives the token "2.05" with EsSumatoria set, then the literal " * 2". Any capital F in the
// literal part starts a token.
std::vector<TFormulaPiece> SplitFormula(const QString& expression) {
  std::vector<TFormulaPiece> pieces;
  QString literal;
  qsizetype at = 0;
  while (at < expression.size()) {
    if (expression[at] != u'F') {
      literal += expression[at++];
      continue;
    }
    if (!literal.isEmpty()) pieces.push_back({false, literal, false});
    literal.clear();
    TFormulaPiece token{true, {}, false};
    for (++at; at < expression.size() && expression[at] != u' '; ++at) {
      if (expression[at] == u'@') token.EsSumatoria = true;
      else token.Text += expression[at];
    }
    // The last character closes the token and is not part of its text. "@" was left out above, so
    // it doesn't count as that character.
    token.Text.chop(1);
    pieces.push_back(token);
  }
  if (!literal.isEmpty()) pieces.push_back({false, literal, false});
  return pieces;
}

// A variable with none of the three marks is handled as a number. Marks can combine: index 38 of
// group 0 is both memo and text.
TVariableClass ClassOfVariable(int group, int family, int index, int status_op) {
  if (group == 0)
    return VariableClassOf(index, "2,3,38", "10,14,15,27", "0-9,11,16-18,22,23,25,27,34,35,38,40,41");
  if (group == 1) {
    switch (family) {
      case 1: return VariableClassOf(index, "9", "1", "1,2,10", true);
      case 6: return VariableClassOf(index, "13", "2,3", "2-4,6,12,15-32,34,36,38-42,46-49", true);
      case 11:
      case 27:
        return VariableClassOf(index, "18", "2,3,92", "2-4,6,17,20-44,46,48,50-55,57,58,61,62,64-69,79-91", true);
      case 16: return VariableClassOf(index, "6", "1", "1,2,7", true);
      case 18:
        // Only this family looks at `status_op`, as the same index changes its kind with it: index
        // 1 is a date when it is 4 and text otherwise.
        return status_op == 4 ? VariableClassOf(index, "8,23", "1,2", "0,3-5,7,11-14,19,20")
                              : VariableClassOf(index, "9,28", "2,3", "0,1,7-9,12-15");
      case 19:
      case 20: return VariableClassOf(index, "33", "1,2", "0,5,15,17,19,32,34,36");
      case 21: return VariableClassOf(index, "", "14,16", "0,13,15,17-19");
      // The books: the named ranges are amounts, index 1 the date, every
      // other index text.
      case 25: return VariableClassOf(index, "", "1", "1,12-17,19-27", true);
      case 26: return VariableClassOf(index, "", "1", "1,12-17,20-28", true);
      case 28: return VariableClassOf(index, "20", "4,6", "3,4,6-14,21", true);
      default: return {};
    }
  }
  if (group == 2) {
    switch (family) {
      case 1: return VariableClassOf(index, "35", "", "0-2,9,10,13,14,22,35");
      case 6: return VariableClassOf(index, "2,33", "", "0-3,15,16,20,33");
      case 11: return VariableClassOf(index, "2,35", "", "0-3,22-24,29-31,33,35");
      case 16: return VariableClassOf(index, "2", "", "0-3,10,11,15");
      case 27: return VariableClassOf(index, "", "", "1,2");
      case 28: return VariableClassOf(index, "", "", "0-2,9,10");
      default: return {};
    }
  }
  return {};
}

TVariableClass ClassOfFieldType(int type_code) { return VariableClassOf(type_code, "6", "3", "1,6"); }

// The first two letters pick the table in either case, the name starts at the sixth character and
// the last two characters are the type. "CL---NAME06" gives table 4, field "NAME", type 6. Table 0
// means the prefix is unknown.
TFieldToken ReadFieldToken(const QString& token) {
  TFieldToken field;
  const QString upper = token.left(2).toUpper();
  if (upper.startsWith(u'I')) field.Table = 3;
  else if (upper == QLatin1String("CL")) field.Table = 4;
  else if (upper.startsWith(u'P')) field.Table = 5;
  else if (upper == QLatin1String("BA")) field.Table = 6;
  else if (upper == QLatin1String("BE")) field.Table = 7;
  else if (upper == QLatin1String("CO")) field.Table = 8;
  else if (upper.startsWith(u'A')) field.Table = 9;
  if (field.Table == 0) return field;
  if (token.size() > 7) field.Field = token.mid(5, token.size() - 7);
  field.TypeCode = token.right(2).toInt();
  return field;
}

// The expression is all that follows the second comma, so later commas stay in it: "7,Total,A,B"
// gives "A,B". With fewer than two commas it returns false and leaves `expression` untouched.
bool FormulaExpression(const std::string& line, QString& expression) {
  const QString text = QString::fromStdString(line);
  const qsizetype first = text.indexOf(u',');
  const qsizetype second = first < 0 ? -1 : text.indexOf(u',', first + 1);
  if (second < 0) return false;
  expression = text.mid(second + 1);
  return true;
}

// Works in one pass, so a point written for the decimal separator is not taken for a thousand
// separator. With "." for thousands and "," for decimals, "1.234,50" becomes "1234.50".
QString SinSeparadorMiles(const QString& value) {
  const TFormatSettings& format = FormatSettings();
  QString out;
  for (const QChar c : value) {
    if (c == QChar::fromLatin1(format.ThousandSeparator)) continue;
    out += c == QChar::fromLatin1(format.DecimalSeparator) ? QChar(u'.') : c;
  }
  return out;
}

// Drops an operator that has a blank on at least one side and keeps those inside a word: "A-1 + B"
// loses the plus but not the hyphen. The blanks themselves stay.
QString SinOperadores(const QString& text) {
  static const QString kOperators = QStringLiteral("()*+-/");
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool blank_around = (i > 0 && text[i - 1] == u' ') || (i + 1 < text.size() && text[i + 1] == u' ');
    if (kOperators.contains(text[i]) && blank_around) continue;
    out += text[i];
  }
  return out;
}

// Gives the key under which the family's routines are registered; family 6 shares those of kind 5,
// and 0 stands for no kind.
int FormulaFamilyKind(int family) {
  switch (family) {
    case 6: return 5;
    case 1:
    case 11:
    case 16:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 25:
    case 26:
    case 27:
    case 28: return family;
    default: return 0;
  }
}

// Flags are only raised here, never lowered, so one text token decides for the rest of the
// formula.
void TLayoutFormulas::Raise(const TVariableClass& variable) {
  if (variable.Text) es_string_ = true;
  if (variable.Date) es_fecha_ = true;
}

void TLayoutFormulas::EvaluarFormula(const TVariableCall& call, LayoutComponent& component) {
  TPrintJob& job = binder_.Job();
  local_label_ = LayoutComponent();
  local_memo_ = LayoutComponent();
  local_memo_.Class = ComponentClass::Memo;
  es_string_ = false;
  es_fecha_ = false;
  QString result;
  try {
    QString expression;
    if (call.Index >= 0 && static_cast<std::size_t>(call.Index) < job.ListaFormulas.size() &&
        FormulaExpression(job.ListaFormulas[static_cast<std::size_t>(call.Index)], expression)) {
      QString work;
      for (const TFormulaPiece& piece : SplitFormula(expression)) {
        if (!piece.IsToken) {
          work += piece.Text;
          continue;
        }
        // GetToken may raise the text flag, so it has to run before the flag is tested. Numbers
        // lose their thousand separators for the evaluator; once the formula is text, values go in
        // as they are.
        const QString value = GetToken(piece, component);
        work += es_string_ ? value : SinSeparadorMiles(value);
      }
      if (es_string_) {
        result = SinOperadores(work);
      } else {
        // The leading "@" tells the evaluator that the expression holds dates. It is added before
        // the cut to kMaxLength and counts towards it.
        if (es_fecha_) work = u'@' + work.trimmed();
        const std::string text = work.left(static_cast<qsizetype>(FormulaEvaluator::kMaxLength)).toStdString();
        result = QString::fromStdString(binder_.Evaluator ? binder_.Evaluator(text) : FormulaEvaluator::Evaluate(text));
      }
    }
  } catch (const std::exception&) {
    // A failing token or evaluation leaves the component with an empty result instead of stopping
    // the print.
    result.clear();
  }
  const auto write_text = [&component](const QString& text) {
    if (component.Class == ComponentClass::Memo) component.Lines = QStringList{text};
    else component.Caption = text;
  };
  // A bar code takes the result as it is, without the number formatting below.
  if (call.EsBarra) {
    if (component.Class == ComponentClass::Label) component.Caption = result;
    else binder_.ElaborarCodigoBarra(component, result);
    return;
  }
  if (es_string_) {
    write_text(result);
    return;
  }
  double value = 0;
  // A result that reads as a number is formatted like other amounts; anything else, such as a
  // date, is written unchanged.
  if (TryStrToFloat(Convert_Mask(result.toStdString(), 1), value)) {
    binder_.ReviewMontoLetras(component, Currency::FromDouble(value), true, false, u' ', false);
  } else {
    write_text(result);
  }
}

QString TLayoutFormulas::GetToken(const TFormulaPiece& token, const LayoutComponent& formula_component) {
  TPrintJob& job = binder_.Job();
  const TVariableRegistry& registry = TVariableRegistry::Shared();
  const int family = job.ActualTipoFormula;
  // The scratch components are shared by all tokens, so what the previous one left must go, or a
  // routine that writes nothing would return the old value.
  local_label_.Caption.clear();
  local_label_.Hint.clear();
  local_memo_.Lines.clear();
  local_memo_.Hint.clear();
  const QChar first = token.Text.isEmpty() ? QChar() : token.Text[0];
  const auto value_of = [this](const LayoutComponent& target) {
    return target.Class == ComponentClass::Memo ? MemoLinesText(target) : target.Caption.trimmed();
  };
  // A leading digit is the variable group, and the index sits in the third and fourth characters:
  // "1.07" is group 1, index 7. Other tokens name a table field.
  if (first == u'0' || first == u'1' || first == u'2') {
    const int group = first.digitValue();
    const int index = token.Text.mid(2, 2).toInt();
    const TVariableClass variable = ClassOfVariable(group, family, index, job.FormatEnc.StatusOp);
    Raise(variable);
    LayoutComponent& target = variable.Memo ? local_memo_ : local_label_;
    if (group == 0) {
      if (registry.Globals()) registry.Globals()(job, TVariableCall{0, index, 0, false, false}, target);
    } else if (group == 1) {
      // These routines need the hint of the component being printed; for labels its number picks
      // the slot in the row.
      if (family == 21 || family == 22 || family == 25 || family == 26) target.Hint = formula_component.Hint;
      const TVariableRoutines* routines = registry.Find(FormulaFamilyKind(family));
      if (routines && routines->Header) routines->Header(job, TVariableCall{1, index, 0, variable.Memo, false}, target);
    } else {
      CalcSumatoria(index, token.EsSumatoria, variable, target);
    }
    return value_of(target);
  }
  const TFieldToken field = ReadFieldToken(token.Text);
  if (field.Table == 0) return {};
  const TVariableClass variable = ClassOfFieldType(field.TypeCode);
  Raise(variable);
  LayoutComponent& target = variable.Memo ? local_memo_ : local_label_;
  binder_.AssignValueFromFile(field.Table, field.Field, false, target);
  // The type code alone doesn't prove a number: a character other than a digit or one of the two
  // separators makes the formula text.
  if (&target == &local_label_ && !es_string_) {
    const TFormatSettings& format = FormatSettings();
    for (const QChar c : target.Caption.trimmed())
      if (!c.isDigit() && c != QChar::fromLatin1(format.DecimalSeparator) &&
          c != QChar::fromLatin1(format.ThousandSeparator)) {
        es_string_ = true;
        break;
      }
  }
  return value_of(target);
}

// Adds up the variable over all lines, or takes it from the current line only, and leaves the
// total in `target`. When the formula is already text, the values are joined instead.
void TLayoutFormulas::CalcSumatoria(int index, bool all_lines, const TVariableClass& variable,
                                    LayoutComponent& target) {
  TPrintJob& job = binder_.Job();
  const int family = job.ActualTipoFormula;
  Currency sum;
  QString text;
  const auto take = [&] {
    if (!es_string_) {
      Currency amount;
      // An amount that doesn't convert is left out of the sum.
      if (TryStrToCurr(Convert_Mask(target.Caption.toStdString(), 1), amount)) sum = sum + amount;
    } else {
      text += target.Class == ComponentClass::Memo ? MemoLinesText(target) : target.Caption.trimmed();
    }
  };
  const auto clear = [&target] {
    target.Caption.clear();
    target.Lines.clear();
  };
  if (family == 27) {
    // Each step reads its own guide line: all of them with "@", else the
    // one being printed.
    const std::vector<TNodoDetalleGuiaDespacho>& nodes = job.ListaPartesLoadGuia;
    const std::size_t current = static_cast<std::size_t>(std::max(job.ActualIndexGDespacho, 0));
    for (std::size_t n = all_lines ? 0 : current; n < nodes.size() && (all_lines || n == current); ++n) {
      clear();
      const double quantity = nodes[n].CantidadOrden;
      binder_.ReviewMontoLetras(target, Currency::FromDouble(quantity), quantity != std::trunc(quantity), false, u' ', false);
      take();
    }
  } else if (family == 1 || family == 6 || family == 11 || family == 16 || family == 28) {
    const TVariableRoutines* routines = TVariableRegistry::Shared().Find(FormulaFamilyKind(family));
    if (routines && routines->Line && job.ArrayItems) {
      // The line routines read their line from job.PosItem, which counts from 1. With three items,
      // "@" visits 1, 2 and 3; without it, only the saved position is read.
      const int saved = job.PosItem;
      const int count = static_cast<int>(job.ArrayItems->size());
      for (int position = all_lines ? 1 : saved; position <= count && (all_lines || position == saved); ++position) {
        if (position < 1 || !(*job.ArrayItems)[static_cast<std::size_t>(position - 1)].Item) continue;
        clear();
        job.PosItem = position;
        try {
          routines->Line(job, TVariableCall{2, index, 0, variable.Memo, false}, target);
        } catch (...) {
          // EvaluarFormula swallows the exception and the print goes on, so the position must be
          // put back here too.
          job.PosItem = saved;
          throw;
        }
        job.PosItem = saved;
        take();
      }
    }
  }
  clear();
  // The total is written with the job's number format, separators included, which EvaluarFormula
  // strips again. With no lines to add, it is a formatted zero.
  const QString value = es_string_ ? text : QString::fromStdString(Format(job.FormatNumero.toStdString(), {sum})).trimmed();
  if (target.Class == ComponentClass::Memo) target.Lines = QStringList{value};
  else target.Caption = value;
}
