// The sales totals window's field layout, its masks and what it stores
// without the window: the stack of fields by tab order and flags, the
// user's layout written into the users table of a copied demo company (and
// a row held by a second process), memos and default comments, stored
// discounts, a stored return's payments within its net, the customer
// display's lines and the occasional customers.
#include <gtest/gtest.h>

#include <fstream>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"
#include "documents/framework/grid_metrics.h"
#include "documents/sales/occasional_customers.h"
#include "documents/sales/total_ventas_calculator.h"
#include "documents/sales/totals_layout.h"
#include "documents/sales/totals_stored.h"
#include "tests/core/installed_company.h"
#include "tests/support/scenario.h"

namespace {

// A tab order up to 31 is its own bit in First; above that, 31 is subtracted and the bit goes to
// Second, so 32 becomes bit 1 and 34 becomes bit 3. Bit 0 of Second is therefore not reached. The
// expected value shifts an unsigned 1 because bit 31 is the sign bit of the stored int32_t.
TEST(TotalsLayoutTest, MasksPutTabOrdersAbove31InTheSecondMaskFromBit1) {
  TMaskPair pair;
  TotalsLayout::SetMenuConfig(pair, 6);
  TotalsLayout::SetMenuConfig(pair, 31);
  TotalsLayout::SetMenuConfig(pair, 32);  // the comment memo: bit 1 of the second
  TotalsLayout::SetMenuConfig(pair, 34);
  EXPECT_EQ(pair.First, static_cast<int32_t>((1u << 6) | (1u << 31)));
  EXPECT_EQ(pair.Second, (1 << 1) | (1 << 3));
  EXPECT_EQ(TotalsLayout::RealTabOrder(31), 31);
  EXPECT_EQ(TotalsLayout::RealTabOrder(32), 1);
  EXPECT_TRUE(TotalsLayout::HasBit(pair, 32));
  EXPECT_FALSE(TotalsLayout::HasBit(pair, 33));
  // Clearing takes out just the bit asked for: 31 stays in the first mask and 34, as bit 3, in the
  // second.
  TotalsLayout::SetMenuConfig(pair, 6, false);
  TotalsLayout::SetMenuConfig(pair, 32, false);
  EXPECT_EQ(pair.First, static_cast<int32_t>(1u << 31));
  EXPECT_EQ(pair.Second, 1 << 3);
}

// A column like the window's: every field 21 high but the memos.
std::vector<TLayoutControl> Column() {
  // The tab order doubles as the field's bit in the masks, so changing one here changes which mask
  // bit governs the field. The tests also index this list by position (0 is the salesman, 4 is
  // discount 1), so new entries belong at the end.
  std::vector<TLayoutControl> c = {
      {"ComboVendedor", 0},          {"Edit_Autorizado", 1},      {"Edit_DocumentoOrigen", 3},
      {"Edit_Bruto", 4},             {"Edit_Descuento1", 5},      {"Edit_Descuento2", 6},
      {"Edit_Flete", 7},             {"Edit_BaseImponible", 8},   {"Edit_Impuesto1", 9},
      {"ActivarImpuesto1", 10, kTagAnexo, 17, 300}, {"Edit_DescuentoCuadre", 13, kTagAnexo},
      {"Edit_TotalNeto", 14, kTagAnexo}, {"Edit_TotalCancelado", 15}, {"Edit_Saldo", 18},
      {"ComboOperacion", 19},        {"Edit_FEmision", 20},       {"Memo_Despacho", 29, kTagCampo, 40},
      {"Combo_NameSerie", 31},       {"MemoDetalle", 32, kTagCampo, 100},
      {"Edit_CentroDeCosto", 34, kTagCentroCosto},
  };
  return c;
}

// Shows who has the last word on each field. The rounding discount and the cost centre follow
// their flag alone, whatever the mask says; discount 2 is hidden by a fiscal printer although its
// bit is set; the series needs both its flag and its bit. Hidden does not imply disabled: discount
// 2 and the cost centre stay enabled while hidden.
TEST(TotalsLayoutTest, FieldsStackByTabOrderAndTheFlagsOverrideTheMasks) {
  const TMaskPair all{kTodosLosCampos, 1 << 1};
  const TMaskPair none;
  // Large enough that the available height plays no part in these cases.
  const TotalsLayout::TGeometry big{2000, 30, 20, 3000};
  struct {
    const char* what;
    TLayoutFlags flags;
    TMaskPair config;
    const char* control;
    bool visible, enabled;
  } cases[] = {
      {"rounding discount with centimos", {.ManageCentimos = true}, all, "Edit_DescuentoCuadre", false, false},
      {"rounding discount without", {}, none, "Edit_DescuentoCuadre", true, true},
      {"discount 2 on a fiscal printer", {.UsandoPrinterFiscal = true}, all, "Edit_Descuento2", false, true},
      {"discount 2", {}, all, "Edit_Descuento2", true, true},
      {"cost centre off", {}, TMaskPair{0, 1 << 3}, "Edit_CentroDeCosto", false, true},
      {"cost centre on", {.ActiveCentroCosto = true}, none, "Edit_CentroDeCosto", true, true},
      {"series not allowed", {}, TMaskPair{static_cast<int32_t>(1u << 31), 0}, "Combo_NameSerie", false, false},
      {"series allowed", {.AllowAssignSeries = true}, TMaskPair{static_cast<int32_t>(1u << 31), 0},
       "Combo_NameSerie", true, true},
      {"series allowed, hidden", {.AllowAssignSeries = true}, none, "Combo_NameSerie", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TLayoutResult r = TotalsLayout::Compute(Column(), c.config, {}, c.flags, big);
    EXPECT_EQ(r.Places.at(c.control).Visible, c.visible);
    EXPECT_EQ(r.Places.at(c.control).Enabled, c.enabled);
  }
  // Read-only bits and the not-modifiable mark disable; tab 32 reads bit 1.
  std::vector<TLayoutControl> marked = Column();
  marked[4].NotModifiable = true;  // discount 1
  // The first read-only mask has bit 4, the gross, and the second has bit 1, the comment memo at
  // tab 32. Discount 1 is locked by its mark alone. Locking leaves a field visible, as the memo
  // shows, and does not spread to its neighbours.
  const TLayoutResult r = TotalsLayout::Compute(marked, all, TMaskPair{1 << 4, 1 << 1}, {}, big);
  EXPECT_FALSE(r.Places.at("Edit_Bruto").Enabled);
  EXPECT_FALSE(r.Places.at("Edit_Descuento1").Enabled);
  EXPECT_FALSE(r.Places.at("MemoDetalle").Enabled);
  EXPECT_TRUE(r.Places.at("MemoDetalle").Visible);
  EXPECT_TRUE(r.Places.at("Edit_Descuento2").Enabled);
}

// Tops are running sums, so hiding one field must move each later one up by exactly its row, 21 of
// height plus 10 of gap. The same column is computed with and without discount 2 and the two
// results are compared, which catches a row that is hidden but still counted.
TEST(TotalsLayoutTest, AHiddenFieldLetsTheNextTakeItsTopAndTheWindowShrinks) {
  TMaskPair shown{0, 0};
  // Ten bits but nine rows, since tab 10 is the box drawn beside tax 1. Leaving out 13 agrees with
  // ManageCentimos, which hides the rounding discount anyway.
  for (int tab : {4, 5, 6, 7, 8, 9, 10, 14, 15, 18}) TotalsLayout::SetMenuConfig(shown, tab);
  const TotalsLayout::TGeometry geometry{600, 30, 20, 800};
  const TLayoutFlags flags{.ManageCentimos = true, .ShowShadow = true};
  const TLayoutResult with = TotalsLayout::Compute(Column(), shown, {}, flags, geometry);
  // 13, then 31 per field of 21.
  EXPECT_EQ(with.Places.at("Edit_Bruto").Top, 13);
  EXPECT_EQ(with.Places.at("Edit_Descuento2").Top, 13 + 2 * 31);
  EXPECT_EQ(with.Places.at("Edit_Flete").Top, 13 + 3 * 31);
  EXPECT_EQ(with.Places.at("Edit_Flete").LabelTop, 13 + 3 * 31 + 3);
  EXPECT_EQ(with.Places.at("Edit_Flete").ShadowTop, 13 + 3 * 31 + 5);
  EXPECT_TRUE(with.Places.at("Edit_Flete").ShadowVisible);
  // The box beside tax 1 sits on its row and takes no row of its own.
  EXPECT_EQ(with.Places.at("ActivarImpuesto1").Top, with.Places.at("Edit_Impuesto1").Top);
  // Gross, two discounts, freight, base and tax 1 come before it, six rows, so the net starts at
  // 13 + 186 = 199. Had the box beside tax 1 taken a row it would be lower.
  EXPECT_EQ(with.Places.at("Edit_TotalNeto").Top, 13 + 6 * 31);
  EXPECT_EQ(with.First, "Edit_Bruto");
  EXPECT_EQ(with.Last, "Edit_Saldo");

  TotalsLayout::SetMenuConfig(shown, 6, false);
  const TLayoutResult without = TotalsLayout::Compute(Column(), shown, {}, flags, geometry);
  EXPECT_EQ(without.Places.at("Edit_Flete").Top, with.Places.at("Edit_Descuento2").Top);
  for (const char* later : {"Edit_BaseImponible", "Edit_Impuesto1", "Edit_TotalNeto", "Edit_Saldo"})
    EXPECT_EQ(without.Places.at(later).Top, with.Places.at(later).Top - 31) << later;
  // The hidden height and the scroll range move by the same 31 in opposite directions, so their
  // sum stays constant whichever fields are hidden.
  EXPECT_EQ(without.HiddenTotal, with.HiddenTotal + 31);
  EXPECT_EQ(without.ScrollRange, with.ScrollRange - 31);
  // Eight column fields shown: 13 + 8 × 31 fits under 600 and in the screen.
  EXPECT_TRUE(without.Fits);
  EXPECT_EQ(without.ScrollRange, 13 + 8 * 31);
  // The range is 13 + 248 = 261, and the window's fixed parts bring the client height to 341, well
  // inside a screen of 800. With the 300 tried below it no longer fits.
  EXPECT_EQ(without.ClientHeight, without.ScrollRange + 30 + 20 + 30);
  EXPECT_FALSE(without.DividerVisible);
  // A screen too small: the scroll range grows by 10 and the area stays.
  const TLayoutResult small = TotalsLayout::Compute(Column(), shown, {}, flags, {600, 30, 20, 300});
  EXPECT_FALSE(small.Fits);
  EXPECT_EQ(small.ScrollRange, 13 + 8 * 31 + 10);
  EXPECT_EQ(small.ScrollHeight, 600);
  // First and last by tab order, the disabled and unfocusable skipped.
  std::vector<TLayoutControl> column = Column();
  // Position 0 is the salesman, the lowest tab order, which makes it the first stop once its bit
  // is shown and it can take the focus. The issue date at tab 20 likewise becomes the last stop,
  // past the balance at 18.
  column[0].CanFocus = true;
  TotalsLayout::SetMenuConfig(shown, 0);
  TotalsLayout::SetMenuConfig(shown, 20);
  EXPECT_EQ(TotalsLayout::Compute(column, shown, {}, flags, geometry).First, "ComboVendedor");
  EXPECT_EQ(TotalsLayout::Compute(column, shown, {}, flags, geometry).Last, "Edit_FEmision");
  column[0].CanFocus = false;
  // Both ends are now barred in different ways, the salesman by focus and the date by its
  // read-only bit. The ends fall back to the nearest usable fields, tabs 4 and 18.
  EXPECT_EQ(TotalsLayout::Compute(column, shown, TMaskPair{1 << 20, 0}, flags, geometry).First, "Edit_Bruto");
  EXPECT_EQ(TotalsLayout::Compute(column, shown, TMaskPair{1 << 20, 0}, flags, geometry).Last, "Edit_Saldo");
}

// Lines closed by a line break and a last line without one are counted apart. Thirty closed lines
// give the first 21, the blank ones add nothing, and the text left after the last break is still
// taken, which makes 22. A change that simply stopped reading at the cap would lose that last
// line.
TEST(TotalsStoredTest, MemoLinesTakeTwentyOneThenTheUnterminatedLast) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "  linea " + std::to_string(i) + "\r\n";
  text += "   \n\r\nfinal";
  std::vector<uint8_t> blob(text.begin(), text.end());
  std::vector<std::string> lines = MemoLines(blob);
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "  linea 1");  // spaces kept
  EXPECT_EQ(lines[20], "  linea 21");
  EXPECT_EQ(lines[21], "final");
  // Blank lines skipped, CR or LF alone end a line, Windows-1252 read.
  const std::string ansi = "Av. Bol\xEDvar\r\r \nCaracas\n";
  // The first CR closes the street, the second CR and the lone space leave blank lines that are
  // dropped, and the LF closes the city. Nothing is left after it, so no extra line appears. Byte
  // ED comes back as the two UTF-8 bytes of í.
  lines = MemoLines(std::vector<uint8_t>(ansi.begin(), ansi.end()));
  EXPECT_EQ(lines, (std::vector<std::string>{"Av. Bolívar", "Caracas"}));
  // At most 32,767 bytes are read.
  std::string huge(32767, 'x');
  // These two bytes lie past the limit. The text has no line break, so the whole cut buffer is
  // returned as the unterminated last line.
  huge += "yz";
  lines = MemoLines(std::vector<uint8_t>(huge.begin(), huge.end()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 32767u);
  EXPECT_TRUE(MemoLines({}).empty());
}

TEST(TotalsStoredTest, StoredDiscountTextsAndTheCustomerDisplay) {
  // The first argument picks which of the two stored figures is shown: 0 gives the percentage
  // without padding zeros, 1 gives the amount with thousands separator and two decimals. The
  // unused figure is passed too, so a mix-up would show.
  EXPECT_EQ(StoredAmountText(0, Curr("25"), Curr("10")), "10%");
  EXPECT_EQ(StoredAmountText(0, Curr("25"), Curr("12.5")), "12.5%");
  EXPECT_EQ(StoredAmountText(1, Curr("1234.5"), Curr("10")), "1,234.50");

  TTotalVentasCalculator calc;
  calc.Edit_Descuento1.Text = " 10% ";
  calc.Edit_Descuento1.Label = "2.50";
  calc.Edit_Flete.Text = "3.00";
  calc.Edit_Flete.Label = "1.20%";
  calc.Edit_Impuesto1.Text = "3.62";
  calc.Edit_TotalNeto.Value = Curr("1026.22");
  calc.Edit_TotalCancelado.Value = Curr("30");
  using Lines = std::pair<std::string, std::string>;
  // The first line joins the field's trimmed text and its label with an equals sign, so a discount
  // typed as a percentage shows its amount, and a freight typed as an amount shows its percentage.
  // The second line is the net.
  EXPECT_EQ(VisorLines(0, calc, "I.V.A.", ""), (Lines{"Dscto:10%=2.50", "1,026.22"}));
  EXPECT_EQ(VisorLines(2, calc, "I.V.A.", ""), (Lines{"Flete:3.00=1.20%", "1,026.22"}));
  EXPECT_EQ(VisorLines(3, calc, " I.V.A. ", ""), (Lines{"I.V.A.:3.62", "1,026.22"}));
  // Field 5 swaps the figure as well as the caption: it shows the amount paid, not the net. A
  // number that matches no field, 255, falls back to the plain total.
  EXPECT_EQ(VisorLines(5, calc, "I.V.A.", ""), (Lines{"Total cancelado : ", "30.00"}));
  EXPECT_EQ(VisorLines(255, calc, "I.V.A.", ""), (Lines{"Total ...", "1,026.22"}));
}

// Payments are rebuilt in stored order, each taking at most what is left of the cap, so an earlier
// line is kept whole and a later one is cut. Total must equal the sum of the lines returned and
// cannot pass the net.
TEST(TotalsStoredTest, AReturnsStoredPaymentsAreCappedAtItsNetAndAllTenRead) {
  TReturnPaymentNames names;
  // The index answered is the kind plus 100, so an expected 101 proves it came from this callback
  // and not from the stored kind. The name is handed back through the reference.
  names.RealIndex = [](uint8_t, int32_t kind, std::string& name) {
    name = "Forma " + std::to_string(kind);
    return kind + 100;
  };
  names.Descripcion = [](uint8_t, int32_t, const std::string& code, int32_t) { return "Banco " + code; };
  AFormadePago stored{};
  stored[0].MontoPago = Curr("600");
  stored[0].TipoPago = 0;
  stored[1].MontoPago = Curr("500");
  stored[1].TipoPago = 1;
  stored[1].BancoTarjeta = "0102";
  stored[1].Detalle = "Cheque 1234";
  TReturnPayments r = RebuildReturnPayments(stored, Curr("1000"), Curr("1"), names);
  ASSERT_EQ(r.Lines.size(), 2u);
  EXPECT_EQ(r.Lines[0].Monto, Curr("600"));
  // 600.00 leaves 400.00 of the 1,000.00, so the stored 500.00 is cut to that.
  EXPECT_EQ(r.Lines[1].Monto, Curr("400"));
  EXPECT_EQ(r.Total, Curr("1000"));
  EXPECT_EQ(r.Lines[1].IndexComboPago, 101);
  EXPECT_EQ(r.Lines[1].NamePago, "Forma 1");
  EXPECT_EQ(r.Lines[1].DescripBanco.str(), "Banco 0102");
  EXPECT_EQ(r.Lines[1].CodeDetalle.str(), "Cheque 1234");
  // A payment left with nothing to cover becomes no line of 0.00.
  stored[2].MontoPago = Curr("300");
  r = RebuildReturnPayments(stored, Curr("1000"), Curr("1"), names);
  EXPECT_EQ(r.Lines.size(), 2u);
  EXPECT_EQ(r.Total, Curr("1000"));

  // Ten lines of 10.00: all ten come back (the tenth too).
  AFormadePago ten{};
  // Their sum of 100.00 stays under the 200.00 net, so no line is cut and a short count can come
  // just from the reading loop.
  for (RegFormadePago& p : ten) p.MontoPago = Curr("10");
  r = RebuildReturnPayments(ten, Curr("200"), Curr("1"), names);
  EXPECT_EQ(r.Lines.size(), 10u);
  EXPECT_EQ(r.Total, Curr("100"));
  // A foreign-currency return: the cap is net × factor; a line in another
  // currency keeps its kind as the bank code, and its own amount in the
  // proportion the cap leaves of the line (2 × 5 / 10).
  ten[9].MontoBsViejos = Curr("2");
  ten[9].TipoPago = 7;
  ten[9].BaseRetencion = Curr("5");
  // Marks kind 7 as money of another currency, of type 2, and no other kind; the calls above run
  // with this callback unset.
  names.MonedaTipo = [](int32_t kind) { return kind == 7 ? std::optional<uint8_t>(2) : std::nullopt; };
  r = RebuildReturnPayments(ten, Curr("19"), Curr("5"), names);
  ASSERT_EQ(r.Lines.size(), 10u);
  // The cap is 19 × 5 = 95.00. Nine lines use 90.00, so the tenth gets 5.00 of its 10.00 and its
  // own 2.00 is halved to 1.00, while the stored rate of 5 is kept as it was.
  EXPECT_EQ(r.Total, Curr("95"));
  EXPECT_EQ(r.Lines[9].Monto, Curr("5"));
  EXPECT_EQ(r.Lines[9].MontoBsViejos, Curr("1"));
  EXPECT_EQ(r.Lines[9].CodeBanco.str(), "7");
  EXPECT_EQ(r.Lines[9].MontoBaseRet, Curr("5"));
  EXPECT_EQ(r.Lines[9].RetenXServicio, 2);

  // An invoice of 6.50 paid with 1.00 dollar at 40.1234 (40.12 and 33.62 of
  // change) returned whole: the refund is 6.50, a sixth of a dollar (0.16),
  // never the dollar handed over; a line paid whole keeps what was typed.
  AFormadePago dollar{};
  dollar[0].OrigenPago = 1;
  dollar[0].TipoPago = 2;
  dollar[0].MontoPago = Curr("40.12");
  dollar[0].MontoBsViejos = Curr("1");
  dollar[0].BaseRetencion = Curr("40.1234");
  r = RebuildReturnPayments(dollar, Curr("6.50"), Curr("1"), names);
  ASSERT_EQ(r.Lines.size(), 1u);
  // The foreign amount shrinks with the line: 1.00 × 6.50 / 40.12 = 0.162, rounded to 0.16.
  // MonedaTipo gives nothing for kind 2, so this scaling does not depend on that callback
  // recognising the kind.
  EXPECT_EQ(r.Lines[0].Monto, Curr("6.50"));
  EXPECT_EQ(r.Lines[0].MontoBsViejos, Curr("0.16"));
  // With a net of 50.00 the cap is above the line, so nothing is scaled and no rounding touches
  // the 1.00 typed.
  r = RebuildReturnPayments(dollar, Curr("50"), Curr("1"), names);
  EXPECT_EQ(r.Lines[0].Monto, Curr("40.12"));
  EXPECT_EQ(r.Lines[0].MontoBsViejos, Curr("1"));
}

// Works on the users table of the copied company. Each helper opens a table of its own and closes
// it again, so what Flag returns was read back through a fresh table and not from the buffer of
// the table under test.
class TotalsStoredTableTest : public InstalledCompanyTest {
 protected:
  void OpenUsers(nuxtor::TNUXTORTable& t) {
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "Susuarios" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
  }
  std::vector<uint8_t> Flag(const std::string& user) {
    nuxtor::TNUXTORTable t;
    OpenUsers(t);
    t.SetIndexName("CODIGO");
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns bytes. SetFlag returns nothing, so it can stop before
    // editing a wrong row.
    EXPECT_TRUE(t.FindKey({nuxtor::Variant(user)}));
    std::vector<uint8_t> bytes = t.FieldByName("FlagTransaccion")->AsBytes();
    t.Close();
    return bytes;
  }
  void SetFlag(const std::string& user, const std::vector<uint8_t>& bytes) {
    nuxtor::TNUXTORTable t;
    OpenUsers(t);
    t.SetIndexName("CODIGO");
    ASSERT_TRUE(t.FindKey({nuxtor::Variant(user)}));
    t.Edit();
    t.FieldByName("FlagTransaccion")->SetAsBytes(bytes);
    t.Post();
    t.Close();
  }
};

// Reads four bytes, lowest first, which is how the masks lie in the stored value. The work is done
// on an unsigned number so that setting bit 31 is well defined. The caller must make sure that
// offset + 4 is within the vector.
int32_t At(const std::vector<uint8_t>& b, std::size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[offset + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// Runs in a second process, with the company folder and the user code as arguments. It leaves the
// row in edit state between saying held and being told to go on, and then cancels, so it writes
// nothing itself. An unknown user ends it with 1, which the parent notices when it waits for 0.
KELVO_SCENARIO(hold_user_row) {
  ResetSettings();
  UseCompany(args.at(0));
  TRecordingTerminator terminator;
  auto modules = std::make_unique<TKelvoDataModules>(terminator);
  nuxtor::TNUXTORTable table;
  const TKelvoSettings& s = Settings();
  modules->SistemaFiles.Openfiles(table, "Susuarios" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                  &modules->SistemaFiles.qzDataBaseI, true);
  table.SetIndexName("CODIGO");
  if (!table.FindKey({nuxtor::Variant(args.at(1))})) return 1;
  table.Edit();
  kelvo_test::ScenarioSay("held");
  kelvo_test::ScenarioWait();
  table.Cancel();
  return 0;
}

// Covers the writing of the two mask pairs into one document kind's entry. The bytes are compared
// whole before and after, since the same value holds the settings of the other kinds and a stray
// byte would damage them.
TEST_F(TotalsStoredTableTest, TheLayoutGoesToOffsets12To27OfTheEntryAndNothingElseChanges) {
  const std::string user = "1";
  std::vector<uint8_t> before = Flag(user);
  ASSERT_EQ(before.size(), kFlagTransaccionSize);
  const std::size_t entry = 5 * kRegUsersConfigEspecialSize;  // the invoice's
  before[3202] |= 1 << 6;  // discount 2 shown
  SetFlag(user, before);
  // The masks are interleaved in the entry: shown first at 12, read-only first at 16, shown second
  // at 20, read-only second at 24. Reading each pair from adjacent offsets would mix the two
  // meanings.
  TMaskPair shown{At(before, entry + 12), At(before, entry + 20)};
  TMaskPair read_only{At(before, entry + 16), At(before, entry + 24)};
  ASSERT_TRUE(TotalsLayout::HasBit(shown, 6));
  TotalsLayout::SetMenuConfig(shown, 6, false);
  TotalsLayout::SetMenuConfig(read_only, 32);
  nuxtor::TNUXTORTable users;
  OpenUsers(users);
  // The table is put on another index on purpose, to see that the search by user code does not
  // leave the caller's table ordered differently.
  users.SetIndexName("CLAVE");
  const TLayoutWrite w = WriteTotalsLayout(users, user, 5, shown, read_only);
  EXPECT_TRUE(w.Found);
  EXPECT_TRUE(w.Written);
  EXPECT_EQ(w.Error, "");
  EXPECT_EQ(users.IndexName(), "CLAVE");  // put back
  users.Close();
  const std::vector<uint8_t> after = Flag(user);
  ASSERT_EQ(after.size(), kFlagTransaccionSize);
  EXPECT_EQ(At(after, 3202), shown.First);
  EXPECT_EQ(At(after, 3202) & (1 << 6), 0);
  EXPECT_EQ(At(after, 3214) & (1 << 1), 1 << 1);
  std::vector<uint8_t> expected = before;
  // Offset 3202 is the entry's byte 12 and 3214 its byte 24. Bits 6 and 1 both fall in the lowest
  // byte of their mask, so two bytes are the whole difference expected.
  expected[3202] = static_cast<uint8_t>(expected[3202] & ~(1 << 6));
  expected[3214] = static_cast<uint8_t>(expected[3214] | (1 << 1));
  EXPECT_EQ(after, expected);

  // A one-entry value becomes a whole one, zeros past the first entry.
  std::vector<uint8_t> one(before.begin(), before.begin() + kRegUsersConfigEspecialSize);
  SetFlag(user, one);
  // Called with the table closed: it has to open it, extend the short value to reach the sixth
  // entry, write, and close it again. The four masks differ from one another so that a swapped
  // pair would show.
  EXPECT_TRUE(WriteTotalsLayout(users, user, 5, TMaskPair{7, 8}, TMaskPair{9, 10}).Written);
  EXPECT_FALSE(users.Active());  // closed again as it was
  const std::vector<uint8_t> grown = Flag(user);
  ASSERT_EQ(grown.size(), kFlagTransaccionSize);
  EXPECT_TRUE(std::equal(one.begin(), one.end(), grown.begin()));
  for (std::size_t i = kRegUsersConfigEspecialSize; i < kFlagTransaccionSize; ++i) {
    // The sixteen bytes from 12 to 27 are the masks; the rest of the added part must be zero, not
    // leftovers of a buffer.
    const bool mask_byte = i >= entry + 12 && i < entry + 28;
    if (!mask_byte) {
      ASSERT_EQ(grown[i], 0) << i;
    }
  }
  EXPECT_EQ(At(grown, entry + 12), 7);
  EXPECT_EQ(At(grown, entry + 24), 10);

  // A user not found writes nothing.
  const TLayoutWrite missing = WriteTotalsLayout(users, "ZZZ", 5, TMaskPair{1, 1}, TMaskPair{1, 1});
  EXPECT_FALSE(missing.Found);
  EXPECT_FALSE(missing.Written);
  EXPECT_EQ(Flag(user), grown);

  // The row held by another process: the engine's message, nothing written.
  Settings()._MAXRETRYCOUNT = 1;
  Settings()._MAXWAITTIME = 1;
  kelvo_test::ScenarioProcess other("hold_user_row", {folder, user});
  // Waiting for this word makes sure the other process already holds the row; without it the write
  // could get in first and succeed.
  ASSERT_EQ(other.ReadLine(), "held");
  const TLayoutWrite held = WriteTotalsLayout(users, user, 5, TMaskPair{1, 2}, TMaskPair{3, 4});
  EXPECT_TRUE(held.Found);
  EXPECT_FALSE(held.Written);
  EXPECT_NE(held.Error, "");
  other.SendLine("done");
  EXPECT_EQ(other.Wait(), 0);
  // Read after the other process has ended, so the comparison covers its cancel as well as the
  // refused write.
  EXPECT_EQ(Flag(user), grown);
}

TEST_F(TotalsStoredTableTest, DefaultCommentFilesGiveAtMostTenLines) {
  const int kind = 11;
  Settings().EXECPATH = folder + "/";
  EXPECT_EQ(DefaultComment(kind), std::nullopt);  // none yet
  std::vector<std::string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("Comentario " + std::to_string(i));
  // The folder has to exist before the file is saved, as the copied company is not assumed to
  // bring it.
  std::filesystem::create_directories(ResolvePath(TGridMetrics::MetricsFolder()));
  TGridMetrics::SaveDetalle(TGridMetrics::TargetFile("Detalle", kind, false), twelve);
  std::optional<std::vector<std::string>> lines = DefaultComment(kind);
  ASSERT_TRUE(lines.has_value());
  // Twelve lines were saved, so the last two are cut and the first ten keep their order.
  EXPECT_EQ(*lines, std::vector<std::string>(twelve.begin(), twelve.begin() + 10));
  // The kind's own file wins over the common one.
  TGridMetrics::SaveDetalle(TGridMetrics::TargetFile("Detalle", kind, true), {"Gracias por su compra"});
  EXPECT_EQ(DefaultComment(kind), (std::vector<std::string>{"Gracias por su compra"}));
}

// Each block builds a new object, so what is found was read from the table and not remembered.
// Within a block the look-up comes before the saving, and its outcome decides whether a row is
// added.
TEST_F(TotalsStoredTableTest, OccasionalCustomersAreLookedUpByTheirKeyAndStoredOnce) {
  // Keys are trimmed and put in capitals, which is why a customer saved as v-123 with spaces
  // around it is found later as V-123.
  EXPECT_EQ(TClientesEventuales::Key(" v-123 "), "V-123");
  // Each line is trimmed and then preceded by a space, so an address starts with one. The stored
  // address is expected back with it.
  EXPECT_EQ(TClientesEventuales::Direccion({"Av. Bolívar ", "  Caracas"}), " Av. Bolívar Caracas");
  EXPECT_EQ(TClientesEventuales::Direccion({}), "");
  {
    TClientesEventuales eventuales(*modules);
    EXPECT_EQ(eventuales.Buscar(" v-123 "), std::nullopt);
    eventuales.Guardar(" v-123 ", "Pedro Pérez", "0212-5551234", {"Av. Bolívar ", "Caracas"});
    EXPECT_FALSE(eventuales.Abierta());
  }
  {
    TClientesEventuales eventuales(*modules);
    std::optional<TClientesEventuales::TFound> found = eventuales.Buscar("V-123");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Descripcion, "Pedro Pérez");
    EXPECT_EQ(found->Telefono, "0212-5551234");
    EXPECT_EQ(found->Direccion, " Av. Bolívar Caracas");
    // Found: nothing is stored again, whatever was typed.
    eventuales.Guardar("V-123", "Otro", "", {});
  }
  {
    // Not found but nameless: nothing stored.
    TClientesEventuales eventuales(*modules);
    EXPECT_EQ(eventuales.Buscar("J-9"), std::nullopt);
    eventuales.Guardar("J-9", "", "", {});
    // A separate object asks again, so the answer comes from a new look-up and not from the
    // earlier one that found nothing.
    TClientesEventuales again(*modules);
    EXPECT_EQ(again.Buscar("J-9"), std::nullopt);
  }
  nuxtor::TNUXTORTable t;
  const TKelvoSettings& s = Settings();
  sistema().Openfiles(t, "SclientesEventuales" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI,
                      true);
  // One row in all: the second saving of V-123 added no duplicate and the nameless J-9 left none.
  EXPECT_EQ(t.RecordCount(), 1);
  // Closed before the file is deleted below, so that the removal does not meet a file still in
  // use.
  t.Close();
  // No table file: no look-up, no error.
  std::filesystem::remove(ResolvePath(s.DATABASEPATH + s.DATAPATH + "SclientesEventuales" + s.EXTDATOS));
  TClientesEventuales none(*modules);
  EXPECT_EQ(none.Buscar("V-123"), std::nullopt);
  none.Guardar("V-123", "Pedro", "", {});
  EXPECT_FALSE(none.Abierta());
  // A missing table must pass quietly: no prompt was raised for the clerk during the whole test.
  EXPECT_TRUE(prompts.empty());
}

}  // namespace
