/*
 * Checks the text that value binding puts into label and image components for the company data and
 * the inventory header, what the line detail entries leave in a memo or label, and how a warehouse
 * code becomes a name. The header tests go through Value, which names a label for a group and
 * index, binds it against the job and hands back the caption. That caption starts as "diseño", so
 * getting the word back means that nothing was written. The settings, environment, format settings
 * and variable registry outlive a test, so the fixture clears them for the next one.
 */
#include "printing/company_variables.h"

#include <gtest/gtest.h>

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"

namespace {

LayoutComponent Label(const QString& name, const QString& hint = {}) {
  LayoutComponent component;
  component.Class = ComponentClass::Label;
  component.Name = name;
  component.Hint = hint;
  return component;
}

class CompanyVariablesTest : public ::testing::Test {
 protected:
  CompanyVariablesTest() {
    ResetSettings();
    ResetFormatSettings();
    entry_.DataFile.NCopias = 1;
    job_ = std::make_unique<TPrintJob>(PrintJobOptions{&entry_, true, 0}, nullptr);
    job_->FormatNumero = QStringLiteral("%16.2N");
    Settings().FechaSistema = "05/03/2024";
    RegisterCompanyVariables();
  }
  // The shared registry outlives the fixture, so the global routine and these kinds are taken out
  // again; left in, they could still answer in tests that expect none.
  ~CompanyVariablesTest() override {
    TVariableRegistry& registry = TVariableRegistry::Shared();
    registry.RegisterGlobals(nullptr);
    for (const int kind : {1, 2, 3, 4, 17, 30, 31}) registry.Unregister(kind);
    ResetEnvironment();
    ResetFormatSettings();
    ResetSettings();
  }

  // Binds a value component named for group `group`, index `index`.
  QString Value(int group, int index, const QString& hint = {}) {
    // The binder finds the group and index in the component's name: Value(0, 19) binds
    // "Label_1_0_19".
    LayoutComponent label = Label(QStringLiteral("Label_1_%1_%2").arg(group).arg(index), hint);
    label.Caption = QStringLiteral("diseño");
    TValueBinder(*job_).Bind(label);
    return label.Caption;
  }

  // Declared before job_, which is given its address: members go in reverse order, so the entry
  // outlives the job.
  RegLoadFormatos entry_;
  std::unique_ptr<TPrintJob> job_;
};

TEST_F(CompanyVariablesTest, WorkingDateParts) {
  struct Case {
    int index;
    const char* hint;
    const char* expected;
  };
  // 05/03/2024 is read day first, as 5 March, a Tuesday. Index 10 has two forms, and the double
  // spaces are part of the long one that "@" asks for.
  const Case cases[] = {
      {19, "", "05"},     {20, "", "Marzo"}, {21, "", "2024"}, {25, "", "03"}, {22, "", "Martes"},
      {10, "@", "05 de marzo  de  2024"}, {10, "", "05/03/2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Value(0, c.index, QString::fromLatin1(c.hint)), QString::fromUtf8(c.expected));
  }
  Settings().FechaSistema = "03/03/2024";
  EXPECT_EQ(Value(0, 22), "Domingo");
  // A working date that does not read as one shows nothing.
  Settings().FechaSistema = "";
  EXPECT_EQ(Value(0, 19), "");
  EXPECT_EQ(Value(0, 20), "");
}

TEST_F(CompanyVariablesTest, CompanyDataCopyMarkAndRates) {
  Settings().Nombre_Empresa = "COMERCIAL ANDES, C.A.";
  Settings().RIF = "J-12345678-9";
  Settings().MtoIva1 = Currency::FromInteger(16);
  Settings().MtoIva2 = Currency::FromInteger(8);
  job_->FormatEnc.Total_DctoIVA_Alicuota = Currency::FromInteger(2);
  job_->FuenteDocumento = QStringLiteral("Copia");
  EXPECT_EQ(Value(0, 0), "COMERCIAL ANDES, C.A.");
  EXPECT_EQ(Value(0, 5), "J-12345678-9");
  EXPECT_EQ(Value(0, 23), "Copia");
  // The general rate less the document's rate reduction.
  EXPECT_EQ(Value(0, 12), "14.00");
  // The reduction touches the first rate only: 16 - 2 = 14 above, while the second stays at 8.
  EXPECT_EQ(Value(0, 13), "8.00");
  // Plain output does not frame a "#" label; an index past 41 writes nothing.
  EXPECT_EQ(Value(0, 0, QStringLiteral("#")), "COMERCIAL ANDES, C.A.");
  EXPECT_EQ(Value(0, 42), "diseño");

  // A bar code of the first address line.
  LayoutComponent image;
  image.Class = ComponentClass::Image;
  // The name ends in group 0, index 2, the same scheme as a label's, and the text to encode lands
  // in Caption.
  image.Name = QStringLiteral("Ean8_1_0_2");
  Settings().Direccion01 = "AV. BOLIVAR 12";
  TValueBinder(*job_).Bind(image);
  EXPECT_EQ(image.Caption, "AV. BOLIVAR 12");
}

TEST_F(CompanyVariablesTest, InventoryHeaderTakesTheClockWhenNoTime) {
  const TDateTime clock = EncodeDate(2024, 3, 5) + EncodeTime(14, 35, 20, 0);
  // A fixed clock gives the routine and the expected text the same instant; with the real one the
  // second could change between them.
  Environment().Now = [clock] { return clock; };
  job_->SourceOpePrint = 1;
  job_->FormatEnc.NumeroDocumento = std::string("00000007");
  job_->FormatEnc.Dep_TargetName = "DEPOSITO NORTE";
  EXPECT_EQ(Value(1, 0), "00000007");
  EXPECT_EQ(Value(1, 4), "DEPOSITO NORTE");
  EXPECT_EQ(Value(1, 12), QString::fromStdString(TimeToStr(clock)));
  job_->FormatEnc.Total_HoraEmision = "09:15:00 AM";
  EXPECT_EQ(Value(1, 12), "09:15:00 AM");
  EXPECT_EQ(Value(1, 15), "diseño");

  // Only the inventory kinds read these; a sales kind is left to its own routines.
  EXPECT_NE(TVariableRegistry::Shared().Find(31), nullptr);
  EXPECT_EQ(TVariableRegistry::Shared().Find(11), nullptr);
}

}  // namespace

namespace {

TEST_F(CompanyVariablesTest, LineMemoEntries) {
  ArrayDetalle lines;
  lines[0] = std::string("OCULTA");
  lines[1] = std::string("Color rojo");
  // Entry 2 stays empty and is skipped, so "Talla M" comes right after "Color rojo".
  lines[3] = std::string("Talla M");
  TDocumentEntries& items = job_->PrivateItems();
  items.resize(3);  // two lines and the closing entry
  job_->ArrayItems = &items;
  LayoutComponent memo;
  memo.Class = ComponentClass::Memo;
  memo.Lines = QStringList{"viejo"};

  // "?" hides entry 0; a blank line follows while more lines come.
  AddMemoDetalle(*job_, 1, QStringLiteral("?Camisa"), lines, memo);
  EXPECT_EQ(memo.Lines, (QStringList{"Color rojo", "Talla M", " "}));
  AddMemoDetalle(*job_, 2, QStringLiteral("Camisa"), lines, memo);
  EXPECT_EQ(memo.Lines, (QStringList{"OCULTA", "Color rojo", "Talla M"}));

  // A numbered hint picks one entry; a hint that is no number leaves it.
  memo.Hint = QStringLiteral("4");
  // The hint counts from one, so "4" picks lines[3].
  AddMemoDetalle(*job_, 1, QString(), lines, memo);
  EXPECT_EQ(memo.Lines, QStringList{"Talla M"});
  memo.Hint = QStringLiteral("1");
  // Hint "1" picks entry 0, which "?" hides: the memo is emptied, not left with its old text.
  AddMemoDetalle(*job_, 1, QStringLiteral("?"), lines, memo);
  EXPECT_TRUE(memo.Lines.isEmpty());
  memo.Lines = QStringList{"diseño"};
  memo.Hint = QStringLiteral("x");
  AddMemoDetalle(*job_, 1, QString(), lines, memo);
  EXPECT_EQ(memo.Lines, QStringList{"diseño"});

  // A label has no lines, so the entries are joined with nothing between them.
  LayoutComponent label = Label(QStringLiteral("Label_1_2_9"));
  AddMemoDetalle(*job_, 1, QStringLiteral("?"), lines, label);
  EXPECT_EQ(label.Caption, "Color rojoTalla M");
}

}  // namespace

namespace {

// Codes 1 and 4 match the header's source and target, so the names stored there are used. Codes 0
// and -2 give an empty name without needing an open table.
TEST_F(CompanyVariablesTest, DestinationWarehouseNamesComeFromTheHeaderFirst) {
  job_->FormatEnc.Dep_Source = 1;
  job_->FormatEnc.Dep_SourceName = "PRINCIPAL";
  job_->FormatEnc.Dep_Target = 4;
  job_->FormatEnc.Dep_TargetName = "TIENDA ESTE";
  nuxtor::TNUXTORTable closed;  // never read for these codes
  EXPECT_EQ(GetDepositoDestino(*job_, closed, 1), "PRINCIPAL");
  EXPECT_EQ(GetDepositoDestino(*job_, closed, 4), "TIENDA ESTE");
  EXPECT_EQ(GetDepositoDestino(*job_, closed, 0), "");
  EXPECT_EQ(FindDeposito(closed, -2), "");
}

}  // namespace
