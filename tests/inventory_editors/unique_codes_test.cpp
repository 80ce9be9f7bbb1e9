// The associated codes without display: which codes are accepted, the codes
// generated for lots and cells, and the rows a save inserts and deletes.
#include "inventory/editors/unique_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/matrix_cells.h"

namespace {

// Exercises UniqueCodesModel without a table: the map `held` answers its ownership questions and
// stored rows are passed as plain vectors. A test picks the inventory mode through Model, calls
// Load with rows and lot or cell titles, then edits or generates codes. It checks either the
// resulting lines or the rows that RowsToDelete and RowsToInsert would hand to a save.
class UniqueCodesTest : public ::testing::Test {
 protected:
  // Product P1 (reference REF1); the code table holds `held` codes.
  UniqueCodesModel& Model(uint8_t mode) {
    model.SourceCode = "P1";
    model.SourceReferencia = "REF1";
    model.TipoInventario = mode;
    // Reads `held` at call time, so a test may add codes after calling Model, as the lots test
    // does with P1L8.
    model.OwnerOf = [this](const std::string& code) -> std::optional<std::string> {
      const auto found = held.find(code);
      if (found == held.end()) return std::nullopt;
      return found->second;
    };
    return model;
  }
  static std::vector<std::string> Cells(int count) {
    std::vector<std::string> cells;
    for (int n = 1; n <= count; ++n) cells.push_back("C" + std::to_string(n));
    return cells;
  }
  std::vector<std::string> Codes() const {
    std::vector<std::string> codes;
    for (const TNodoUnico& line : model.Lines()) codes.push_back(line.CodeNodo);
    return codes;
  }

  // gtest builds a new fixture for each test, so neither the lines nor codes added to `held` carry
  // over.
  UniqueCodesModel model;
  std::map<std::string, std::string> held = {{"P1", "P1"}, {"OTRO9", "P2"}, {"VIEJO", "P1"}};
};

TEST_F(UniqueCodesTest, AcceptanceOfACode) {
  Model(0);
  // Returns false for a code that an offer uses. OFE1 is not in `held`, so this callback alone
  // causes its refusal.
  model.OffersAccept = [](const std::string& code) { return code != "OFE1"; };
  model.Load({{"X1", "P1", 0, ""}}, {});
  struct Case {
    const char* code;
    bool accepted;
    const char* message;
  } cases[] = {
      {"  ", false, ""},
      {"p1", false, "El código único asociado ya existe para el producto <P1>"},    // own code
      {"REF1", false, "El código único asociado ya existe para el producto <P1>"},  // reference
      {"X1", false, "El código único asociado ya existe para el producto <P1>"},    // listed
      {"OTRO9", false, "El código único asociado ya existe para el producto <P2>"},  // another product's
      {"VIEJO", true, ""},  // this product's stored code
      {"OFE1", false, "El código único asociado ya existe para el producto <P1>"},  // an offer uses it
      {"nuevo ", true, ""},
  };
  for (const Case& c : cases) {
    // Starts as "?" so that an expected empty message proves the call cleared it.
    std::string message = "?";
    EXPECT_EQ(model.OkCodigoUnico(c.code, true, &message), c.accepted) << c.code;
    EXPECT_EQ(message, c.message) << c.code;
  }
  // The loop only checked "nuevo ", so it can still be included here; it is trimmed and
  // capitalised on the way.
  EXPECT_EQ(model.Incluir("nuevo "), "");
  EXPECT_EQ(Codes(), (std::vector<std::string>{"X1", "NUEVO"}));
  EXPECT_FALSE(model.Lines()[1].OldCode);
}

TEST_F(UniqueCodesTest, GenerarNumbersCellsByTheWidthOfTheirCount) {
  std::vector<std::string> twelve;
  for (int n = 1; n <= 12; ++n) {
    // Twelve cells need two digits, so cell 3 gives P103 and cell 12 gives P112; the nine cells
    // further down need one, giving P11 to P19.
    std::string code = n < 10 ? "P10" + std::to_string(n) : "P1" + std::to_string(n);
    twelve.push_back(code == "P105" ? "" : code);  // P105 is another product's
  }
  // The taken number is not replaced by the next free one: cell 5 stays empty and cell 6 still
  // gets P106.
  held["P105"] = "P7";
  Model(2);
  ASSERT_EQ(model.Load({}, Cells(12)), 0);
  model.Generar();
  EXPECT_EQ(Codes(), twelve);
  // Typed on cell 5 it is refused as well.
  EXPECT_EQ(model.EditLine(4, "p105"), "El código ya existe para el producto ");
  EXPECT_EQ(model.Lines()[4].CodeNodo, "");

  // This model has no OwnerOf set; Load and Generar must work without it.
  UniqueCodesModel nine;
  nine.SourceCode = "P1";
  nine.TipoInventario = 2;
  nine.Load({}, Cells(9));
  nine.Generar();
  std::vector<std::string> expected;
  for (int n = 1; n <= 9; ++n) expected.push_back("P1" + std::to_string(n));
  std::vector<std::string> codes;
  for (const TNodoUnico& line : nine.Lines()) codes.push_back(line.CodeNodo);
  EXPECT_EQ(codes, expected);
}

TEST_F(UniqueCodesTest, LotsTakeTheLotNumberAndKeepTheirCodes) {
  Model(1);
  held["P1L8"] = "P3";
  // L5 keeps its stored YA5, L7 gets product code plus lot, P1L7, and L8 stays empty because P1L8
  // belongs to P3.
  ASSERT_EQ(model.Load({{"YA5", "P1", 0, "L5"}}, {"L5", "L7", "L8"}), 0);
  model.Generar();
  EXPECT_EQ(Codes(), (std::vector<std::string>{"YA5", "P1L7", ""}));
  EXPECT_TRUE(model.Lines()[0].OldCode);
  EXPECT_FALSE(model.Lines()[1].OldCode);
  EXPECT_EQ(UniqueCodesModel().Load({}, {}), 0);
  Model(1);
  // In mode 1 an empty lot list is reported and generating is turned off, while the
  // default-constructed model above returns 0 for the same input.
  EXPECT_EQ(model.Load({}, {}), kMsgSinInformacion);
  EXPECT_FALSE(model.GenerarEnabled);
}

TEST_F(UniqueCodesTest, OfferCodesShowTheirOwnerAndCannotBeRemoved) {
  Model(0);
  model.Load({{"OF1", "P1", 2, ""}, {"X1", "P1", 0, ""}, {"P1", "P1", 0, ""}, {"REF1", "P1", 0, ""}}, {});
  ASSERT_EQ(Codes(), (std::vector<std::string>{"OF1", "X1"}));
  EXPECT_EQ(UniqueCodesModel::LineText(model.Lines()[0]), "OF1 (Oferta o Presentación)");
  EXPECT_EQ(model.Borrar(0), kMsgNoEliminable);
  EXPECT_EQ(model.Borrar(1), 0);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"OF1"}));
  // The save deletes X1, the own code and the reference (put back), never
  // the offer's row.
  const std::vector<TCodeRow> stored = {
      {"OF1", "P1", 2, ""}, {"X1", "P1", 0, ""}, {"P1", "P1", 0, ""}, {"REF1", "P1", 0, ""}};
  EXPECT_EQ(model.RowsToDelete(stored),
            (std::vector<TCodeRow>{{"X1", "P1", 0, ""}, {"P1", "P1", 0, ""}, {"REF1", "P1", 0, ""}}));
  // OF1 is not among the rows to insert because its stored row was not deleted; inserting it again
  // would duplicate it.
  EXPECT_EQ(model.RowsToInsert(true), (std::vector<TCodeRow>{{"P1", "P1", 0, ""}, {"REF1", "P1", 0, ""}}));
  // A window never shown: only the reference (whose insertion fails
  // quietly when it is stored already).
  EXPECT_EQ(model.RowsToInsert(false), (std::vector<TCodeRow>{{"REF1", "P1", 0, ""}}));
}

TEST_F(UniqueCodesTest, ALotCodeChangedReplacesItsRow) {
  Model(1);
  const std::vector<TCodeRow> stored = {{"X", "P1", 0, "L1"}, {"P1", "P1", 0, ""}};
  model.Load(stored, {"L1"});
  EXPECT_EQ(model.EditLine(0, "y"), "");
  const std::vector<TCodeRow> deleted = model.RowsToDelete(stored);
  EXPECT_EQ(deleted, (std::vector<TCodeRow>{{"X", "P1", 0, "L1"}, {"P1", "P1", 0, ""}}));
  // The new code keeps lot L1. The lines come first, then the own code and the reference, which is
  // inserted although it was not stored.
  EXPECT_EQ(model.RowsToInsert(true),
            (std::vector<TCodeRow>{{"Y", "P1", 0, "L1"}, {"P1", "P1", 0, ""}, {"REF1", "P1", 0, ""}}));
}

TEST_F(UniqueCodesTest, MatrixCellsAreNamedByTheirAxes) {
  Model(2);
  // Two sizes by two colours give four titles, from S/Rojo to M/Azul; the stored row finds its
  // line by that title.
  model.Load({{"ROJO-S", "P1", 0, "S/Rojo"}}, MatrixCellTitles({"S", "M"}, {"Rojo", "Azul"}));
  ASSERT_EQ(model.Lines().size(), 4u);
  EXPECT_EQ(model.Lines()[0].CodeNodo, "ROJO-S");
  EXPECT_EQ(model.Lines()[3].CodeTalla, "M/Azul");
}

}  // namespace
