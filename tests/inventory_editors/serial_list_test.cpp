// The serial list without display: range expansion (widths, letters of To,
// 64-bit runs, the limit), file lines, case, and the table round trip of a
// product's serials (load, delete, include again, save and rebuild).
#include "inventory/editors/serial_list.h"

#include <gtest/gtest.h>

#include "tests/inventory_editors/editors_fixture.h"

namespace {

struct TRange {
  std::vector<std::string> included;
  int64_t progress = -1;  // the progress maximum, when shown
  TIncludeResult result = TIncludeResult::Done;
};

TRange Expand(const std::string& from, const std::string& to, int32_t max_allow = -1, int32_t active = 0,
              int stop_after = -1) {
  TRange r;
  TIncludeHooks hooks;
  hooks.Begin = [&](int64_t maximum) { r.progress = maximum; };
  hooks.Stop = [&] { return stop_after >= 0 && static_cast<int>(r.included.size()) == stop_after; };
  r.result = SerialList::IncluirSeriales(from, to, "", "", false, max_allow, active, hooks,
                                         [&](const std::string& serial) { r.included.push_back(serial); });
  return r;
}

TEST(SerialRangeTest, Cases) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Expand("AB0098", "0102").included, (V{"AB0098", "AB0099", "AB0100", "AB0101", "AB0102"}));
  EXPECT_EQ(Expand("K1", "M3").included, (V{"K1", "K2", "K3"}));
  const TRange backwards = Expand("X10", "X9", 0);
  EXPECT_TRUE(backwards.included.empty());
  EXPECT_EQ(backwards.result, TIncludeResult::Done);  // no message
  EXPECT_EQ(Expand("007", "12").included, (V{"007", "008", "009", "010", "011", "012"}));
  EXPECT_EQ(Expand("7", "012").included, (V{"7", "8", "9", "10", "11", "12"}));
  EXPECT_EQ(Expand("A", "B9").result, TIncludeResult::NotIncrementable);
  EXPECT_EQ(Expand("A1", "B").result, TIncludeResult::NotIncrementable);
  // Twenty digits do not fit a signed 64-bit number.
  EXPECT_EQ(Expand("1", "99999999999999999999").result, TIncludeResult::NotIncrementable);
  // The largest run that fits ends without wrapping.
  EXPECT_EQ(Expand("9223372036854775806", "9223372036854775807").included.size(), 2u);
  // The limit counts what is listed already: 3 + 5 > 7.
  const TRange over = Expand("S1", "S5", 7, 3);
  EXPECT_EQ(over.result, TIncludeResult::Limit);
  EXPECT_TRUE(over.included.empty());
  EXPECT_EQ(Expand("S1", "S5", 8, 3).included.size(), 5u);
  // 21 numbers: no progress; 22: progress up to end − start.
  EXPECT_EQ(Expand("N0", "N20").progress, -1);
  EXPECT_EQ(Expand("N0", "N21").progress, 21);
  // Stopped by the user after three: those stay.
  const TRange stopped = Expand("Z1", "Z9", -1, 0, 3);
  EXPECT_EQ(stopped.result, TIncludeResult::Interrupted);
  EXPECT_EQ(stopped.included, (V{"Z1", "Z2", "Z3"}));
}

TEST(SerialRangeTest, PrefixAndSuffixGoAroundWhenAsked) {
  std::vector<std::string> out;
  SerialList::IncluirSeriales("A8", "9", "P-", "-S", true, -1, 0, {},
                              [&](const std::string& serial) { out.push_back(serial); });
  EXPECT_EQ(out, (std::vector<std::string>{"P-A8-S", "P-A9-S"}));
}

TEST(SerialFileTest, BlankLinesCountAndLongLinesAreCut) {
  std::vector<std::string> out;
  auto include = [&](const std::string& serial) { out.push_back(serial); };
  const std::string file = "A1\r\n\r\n  B2  \r\n" + std::string(45, 'C') + "\r\n";
  // Four lines against a limit of 3 (one listed): refused whole.
  EXPECT_EQ(SerialList::IncluirArchivo(file, 40, 4, 1, include), TIncludeResult::Limit);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(SerialList::IncluirArchivo(file, 40, 5, 1, include), TIncludeResult::Done);
  EXPECT_EQ(out, (std::vector<std::string>{"A1", "B2", std::string(40, 'C')}));
  // Windows-1252 when the bytes are not UTF-8; UTF-8 kept as it is.
  EXPECT_EQ(SerialList::FileLines("\xD1" "1"), (std::vector<std::string>{"Ñ1"}));
  EXPECT_EQ(SerialList::FileLines("Ñ2"), (std::vector<std::string>{"Ñ2"}));
}

TEST(SerialListTest, CaseWarehousesAndDeletion) {
  SerialList list;
  EXPECT_TRUE(list.Add({"ab1", "1"}));
  EXPECT_EQ(list.Node(0).Code, "AB1");
  EXPECT_FALSE(list.Add({"Ab1 ", ""}));
  EXPECT_EQ(list.Find("aB1"), 0);
  list.Add({"X2", "2"});
  list.Add({"X3", "2", true});
  EXPECT_EQ(list.CountIn("2"), 2);
  EXPECT_EQ(list.CountIn(""), 3);
  list.Remove(0);  // new: dropped
  list.Remove(1);  // stored: kept as deleted
  EXPECT_EQ(list.Find("X2"), 0);
  EXPECT_EQ(list.Find("X3"), -1);
  ASSERT_EQ(list.Borrados().size(), 1u);
  EXPECT_EQ(list.Borrados()[0].Code, "X3");
  list.Clear();
  EXPECT_TRUE(list.Borrados().empty());
  // The limit from stock lines: whole units, per warehouse only its own.
  const std::vector<TStockUnits> lines{{1, Curr("2.9")}, {2, Curr("3")}, {1, Curr("1")}};
  EXPECT_EQ(MaxSerialesFromLines(lines, ""), 6);
  EXPECT_EQ(MaxSerialesFromLines(lines, "1"), 3);
}

class SerialTableTest : public EditorsTest {
 protected:
  nuxtor::TNUXTORTable& Serials() { return modules->InventarioFiles.FS_SERIALES; }
  void Store(const std::string& serial, bool visible) {
    Add(Serials(), [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FS_TIPO")->SetAsInteger(kSerialEnStock);
      t.FieldByName("FS_CODIGOP")->SetAsString("P0001");
      t.FieldByName("FS_SERIAL")->SetAsString(serial);
      t.FieldByName("FS_VISIBLE")->SetAsBoolean(visible);
    });
  }
  void Load(SerialList& list) {
    list.LoadData(
        Serials(),
        [](nuxtor::TNUXTORTable& t) {
          t.SetIndexName("");
          const nuxtor::TKeyValues key{nuxtor::Variant(kSerialEnStock), nuxtor::Variant("P0001")};
          t.SetRange(key, key);
        },
        {});
  }
  // serial → visible, for the product.
  std::map<std::string, bool> Stored() {
    std::map<std::string, bool> out;
    nuxtor::TNUXTORTable& t = Open("Sseriales" + Settings().PREFIJOINV);
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FS_CODIGOP")->AsString() == "P0001")
        out[t.FieldByName("FS_SERIAL")->AsString() + (t.FieldByName("FS_DEPOSITO")->IsNull() ? "" : "@" + t.FieldByName("FS_DEPOSITO")->AsString())] =
            t.FieldByName("FS_VISIBLE")->AsBoolean();
    return out;
  }
};

TEST_F(SerialTableTest, DeleteHidesIncludeAgainShowsWithoutASecondRow) {
  Store("a1", true);  // stored in lower case
  Store("B2", false);
  SerialList list;
  Load(list);
  ASSERT_EQ(list.Count(), 1);  // the hidden one is not listed
  EXPECT_EQ(list.Node(0).Code, "A1");
  EXPECT_EQ(list.Node(0).Deposito, "");  // no warehouse: null, read back empty
  list.Remove(0);
  list.Add({"c3", "2"});
  list.HaCambiado = true;
  list.RebuildData(Serials(), "P0001");
  EXPECT_EQ(Stored(), (std::map<std::string, bool>{{"a1", false}, {"B2", false}, {"C3@2", true}}));
  // A save run again (as after a rollback) writes nothing twice and still
  // hides the deleted one.
  list.RebuildData(Serials(), "P0001");
  EXPECT_EQ(Stored().size(), 3u);
  EXPECT_EQ(list.Borrados().size(), 1u);
  // Included again and saved: the row shows again, no second row.
  SerialList again;
  Load(again);
  again.Add({"A1", ""});
  again.Add({"b2", ""});
  again.HaCambiado = true;
  again.RebuildData(Serials(), "P0001");
  EXPECT_EQ(Stored(), (std::map<std::string, bool>{{"a1", true}, {"B2", true}, {"C3@2", true}}));
  // Unchanged: nothing is written.
  SerialList unchanged;
  Load(unchanged);
  unchanged.Add({"D4", ""});
  unchanged.HaCambiado = false;
  unchanged.SaveData(Serials(), "P0001");
  EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(SerialTableTest, AWriteThatFailsRaises) {
  SerialList list;
  list.Add({"E5", ""});
  list.HaCambiado = true;
  Serials().BeforePost = [](nuxtor::TDataSet&) { throw std::runtime_error("fallo simulado"); };
  EXPECT_THROW(list.SaveData(Serials(), "P0001"), std::runtime_error);
  Serials().BeforePost = nullptr;
  Serials().Cancel();
  list.SaveData(Serials(), "P0001");
  EXPECT_EQ(Stored(), (std::map<std::string, bool>{{"E5", true}}));
}

}  // namespace
