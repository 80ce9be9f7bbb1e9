// The amount and factor rules, the catalogue's shape and the journal's
// format, without a company.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "closing/reconversion_amounts.h"
#include "closing/reconversion_catalogue.h"
#include "closing/reconversion_journal.h"
#include "closing/reconversion_run.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Amounts end at two places and halves move away from zero: 5 / 1000 = 0.005 gives 0.01 and -5
// gives -0.01, while 4 gives 0. The case 1234.9996 needs care. Rounding 1.2349996 once would give
// 1.23, so the expected 1.24 depends on an earlier rounding that reaches 1.235.
TEST(ReconversionAmounts, FactorOneThousandRoundsByTheCentralBankRule) {
  const TReconversionAmounts amounts(1000);
  const struct {
    const char* Before;
    const char* After;
  } cases[] = {
      {"1234567.89", "1234.57"}, {"1234.565", "1.23"}, {"1234.9996", "1.24"}, {"5", "0.01"},
      {"4", "0"},                {"-5", "-0.01"},     {"-1234.565", "-1.23"}, {"0", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(amounts.Amount(Curr(c.Before)), Curr(c.After)) << c.Before;
  EXPECT_DOUBLE_EQ(amounts.Amount(2500.5), 2.50) << "a float by its decimal value";
  EXPECT_DOUBLE_EQ(amounts.Amount(1234.565), 1.23);
}

// A factor is divided without being cut to cents. As a currency value it keeps four places, so
// 4.5678912 becomes 4.5679. As a float it keeps the whole quotient. The field's name tells factors
// from amounts, so FCC_MONTODOCUMENTO must not match.
TEST(ReconversionAmounts, FactorsKeepFourDecimalsOrTheWholeQuotient) {
  const TReconversionAmounts amounts(1000);
  EXPECT_EQ(amounts.Factor(Curr("4567.8912")), Curr("4.5679"));
  EXPECT_EQ(amounts.Factor(Curr("19.2")), Curr("0.0192")) << "not crushed to 0.02";
  EXPECT_DOUBLE_EQ(amounts.Factor(19.2), 0.0192);
  EXPECT_TRUE(IsFactorField("FCC_FACTORREFERENCIA"));
  EXPECT_TRUE(IsFactorField("FTI_FACTORVUELTO"));
  EXPECT_FALSE(IsFactorField("FCC_MONTODOCUMENTO"));
}

TEST(ReconversionAmounts, AQuotientThatCannotBeHeldStopsNamingTableAndField) {
  const TReconversionAmounts amounts(10);
  try {
    // The quotient of 1e299 is still a valid float but far outside the fixed-point range used for
    // rounding. The error has to name both field and table, so that the operator can find the
    // value.
    amounts.Amount(1e300, "Sclientes", "FC_LIMITECREDITO");
    FAIL() << "a float past the fixed-point range must not become 0";
  } catch (const EReconversionError& error) {
    EXPECT_STREQ(error.what(), "No es posible convertir el campo FC_LIMITECREDITO de la tabla Sclientes.");
  }
  // The product overflows to infinity, which even the unrounded factor rule must refuse.
  EXPECT_THROW(amounts.Factor(1e308 * 10, "T", "F"), EReconversionError);
  // A divisor of zero is refused at construction, so no later call can divide by it.
  EXPECT_THROW(TReconversionAmounts(0), EReconversionError);
}

// A kind's number is also its position in the catalogue, which lets code index it directly.
// Inserting or moving an entry shifts the ones after it and breaks that rule.
TEST(ReconversionCatalogue, FortyFourKindsInWalkOrder) {
  const std::vector<TReconversionKind>& catalogue = ReconversionCatalogue();
  // The size is asserted fatally because the checks below index up to 43.
  ASSERT_EQ(catalogue.size(), 44u);
  for (size_t i = 0; i < catalogue.size(); ++i) EXPECT_EQ(catalogue[i].Kind, static_cast<int>(i));
  EXPECT_EQ(catalogue[0].Tables, std::vector<std::string>{"Sautorizados"});
  EXPECT_EQ(catalogue[10].Tables, (std::vector<std::string>{"SDetalleInv", "SDetalleCompra", "SDetalleVenta"}));
  EXPECT_EQ(catalogue[43].Tables, std::vector<std::string>{"SAdmCuentas"});
  EXPECT_EQ(catalogue[8].Fields.size(), 17u);
  EXPECT_EQ(catalogue[8].Fields.back(), "FCC_FACTORREFERENCIA");
  EXPECT_EQ(catalogue[4].Fields.size(), 22u);
  for (int kind : {15, 16, 26, 30}) EXPECT_TRUE(catalogue[static_cast<size_t>(kind)].Inventory) << kind;
  EXPECT_FALSE(catalogue[29].Inventory);
  EXPECT_TRUE(catalogue[33].ManagerOnly);
  int special = 0;
  for (const TReconversionKind& kind : catalogue) special += kind.Special ? 1 : 0;
  // Only the total is compared. The numbers in the message tell the reader which kinds make up the
  // 17.
  EXPECT_EQ(special, 17) << "3, 8-12, 14, 16, 23-25, 29-32, 39, 40";
  EXPECT_EQ(catalogue[18].Lookup, "SOrdenesPago");
  EXPECT_EQ(catalogue[19].OrderField, "FDO_CODIGO");
}

// The record is a length byte followed by the text and padded to 256 bytes, so the ten characters
// of the date start at position 1.
TEST(ReconversionMarker, OneRecordOf256BytesWithTheDate) {
  const std::string record = MarkerRecord("15/03/2026");
  ASSERT_EQ(record.size(), 256u);
  EXPECT_EQ(record[0], 10);
  EXPECT_EQ(record.substr(1, 10), "15/03/2026");
  EXPECT_EQ(MarkerDate(record), "15/03/2026");
  // The first byte claims 32 characters where two follow, and the reader must return nothing
  // instead of reading past the end. The literal is split because "ab" would otherwise be taken as
  // further digits of the hexadecimal escape.
  EXPECT_EQ(MarkerDate(std::string("\x20" "ab", 3)), "") << "a length past the record";
}

// Gives each journal test an empty folder of its own. The path ends in a slash, as the other
// folder arguments in these tests do.
class ReconversionJournalTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    journal_folder = dir.File("Data") + "/";
    std::filesystem::create_directories(journal_folder);
  }
  kelvo_test::TempDir dir;
  std::string journal_folder;
};

TEST_F(ReconversionJournalTest, HeaderAndEventsReadBackAndAnUnendedLineCountsAsUnwritten) {
  TReconversionOptions options;
  options.Conversion = true;
  options.Zeros = 5;
  options.Historico = true;
  options.Pedidos = TTransitChoice::Eliminar;
  // The tab separates fields in a journal line and the bar separates the parts of a unit's name. A
  // currency name holding them has to come back unchanged, or the line would be split in the wrong
  // place.
  options.NameMoneda = "Bs.\tRaro|%";
  options.PuntosFolders = {"C:\\PUNTO1\\", "C:\\PUNTO2\\"};
  options.Monedas = {{"2", "Dólares", 36.5, 0.0365}};
  TReconversionJournal journal(journal_folder);
  journal.Create(options, "C:\\RESPALDO\\", {"tabla|a|B|1", "paso|7"});
  journal.Event("tabla|a|B|1", TUnitState::Inicio);
  journal.Event("tabla|a|B|1", TUnitState::Copia, {{2, {Curr("1000"), Curr("1")}}});
  // Events are appended, and the last complete one decides a unit's state. After Inicio, Copia and
  // Fin the unit reads back as Fin, with its before and after figures.
  journal.Event("tabla|a|B|1", TUnitState::Fin, {{2, {Curr("1000"), Curr("1")}}});
  journal.Event("paso|7", TUnitState::Inicio);
  {
    // Appends behind the journal's back and without a line end, as a process killed in the middle
    // of a write would leave it. The reader must drop the fragment, so paso|7 stays at Inicio and
    // would be done again.
    std::ofstream out(journal.Path(), std::ios::app);
    out << "paso|7\tfin\t";  // killed inside the write
  }
  const TJournalContents read = journal.Read();
  EXPECT_TRUE(read.Options.Conversion);
  EXPECT_EQ(read.Options.Zeros, 5);
  EXPECT_DOUBLE_EQ(read.Options.Factor(), 100000);
  EXPECT_TRUE(read.Options.Historico);
  EXPECT_EQ(read.Options.Pedidos, TTransitChoice::Eliminar);
  // This choice was never set above, so it shows the default surviving the round trip.
  EXPECT_EQ(read.Options.Presupuestos, TTransitChoice::Convertir);
  EXPECT_EQ(read.Options.NameMoneda, "Bs.\tRaro|%");
  EXPECT_EQ(read.Options.PuntosFolders, options.PuntosFolders);
  ASSERT_EQ(read.Options.Monedas.size(), 1u);
  EXPECT_DOUBLE_EQ(read.Options.Monedas[0].NewFactor, 0.0365);
  EXPECT_EQ(read.BackupFolder, "C:\\RESPALDO\\");
  EXPECT_EQ(read.Units, (std::vector<std::string>{"tabla|a|B|1", "paso|7"}));
  EXPECT_EQ(read.States.at("tabla|a|B|1"), TUnitState::Fin);
  EXPECT_EQ(read.Figures.at("tabla|a|B|1").at(2).first, Curr("1000"));
  EXPECT_EQ(read.States.at("paso|7"), TUnitState::Inicio) << "the unended line is not there";
}

TEST_F(ReconversionJournalTest, ADamagedJournalIsRefusedNotGuessed) {
  TReconversionJournal journal(journal_folder);
  {
    std::ofstream out(journal.Path());
    // This header is properly closed by its cabecera line, so the refusal has to come from its
    // contents. The second file lacks that closing line, and opening it for writing discards this
    // one.
    out << "KELVO RECONVERSION 1\nopcion\tceros\t9\ncabecera\n";
  }
  EXPECT_THROW(journal.Read(), EReconversionError);
  {
    std::ofstream out(journal.Path());
    out << "KELVO RECONVERSION 1\nunidad\tx\n";  // no end of header
  }
  EXPECT_THROW(journal.Read(), EReconversionError);
}

}  // namespace
