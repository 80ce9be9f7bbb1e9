/*
 * Verifies how a layout component gets its printed text: its name or hint is read into a role, the
 * role picks a registered routine or a formula, and the value is written in the form its markers
 * and class ask for. The fixture supplies a print job of kind 11 and resets the process-wide
 * settings, separators, path mapper and variable registry around each test. Tests register small
 * routines that return known captions, then bind components and inspect the result. Formula tests
 * add a list of expressions and watch the text sent to the evaluator. The last test covers the
 * parsing helpers without a job.
 */
#include "printing/value_binder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "core/data/module_support.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "printing/formula_evaluator.h"
#include "printing/layout_formulas.h"
#include "printing/print_job.h"
#include "printing/variable_registry.h"
#include "tests/support/temp_dir.h"

namespace {

LayoutComponent Named(const QString& name, ComponentClass type = ComponentClass::Label, const QString& hint = {}) {
  LayoutComponent component;
  component.Class = type;
  component.Name = name;
  component.Hint = hint;
  return component;
}

// The job keeps a pointer to entry_, so a test can change entry_.DataFile after construction and
// the binder sees it. Members are destroyed in reverse order, so the job goes before the entry it
// points to.
class ValueBinderTest : public ::testing::Test {
 protected:
  ValueBinderTest() {
    ResetSettings();
    ResetFormatSettings();
    ResetPathMapper();
    PathMapper().SetBaseDirectory(dir_.path());
    entry_.DataFile.NCopias = 1;
    job_ = std::make_unique<TPrintJob>(PrintJobOptions{&entry_, true, 0}, nullptr);
    job_->SourceOpePrint = 11;
    job_->ActualTipoFormula = 11;
  }
  // The registry outlives the test while some registered routines capture the test's locals by
  // reference. Clearing them here stops a later test from calling into variables that no longer
  // exist.
  ~ValueBinderTest() override {
    TVariableRegistry& registry = TVariableRegistry::Shared();
    for (const int kind : {11, 27}) registry.Unregister(kind);
    registry.RegisterGlobals(nullptr);
    registry.RegisterFieldValues(nullptr);
    ResetFormatSettings();
    ResetPathMapper();
    ResetSettings();
  }

  // Amount output into a label with `caption` and `hint`.
  QString Amount(const char* amount, const QString& caption, const QString& hint = {}, QChar suffix = u' ') {
    LayoutComponent label;
    label.Caption = caption;
    label.Hint = hint;
    TValueBinder(*job_).ReviewMontoLetras(label, Curr(amount), true, true, suffix, false);
    return label.Caption;
  }

  kelvo_test::TempDir dir_;
  RegLoadFormatos entry_;
  std::unique_ptr<TPrintJob> job_;
};

// Reads names without binding them, so the grammar is tested apart from any routine. Memo and bar
// code flags are expected along with the numbers, because later steps choose the output form from
// them.
TEST_F(ValueBinderTest, ComponentNamesReadAsTheGrammarSays) {
  struct Case {
    LayoutComponent component;
    TComponentRole role;
    int group, index, sub;
    bool memo, barra;
    const char* field;
    int table;
  };
  // An index is kept to one byte, so 300 reads as 300 - 256 = 44, blanks around a number are
  // ignored, and a part that is not a number reads as 0. For fields, the table is the second part
  // after the double underscore: "__1_3" and "___3" give 3, but "__3" has no second part and gives
  // 0.
  const Case cases[] = {
      {Named("Label_1_0_5"), TComponentRole::Value, 0, 5, 0, false, false, "", 0},
      {Named("Label_1_0_300"), TComponentRole::Value, 0, 44, 0, false, false, "", 0},
      {Named("QRMemoLabel_x_1_9", ComponentClass::Memo), TComponentRole::Value, 1, 9, 0, true, false, "", 0},
      {Named("Label_7_1_12_0"), TComponentRole::Value, 1, 12, 0, false, false, "", 0},
      {Named("Numero_1_ 2 _3_4"), TComponentRole::Value, 2, 3, 4, false, false, "", 0},
      {Named("Ean8_1_1_x", ComponentClass::Image), TComponentRole::Value, 1, 0, 0, false, true, "", 0},
      {Named("DFI_DESCRIPCION__1_3"), TComponentRole::Field, 0, 0, 0, false, false, "FI_DESCRIPCION", 3},
      {Named("DFI_DESCRIPCION___3"), TComponentRole::Field, 0, 0, 0, false, false, "FI_DESCRIPCION", 3},
      {Named("DFI_DESCRIPCION__3"), TComponentRole::Field, 0, 0, 0, false, false, "FI_DESCRIPCION", 0},
      {Named("dFI_Codigo_Barra__x_4", ComponentClass::Image), TComponentRole::Field, 0, 0, 0, false, true, "FI_CODIGO",
       4},
      {Named("", ComponentClass::Label, "Label_1_10_0"), TComponentRole::FormulaTotal, 0, 0, 0, false, false, "", 0},
      {Named(""), TComponentRole::None, 0, 0, 0, false, false, "", 0},
      {Named("", ComponentClass::Memo, "3"), TComponentRole::None, 0, 0, 0, false, false, "", 0},
      {Named("Linea", ComponentClass::Shape), TComponentRole::None, 0, 0, 0, false, false, "", 0},
  };
  // The trace shows the component's name when a check fails; for the unnamed cases it is empty,
  // and the role tells them apart.
  for (const Case& c : cases) {
    const TComponentReading reading = ReadComponent(c.component);
    SCOPED_TRACE(c.component.Name.toStdString());
    EXPECT_EQ(reading.Role, c.role);
    EXPECT_EQ(reading.Group, c.group);
    EXPECT_EQ(reading.Index, c.index);
    EXPECT_EQ(reading.SubIndex, c.sub);
    EXPECT_EQ(reading.EsMemo, c.memo);
    EXPECT_EQ(reading.EsBarra, c.barra);
    EXPECT_EQ(reading.Field, c.field);
    EXPECT_EQ(reading.Table, c.table);
  }
}

// Routing depends on the group number and, for group 2, also on the band: Label_1_2_7 in the lines
// band goes to the line routine, while Label_1_2_3 in the band built with 7 goes to the third one.
TEST_F(ValueBinderTest, GroupsGoToTheirRoutines) {
  QStringList calls;
  // Builds a routine that logs who was called, with which numbers and at which line position, so
  // one list shows both the choice of routine and the order of calls.
  const auto recorder = [&calls](const char* who) {
    return [&calls, who](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
      calls << QStringLiteral("%1 %2.%3.%4 pos %5").arg(who).arg(call.Group).arg(call.Index).arg(call.SubIndex).arg(
                   job.PosItem);
      component.Caption = QString::fromLatin1(who);
    };
  };
  TVariableRegistry& registry = TVariableRegistry::Shared();
  registry.RegisterGlobals(recorder("empresa"));
  registry.Register(11, {recorder("encabezado"), recorder("linea"), recorder("cargos")});
  registry.RegisterFieldValues([&calls](TPrintJob&, int table, const QString& field, bool barra, LayoutComponent& c) {
    calls << QStringLiteral("campo %1 %2 %3").arg(table).arg(field).arg(barra ? 1 : 0);
    c.Caption = field;
  });
  LayoutDocument document;
  document.AddBand(LayoutBand{"Lineas", BandType::SubDetail, 0, 20, false, {}, {}});
  document.AddBand(LayoutBand{"Cargos", BandType::SubDetail, 7, 20, false, {}, {}});
  for (const char* name : {"Label_1_0_300", "Label_1_1_4_2", "Label_1_2_7", "Label_1_5_1", "DFI_NOMBRE__1_3"})
    document.AddComponent(0, Named(name));
  LayoutComponent& charge = document.AddComponent(1, Named("Label_1_2_3"));
  // The reference is taken after the last component is added to this band, because adding to a
  // container can move its elements and leave an earlier reference dangling.
  LayoutComponent& untouched = document.Bands[0].Components[3];
  untouched.Caption = "diseño";
  job_->PosItem = 2;
  // The binder is given the document as well as the job, since a component alone does not say
  // which band it belongs to.
  TValueBinder binder(*job_, &document);
  for (LayoutComponent& component : document.Bands[0].Components) binder.Bind(component);
  binder.Bind(charge);
  // Five components are bound from the first band but only four appear here: group 5 has no
  // routine, so Label_1_5_1 is skipped and keeps its designed caption.
  EXPECT_EQ(calls, (QStringList{"empresa 0.44.0 pos 2", "encabezado 1.4.2 pos 2", "linea 2.7.0 pos 2",
                                "campo 3 FI_NOMBRE 0", "cargos 2.3.0 pos 2"}));
  EXPECT_EQ(untouched.Caption, "diseño");

  // Kinds without header or line routines show nothing; an unregistered
  // kind leaves the component as designed.
  calls.clear();
  // Kind 29 does have a header routine registered here and it still must not be called, so the
  // exclusion comes from the binder and not from an empty registration.
  registry.Register(29, {recorder("encabezado"), recorder("linea"), {}});
  job_->SourceOpePrint = 29;
  LayoutComponent header = Named("Label_1_1_4");
  binder.Bind(header);
  job_->SourceOpePrint = 18;
  LayoutComponent line = Named("Label_1_2_4");
  line.Caption = "diseño";
  binder.Bind(line);
  // The fixture's destructor unregisters only kinds 11 and 27, so this kind has to be removed by
  // the test that added it.
  registry.Unregister(29);
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(line.Caption, "diseño");
}

// A marker character in the caption or the hint selects the output form. Since the value
// overwrites the caption, the marker is moved to the hint, and the second call on the same
// component still finds "#" there and frames the new text.
TEST_F(ValueBinderTest, MarkersDecideTheFormAndStayInTheHint) {
  LayoutComponent framed;
  framed.Caption = "Monto #";
  TValueBinder binder(*job_);
  binder.ReviewMontoLetras(framed, Curr("1234.5"), true, false, u'%', false);
  EXPECT_EQ(framed.Caption, "*****1,234.50%");
  EXPECT_EQ(framed.Hint, "#");
  binder.ReviewBarCode(framed, "texto");
  EXPECT_EQ(framed.Caption, "*****texto*****");

  EXPECT_EQ(Amount("1500.5", "@"), "UN MIL QUINIENTOS CON 50/100 ");
  Settings().FechaInglesActivada = true;
  // The marker is found in the hint here, even with other words after it, and the caption "x"
  // plays no part.
  EXPECT_EQ(Amount("100", "x", "@ en letras"), "ONE HUNDRED AND 00/100 ");
  Settings().FechaInglesActivada = false;

  entry_.DataFile.MascaraNumerica = "ABCDEFGHIJ";
  // With ten letters the mask is a digit code starting at 0: 1, 2, 0 and 5 become B, C, A and F,
  // and neither the closing zero nor the suffix is printed. The nine-letter mask below cannot
  // cover the digits, so the amount prints normally with its suffix.
  EXPECT_EQ(Amount("120.5", "&"), "BCA.F");
  entry_.DataFile.MascaraNumerica = "ABCDEFGHI";
  EXPECT_EQ(Amount("120.5", "&", {}, u'%'), "120.50%");

  Settings().FactorReconversion = 100000;
  // This marker divides by the conversion factor: 1234567.89 / 100000 = 12.3456789, printed as
  // 12.35. Either the simulation setting or the presence of the marker file turns the division
  // off.
  EXPECT_EQ(Amount("1234567.89", QString(QChar(0x00A1))), "12.35");
  Settings().SimulandoBsF = true;
  EXPECT_EQ(Amount("1234567.89", QString(QChar(0x00A1))), "1,234,567.89");
  Settings().SimulandoBsF = false;
  const QString marker_file = QString::fromStdString(ResolvePath(DataFolder() + "qzConversion.Dat"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(marker_file).path()));
  QFile file(marker_file);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Nothing is written to the file; its existence alone is enough.
  file.close();
  EXPECT_EQ(Amount("1234567.89", "x", QString(QChar(0x00A1))), "1,234,567.89");

  // No marker: the mask and the suffix; "/" prints whole units.
  EXPECT_EQ(Amount("1234.567", "Total"), "1,234.57 ");
  // The decimals are cut off, not rounded, or 1234.567 would print as 1,235.
  EXPECT_EQ(Amount("1234.567", "Total", "/"), "1,234 ");
  // Past the digits a double carries, the fourth decimal still decides the cent.
  EXPECT_EQ(Amount("123456789012.3449", "Total"), "123,456,789,012.34 ");
  // The words must agree with the figures: .3449 gives 34 cents, whereas rounding first to .345
  // would give 35.
  EXPECT_EQ(Amount("123456789012.3449", "@"),
            "CIENTO VEINTITRES MIL CUATROCIENTOS CINCUENTA Y SEIS MILLONES SETECIENTOS OCHENTA Y NUEVE MIL DOCE CON "
            "34/100 ");

  // The label kinds keep the marker in the Tag.
  job_->SourceOpePrint = 21;
  LayoutComponent tagged;
  // For this kind the hint is left to its own text, so the marker is read from the Tag and both
  // must be unchanged after printing.
  tagged.Tag = '#';
  tagged.Hint = "Etiqueta 3";
  binder.ReviewMontoLetras(tagged, Curr("5"), false, false, u' ', false);
  EXPECT_EQ(tagged.Caption, "*****5 ");
  EXPECT_EQ(tagged.Hint, "Etiqueta 3");
  EXPECT_EQ(tagged.Tag, '#');
}

TEST_F(ValueBinderTest, TextDatesAndMemosByComponentClass) {
  TValueBinder binder(*job_);
  LayoutComponent image;
  image.Class = ComponentClass::Image;
  image.Width = 120;
  binder.ReviewMontoLetras(image, Curr("12.5"), true, false, u' ', false);
  // An amount meant for an image is turned into a label that keeps its width. It prints as plain
  // "12.5", without mask, thousands separators or suffix.
  EXPECT_EQ(image.Class, ComponentClass::Label);
  EXPECT_EQ(image.Caption, "12.5");
  EXPECT_EQ(image.Width, 120);

  LayoutComponent label;
  label.Caption = "fecha";
  // Date 0 stands for no date and must clear the caption rather than print the calendar's first
  // day.
  binder.ReviewBarDate(label, 0);
  EXPECT_EQ(label.Caption, "");
  TDateTime date = 0;
  ASSERT_TRUE(TryStrToDate("05/03/2021", date));
  binder.ReviewBarDate(label, date);
  EXPECT_EQ(label.Caption, "05/03/2021");

  ArrayDetalle lines{};
  lines[0] = "uno";
  lines[2] = "tres";
  LayoutComponent memo;
  memo.Class = ComponentClass::Memo;
  memo.Lines = {"diseño"};
  // Empty details are skipped, so the memo gets two lines and no gap. A numeric hint picks one
  // detail counting from 1: "3" is lines[2], and "2" is the empty lines[1], which clears the memo.
  // A hint that is not a number leaves the designed lines alone.
  binder.AddMemoToComponent(false, memo, lines);
  EXPECT_EQ(memo.Lines, (QStringList{"uno", "tres"}));
  memo.Hint = "3";
  binder.AddMemoToComponent(false, memo, lines);
  EXPECT_EQ(memo.Lines, QStringList{"tres"});
  memo.Hint = "2";
  binder.AddMemoToComponent(false, memo, lines);
  EXPECT_TRUE(memo.Lines.isEmpty());
  memo.Hint = "Notas";
  memo.Lines = {"diseño"};
  binder.AddMemoToComponent(false, memo, lines);
  EXPECT_EQ(memo.Lines, QStringList{"diseño"});
  TKelvoRegCuentas account;
  account.DescrContab[0] = "cuenta";
  job_->NodoCuentas = &account;
  // With the first argument true the text comes from the job's account node and the passed lines
  // are ignored. A label has a single caption, so several details are joined in it without a
  // separator.
  binder.AddMemoToComponent(true, label, lines);
  EXPECT_EQ(label.Caption, "cuenta");
  binder.AddMemoToComponent(false, label, lines);
  EXPECT_EQ(label.Caption, "unotres");
}

class FormulaTest : public ValueBinderTest {
 protected:
  // The base constructor has already reset the separators, so they can be changed here, and its
  // destructor restores them. With comma decimals, captions must be rewritten with a point before
  // the evaluator can read them.
  FormulaTest() {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    TVariableRegistry& registry = TVariableRegistry::Shared();
    registry.RegisterGlobals([](TPrintJob&, const TVariableCall& call, LayoutComponent& c) {
      if (call.Index == 10) c.Caption = "05/03/2021";
    });
    registry.Register(11, {[](TPrintJob&, const TVariableCall& call, LayoutComponent& c) {
                             static const std::map<int, QString> header = {
                                 {0, "ACME, C.A."}, {1, "J-123"}, {20, " 1.234,56 "}, {21, "-7,50"}};
                             if (header.count(call.Index)) c.Caption = header.at(call.Index);
                           },
                           [](TPrintJob& job, const TVariableCall& call, LayoutComponent& c) {
                             static const QString amounts[] = {"10,00", "20,50", "1.000,25"};
                             // PosItem counts from 1 and must stay within the three product lines;
                             // position 4 would read past the array.
                             if (call.Index == 7) c.Caption = amounts[job.PosItem - 1];
                             if (call.Index == 1) c.Caption = QStringLiteral("P%1").arg(job.PosItem);
                           },
                           {}});
    for (int n = 0; n < 3; ++n) {
      auto line = std::make_shared<RegItemsProducto>();
      items_.push_back({"linea", line});
    }
    // An entry without a product: sums over the lines must pass over it, or the line routine would
    // be asked for a fourth amount.
    items_.push_back({"A", nullptr});
    job_->ArrayItems = &items_;
    // Each formula is a name, a result type and an expression separated by commas, and its place
    // in the list, from 0, is the index used by the tests. "Mal" has no expression on purpose.
    job_->ListaFormulas = {"Doble,N,F1_20_ * 2",     "Cliente,T,F1_00_ - F1_01_", "Vence,D,F0_10_ + 30",
                           "Linea,N,F2_07_",         "Todas,N,F@2_07_",           "Mal",
                           "Codigos,T,F@2_01_",      "Div,N,F1_20_ / 0",          "Neg,N,F1_21_ * 2",
                           "Peso,N,FI____FI_PESO02_", "Nombre,N,FCL___FC_NOMBRE01_ + 1"};
  }

  QString Formula(int index, ComponentClass type = ComponentClass::Label, bool barra = false) {
    LayoutComponent component;
    component.Class = type;
    component.Caption = "diseño";
    TValueBinder binder(*job_);
    // The hook records the text after token replacement and then evaluates it for real, so a test
    // can check both the expression and the printed answer. The view carries its own length and
    // need not end in a null, hence the explicit size.
    binder.Evaluator = [this](std::string_view text) {
      sent_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
      return FormulaEvaluator::Evaluate(text);
    };
    binder.AssignValue(TVariableCall{10, index, 0, false, barra}, component);
    return component.Caption;
  }

  TDocumentEntries items_;
  QString sent_;
};

TEST_F(FormulaTest, TokensAreReplacedAndTheAnswerPrintsWithTheMask) {
  // The caption " 1.234,56 " is trimmed and sent as 1234.56; doubled it is 2469.12, which prints
  // with the local separators and the suffix.
  EXPECT_EQ(Formula(0), "2.469,12 ");
  EXPECT_EQ(sent_, "1234.56 * 2");
  // A text formula is not evaluated as arithmetic: its free-standing minus is dropped, leaving two
  // blanks, while the hyphen inside "J-123" stays.
  EXPECT_EQ(Formula(1), "ACME, C.A.  J-123");
  // A date formula is sent with a leading "@" so that 30 is added as days: 5 March plus 30 is 4
  // April.
  EXPECT_EQ(Formula(2), "04/04/2021");
  EXPECT_EQ(sent_, "@05/03/2021 + 30");
  job_->PosItem = 2;
  EXPECT_EQ(Formula(3), "20,50 ");
  EXPECT_EQ(sent_, "20.50");
  // The "@" token sums over the lines: 10.00 + 20.50 + 1000.25 = 1030.75. This moves PosItem
  // through them, so it has to be put back to 2 for the line being printed.
  EXPECT_EQ(Formula(4), "1.030,75 ");
  EXPECT_EQ(sent_, "1030.75");
  EXPECT_EQ(job_->PosItem, 2);
  EXPECT_EQ(Formula(6), "P1P2P3");
  EXPECT_EQ(Formula(8), "-15,00 ");

  // Past the list, no expression, an evaluator error: zero with the mask.
  EXPECT_EQ(Formula(11), "0,00 ");
  EXPECT_EQ(Formula(5), "0,00 ");
  EXPECT_EQ(Formula(7), "0,00 ");
  // In a bar code a failed formula leaves the caption empty, because a printed zero would scan as
  // a code.
  EXPECT_EQ(Formula(5, ComponentClass::Label, true), "");

  // Master-table tokens: a value that is not a plain number makes a text formula.
  TVariableRegistry::Shared().RegisterFieldValues(
      [](TPrintJob&, int table, const QString& field, bool, LayoutComponent& c) {
        c.Caption = QStringLiteral("%1:%2").arg(table).arg(field);
        if (field == "FI_PESO") c.Caption = "2,5";
      });
  EXPECT_EQ(Formula(9), "2,50 ");
  // The formula is declared numeric, but the field's value is not a number, so it prints as text
  // with the plus sign dropped.
  EXPECT_EQ(Formula(10), "4:FC_NOMBRE  1");
}

TEST_F(FormulaTest, GuideLinesAndFormulaTotals) {
  job_->SourceOpePrint = 27;
  job_->ActualTipoFormula = 27;
  job_->ListaPartesLoadGuia.resize(3);
  job_->ListaPartesLoadGuia[0].CantidadOrden = 2;
  job_->ListaPartesLoadGuia[1].CantidadOrden = 3.5;
  job_->ListaPartesLoadGuia[2].CantidadOrden = 1000;
  job_->ListaFormulas = {"Una,N,F2_05_", "Todas,N,F@2_05_"};
  job_->ActualIndexGDespacho = 1;
  // For this kind the current line is chosen by ActualIndexGDespacho, counted from 0, not by
  // PosItem: index 1 gives 3.5, and the sum is 2 + 3.5 + 1000 = 1005.5.
  EXPECT_EQ(Formula(0), "3,50 ");
  EXPECT_EQ(Formula(1), "1.005,50 ");

  job_->ListaTotalFormulas = {{"Label_1_10_0", Curr("1234.5")}};
  LayoutComponent total;
  // Totals are looked up by name, ignoring case and surrounding blanks. A name that is not in the
  // list leaves the caption as it was, which the second bind shows.
  total.Hint = " label_1_10_0 ";
  total.Caption = "Total";
  TValueBinder(*job_).Bind(total);
  EXPECT_EQ(total.Caption, "1.234,50");
  total.Hint = "Label_1_10_1";
  TValueBinder(*job_).Bind(total);
  EXPECT_EQ(total.Caption, "1.234,50");
}

TEST(LayoutFormulas, TokensClassesAndTextResults) {
  // A token runs to the next blank, whatever it holds.
  const auto pieces = SplitFormula("ABS(F1_05_) F@2_07_ x+F1_02_+2 F");
  ASSERT_EQ(pieces.size(), 8u);
  EXPECT_EQ(pieces[0].Text, "ABS(");
  // The token loses its last character, normally the closing underscore. Here that is the bracket,
  // so "F1_05_)" keeps its underscore, and "F1_02_+2" becomes "1_02_+".
  EXPECT_EQ(pieces[1].Text, "1_05_");
  EXPECT_FALSE(pieces[1].EsSumatoria);
  EXPECT_EQ(pieces[2].Text, " ");
  EXPECT_EQ(pieces[3].Text, "2_07");
  EXPECT_TRUE(pieces[3].EsSumatoria);
  EXPECT_EQ(pieces[4].Text, " x+");
  EXPECT_EQ(pieces[5].Text, "1_02_+");
  EXPECT_EQ(pieces[6].Text, " ");
  // A lone F at the end still counts as a token, with empty text, so code using the pieces must
  // accept one without numbers.
  EXPECT_TRUE(pieces[7].IsToken);
  EXPECT_EQ(pieces[7].Text, "");
  // An operator at the edge of a word is removed, but one inside a word, as in "E*F", is kept.
  EXPECT_EQ(SinOperadores("A - B (C) -D E*F"), "A  B C D E*F");

  // The first five characters, padded with underscores, name the table and the last two digits are
  // the type code; what lies between is the field. An unknown prefix gives table 0.
  const TFieldToken product = ReadFieldToken("I____FI_DESCRIPCION01");
  EXPECT_EQ(product.Table, 3);
  EXPECT_EQ(product.Field, "FI_DESCRIPCION");
  EXPECT_EQ(product.TypeCode, 1);
  EXPECT_EQ(ReadFieldToken("BE___FB_NOMBRE06").Table, 7);
  EXPECT_EQ(ReadFieldToken("X____FI_NOMBRE01").Table, 0);

  // Group 0 index 27 is text and date: the formula is a text formula.
  const TVariableClass index27 = ClassOfVariable(0, 11, 27, 0);
  EXPECT_TRUE(index27.Text && index27.Date);
  // The arguments are group, kind, index and subindex, and the answer can turn on any of them:
  // index 19 is text for kind 26 but not for 25, and for kind 18 index 3 is text with subindex 4
  // but not with 1.
  EXPECT_TRUE(ClassOfVariable(1, 11, 18, 0).Memo);
  EXPECT_FALSE(ClassOfVariable(1, 11, 20, 0).Text);
  EXPECT_TRUE(ClassOfVariable(1, 11, 45, 0).Text);
  EXPECT_TRUE(ClassOfVariable(1, 18, 3, 4).Text);
  EXPECT_FALSE(ClassOfVariable(1, 18, 3, 1).Text);
  EXPECT_FALSE(ClassOfVariable(1, 25, 19, 0).Text);
  EXPECT_TRUE(ClassOfVariable(1, 26, 19, 0).Text);
  EXPECT_TRUE(ClassOfVariable(1, 26, 1, 0).Date);
  EXPECT_FALSE(ClassOfVariable(1, 22, 0, 0).Text);
  EXPECT_FALSE(ClassOfVariable(2, 20, 1, 0).Text);
}

}  // namespace
