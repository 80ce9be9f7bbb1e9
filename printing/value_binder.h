// The layout binder: while a band prints, turns each component of the job's
// own layout copy into a value of the document being printed.
//
// A component's reading comes from its name (and Hint):
//   value component   the upper-cased name holds "LABEL", "MEMO", "NUMERO"
//                     or "EAN8"; parts 2, 3, 4 of the name (cut at "_") are
//                     the group, the index and the sub-index, each modulo
//                     256; "MEMO" asks for the memo form, "EAN8" for a bar
//                     code;
//   field component   any other named label, memo or image: one leading
//                     character, a master-table field name, "__" and a
//                     table number ("_BARRA" asks for a bar code);
//   formula total     a label without a name and with a Hint: the pass's
//                     total of the formula component the Hint names.
// Shapes, system data and unnamed components stay as designed.
//
// Groups: 0 the company routine, 1 and 2 the header and line routines of
// the kind (SourceOpePrint; kind 27 reads the guide's invoice header), 10
// the kind's formula list; any other group shows nothing. Routines come
// from TVariableRegistry; one not registered leaves the component as it
// was.
//
// The output operations write a value into a component with the job's
// masks and the markers a label carries ("@" words, "#" framed, "&" coded
// through the format's numeric mask, "¡" reconverted currency). A marker
// found is written back into the Hint (the Tag for the label kinds 21 and
// 22), so it holds for the later bands and passes once the caption shows a
// value. The binder keeps no state of its own.
#pragma once

#include <QChar>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/document_records.h"
#include "printing/report/layout_document.h"
#include "printing/variable_registry.h"

class TPrintJob;

enum class TComponentRole { None, Value, Field, FormulaTotal };

struct TComponentReading {
  TComponentRole Role = TComponentRole::None;
  // Value components.
  int Group = 0;
  int Index = 0;
  int SubIndex = 0;
  bool EsMemo = false;
  // Value and field components.
  bool EsBarra = false;
  // Field components.
  QString Field;
  int Table = 0;
};

TComponentReading ReadComponent(const LayoutComponent& component);
// The reading in words, for `layouttool check`.
QString DescribeReading(const TComponentReading& reading);

// Draws a text as a bar code into an image component (until the bar-code
// drawing is installed, the image shows the text in its rectangle).
using TBarCodeRoutine = std::function<void(TPrintJob& job, LayoutComponent& component, const QString& text)>;
void SetBarCodeRoutine(TBarCodeRoutine routine);

// The evaluator of formula texts (FormulaEvaluator when unset).
using TFormulaEvaluatorRoutine = std::function<std::string(std::string_view text)>;

class TValueBinder {
 public:
  // `document` is the layout the components belong to (the runner's copy
  // when null and the job has a runner); it tells a component's band.
  explicit TValueBinder(TPrintJob& job, LayoutDocument* document = nullptr);

  TPrintJob& Job() { return job_; }

  // Binds one component by its reading; others are left alone.
  void Bind(LayoutComponent& component);
  // AssignValue: one value component.
  void AssignValue(const TVariableCall& call, LayoutComponent& component);
  // A field component: the field routine, when registered.
  void AssignValueFromFile(int table, const QString& field, bool es_barra, LayoutComponent& component);
  // A formula-total label: the pass total whose name equals the Hint
  // (trimmed, upper-cased), with the amount mask; no total leaves it as it was.
  void AssignFormulaTotal(LayoutComponent& label);

  // ---- Output operations.
  // Text: an image whose Tag is 1 gets a bar code; a label whose Hint
  // begins with "#" gets "*****" + text + "*****"; any other label the
  // text; other components are left alone.
  void ReviewBarCode(LayoutComponent& component, const QString& text);
  // A date: not above 0 writes empty text through ReviewBarCode; else
  // ConvertFecha's text into a label, or as a bar code into another component.
  void ReviewBarDate(LayoutComponent& component, TDateTime date);
  // An amount, with the integer mask (use_decimal false), the quantity
  // mask (es_existencia) or the amount mask, the label's marker and the
  // suffix `es_porcent` (a blank or "%"). The amount stays fixed-point
  // down to the words and the mask, so no cent is lost on the way.
  void ReviewMontoLetras(LayoutComponent& component, Currency amount, bool use_decimal, bool es_moneda,
                         QChar es_porcent, bool es_existencia);
  // Memo lines: the given lines, or the current account line's
  // description (inc_cuentas, when its first line is not empty).
  void AddMemoToComponent(bool inc_cuentas, LayoutComponent& component, const ArrayDetalle& lines);

  // The text through the bar-code routine (ElaborarCodigoBarra).
  void ElaborarCodigoBarra(LayoutComponent& component, const QString& text);
  // The first marker of a label ("@", "#", "&", "¡"), or a null QChar.
  QChar GetIndexConvert(const LayoutComponent& component) const;
  // The reconverted form applies: no simulation and no marker file
  // DATAPATH + "qzConversion.Dat".
  static bool OkShowBsF();

  // The evaluator formulas use; replaceable (tests record what is sent).
  TFormulaEvaluatorRoutine Evaluator;

 private:
  bool LabelKind() const;
  void KeepMarker(LayoutComponent& component, QChar marker) const;
  QString ProcesarMascara(LayoutComponent& component, Currency amount, const QString& mask, QChar suffix);
  QString Masked(const QString& mask, Currency amount) const;

  TPrintJob& job_;
  LayoutDocument* document_;
};
