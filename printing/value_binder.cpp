/*
 * Turns a component's name and Hint into a reading, then hands that reading to the registered
 * routine that computes the value. Value routines write back through the output operations further
 * down, which choose a mask, apply the marker a label carries and change the component in place.
 * Value and field routines come from the shared registry, while the bar-code routine sits in a
 * process-wide slot of its own. Standard exceptions raised while computing a value are absorbed,
 * so one bad component does not stop the band, but a print job failure passes through AssignValue.
 */
#include "printing/value_binder.h"

#include <QFileInfo>
#include <exception>

#include "core/data/module_support.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "printing/amount_words.h"
#include "printing/engine_utilities.h"
#include "printing/formula_evaluator.h"
#include "printing/layout_formulas.h"
#include "printing/print_job.h"

namespace {

// A function-local static is built on first use, so a routine can be installed even during static
// initialization elsewhere. It starts empty, and ElaborarCodigoBarra tests for that.
TBarCodeRoutine& InstalledBarCode() {
  static TBarCodeRoutine routine;
  return routine;
}

bool BinderKindIn(int kind, std::initializer_list<int> kinds) {
  for (const int k : kinds)
    if (k == kind) return true;
  return false;
}
bool BinderKindBetween(int kind, int low, int high) { return kind >= low && kind <= high; }

bool KindHasHeaderRoutine(int kind) { return BinderKindBetween(kind, 1, 28) || BinderKindIn(kind, {30, 31, 34, 35}); }
// Kinds 18, 21, 22 and 24 to 26 pass the header test but not this one, so their group 2 components
// stay untouched even if a line routine is registered.
bool KindHasLineRoutine(int kind) {
  return BinderKindBetween(kind, 1, 17) || BinderKindIn(kind, {19, 20, 23, 27, 28, 30, 31, 34, 35});
}

// The table number of a field component: from the character after "__",
// the text after each "_" up to the next one, until one reads as a number.
int FieldTableNumber(const QString& rest) {
  // Traced on "A_B_12_7": "B" is no number, "12" is, so the result is 12. Text before the first
  // "_" is not tried.
  qsizetype at = rest.indexOf(u'_');
  while (at >= 0) {
    const qsizetype next = rest.indexOf(u'_', at + 1);
    bool ok = false;
    const int table = rest.mid(at + 1, next < 0 ? -1 : next - at - 1).trimmed().toInt(&ok);
    if (ok) return table;
    at = next;
  }
  return 0;
}

}  // namespace

TComponentReading ReadComponent(const LayoutComponent& component) {
  TComponentReading reading;
  const bool bindable = component.Class == ComponentClass::Label || component.Class == ComponentClass::Memo ||
                        component.Class == ComponentClass::Image;
  if (!bindable) return reading;
  if (component.Name.isEmpty()) {
    if (component.Class == ComponentClass::Label && !component.Hint.isEmpty())
      reading.Role = TComponentRole::FormulaTotal;
    return reading;
  }
  QString upper = component.Name.toUpper();
  // These words win over the field form: a field component whose name contains one of them, say
  // NUMERO, is read as a value and does not reach the field routine.
  if (upper.contains(QLatin1String("LABEL")) || upper.contains(QLatin1String("MEMO")) ||
      upper.contains(QLatin1String("NUMERO")) || upper.contains(QLatin1String("EAN8"))) {
    reading.Role = TComponentRole::Value;
    reading.Group = FindUnderScore(component.Name, 2);
    reading.Index = FindUnderScore(component.Name, 3);
    reading.SubIndex = FindUnderScore(component.Name, 4);
    reading.EsMemo = upper.contains(QLatin1String("MEMO"));
    reading.EsBarra = upper.contains(QLatin1String("EAN8"));
    return reading;
  }
  reading.Role = TComponentRole::Field;
  QString name = component.Name;
  if (upper.contains(QLatin1String("_BARRA"))) {
    reading.EsBarra = true;
    // Only the word goes, its underscore stays: "XCODE_BARRA__T_5" becomes "XCODE___T_5", which
    // gives field CODE and table 5. The field name comes out in upper case on this path, otherwise
    // as written in the layout.
    name = upper.remove(QLatin1String("BARRA"));
  }
  const qsizetype marker = name.indexOf(QLatin1String("__"));
  reading.Field = name.mid(1, marker < 0 ? -1 : marker - 1);
  reading.Table = marker < 0 ? 0 : FieldTableNumber(name.mid(marker + 2));
  return reading;
}

QString DescribeReading(const TComponentReading& reading) {
  switch (reading.Role) {
    case TComponentRole::Value:
      return QStringLiteral("valor: grupo %1, indice %2, subindice %3%4%5")
          .arg(reading.Group)
          .arg(reading.Index)
          .arg(reading.SubIndex)
          .arg(reading.EsMemo ? QStringLiteral(", memo") : QString())
          .arg(reading.EsBarra ? QStringLiteral(", codigo de barras") : QString());
    case TComponentRole::Field:
      if (reading.Table == 0) return QStringLiteral("sin tabla: queda como se diseno");
      return QStringLiteral("campo %1 de la tabla %2%3")
          .arg(reading.Field)
          .arg(reading.Table)
          .arg(reading.EsBarra ? QStringLiteral(", codigo de barras") : QString());
    case TComponentRole::FormulaTotal: return QStringLiteral("total de formula");
    case TComponentRole::None: break;
  }
  return QStringLiteral("sin valor");
}

void SetBarCodeRoutine(TBarCodeRoutine routine) { InstalledBarCode() = std::move(routine); }

// The job and the document are not owned, so both must outlive the binder. The document stays null
// when none is given and the job has no runner; AssignValue then cannot tell the band and uses the
// line routine.
TValueBinder::TValueBinder(TPrintJob& job, LayoutDocument* document)
    : job_(job), document_(document ? document : (job.Runner() ? &job.Runner()->Document() : nullptr)) {}

void TValueBinder::Bind(LayoutComponent& component) {
  const TComponentReading reading = ReadComponent(component);
  switch (reading.Role) {
    case TComponentRole::Value:
      AssignValue(TVariableCall{reading.Group, reading.Index, reading.SubIndex, reading.EsMemo, reading.EsBarra},
                  component);
      break;
    case TComponentRole::Field: AssignValueFromFile(reading.Table, reading.Field, reading.EsBarra, component); break;
    case TComponentRole::FormulaTotal: AssignFormulaTotal(component); break;
    case TComponentRole::None: break;
  }
}

void TValueBinder::AssignValue(const TVariableCall& call, LayoutComponent& component) {
  const TVariableRegistry& registry = TVariableRegistry::Shared();
  const int kind = job_.SourceOpePrint;
  try {
    if (call.Group == 0) {
      if (registry.Globals()) registry.Globals()(job_, call, component);
    } else if (call.Group == 1 || call.Group == 2) {
      const TVariableRoutines* routines = registry.Find(kind);
      if (!routines) return;
      if (call.Group == 1) {
        if (KindHasHeaderRoutine(kind) && routines->Header) routines->Header(job_, call, component);
        return;
      }
      if (!KindHasLineRoutine(kind)) return;
      // Kinds 9 to 15 have a separate routine for components on a band whose Tag is 7. BandIndex
      // is range-checked first because it indexes Bands directly. When Charges is unset there is
      // no fallback to Line, and the component keeps its content.
      const bool charges = BinderKindBetween(kind, 9, 15) && document_ && component.BandIndex >= 0 &&
                           component.BandIndex < static_cast<int>(document_->Bands.size()) &&
                           document_->Bands[static_cast<std::size_t>(component.BandIndex)].Tag == 7;
      const TVariableRoutine& routine = charges ? routines->Charges : routines->Line;
      if (routine) routine(job_, call, component);
    } else if (call.Group == 10) {
      TLayoutFormulas(*this).EvaluarFormula(call, component);
    }
  } catch (const EPrintJobFailure&) {
    // This handler stands ahead of the general one so that a job failure reaches the caller
    // instead of being taken for a value that cannot be computed.
    throw;
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as it was.
  }
}

void TValueBinder::AssignValueFromFile(int table, const QString& field, bool es_barra, LayoutComponent& component) {
  const TFieldRoutine& routine = TVariableRegistry::Shared().FieldValues();
  if (!routine) return;
  try {
    routine(job_, table, field, es_barra, component);
  } catch (const std::exception&) {
  }
}

void TValueBinder::AssignFormulaTotal(LayoutComponent& label) {
  const QString wanted = label.Hint.trimmed().toUpper();
  for (const TFormulaTotal& total : job_.ListaTotalFormulas)
    if (total.Name.trimmed().toUpper() == wanted) {
      label.Caption = QString::fromStdString(Format(job_.FormatNumero.toStdString(), {total.Value})).trimmed();
      return;
    }
}

// ---- Output operations.

void TValueBinder::ElaborarCodigoBarra(LayoutComponent& component, const QString& text) {
  if (component.Class != ComponentClass::Image) return;
  // An installed routine takes over entirely. Without one the component's class is changed for
  // good, so on later passes it goes through the label branches of ReviewBarCode and
  // ReviewMontoLetras.
  if (InstalledBarCode()) {
    InstalledBarCode()(job_, component, text);
    return;
  }
  // No bar-code drawing yet: the text, in the image's rectangle.
  component.Class = ComponentClass::Label;
  component.Caption = text;
  component.Picture.clear();
  component.PictureImage = QImage();
}

void TValueBinder::ReviewBarCode(LayoutComponent& component, const QString& text) {
  if (component.Class == ComponentClass::Image && component.Tag == 1) {
    ElaborarCodigoBarra(component, text);
  } else if (component.Class == ComponentClass::Label) {
    component.Caption =
        component.Hint.startsWith(u'#') ? QStringLiteral("*****") + text + QStringLiteral("*****") : text;
  }
}

void TValueBinder::ReviewBarDate(LayoutComponent& component, TDateTime date) {
  // The empty text goes through ReviewBarCode, so here an image is affected only when its Tag is
  // 1. A date above 0 becomes a bar code in an image with any Tag.
  if (!(date > 0)) {
    ReviewBarCode(component, QString());
    return;
  }
  const QString text = ConvertFecha(component, date);
  if (component.Class == ComponentClass::Label) component.Caption = text;
  else ElaborarCodigoBarra(component, text);
}

bool TValueBinder::LabelKind() const { return job_.SourceOpePrint == 21 || job_.SourceOpePrint == 22; }

// Markers are tried in list order, not in order of appearance: "&" in the Caption and "@" in the
// Hint yield "@". The Tag counts only for kinds 21 and 22, where KeepMarker stores the marker.
QChar TValueBinder::GetIndexConvert(const LayoutComponent& component) const {
  static const QChar kMarkers[] = {u'@', u'#', u'&', QChar(0x00A1)};
  for (const QChar marker : kMarkers) {
    if (component.Caption.contains(marker) || component.Hint.contains(marker)) return marker;
    if (LabelKind() && component.Tag == marker.unicode()) return marker;
  }
  return {};
}

// Replaces the whole Hint, or the Tag. Without this a marker found only in the caption would be
// lost, since the value has just overwritten it.
void TValueBinder::KeepMarker(LayoutComponent& component, QChar marker) const {
  if (LabelKind()) component.Tag = marker.unicode();
  else component.Hint = QString(marker);
}

bool TValueBinder::OkShowBsF() {
  if (Settings().SimulandoBsF) return false;
  return !QFileInfo::exists(QString::fromStdString(ResolvePath(DataFolder() + "qzConversion.Dat")));
}

QString TValueBinder::Masked(const QString& mask, Currency amount) const {
  return QString::fromStdString(Format(mask.toStdString(), {amount})).trimmed();
}

namespace {

// The amount as FloatToStr writes it: every significant decimal, none
// trailing, the settings' separator.
std::string PlainAmount(Currency amount) { return amount.ToPlainString(FormatSettings().DecimalSeparator); }

}  // namespace

// With a ten-character mask each digit picks the character at its own position: for "ABCDEFGHIJ"
// and a point as separator, 12.5 comes out as "BC.F". Other characters pass unchanged. A mask of
// another length falls back to the ordinary masked number with its suffix.
QString TValueBinder::ProcesarMascara(LayoutComponent& component, Currency amount, const QString& mask, QChar suffix) {
  const std::string digits_mask = job_.NodoLocal ? job_.NodoLocal->DataFile.MascaraNumerica.str() : std::string();
  if (digits_mask.size() != 10) return Masked(GetRealMask(component, mask), GetRealMonto(component, amount)) + suffix;
  const std::string plain = PlainAmount(GetRealMonto(component, amount));
  QString out;
  for (const char c : plain)
    out += (c >= '0' && c <= '9') ? QChar::fromLatin1(digits_mask[static_cast<std::size_t>(c - '0')]) : QChar::fromLatin1(c);
  return out;
}

// For a label, the whole text is built before the component is changed, so an exception on the way
// leaves caption and marker intact. The es_moneda flag matters only for the words form.
void TValueBinder::ReviewMontoLetras(LayoutComponent& component, Currency amount, bool use_decimal, bool es_moneda,
                                     QChar es_porcent, bool es_existencia) {
  // The integer mask wins: es_existencia has no effect when use_decimal is false.
  const QString mask = !use_decimal ? job_.FormatEnteros : es_existencia ? job_.FormatExistencia : job_.FormatNumero;
  try {
    if (component.Class != ComponentClass::Label) {
      ElaborarCodigoBarra(component, QString::fromStdString(PlainAmount(amount)));
      return;
    }
    const QChar marker = GetIndexConvert(component);
    if (marker.isNull()) {
      // The masked number is trimmed before the suffix is added, so a blank suffix stays at the
      // end of the caption.
      component.Caption = Masked(GetRealMask(component, mask), GetRealMonto(component, amount)) + es_porcent;
      return;
    }
    QString text;
    if (marker == u'@') {
      const std::string words = Settings().FechaInglesActivada
                                    ? LettersDollar(es_moneda, amount, job_.FormatNumero.toStdString())
                                    : Letters(es_moneda, amount, job_.FormatNumero.toStdString());
      text = QString::fromStdString(words) + es_porcent;
    } else if (marker == u'#') {
      text = QStringLiteral("*****") + Masked(mask, amount) + es_porcent;
    } else if (marker == u'&') {
      text = ProcesarMascara(component, amount, mask, es_porcent);
    } else {
      // Without a configured factor, the bolívar fuerte's (1,000).
      const Currency value =
          OkShowBsF() ? ConversionBancoCentraVzla(GetFactorReconversion(1000), amount) : amount;
      text = QString::fromStdString(Format(mask.toStdString(), {value})).trimmed();
    }
    component.Caption = text;
    KeepMarker(component, marker);
  } catch (const std::exception&) {
    // An amount that cannot be written leaves the component as it was.
  }
}

void TValueBinder::AddMemoToComponent(bool inc_cuentas, LayoutComponent& component, const ArrayDetalle& lines) {
  const ArrayDetalle& source =
      inc_cuentas && job_.NodoCuentas && !job_.NodoCuentas->DescrContab[0].str().empty() ? job_.NodoCuentas->DescrContab
                                                                                         : lines;
  if (component.Class == ComponentClass::Memo) {
    if (!component.Hint.isEmpty()) {
      // A numeric Hint picks one line, counted from 1: "3" shows source[2]. A number outside 1 to
      // 21, or an empty line, leaves the memo blank. A Hint that is not a number returns before
      // the clear, so the memo keeps its lines.
      bool ok = false;
      const int n = component.Hint.trimmed().toInt(&ok);
      if (!ok) return;
      component.Lines.clear();
      if (n >= 1 && n <= 21 && !source[static_cast<std::size_t>(n - 1)].str().empty())
        component.Lines << QString::fromStdString(source[static_cast<std::size_t>(n - 1)].str());
      return;
    }
    component.Lines.clear();
    for (const auto& line : source)
      if (!line.str().empty()) component.Lines << QString::fromStdString(line.str());
  } else if (component.Class == ComponentClass::Label) {
    QString text;
    // A label has a single caption, so the lines are joined with no separator; any space between
    // them must already be in the data.
    for (const auto& line : source) text += QString::fromStdString(line.str());
    component.Caption = text;
  }
}
