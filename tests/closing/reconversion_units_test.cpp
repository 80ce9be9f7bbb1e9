// The walk of one table by its kind and the table unit that swaps the
// converted copy in, on a copy of the demo company.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "closing/reconversion_catalogue.h"
#include "closing/reconversion_units.h"
#include "engine/storage/data_engine.h"
#include "tests/closing/reconversion_fixture.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// gtest builds a new fixture object for each TEST_F, so the counts in `steps` start afresh in
// every test. Each test adds its records first, runs the units, and then reads the tables back
// through Amount or Column.
class ReconversionUnitsTest : public ReconversionTest {
 protected:
  // Converts the tables of `kind` as a run does, without a journal.
  void Convert(int kind, const std::set<std::string>& national_banks = {}) {
    TReconversionContext context = Context();
    // This replaces the set that Context() brought, so a call without banks runs with none; kinds
    // 27 and 28 have to be given theirs.
    context.Conditions.NationalBanks = national_banks;
    // The third argument is the journal to write and the fourth the contents of an earlier
    // reading; a plain conversion has neither.
    TReconversionUnits units(context, steps, nullptr, nullptr);
    // The catalogue says which tables belong to a kind, so callers name kinds and not tables.
    for (const std::string& table : ReconversionKind(kind).Tables) units.Table(Data(), table, kind, true);
  }
  // Walks the table from its first record and returns `field` of the first one whose `index_field`
  // equals `key`, so the records of a test need distinct keys. The table is opened anew on each
  // call, which reads what the swap left in the folder. A key that is not found fails the test and
  // gives back a default Currency.
  Currency Amount(const std::string& table, const std::string& index_field, const std::string& key,
                  const std::string& field) {
    TNUXTORTable t;
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile
    // in a function returning Currency.
    EXPECT_TRUE(OpenFolderTable(t, Data(), table, true));
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName(index_field)->AsString() == key) return t.FieldByName(field)->AsCurrency();
    ADD_FAILURE() << table << " " << key;
    return Currency();
  }
  TFakeSteps steps;
};

// Amounts are divided by 1000 and all of them here are whole thousands, so a converted 5000 reads
// exactly 5 and a record left alone keeps its figure. Rounding is left to the next test. Records
// are placed on both sides of each condition.
TEST_F(ReconversionUnitsTest, RecordConditionsOfEachKindChooseWhatIsConverted) {
  // 7: agreements given as amounts are converted, percentages stay.
  for (const auto& [client, percent] : {std::pair{"C1", false}, std::pair{"C2", true}}) {
    Add("Sconvenios", [&](TNUXTORTable& t) {
      t.FieldByName("FCV_TIPO")->SetAsInteger(0);
      t.FieldByName("FCV_CLIENTE")->SetAsString(client);
      t.FieldByName("FCV_DPTOPRODUCTO")->SetAsString("P1");
      t.FieldByName("FCV_ESPORCENT")->SetAsBoolean(percent);
      t.FieldByName("FCV_PORCPRECIO1")->SetAsCurrency(Curr("5000"));
    });
  }
  // 17-20: orders in local and foreign currency, lines of both and of none.
  for (const auto& [order, currency] : {std::pair{"OL", "1"}, std::pair{"OF", "2"}}) {
    Add("SOrdenesPago", [&](TNUXTORTable& t) {
      t.FieldByName("FOP_DOCUMENTO")->SetAsString(order);
      t.FieldByName("FOP_MONEDAORDEN")->SetAsString(currency);
      t.FieldByName("FOP_MONTO")->SetAsCurrency(Curr("7000"));
    });
  }
  // No order called NONE was added, so its lines point at nothing. Such lines count as local and
  // are converted; only a foreign order that is found keeps its lines as they were.
  for (const char* order : {"OL", "OF", "NONE"}) {
    Add("SOrdenPagoCuentas", [&](TNUXTORTable& t) {
      t.FieldByName("FE_CODECUENTA")->SetAsString(order);
      t.FieldByName("FE_BANCOORIGEN")->SetAsString(order);
      t.FieldByName("FE_MONTO")->SetAsCurrency(Curr("3000"));
    });
    Add("SOrdenPagoDetalle", [&](TNUXTORTable& t) {
      t.FieldByName("FDO_DOCUMENTO")->SetAsString(order);
      t.FieldByName("FDO_CODIGO")->SetAsString(order);
      t.FieldByName("FDO_MONTOPAGO")->SetAsCurrency(Curr("3000"));
    });
    Add("SOrdenPagoRetencion", [&](TNUXTORTable& t) {
      t.FieldByName("FCR_DOCUMENTO")->SetAsString(order);
      t.FieldByName("FCR_CODIGO")->SetAsString(order);
      t.FieldByName("FCR_RETENCIONMONTO")->SetAsCurrency(Curr("3000"));
    });
  }
  // 27, 28: movements of a national and of a foreign account.
  for (const char* bank : {"NACIONAL", "EXTRANJERA"}) {
    Add("Stransbanco", [&](TNUXTORTable& t) {
      t.FieldByName("FTB_BANCO")->SetAsString(bank);
      t.FieldByName("FTB_TIPO")->SetAsInteger(2);
      t.FieldByName("FTB_DOCUMENTO")->SetAsString(bank);
      t.FieldByName("FTB_MONTO")->SetAsCurrency(Curr("9000"));
    });
    // The key joins bank and type, from NACIONAL1 to EXTRANJERA2, so that Amount can tell the four
    // records apart by FE_CODECUENTA while FE_BANCOORIGEN keeps the bare account.
    for (int type : {1, 2}) {
      Add("STransCuentas", [&](TNUXTORTable& t) {
        t.FieldByName("FE_TIPOTRANSACCION")->SetAsInteger(type);
        t.FieldByName("FE_CODECUENTA")->SetAsString(std::string(bank) + std::to_string(type));
        t.FieldByName("FE_BANCOORIGEN")->SetAsString(bank);
        t.FieldByName("FE_MONTO")->SetAsCurrency(Curr("9000"));
      });
    }
  }
  // 37: payment forms of origin 3 in local and foreign currency, and of
  // origin 1 in a foreign one.
  for (const auto& [code, origin, currency] :
       {std::tuple{"X3L", 3, "1"}, std::tuple{"X3F", 3, "2"}, std::tuple{"X1F", 1, "2"}}) {
    // X3L and X3F differ in currency, X1F and X3F in origin. Together they show that a form is
    // left alone when both hold, origin 3 and a foreign currency.
    Add("SFormasPago", [&](TNUXTORTable& t) {
      t.FieldByName("PG_CODE")->SetAsString(code);
      t.FieldByName("PG_ORIGENPAGO")->SetAsInteger(origin);
      t.FieldByName("PG_MONEDA")->SetAsString(currency);
      t.FieldByName("PG_MAXIMO")->SetAsCurrency(Curr("20000"));
    });
  }
  // Converting starts once all the records are in, because whether a line is converted depends on
  // the currency of its order, which sits in another table.
  for (int kind : {7, 17, 18, 19, 20, 37}) Convert(kind);
  // An account is foreign by its absence from this set; EXTRANJERA is not listed anywhere.
  Convert(27, {"NACIONAL"});
  Convert(28, {"NACIONAL"});

  EXPECT_EQ(Amount("Sconvenios", "FCV_CLIENTE", "C1", "FCV_PORCPRECIO1"), Curr("5"));
  EXPECT_EQ(Amount("Sconvenios", "FCV_CLIENTE", "C2", "FCV_PORCPRECIO1"), Curr("5000"));
  EXPECT_EQ(Amount("SOrdenesPago", "FOP_DOCUMENTO", "OL", "FOP_MONTO"), Curr("7"));
  EXPECT_EQ(Amount("SOrdenesPago", "FOP_DOCUMENTO", "OF", "FOP_MONTO"), Curr("7000"));
  // The three line tables follow one rule, so a single loop checks them, each with its own key and
  // amount field.
  const struct {
    const char* Table;
    const char* Key;
    const char* Field;
  } lines[] = {{"SOrdenPagoCuentas", "FE_CODECUENTA", "FE_MONTO"},
               {"SOrdenPagoDetalle", "FDO_DOCUMENTO", "FDO_MONTOPAGO"},
               {"SOrdenPagoRetencion", "FCR_DOCUMENTO", "FCR_RETENCIONMONTO"}};
  for (const auto& line : lines) {
    EXPECT_EQ(Amount(line.Table, line.Key, "OL", line.Field), Curr("3")) << line.Table;
    EXPECT_EQ(Amount(line.Table, line.Key, "OF", line.Field), Curr("3000")) << line.Table << ": foreign order";
    EXPECT_EQ(Amount(line.Table, line.Key, "NONE", line.Field), Curr("3")) << line.Table << ": missing order";
  }
  EXPECT_EQ(Amount("Stransbanco", "FTB_DOCUMENTO", "NACIONAL", "FTB_MONTO"), Curr("9"));
  EXPECT_EQ(Amount("Stransbanco", "FTB_DOCUMENTO", "EXTRANJERA", "FTB_MONTO"), Curr("9000"));
  EXPECT_EQ(Amount("STransCuentas", "FE_CODECUENTA", "NACIONAL1", "FE_MONTO"), Curr("9"));
  EXPECT_EQ(Amount("STransCuentas", "FE_CODECUENTA", "EXTRANJERA1", "FE_MONTO"), Curr("9000"));
  EXPECT_EQ(Amount("STransCuentas", "FE_CODECUENTA", "EXTRANJERA2", "FE_MONTO"), Curr("9"))
      << "only type 1 asks for the account";
  EXPECT_EQ(Amount("SFormasPago", "PG_CODE", "X3L", "PG_MAXIMO"), Curr("20"));
  EXPECT_EQ(Amount("SFormasPago", "PG_CODE", "X3F", "PG_MAXIMO"), Curr("20000"));
  EXPECT_EQ(Amount("SFormasPago", "PG_CODE", "X1F", "PG_MAXIMO"), Curr("20"));
}

// The unit fills a converted copy and puts it in the table's place. Besides the amounts, the test
// therefore looks at what a copy could lose or leave: the generated ids, working files in the
// folder and the figures in the journal.
TEST_F(ReconversionUnitsTest, ATableUnitSwapsAWholeCopyInAndLeavesNothingBehind) {
  for (int i = 0; i < 3; ++i) {
    Add("Scuentasxcobrar", [&](TNUXTORTable& t) {
      t.FieldByName("FCC_CODIGO")->SetAsString("C0001");
      t.FieldByName("FCC_NUMERO")->SetAsString("R" + std::to_string(i));
      // The two fields round differently: 1234.565 / 1000 = 1.234565 is kept to two decimals as
      // 1.23, while 4567.8912 / 1000 = 4.5678912 is kept to four as 4.5679.
      t.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("1234.565"));
      t.FieldByName("FCC_FACTORREFERENCIA")->SetAsCurrency(Curr("4567.8912"));
    });
  }
  const std::vector<std::string> ids = Column("Scuentasxcobrar", "FCC_CODIGOUNICO");
  // Each call reads the table again, so one lambda gives 3 x 1234.565 = 3703.695 before the unit
  // and 3 x 1.23 = 3.69 after it. The second is the sum of rounded amounts; dividing the old total
  // would give 3.70.
  auto sum = [&] {
    Currency total;
    for (const std::string& value : Column("Scuentasxcobrar", "FCC_MONTODOCUMENTO")) total += Curr(value);
    return total;
  };
  const Currency before = sum();
  TReconversionJournal journal(Data());
  TReconversionOptions options;
  journal.Create(options, "", {});
  TReconversionContext context = Context();
  TReconversionUnits units(context, steps, &journal, nullptr);
  units.Table(Data(), "Scuentasxcobrar", 8, true);

  EXPECT_EQ(Column("Scuentasxcobrar", "FCC_CODIGOUNICO"), ids) << "auto-increment values kept";
  EXPECT_EQ(Amount("Scuentasxcobrar", "FCC_NUMERO", "R0", "FCC_MONTODOCUMENTO"), Curr("1.23"));
  EXPECT_EQ(Amount("Scuentasxcobrar", "FCC_NUMERO", "R1", "FCC_FACTORREFERENCIA"), Curr("4.5679"));
  EXPECT_EQ(steps.Especiales[8], 3) << "each of the three receivables once";
  for (const fs::directory_entry& entry : fs::directory_iterator(DataDir())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("TMP"), std::string::npos) << name;
    EXPECT_NE(entry.path().extension(), ".dbk") << name;
  }
  const TJournalContents read = journal.Read();
  // Folder, table and kind together name the unit, and the journal's States and Figures are looked
  // up by that name.
  const std::string unit = TableUnitName(Data(), "Scuentasxcobrar", 8);
  EXPECT_EQ(read.States.at(unit), TUnitState::Fin);
  EXPECT_EQ(read.Figures.at(unit).at(2).first, before) << "figures of the unit in its fin line";
  EXPECT_EQ(read.Figures.at(unit).at(2).second, sum());

  // A second pass of the same journal converts nothing again.
  TReconversionUnits again(context, steps, &journal, &read);
  // `again` was given the contents in `read`, where this unit is already finished. Were the
  // records divided a second time, 1.23 would become 0.00123 and round to zero.
  again.Table(Data(), "Scuentasxcobrar", 8, true);
  EXPECT_EQ(Amount("Scuentasxcobrar", "FCC_NUMERO", "R1", "FCC_MONTODOCUMENTO"), Curr("1.23"));
  EXPECT_EQ(again.Total(2), units.Total(2)) << "the totals come from the journal";
}

// A table the company lacks must not stop a run, so Table returns without throwing, and the unit
// is not reported as done.
TEST_F(ReconversionUnitsTest, AMissingTableIsSkipped) {
  TReconversionContext context = Context();
  TReconversionUnits units(context, steps, nullptr, nullptr);
  units.Table(Data(), "SNoInstalada", 0, true);
  EXPECT_FALSE(units.Done(TableUnitName(Data(), "SNoInstalada", 0)));
}

}  // namespace
