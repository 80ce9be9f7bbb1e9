/*
 * Converts the fixed-balances table of one folder: it saves the former table, then rewrites the
 * amounts in a working copy that takes the table's place. Run sets table_ and starts both journal
 * units; ConvertRows walks the copy and treats each row by the first character of FX_TIPO, using
 * Stock and ConvertCostos for the product rows. Rows '9' and 'A' take their balances from ledgers
 * that must already be converted. CheckSameRows closes the walk and throws if the copy's keys
 * differ from the live table's.
 */
#include "closing/reconversion_fixed.h"

#include <map>

#include "closing/reconversion_amounts.h"
#include "closing/reconversion_special.h"
#include "closing/reconversion_steps.h"
#include "closing/reconversion_units.h"
#include "closing/reconversion_walk.h"
#include "core/cost_record.h"
#include "core/maintenance/running_totals.h"
#include "core/money.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// The tab keeps the two parts apart; without it type 1 with code 23 and type 12 with code 3 would
// both read 123.
std::string Key(TNUXTORTable& table) {
  return table.FieldByName("FX_TIPO")->AsString() + "\t" + table.FieldByName("FX_CODIGO")->AsString();
}

}  // namespace

// Columns left out keep their stored value: in a '6' row columns 0 and 1 are divided, while column
// 2, a number of movements, is not.
const std::vector<int>& StatisticsAmountColumns(char row_type) {
  // Sellers and cards: column 0 counts operations; banks: the even columns
  // count movements and the odd ones (and 0, the balance) are amounts.
  static const std::map<char, std::vector<int>> columns = {
      {'1', {0, 2, 4, 5, 6, 7, 8, 10, 12}},
      {'B', {0, 2, 4, 5, 6, 7, 8, 10, 12}},
      {'2', {0, 1, 2, 3, 4, 5}},
      {'3', {0, 2, 4, 5, 6, 7, 8, 10, 12, 14}},
      {'4', {2, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20}},
      {'5', {1, 2, 3, 4, 5}},
      {'6', {0, 1, 3, 5, 7, 9}},
      {'7', {1, 2, 3}},
      {'8', {1, 2, 3}},
      {'9', {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 14, 16, 17}},
      {'A', {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 15, 16}},
      {'C', {1, 2, 3, 4, 5}},
  };
  static const std::vector<int> none;
  const auto found = columns.find(row_type);
  return found == columns.end() ? none : found->second;
}

void TFixedConversion::Run(TReconversionUnits& units) {
  const std::string folder = context_.Folder;
  table_ = "SFixed" + context_.PrefijoInv;
  // This unit must come first, since the next one replaces the table that the copy is taken from.
  // Its name in the journal keeps a resumed run from repeating it; a second copy could put
  // converted rows in the ORG table.
  units.Step("fijo-org|" + EscapeJournalText(folder) + "|" + table_, [&] {
    TNUXTORTable live;
    if (OpenFolderTable(live, folder, table_, true)) {
      live.CopyTable("", table_ + "ORG");
      live.Close();
    }
    return TUnitFigures{};
  });
  units.TableWith(folder, table_, "fijo|" + EscapeJournalText(folder) + "|" + table_,
                  [&](TNUXTORTable& copy) { return ConvertRows(copy); });
}

// Costs go first because the margins set the converted average cost against the converted price;
// mixing old and new values would give a meaningless margin.
void TFixedConversion::ConvertCostos(RegCostos& costs) const {
  const TReconversionAmounts& a = context_.Amounts;
  costs.CostoAnteriorBs = a.Amount(costs.CostoAnteriorBs, table_, "FX_COSTOS");
  costs.CostoActualBs = a.Amount(costs.CostoActualBs, table_, "FX_COSTOS");
  costs.CostoPromedioBs = a.Amount(costs.CostoPromedioBs, table_, "FX_COSTOS");
  costs.CostoReferencia = a.Amount(costs.CostoReferencia, table_, "FX_COSTOS");
  for (RegUnPrecio& level : costs.Precios) {
    level.TipoRound = 0;
    level.SinImpuesto = a.Amount(level.SinImpuesto, table_, "FX_COSTOS");
    // With average cost 60 and price 100 the share is 60 × 100 / 100 = 60 and the margin 40
    // percent. A zero price skips the division and gives 100 percent.
    if (level.PorcUtil) {
      const Currency share = level.SinImpuesto == Currency()
                                 ? Currency()
                                 : Currency::MulDiv(costs.CostoPromedioBs, kCien, level.SinImpuesto);
      level.Utilidad = kCien - share;
    } else {
      level.Utilidad = level.SinImpuesto - costs.CostoPromedioBs;
    }
    // Taxes are computed again from the rounded price rather than divided, and the total is the
    // sum of the three, so the parts of a price still add up to its total.
    level.MtoImpuesto1 = TSpecialConversions::TaxOf(costs, 1, level.SinImpuesto);
    level.MtoImpuesto2 = TSpecialConversions::TaxOf(costs, 2, level.SinImpuesto);
    level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2;
  }
}

// The flags remember a table that could not be opened, so Stock does not try it again for each
// product.
struct TFixedConversion::TStockTables {
  TNUXTORTable products, stock;
  bool has_products = false, has_stock = false;
};

TFixedConversion::TFixedConversion(TReconversionContext& context) : context_(context) {}

// Defined here, where TStockTables is complete, as unique_ptr needs for deleting it.
TFixedConversion::~TFixedConversion() = default;

// Adds up the visible stock rows of one product over the key range 4 + product. An unknown product
// or a table that did not open gives zero.
Currency TFixedConversion::Stock(const std::string& product) {
  if (!stock_) {
    stock_ = std::make_unique<TStockTables>();
    stock_->has_products = OpenFolderTable(stock_->products, context_.Folder, "Sinventario" + context_.PrefijoInv, true);
    stock_->has_stock = OpenFolderTable(stock_->stock, context_.Folder, "SinvDep" + context_.PrefijoInv, true);
    if (stock_->has_products) stock_->products.SetIndexName("");
    if (stock_->has_stock) stock_->stock.SetIndexName("");
  }
  TNUXTORTable& products = stock_->products;
  TNUXTORTable& stock = stock_->stock;
  if (!stock_->has_products || !products.FindKey({Variant(product)})) return Currency();
  const Currency capacity = products.FieldByName("FI_CAPACIDAD")->AsCurrency();
  if (!stock_->has_stock) return Currency();
  stock.SetRange({Variant(4), Variant(product)}, {Variant(4), Variant(product)});
  Currency units, detailed;
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (!stock.FieldByName("FT_VISIBLE")->AsBoolean()) continue;
    units += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
    detailed += stock.FieldByName("FT_EXISTENCIADETALLADA")->AsCurrency();
  }
  stock.CancelRange();
  // Detailed units are parts of a whole one: 10 units and 6 detailed with a capacity of 12 give
  // 10.5. A zero capacity drops the detailed part and avoids a division by zero.
  return units + (capacity == Currency() ? Currency() : detailed / capacity);
}

TUnitFigures TFixedConversion::ConvertRows(TNUXTORTable& copy) {
  TUnitFigures figures;
  const TReconversionAmounts& a = context_.Amounts;
  if (context_.LineTwo) context_.LineTwo("Leyendo Costos y Precios");
  // The ledgers are converted before this table (kinds 8 and 9).
  TNUXTORTable receivables, payables;
  OpenFolderTable(receivables, context_.Folder, "Scuentasxcobrar", true);
  OpenFolderTable(payables, context_.Folder, "Scuentasxpagar", true);
  int64_t seen = 0;
  const int64_t count = copy.RecordCount();
  for (copy.First(); !copy.Eof(); copy.Next()) {
    ++seen;
    if (context_.TableMeter && count > 0) context_.TableMeter(static_cast<int>(seen * 100 / count));
    const std::string type = copy.FieldByName("FX_TIPO")->AsString();
    const char row_type = type.empty() ? '\0' : type[0];
    const std::string code = copy.FieldByName("FX_CODIGO")->AsString();
    // A foreign account keeps its row: its transactions are not converted.
    if (row_type == '6' && !context_.Conditions.NationalBanks.contains(code)) continue;
    copy.Edit();
    const std::vector<int>& columns = StatisticsAmountColumns(row_type);
    nuxtor::TField* statistics = copy.FindField("FX_ESTADISTICA");
    // Read once: empty contents are a null BLOB.
    const std::vector<uint8_t> bytes =
        !columns.empty() && statistics != nullptr ? statistics->AsBytes() : std::vector<uint8_t>();
    if (!bytes.empty()) {
      TStatisticsRecord record = TStatisticsRecord::FromBlob(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      for (int year = 0; year < TStatisticsRecord::kYears; ++year)
        for (int row = 0; row < TStatisticsRecord::kRows; ++row)
          for (const int column : columns)
            record.Set(year, row, column, a.Amount(record.Get(year, row, column), table_, "FX_ESTADISTICA"));
      const std::string blob = record.ToBlob();
      statistics->SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
    }
    if (row_type == '6') {
      for (const char* name : {"FX_COSTOINICIALINV", "FX_SALDOADELANTOEXT", "FX_SALDOADELANTO", "FX_SALDOMONEDAEXT",
                               "FX_SALDO"})
        if (nuxtor::TField* f = copy.FindField(name)) a.Convert(*f, table_);
    }
    if (row_type == '9' || row_type == 'A') {
      // The balances of the converted ledger, as file maintenance sums them.
      TNUXTORTable& ledger = row_type == '9' ? receivables : payables;
      if (ledger.Active()) {
        // Summed from the ledger instead of divided, so the balance matches its rounded documents.
        // With a factor of 1000, three documents of 1004 become 1.00 each and sum to 3.00, while
        // 3012 divided at once would give 3.01.
        const TLedgerBalances sums = SumLedgerBalances(ledger, row_type == '9' ? "FCC" : "FCP", code);
        copy.FieldByName("FX_SALDO")->SetAsCurrency(sums.Saldo);
        copy.FieldByName("FX_SALDOMONEDAEXT")->SetAsCurrency(sums.SaldoMonedaExt);
        copy.FieldByName("FX_SALDOADELANTO")->SetAsCurrency(sums.Adelanto);
        copy.FieldByName("FX_SALDOADELANTOEXT")->SetAsCurrency(sums.AdelantoExt);
      }
    }
    if (row_type == 'B') {
      for (const char* name : {"FX_COSTOINICIALINV", "FX_COSTODETALLADO", "FX_COSTOAJUSTADO", "FX_COSTOAJUSTADOINICIAL"})
        if (nuxtor::TField* f = copy.FindField(name)) a.Convert(*f, table_);
      nuxtor::TField* field = copy.FindField("FX_COSTOS");
      const std::vector<uint8_t> stored = field != nullptr ? field->AsBytes() : std::vector<uint8_t>();
      if (!stored.empty()) {
        RegCostos costs = CostosFromImage(stored);
        ReadFixedCostos(costs);
        const Currency stock = Stock(code);
        // The first figure needs the former average cost, which ConvertCostos overwrites. Both
        // figures use the same stock, so they differ by the cost alone.
        figures[kResumenInventario].first += costs.CostoPromedioBs * stock;
        ConvertCostos(costs);
        figures[kResumenInventario].second += costs.CostoPromedioBs * stock;
        WriteFixedCostos(costs);
        const auto image = CostosImage(costs);
        field->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
      }
    }
    copy.Post();
    if (seen % 64 == 0 && context_.Yield) context_.Yield();
  }
  // Stock opens its tables for the folder of its first call, so a set kept beyond this walk could
  // answer for another folder.
  stock_.reset();
  CheckSameRows(copy);
  return figures;
}

void TFixedConversion::CheckSameRows(TNUXTORTable& copy) {
  TNUXTORTable live;
  if (!OpenFolderTable(live, context_.Folder, table_, true)) return;
  live.SetIndexName("");
  bool same = live.RecordCount() == copy.RecordCount();
  copy.First();
  // Both tables are walked in step and compared key by key, so equal counts with one differing row
  // still fail. The exception leaves ConvertRows before it returns its figures.
  for (live.First(); same && !live.Eof(); live.Next(), copy.Next()) same = !copy.Eof() && Key(live) == Key(copy);
  if (!same) throw EReconversionError("La copia de " + table_ + " no tiene las filas de la tabla; no se reemplaza.");
}
