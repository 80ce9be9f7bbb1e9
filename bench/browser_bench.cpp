// The record browser's work beside the bare table doing the same
// positioning and reads, over 100,000 customers of 10 columns (one a
// lookup, two amounts). Each browser case has its "x_table" twin: the same
// record positioning, AsString of every column of the rows shown and the
// same range or filter test. Expected: scrolling and ranges within 2x,
// the wildcard pass within 1.5x, the SQL search within 1.2x of its bare query.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/browser_rows.h"
#include "core/browser/browser_search.h"

namespace {

// Times the browser's page loads, jumps, range, filter and SQL search, each followed by a plain
// table or query loop as its yardstick. The cases draw on one pair of tables, built at first use
// and kept for the process, and those that work on the customer table move the same cursor. So
// each of them has to leave it with no range and no active filter: a Browser sees to that in its
// destructor, a twin inside its own loop. Set-up stays ahead of the timed loops, so only the work
// inside them counts.
constexpr int kCustomers = 100'000;
// Rows on a page. Browser and twins both work with five more than this, 32, so the margin in
// ReadRows calls and in MaxRecordBuffer must change together.
constexpr int kVisible = 27;

// Two letters from i % 676, then i / 676 in four digits: 0 gives AA0000, 27 gives BB0000, 676
// gives AA0001 and 99,999 gives YD0147. The two parts together determine i, so no code repeats,
// which the unique primary index needs. Neighbouring i differ in their letters, so rows are not
// appended in key order.
std::string Code(int i) {
  std::string code;
  code += static_cast<char>('A' + (i % 676) / 26);
  code += static_cast<char>('A' + i % 26);
  return code + Format("%4.4d", {i / 676});
}

class BrowserData {
 public:
  BrowserData() {
    // The process id keeps two simultaneous runs apart; a folder left by an earlier process with
    // the same id is removed before the tables are created.
    folder_ = (std::filesystem::temp_directory_path() / ("browser_bench_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    zones = Open("Szonas", {{"FZ_CODIGO", nuxtor::ftString, 4}, {"FZ_DESCRIPCION", nuxtor::ftString, 30}});
    for (int z = 0; z < 10; ++z) {
      zones->Append();
      zones->FieldByName("FZ_CODIGO")->SetAsString("Z" + std::to_string(z));
      zones->FieldByName("FZ_DESCRIPCION")->SetAsString("Zona " + std::to_string(z));
      zones->Post();
    }
    customers = Open("Sclientes", {{"FC_CODIGO", nuxtor::ftString, 10},
                                   {"FC_DESCRIPCION", nuxtor::ftString, 40},
                                   {"FC_CIUDAD", nuxtor::ftString, 20},
                                   {"FC_ZONA", nuxtor::ftString, 4},
                                   {"FC_RIF", nuxtor::ftString, 15},
                                   {"FC_TELEFONO", nuxtor::ftString, 20},
                                   {"FC_SALDO", nuxtor::ftCurrency, 0},
                                   {"FC_LIMITE", nuxtor::ftCurrency, 0},
                                   {"FC_DIAS", nuxtor::ftInteger, 0},
                                   {"FC_ACTIVO", nuxtor::ftBoolean, 0}});
    const char* names[] = {"Ana Pérez", "Luis Gómez", "María Díaz", "Pedro Ruiz", "Rosa Mora"};
    for (int i = 0; i < kCustomers; ++i) {
      customers->Append();
      customers->FieldByName("FC_CODIGO")->SetAsString(Code(i));
      customers->FieldByName("FC_DESCRIPCION")->SetAsString(names[i % 5]);
      customers->FieldByName("FC_CIUDAD")->SetAsString(i % 2 ? "Caracas" : "Valencia");
      // Cycles through Z0 to Z9, the ten zones made above, so the lookup column finds a
      // description for every customer.
      customers->FieldByName("FC_ZONA")->SetAsString("Z" + std::to_string(i % 10));
      customers->FieldByName("FC_RIF")->SetAsString("J-" + std::to_string(30000000 + i));
      customers->FieldByName("FC_TELEFONO")->SetAsString("0212-" + std::to_string(5550000 + i));
      customers->FieldByName("FC_SALDO")->SetAsCurrency(Currency::FromScaled(int64_t{i} * 12345));
      // Widened before multiplying: 99,999 * 100,000 is 9,999,900,000, beyond a 32-bit int.
      customers->FieldByName("FC_LIMITE")->SetAsCurrency(Currency::FromScaled(int64_t{i} * 100000));
      customers->FieldByName("FC_DIAS")->SetAsInteger(i % 90);
      customers->FieldByName("FC_ACTIVO")->SetAsBoolean(i % 3 != 0);
      customers->Post();
    }
    for (const char* field : {"FC_CODIGO", "FC_DESCRIPCION", "FC_CIUDAD", "FC_ZONA", "FC_RIF", "FC_TELEFONO",
                              "FC_SALDO", "FC_LIMITE", "FC_DIAS", "FC_ACTIVO"}) {
      TNewControl control;
      // The std::string makes this a comparison of text; two plain char pointers would be compared
      // by address.
      control._Tipo = field == std::string("FC_ZONA") ? kControlLookup : kControlText;
      control.NameCampo = field;
      control.InfoName = field;
      control.MaxLength = 10;
      control.Width = 80;
      if (control._Tipo == kControlLookup) {
        // A borrowed pointer: zones stays the owner and must outlive any use of allow.
        control.LookupSource = zones.get();
        control.LookupTable = "Szonas";
        control.LookupKeyField = "FZ_CODIGO";
        control.LookupDisplayField = "FZ_DESCRIPCION";
      }
      allow.push_back(control);
    }
  }
  // Both tables are let go before their folder is deleted, so no open table is left on removed
  // files.
  ~BrowserData() {
    customers.reset();
    zones.reset();
    std::filesystem::remove_all(folder_);
  }

  // One column of a table to create; size is the length of a string column and 0 for the other
  // types.
  struct Def {
    const char* name;
    nuxtor::TFieldType type;
    int size;
  };
  // Creates the table in the folder and returns it open. The first entry of defs becomes the
  // unique primary key, so the order of the list matters: FC_CODIGO must lead the customers for
  // the code range to work on it.
  std::unique_ptr<nuxtor::TNUXTORTable> Open(const char* name, std::vector<Def> defs) {
    auto table = std::make_unique<nuxtor::TNUXTORTable>();
    table->SetDatabaseName(folder_ + "/");
    table->SetTableName(name);
    for (const Def& def : defs) table->NUXTORFieldDefs().Add(def.name, def.type, def.size);
    table->IndexDefs().Add("", defs[0].name, {nuxtor::ixPrimary, nuxtor::ixUnique});
    table->CreateTable();
    table->Open();
    return table;
  }

  const std::string& Folder() const { return folder_; }

  std::unique_ptr<nuxtor::TNUXTORTable> zones, customers;
  std::vector<TNewControl> allow;

 private:
  std::string folder_;
};

// The first call builds all 100,000 rows. Each case makes a call before its loop, even when run
// alone, so the building is not timed.
BrowserData& Data() {
  static BrowserData data;
  return data;
}

// A browser set up over the customers, as the window would have it.
struct Browser {
  Browser() {
    rows.TableSource = Data().customers.get();
    rows.AllowField = &Data().allow;
    // A fixed 7 units per byte in place of real font metrics, so a width depends on the text
    // alone: "Caracas" gives 49.
    rows.Measure = {[](std::string_view text) { return static_cast<int>(text.size()) * 7; }, 8};
    rows.MaxItem = kVisible;
    rows.MaxRecordBuffer = kVisible + 5;
    int width = 1200;
    rows.SetUp(1190, width);
    search.LoadIndices();
  }
  // Returns the shared table to its plain state for the next case. The filter goes off before its
  // handler is removed; the handler of the wildcard case refers to a local of that case, so it
  // must not stay behind.
  ~Browser() {
    Data().customers->SetFiltered(false);
    Data().customers->SetOnFilterRecord(nullptr);
    Data().customers->CancelRange();
  }
  // Members are built in this order, and rows takes hooks while search takes rows, so the order
  // must stay.
  TBrowserHooks hooks;
  TBrowserRows rows{hooks};
  TBrowserSearch search{rows};
};

// What the browser reads of the rows shown, on the bare table.
void ReadRows(nuxtor::TNUXTORTable& table, int count) {
  for (int i = 0; i < count && !table.Eof(); ++i, table.Next())
    for (int f = 0; f < table.FieldCount(); ++f) benchmark::DoNotOptimize(table.Fields()[f]->AsString());
}

// The fixed seed gives browser and twin the same 100 jumps. The largest possible value is 99,972,
// which still leaves a full page of 27 rows below it.
std::vector<int> Positions() {
  std::mt19937 random(7);
  std::vector<int> positions;
  for (int i = 0; i < 100; ++i) positions.push_back(static_cast<int>(random() % (kCustomers - kVisible)));
  return positions;
}

void BM_Browser_FirstPage(benchmark::State& state) {
  Browser browser;
  for (auto _ : state) {
    // Emptied in each pass, so no rows held from the previous one are there when loading starts.
    browser.rows.Items.clear();
    browser.rows.LoadRegister(true);
  }
}
void BM_Browser_FirstPage_x_table(benchmark::State& state) {
  auto& table = *Data().customers;
  for (auto _ : state) {
    table.First();
    ReadRows(table, kVisible + 5);
  }
}

void BM_Browser_PageDown100(benchmark::State& state) {
  Browser browser;
  for (auto _ : state)
    for (int p = 1; p <= 100; ++p) browser.rows.ShowFrom(p * kVisible);
}
void BM_Browser_PageDown100_x_table(benchmark::State& state) {
  auto& table = *Data().customers;
  for (auto _ : state)
    for (int p = 1; p <= 100; ++p) {
      // ShowFrom counts rows from 0 and SetRecNo from 1: page 1 starts at row 27, which is record
      // 28.
      table.SetRecNo(p * kVisible + 1);
      ReadRows(table, kVisible + 5);
    }
}

void BM_Browser_End(benchmark::State& state) {
  Browser browser;
  for (auto _ : state) browser.rows.MoveLastRegistro();
}
void BM_Browser_End_x_table(benchmark::State& state) {
  auto& table = *Data().customers;
  for (auto _ : state) {
    // With 100,000 records this is record 99,974, so ReadRows meets the end after 27 rows, short
    // of the 32 asked for.
    table.SetRecNo(table.RecordCount() - kVisible + 1);
    ReadRows(table, kVisible + 5);
  }
}

void BM_Browser_Thumb100(benchmark::State& state) {
  Browser browser;
  const std::vector<int> positions = Positions();
  for (auto _ : state)
    for (int p : positions) browser.rows.ShowFrom(p);
}
void BM_Browser_Thumb100_x_table(benchmark::State& state) {
  auto& table = *Data().customers;
  const std::vector<int> positions = Positions();
  for (auto _ : state)
    for (int p : positions) {
      table.SetRecNo(p + 1);
      ReadRows(table, kVisible + 5);
    }
}

void BM_Browser_RangeGa(benchmark::State& state) {
  Browser browser;
  for (auto _ : state) {
    browser.search.ApplyDetailRange("ga", "");
    browser.rows.Items.clear();
    browser.rows.LoadRegister(true);
    browser.search.ApplyDetailRange("", "");
  }
}
void BM_Browser_RangeGa_x_table(benchmark::State& state) {
  auto& table = *Data().customers;
  for (auto _ : state) {
    // In plain string order, GA to H takes in the codes starting GA to GZ: 26 letter pairs of 148
    // rows, 3,848 in all. The range is lifted within the pass, so the next one starts from the
    // whole table and both steps are timed.
    table.SetRange({nuxtor::Variant("GA")}, {nuxtor::Variant("H")});
    benchmark::DoNotOptimize(table.RecordCount());
    ReadRows(table, kVisible + 5);
    table.CancelRange();
  }
}

void BM_Browser_Wildcard(benchmark::State& state) {
  Browser browser;
  auto& table = *Data().customers;
  // Parsed once ahead of the loop, so the time covers applying the terms and not reading them.
  const TWildcardTerms terms = TBrowserSearch::ConstructFinder("*LUIS,,CARACAS");
  for (auto _ : state) {
    table.SetOnFilterRecord([&](nuxtor::TDataSet& dataset, bool& accept) {
      accept = TBrowserSearch::Accepts(dataset, terms);
    });
    table.SetFiltered(true);
    browser.rows.Items.clear();
    browser.rows.LoadRegister(true);
    table.SetFiltered(false);
  }
}
void BM_Browser_Wildcard_x_table(benchmark::State& state) {
  auto& table = *Data().customers;
  for (auto _ : state) {
    table.SetOnFilterRecord([](nuxtor::TDataSet& dataset, bool& accept) {
      // Starts at false because the loop can only set it to true. There is no early exit, so every
      // column of a tested record is turned into text.
      accept = false;
      for (const nuxtor::TField* field : dataset.Fields()) {
        const std::string text = field->AsString();
        if (text.find("Luis") != std::string::npos && text.find("Caracas") != std::string::npos) accept = true;
      }
    });
    table.SetFiltered(true);
    benchmark::DoNotOptimize(table.RecordCount());
    table.First();
    ReadRows(table, kVisible + 5);
    table.SetFiltered(false);
  }
}

void BM_Browser_Sql(benchmark::State& state) {
  Browser browser;
  const std::string statement = TBrowserSearch::ConstruirSQL("Sclientes", {"FC_DESCRIPCION", "FC_CIUDAD"}, "*ana");
  // Room for 1,000 rows is made once, untimed; the loop below fills at most rows 0 to 998. The
  // twin stops at the same count, so both walk equally far through the result.
  browser.rows.AsignarLengthArray(1000);
  for (auto _ : state) {
    // A new query in each pass, so opening and closing it is part of the time on both sides; the
    // statement is built beforehand and is not.
    nuxtor::TNUXTORQuery query;
    query.SetDatabaseName(Data().Folder() + "/");
    query.SetSQLText(statement);
    query.Open();
    int row = 0;
    for (query.First(); !query.Eof() && row < 999; query.Next(), ++row) browser.rows.FormatRow(query, row);
    query.Close();
  }
}
void BM_Browser_Sql_x_table(benchmark::State& state) {
  const std::string statement = TBrowserSearch::ConstruirSQL("Sclientes", {"FC_DESCRIPCION", "FC_CIUDAD"}, "*ana");
  for (auto _ : state) {
    nuxtor::TNUXTORQuery query;
    query.SetDatabaseName(Data().Folder() + "/");
    query.SetSQLText(statement);
    query.Open();
    int row = 0;
    for (query.First(); !query.Eof() && row < 999; query.Next(), ++row)
      for (int f = 0; f < query.FieldCount(); ++f) benchmark::DoNotOptimize(query.Fields()[f]->AsString());
    query.Close();
  }
}

// No iteration count is set, so the library chooses one and may call a function more than once,
// each call meeting the table as the last one left it. No ratio is computed here: each twin is
// registered right after its browser case, in the same unit, to be compared by eye.
BENCHMARK(BM_Browser_FirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Browser_FirstPage_x_table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Browser_PageDown100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browser_PageDown100_x_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browser_End)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Browser_End_x_table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Browser_Thumb100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browser_Thumb100_x_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browser_RangeGa)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Browser_RangeGa_x_table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Browser_Wildcard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browser_Wildcard_x_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browser_Sql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browser_Sql_x_table)->Unit(benchmark::kMillisecond);

}  // namespace
