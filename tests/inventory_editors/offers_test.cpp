// The offer entries without display: when two entries are the same offer,
// the hour rule, the weekday list, and an entry's row in the offers table.
#include "inventory/editors/offers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/schema/schema_registry.h"
#include "engine/cursor/data_cursor.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_table.h"
#include "engine/storage/data_session.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "inventory/editors/offer_price.h"
#include "tests/core/core_fixture.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

// Exercises offer entries at three depths: plain rules on TOfferNode values and a weekday list,
// one node written to an SInvOferta row and read back, and whole lists passed through OffersStore.
// The store tests fill Lines, save them under product P0003 and then read SInvOferta and SCodeBar
// through tables opened by name, so rows are compared and not the store's memory. SaveData writes
// only once HasShow is set, and the reload tests start from a loaded list because its nodes carry
// the row codes. The tax rates come from one price model shared by saving and loading.
class OffersTest : public CoreTest {};

TOfferNode PriceOffer() {
  TOfferNode n;
  n._Code = "Promo";
  n.SinImpuesto = Curr("100");
  n.Impuesto1 = Curr("16");
  n.Total = Curr("116");
  n.Frecuencia = 2;
  n.LoteTalla = "08:00&06:00";
  return n;
}

// OkNodoOferta answers true when the entry may join the list. Commission and exclusivity don't
// make a second offer: with these four fields changed the entry still counts as the one already
// listed.
TEST_F(OffersTest, SameOfferIsRefusedWhateverCommissionOrExclusivity) {
  const std::vector<TOfferNode> list = {PriceOffer()};
  TOfferNode again = PriceOffer();
  again.Comision = Curr("5");
  again.PComision = true;
  again.UnicoActivo = true;
  again.ExclusivoPto = true;
  EXPECT_FALSE(OkNodoOferta(list, again));
  // With an empty list there is nothing to repeat, so the entry just refused is accepted.
  EXPECT_TRUE(OkNodoOferta({}, again));
  // Each field that tells offers apart.
  const std::vector<void (*)(TOfferNode&)> changes = {
      [](TOfferNode& n) { n._Code = "Promo 2"; },
      [](TOfferNode& n) { n.Descarga = Curr("6"); },
      [](TOfferNode& n) { n.Descuento = Curr("1"); },
      [](TOfferNode& n) { n.Status = false; },
      [](TOfferNode& n) { n.DateS = 46000; },
      [](TOfferNode& n) { n.DateH = 46000; },
      [](TOfferNode& n) { n.Frecuencia = 4; },
      [](TOfferNode& n) { n.DCorte = 1; },
      [](TOfferNode& n) { n.PmDia = 1; },
      [](TOfferNode& n) { n.LoteTalla = "08:00&07:00"; },
      [](TOfferNode& n) { n.LocalAutoCode = "X1"; },
      [](TOfferNode& n) { n.ActivePrice = 1; },
      [](TOfferNode& n) { n.Cuotas = 3; },
      [](TOfferNode& n) { n.SinImpuesto = Curr("100.01"); },
      [](TOfferNode& n) { n.Impuesto1 = Curr("16.01"); },
      [](TOfferNode& n) { n.Impuesto2 = Curr("0.01"); },
      [](TOfferNode& n) { n.Total = Curr("116.01"); },
  };
  // One field is changed per round on a new baseline, so a field left out of the comparison fails
  // under its own index. The amount cases differ by 0.01, which shows that no tolerance is
  // allowed: 116.01 is another offer than 116.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    TOfferNode other = PriceOffer();
    changes[i](other);
    EXPECT_TRUE(OkNodoOferta(list, other));
  }
}

// HourExit limits the hour to 12 and the minute to 59, pads both to two digits and takes what
// isn't a number as zero. "15:75" gives 12 and 59, " 9: 5" gives "09:05", and a lone "7" is an
// hour with minute 00.
TEST_F(OffersTest, HourRule) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"15:75", "12:59"}, {"08:30", "08:30"}, {"12:60", "12:59"}, {" 9: 5", "09:05"},
      {"ab:cd", "00:00"}, {"", "00:00"},      {"7", "07:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(HourExit(c.typed), c.shown);
  }
  // The separator comes from the global format settings, both to split the typed text and to build
  // the result. The change comes last because the cases above are written with a colon.
  FormatSettings().TimeSeparator = '.';
  EXPECT_EQ(HourExit("15.75"), "12.59");
}

// Unlike HourExit, this neither limits nor adds a separator. A text of fewer than five characters
// gets one zero in front and no more, so "0305" becomes "00305" and an empty text just "0".
// Letters inside the time turn into zeros where they stand, and a trailing " PM" is dropped.
TEST_F(OffersTest, FillTime) {
  struct Case {
    const char* text;
    const char* filled;
  };
  const Case cases[] = {
      {"03:05 PM", "03:05"}, {"3:05 PM", "03:05"}, {"0305", "00305"}, {"a1:2b", "01:20"}, {"", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FillTime(c.text), c.filled);
  }
}

TEST_F(OffersTest, WeekdayList) {
  TWeekdayList days;
  ASSERT_EQ(days.Items().size(), 9u);
  EXPECT_EQ(days.Bits(), 2);  // "Todos los días"
  // Unchecking "Todos los días" offers the seven days.
  days.ClickCheck(1, false);
  EXPECT_EQ(days.Items().size(), 9u);
  days.ClickCheck(2, true);  // Lunes
  days.ClickCheck(8, true);  // Domingo
  EXPECT_EQ(days.Bits(), (1 << 2) | (1 << 8));
  // "Inactiva" reduces the list to the two first items.
  days.ClickCheck(0, true);
  EXPECT_EQ(days.Items(), (std::vector<std::string>{"Inactiva", "Todos los días"}));
  // Checking "Inactiva" also drops the days chosen before: the mask is 1 and not 261.
  EXPECT_EQ(days.Bits(), 1);
  days.ClickCheck(0, false);
  EXPECT_EQ(days.Items().size(), 9u);
  // Unchecking "Inactiva" brings the seven days back unchecked; the earlier Lunes and Domingo
  // aren't remembered.
  EXPECT_EQ(days.Bits(), 0);
  // Stored bits rebuild the list.
  days.FromBits((1 << 3) | (1 << 7));
  EXPECT_EQ(days.Items().size(), 9u);
  EXPECT_TRUE(days.Checked(3));
  EXPECT_TRUE(days.Checked(7));
  // The mask 8 + 128 = 136 must come back exactly, since loading and saving an untouched offer has
  // to leave its days alone.
  EXPECT_EQ(days.Bits(), (1 << 3) | (1 << 7));
  days.FromBits(2);
  // Bit 1 alone hides the seven days, so the list shrinks from nine items to two.
  EXPECT_EQ(days.Items().size(), 2u);
  EXPECT_EQ(days.Bits(), 2);
}

}  // namespace

// --- The row, through the dataset layer ---

namespace {

class OfferRowTest : public EditorsTest {
 protected:
  TOfferNode RoundTrip(const TOfferNode& node, TOfferTaxSource& read_taxes) {
    nuxtor::TNUXTORTable& offers = Open("SInvOferta");
    const TOfferTaxSource taxes{"16.00%", "", true, false};
    Add(offers, [&](nuxtor::TNUXTORTable& t) { WriteOfferRow(t, node, "P0003", 4, taxes); });
    nuxtor::TNUXTORTable& again = Open("SInvOferta");
    // The row just added has to be the last one in the table's current order.
    // DiscountAndPresentationRows relies on this, as it calls the helper twice with the same
    // product and line.
    again.Last();
    // The row type, product, line and visible mark aren't part of the node; WriteOfferRow sets
    // them from its arguments or by itself, so they are checked here for each kind of offer.
    EXPECT_EQ(again.FieldByName("FO_TIPO")->AsInteger(), kOfferRowType);
    EXPECT_EQ(again.FieldByName("FO_PRODUCTO")->AsString(), "P0003");
    EXPECT_EQ(again.FieldByName("FO_LINEA")->AsInteger(), 4);
    EXPECT_TRUE(again.FieldByName("FO_VISIBLE")->AsBoolean());
    return ReadOfferRow(again, read_taxes);
  }
};

TEST_F(OfferRowTest, OfferRowRoundTrip) {
  TOfferNode n;
  n._Code = std::string(50, 'D');  // the whole description fits
  // Both amounts use four decimals and add up to exactly 117.0000 (100.8621 + 16.1379). A field
  // that kept only two decimals would give 100.86 and fail the comparison.
  n.SinImpuesto = Curr("100.8621");
  n.Impuesto1 = Curr("16.1379");
  n.Total = Curr("117");
  n.Cuotas = 3;
  n.Descarga = Curr("6");
  n.DateS = EncodeDate(2026, 12, 1);
  n.LoteTalla = "08:30&06:15";
  n.DCorte = 0;
  n.PmDia = 1;
  // Lunes and Domingo, 4 + 256 = 260, so the column must hold more than eight bits.
  n.Frecuencia = (1 << 2) | (1 << 8);
  n.CtdLimitada = Curr("40");
  n.Comision = Curr("2.5");
  n.PComision = true;
  n.LocalAutoCode = "PROMO-1";
  n.UnicoActivo = true;
  TOfferTaxSource taxes;
  const TOfferNode r = RoundTrip(n, taxes);
  // Reading marks the node as one that already has a row; entries built in memory have OldItem
  // false.
  EXPECT_TRUE(r.OldItem);
  // Commission and exclusivity don't tell offers apart in the list check, so the comparison as a
  // whole isn't relied on for them and they get their own expectations below.
  EXPECT_TRUE(SameOffer(n, r));
  EXPECT_EQ(r.PmDia, 1);
  // DateH was never set. A missing end date has to stay 0 through the date field and not turn into
  // some real day.
  EXPECT_EQ(r.DateH, 0);
  EXPECT_EQ(r.Comision, Curr("2.5"));
  EXPECT_TRUE(r.PComision);
  EXPECT_TRUE(r.UnicoActivo);
  // Loading puts the stored code in AntLocalAuto too, so the old code is still known after
  // LocalAutoCode has been edited. Moving or deleting a code row depends on it.
  EXPECT_EQ(r.AntLocalAuto, "PROMO-1");
  EXPECT_EQ(r.CtdLimitada, Curr("40"));
  // The rate text and the active taxes travel with the row. They let a later load notice that the
  // entry was computed under another activation.
  EXPECT_EQ(taxes.Rate1Text, "16.00%");
  EXPECT_TRUE(taxes.Active1);
  EXPECT_FALSE(taxes.Active2);
}

// ActivePrice 1 makes the entry a discount, and EnPresenta makes it a presentation. Each kind uses
// its own part of the row, and fields foreign to it must read back at their defaults.
TEST_F(OfferRowTest, DiscountAndPresentationRows) {
  TOfferNode discount;
  discount._Code = "Diez por ciento";
  discount.ActivePrice = 1;
  discount.Descuento = Curr("10");
  discount.PorcentDesc = true;
  TOfferTaxSource taxes;
  TOfferNode r = RoundTrip(discount, taxes);
  EXPECT_EQ(r.ActivePrice, 1);
  EXPECT_EQ(r.Descuento, Curr("10"));
  EXPECT_TRUE(r.PorcentDesc);
  // The hours were never filled in, so the text must come back empty, without a leftover "&"
  // separator.
  EXPECT_EQ(r.LoteTalla, "");

  TOfferNode presentation;
  presentation._Code = "Caja";
  presentation.EnPresenta = true;
  presentation.DCorte = 1;  // detailed
  presentation.PmDia = 1;   // not a presentation's: not written
  presentation.SinImpuesto = Curr("10");
  presentation.Impuesto1 = Curr("1.6");
  presentation.Total = Curr("11.6");
  presentation.ExistenciaAct = 1.5;
  r = RoundTrip(presentation, taxes);
  EXPECT_TRUE(r.EnPresenta);
  EXPECT_EQ(r.DCorte, 1);
  // PmDia went in as 1 and comes back as 0, while DCorte, which a presentation does use, keeps its
  // 1.
  EXPECT_EQ(r.PmDia, 0);
  EXPECT_EQ(r.Total, Curr("11.6"));
  EXPECT_DOUBLE_EQ(r.ExistenciaAct, 1.5);
}

// --- The store, through the data modules ---

struct TStoredOffer {
  // The number the table gives the row. SCodeBar stores the same number in FBARRA_TIPO to tie a
  // unique code to its offer.
  int32_t Code = 0;
  // Position in the list counted from 0; it is written again when entries above it are removed.
  int32_t Linea = 0;
  std::string Descripcion;
  // Turns false when the entry is removed, as the row itself stays in the table.
  bool Visible = false;
  Currency Total;
};

class OffersStoreTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    Settings().DecimalAllowMto = 2;
    // This rate must agree with the 0.16 used by Entry. LoadData receives the same prices, so
    // entries that are recomputed come out at 16% as well.
    prices._Impuesto1Mto = "16%";
  }
  // Builds a price entry with tax at 16%: a price of 40 gives 6.40 of tax and a total of 46.40.
  // OldItem and AutoIncr keep their defaults, so the store treats it as an entry without a row.
  static TOfferNode Entry(const char* description, const char* price, const char* unique = "") {
    TOfferNode n;
    n._Code = description;
    n.SinImpuesto = Curr(price);
    n.Impuesto1 = Curr(price) * Curr("0.16");
    n.Total = n.SinImpuesto + n.Impuesto1;
    n.LocalAutoCode = unique;
    return n;
  }
  // Hidden rows are returned too, which is how the tests can tell a hidden offer from a deleted
  // one. The order is that of the table's current index, so after a rename rows should be matched
  // by Code and not by position.
  std::vector<TStoredOffer> Stored(const std::string& product = "P0003") {
    nuxtor::TNUXTORTable& t = Open("SInvOferta");
    std::vector<TStoredOffer> out;
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FO_PRODUCTO")->AsString() != product) continue;
      out.push_back({t.FieldByName("FO_CODE")->AsInteger(), t.FieldByName("FO_LINEA")->AsInteger(),
                     t.FieldByName("FO_DESCRIPCION")->AsString(), t.FieldByName("FO_VISIBLE")->AsBoolean(),
                     t.FieldByName("FO_MTOTOTAL")->AsCurrency()});
    }
    t.Close();
    return out;
  }
  // The code rows of the product: code → FBARRA_TIPO.
  std::map<std::string, int32_t> Codes(const std::string& product = "P0003") {
    // The result is keyed and sorted by code, so a test can compare a product's whole set of codes
    // in one step, whatever the order of the rows.
    nuxtor::TNUXTORTable& t = Open("SCodeBar");
    std::map<std::string, int32_t> out;
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FBARRA_PRODUCTO")->AsString() == product)
        out[t.FieldByName("FBARRA_CODE")->AsString()] = t.FieldByName("FBARRA_TIPO")->AsInteger();
    }
    t.Close();
    return out;
  }
  // The tax source is built at the moment of the call, so a test has to change its rates or
  // activations before saving for the rows to carry them.
  void Save(OffersStore& store) { store.SaveData(*modules, "P0003", CurrentTaxSource(prices)); }
  // A new store is filled from the tables, so nothing kept in the store that did the saving can
  // pass for stored data.
  OffersStore Loaded() {
    OffersStore store;
    store.LoadData(*modules, "P0003", prices);
    return store;
  }

  OfferPriceModel prices;
};

TEST_F(OffersStoreTest, NewEntriesInsertedWithTheirCodes) {
  OffersStore store;
  store.HasShow = true;
  store.Lines = {Entry("Promo", "3.50", "PROMO1"), Entry("Caja", "40")};
  store.Lines[1].EnPresenta = true;
  Save(store);
  // Writing leaves the list as it was: a rolled-back save runs again whole.
  EXPECT_FALSE(store.Lines[0].OldItem);
  // AutoIncr 0 means that the entry has no row. Had the save put the new code here, a retry after
  // a rollback would look for a row that no longer exists.
  EXPECT_EQ(store.Lines[0].AutoIncr, 0);
  const std::vector<TStoredOffer> rows = Stored();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_GT(rows[0].Code, 0);
  EXPECT_NE(rows[0].Code, rows[1].Code);
  // "Caja" has no unique code and so adds no code row; PROMO1 points to the row of "Promo".
  EXPECT_EQ(Codes(), (std::map<std::string, int32_t>{{"PROMO1", rows[0].Code}}));
  // The table draws the code as the row's auto-increment; the primary index
  // finds the row by code and product.
  nuxtor::TNUXTORTable& table = Open("SInvOferta");
  table.SetIndexName("");
  for (const TStoredOffer& row : rows) {
    ASSERT_TRUE(table.FindKey({nuxtor::Variant(row.Code), nuxtor::Variant("P0003")}));
    EXPECT_EQ(table.FieldByName("BASE_AUTOINCREMENT")->AsInteger(), row.Code);
    EXPECT_EQ(table.FieldByName("FO_DESCRIPCION")->AsString(), row.Descripcion);
  }
  table.Close();

  const OffersStore again = Loaded();
  ASSERT_EQ(again.Lines.size(), 2u);
  EXPECT_EQ(again.Lines[0]._Code, "Promo");
  EXPECT_TRUE(again.Lines[0].OldItem);
  // A loaded entry gets its row's code in AutoIncr, which is what lets ReloadData rewrite that row
  // and not add another.
  EXPECT_EQ(again.Lines[0].AutoIncr, rows[0].Code);
  EXPECT_EQ(again.Lines[0].AntLocalAuto, "PROMO1");
  EXPECT_TRUE(again.Lines[1].EnPresenta);
  EXPECT_EQ(again.Lines[1].Total, Curr("46.40"));

  // After the commit the product screen clears the editor: saving again
  // inserts nothing.
  store.CleanForm();
  // Set again so that the emptied list, and not a missing HasShow, is the reason the count stays
  // at two.
  store.HasShow = true;
  Save(store);
  EXPECT_EQ(Stored().size(), 2u);
  // Without the window shown nothing is written.
  OffersStore unseen;
  unseen.Lines = {Entry("Nunca", "1")};
  Save(unseen);
  EXPECT_EQ(Stored().size(), 2u);
}

// Covers one ReloadData call that hides a row, swaps unique codes between entries, renames and
// inserts. Entries are matched to rows by their stored code, because names and positions change in
// the same call.
TEST_F(OffersStoreTest, ReloadRewritesHidesAndMovesCodes) {
  OffersStore store;
  store.HasShow = true;
  store.Lines = {Entry("A", "10", "X"), Entry("B", "20", "Y"), Entry("C", "30", "Z")};
  Save(store);
  const std::vector<TStoredOffer> before = Stored();
  ASSERT_EQ(before.size(), 3u);

  // The edits start from a loaded list: the original store's nodes still have AutoIncr 0 and would
  // count as new entries.
  OffersStore edit = Loaded();
  edit.HasShow = true;
  edit.Remove(0);                      // A deleted: row hidden, X gone
  edit.Lines[0].LocalAutoCode = "Z";   // B takes C's code …
  edit.Lines[1].LocalAutoCode = "W";   // … and C a new one
  edit.Lines[0]._Code = "Z B";         // rows move within the product's index
  edit.Lines[1]._Code = "C nueva";     // "&Grabar" on C keeps its row
  edit.Lines.push_back(Entry("D", "40"));
  // B asks for Z while C's code row still holds it. The old codes have to be released before the
  // new ones are written, or B's row would be refused as a duplicate.
  edit.ReloadData(*modules, "P0003", CurrentTaxSource(prices));

  const std::vector<TStoredOffer> after = Stored();
  // A, B and C keep their rows, and D adds the fourth.
  ASSERT_EQ(after.size(), 4u);
  std::map<int32_t, TStoredOffer> by_code;
  for (const TStoredOffer& row : after) by_code[row.Code] = row;
  EXPECT_FALSE(by_code[before[0].Code].Visible);
  EXPECT_EQ(by_code[before[1].Code].Linea, 0);
  EXPECT_EQ(by_code[before[2].Code].Linea, 1);
  EXPECT_EQ(by_code[before[2].Code].Descripcion, "C nueva");
  EXPECT_EQ(Codes(), (std::map<std::string, int32_t>{{"Z", before[1].Code}, {"W", before[2].Code}}));

  const OffersStore reloaded = Loaded();
  // A's hidden row isn't loaded, so the list has three entries for four rows.
  ASSERT_EQ(reloaded.Lines.size(), 3u);
  EXPECT_EQ(reloaded.Lines[0]._Code, "Z B");
  EXPECT_EQ(reloaded.Lines[1]._Code, "C nueva");
  EXPECT_EQ(reloaded.Lines[2]._Code, "D");

  // A code cleared deletes its row only.
  OffersStore clear = Loaded();
  clear.Lines[0].LocalAutoCode = "";
  clear.ReloadData(*modules, "P0003", CurrentTaxSource(prices));
  EXPECT_EQ(Codes(), (std::map<std::string, int32_t>{{"W", before[2].Code}}));
  // Emptying the code removes B's row from SCodeBar but leaves its offer row, so the count is
  // still four.
  EXPECT_EQ(Stored().size(), 4u);
}

// Two entries ask for the same unique code, so the second code row can't be added. The error must
// leave SaveData, since a caller that runs it inside a transaction learns only that way that it
// has to roll back.
TEST_F(OffersStoreTest, CodeRowThatCannotBeWrittenFailsTheSave) {
  OffersStore store;
  store.HasShow = true;
  store.Lines = {Entry("A", "10", "X"), Entry("B", "20", "X")};
  EXPECT_ANY_THROW(Save(store));
}

// Each row remembers which taxes were active when it was written. LoadData compares that with the
// current settings and, when they differ, recomputes price entries while leaving discounts alone.
TEST_F(OffersStoreTest, EntriesWrittenUnderAnotherTaxActivationRecomputedOnLoad) {
  Settings().Impuesto2 = true;
  prices._Impuesto2Mto = "5%";
  OffersStore store;
  store.HasShow = true;
  TOfferNode offer = Entry("Precio", "100");
  offer.Impuesto2 = Curr("5");
  // With both taxes active the stored total is 100 + 16 + 5 = 121.
  offer.Total = Curr("121");
  offer.Cuotas = 3;
  TOfferNode discount = Entry("Descuento", "0");
  discount.ActivePrice = 1;
  discount.Descuento = Curr("10");
  // No sum of this entry's amounts gives 7, so finding 7 after the load proves that the total
  // wasn't recomputed.
  discount.Total = Curr("7");
  discount.Cuotas = 2;
  store.Lines = {offer, discount};
  Save(store);

  // Switched off only after the save, so the rows say two active taxes while the load sees one.
  Settings().Impuesto2 = false;
  const OffersStore loaded = Loaded();
  ASSERT_EQ(loaded.Lines.size(), 2u);
  EXPECT_EQ(loaded.Lines[0].Impuesto1, Curr("16"));
  EXPECT_EQ(loaded.Lines[0].Impuesto2, Currency());
  // Without the second tax the total is 100 + 16 = 116. The recomputation also clears Cuotas,
  // which had been 3.
  EXPECT_EQ(loaded.Lines[0].Total, Curr("116"));
  EXPECT_EQ(loaded.Lines[0].Cuotas, 0);
  EXPECT_EQ(loaded.Lines[1].Total, Curr("7"));  // a discount stays as stored
  EXPECT_EQ(loaded.Lines[1].Cuotas, 2);
  // The read-only instance shows rows as stored.
  OffersStore help;
  help._ReadOnly = true;
  help.LoadData(*modules, "P0003", prices);
  // The second tax is still off, yet the stored 121 appears. It also shows that the earlier load
  // changed its entries only in memory and didn't write 116 to the row.
  EXPECT_EQ(help.Lines[0].Total, Curr("121"));
}

TEST_F(OffersStoreTest, UniqueCodeCheck) {
  OffersStore store;
  store.Lines = {Entry("Promo", "1", "X"), Entry("Caja", "2")};
  std::vector<std::string> asked_codes;
  bool codes_free = true;
  // Plays the codes editor: it records each code it is asked about and answers with codes_free,
  // captured by reference so the test can change the answer midway.
  store.CodesCheck = [&](bool, const std::string& code) {
    asked_codes.push_back(code);
    return codes_free;
  };
  // Another line with the code.
  EXPECT_FALSE(store.OkCodigoUnico(true, true, " X ", -1, ""));
  // The spaces around " X " are cut before comparing, and the message names the entry that holds
  // the code.
  EXPECT_EQ(prompts, (std::vector<std::string>{"El código único asociado ya existe para Promo"}));
  // Its own line keeps it without asking the codes editor.
  EXPECT_TRUE(store.OkCodigoUnico(true, true, "X", 0, "X"));
  // The single question is from the first call. It arrived trimmed, and before the list was
  // searched.
  EXPECT_EQ(asked_codes, (std::vector<std::string>{"X"}));
  // A code the codes editor refuses.
  codes_free = false;
  EXPECT_FALSE(store.OkCodigoUnico(true, true, "Y", 1, ""));
  // The codes editor's own question: only the list counts.
  EXPECT_TRUE(store.OkCodigoUnico(false, false, "Y", -1, ""));
  // "Promo" holds X, so the answer is no, but with both flags false no message is shown; the
  // prompt count below stays at one.
  EXPECT_FALSE(store.OkCodigoUnico(false, false, "X", -1, ""));
  // An entry needs no unique code, so an empty one is accepted even though codes_free is false.
  EXPECT_TRUE(store.OkCodigoUnico(true, true, "", -1, ""));
  EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(OffersStoreTest, EveryWrittenOfferReachesTheChangeLog) {
  // The point-of-sale change log as the point-of-sale product installs it.
  const std::string manager = dir.File("Caja");
  std::filesystem::create_directories(manager + "/VUZAZU");
  {
    // The inner block ends the session before the store saves. The table is created with exclusive
    // use, and the modules open it later through their own component.
    nuxtor::TDataSession session(nuxtor::DataEngine());
    nuxtor::TDataDirectory* database = session.OpenDataDirectory("caja", manager + "/VUZAZU", false, false, false);
    nuxtor::TDataCursor cursor(database);
    cursor.SetTableName("SUpdate");
    cursor.SetExclusive(true);
    nuxtor::TTableCreateParams params = SchemaCreateParams(*FindSchemaTable("SUpdate"));
    cursor.CreateTable(params, false, false);
  }
  // Pointing this setting at the folder makes the saves write to the log, so the table must exist
  // by now.
  Settings().PATHMANAGER = manager + "/";
  OffersStore store;
  store.HasShow = true;
  store.Lines = {Entry("A", "10"), Entry("B", "20")};
  Save(store);
  OffersStore edit = Loaded();
  edit.Remove(1);
  edit.ReloadData(*modules, "P0003", CurrentTaxSource(prices));
  EXPECT_FALSE(modules->SistemaFiles.ActivarManager);  // closed again

  // A set is used because a row may be marked by both the save and the reload; what counts is
  // which rows were marked.
  std::set<std::string> marked;
  nuxtor::TNUXTORTable& log = modules->SistemaFiles.FManager;
  ASSERT_TRUE(modules->SistemaFiles.OpenDataManager(0));
  for (log.First(); !log.Eof(); log.Next()) {
    if (log.FieldByName("FM_TIPO")->AsInteger() == 1 && log.FieldByName("FM_CODE")->AsString() == "P0003")
      marked.insert(log.FieldByName("FM_CODEOFERTA")->AsString());
  }
  // Passing 1 closes the log that passing 0 opened.
  modules->SistemaFiles.OpenDataManager(1);
  // Each row once it has its code; no mark before.
  std::set<std::string> rows;
  for (const TStoredOffer& row : Stored()) rows.insert(std::to_string(row.Code));
  // B's hidden row must be marked too, as a sale point has to learn that the offer is gone. A mark
  // made before the row had its number would show up as an extra code.
  EXPECT_EQ(marked, rows);
}

TEST_F(OffersStoreTest, PresentationInAnAssemblyTemplateIsKept) {
  OffersStore saved;
  saved.HasShow = true;
  saved.Lines = {Entry("Caja", "40"), Entry("Bulto", "80"), Entry("Promo", "3")};
  saved.Lines[0].EnPresenta = true;
  saved.Lines[1].EnPresenta = true;
  Save(saved);
  // The check looks for the row's code in the templates, so the list is loaded again to have
  // AutoIncr filled.
  OffersStore store = Loaded();
  nuxtor::TNUXTORTable& assemblies = Open("SEnsambles");
  Add(assemblies, [&](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FEN_CODEPRODUCTO")->SetAsString("P0003");
    t.FieldByName("FEN_CODEPRESENTA")->SetAsString(std::to_string(store.Lines[0].AutoIncr));
  });
  store.Lines.push_back(Entry("Nueva", "5"));
  store.Lines.back().EnPresenta = true;
  // The caption is a menu text; the message shows it without its "&".
  const char* caption = "&Plantillas de Ensamblaje";
  EXPECT_FALSE(store.PuedeBorrarPresentaciones(*modules, "P0003", 0, caption));
  EXPECT_EQ(prompts, (std::vector<std::string>{"Existen Plantillas de Ensamblaje asociadas a esta presentación."}));
  // This entry is a stored presentation like the first, but no template names its code.
  EXPECT_TRUE(store.PuedeBorrarPresentaciones(*modules, "P0003", 1, caption));
  EXPECT_TRUE(store.PuedeBorrarPresentaciones(*modules, "P0003", 3, caption));  // never saved
  EXPECT_TRUE(store.PuedeBorrarPresentaciones(*modules, "", 0, caption));       // a new product
  EXPECT_EQ(prompts.size(), 1u);
  // Without the assembly table anything may go.
  assemblies.Close();
  const TKelvoSettings& s = Settings();
  std::filesystem::remove(ResolvePath(s.DATABASEPATH + s.DATAPATH + "SEnsambles" + s.EXTDATOS));
  // The first presentation, refused above, may now go: a company without this table has no
  // templates to protect.
  EXPECT_TRUE(store.PuedeBorrarPresentaciones(*modules, "P0003", 0, caption));
}

TEST_F(OffersStoreTest, RolledBackSaveRunsAgainWhole) {
  nuxtor::TNUXTORDatabase& database = modules->SistemaFiles.qzDataBaseI;
  OffersStore store;
  store.HasShow = true;
  store.Lines = {Entry("Promo", "3.50", "PROMO1"), Entry("Caja", "40")};
  database.StartTransaction();
  Save(store);
  database.Rollback();
  // The modules' components may still show the rows that were rolled back, so they are refreshed
  // before the tables are saved to again.
  modules->InventarioFiles.FII_OFERTAS.Refresh();
  modules->InventarioFiles.FDB_CODEBAR.Refresh();
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(Codes().empty());
  database.StartTransaction();
  // The same store is saved without being prepared anew. It works because the first attempt left
  // its entries marked as new, so both are inserted and PROMO1 is free to be taken.
  Save(store);
  database.Commit();
  const std::vector<TStoredOffer> rows = Stored();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Codes(), (std::map<std::string, int32_t>{{"PROMO1", rows[0].Code}}));
}

}  // namespace
