/*
 * Creates, lists and withdraws offers in FII_OFERTAS. Run turns sheet rows into new offers, using
 * the cost record and amount that the fill left in each row. OfferDescriptions gathers the
 * distinct descriptions of offers in force, and DeleteOffersByDescription takes one description
 * and withdraws the offers that bear it. The deletion works in two passes, collecting keys and
 * checking the assemblies first, so a refusal comes before the first write.
 */
#include "documents/worksheets/offer_sheet_apply.h"

#include <vector>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/worksheet_apply.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Strips spaces only, not tabs; a text of nothing but spaces becomes empty.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The presentation codes (FO_CODE) of `product` an assembly template uses.
bool Ensamblada(TKelvoDataModules& modules, const std::string& product, const std::string& presentation) {
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.DATAPATH;
  const std::string name = "SEnsambles" + s.EXTDATOS;
  // A missing assemblies file, or one that does not open, counts as the presentation not being
  // used, so the deletion may go ahead.
  if (!FileExists(folder + name)) return false;
  TNUXTORTable assemblies;
  modules.SistemaFiles.Openfiles(assemblies, name, folder, &modules.SistemaFiles.qzDataBaseI, true);
  if (!assemblies.Active()) return false;
  assemblies.SetIndexName("FEN_KEYPARTE");
  const nuxtor::TKeyValues key{Variant(product)};
  // The same key at both ends narrows the walk to this product's parts, and the loop stops at the
  // first match. Codes are compared as text: a stored " 12" matches "12", but "012" does not.
  assemblies.SetRange(key, key);
  bool used = false;
  for (assemblies.First(); !assemblies.Eof() && !used; assemblies.Next())
    used = Trimmed(assemblies.FieldByName("FEN_CODEPRESENTA")->AsString()) == presentation;
  assemblies.Close();
  return used;
}

}  // namespace

void TOfferSheetApply::Run() {
  if (Settings().InTraining) return;
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  TChangeLog log(modules_.SistemaFiles);
  TTableStateGuard offers_guard(offers);
  ApplySheetRows(modules_, sheet_, {&offers}, OnProgress, [&] {
    // Leaves just the lambda: a row with an amount of 0 or less produces no offer and the run goes
    // on.
    if (sheet_.FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency() <= Currency()) return;
    nuxtor::TField& image = *sheet_.FieldByName("FA_PRECIOS");
    const RegCostos record = CostosFromImage(image.IsNull() ? std::vector<uint8_t>() : image.AsBytes());
    // A fresh copy per row, so the discount amount taken from one row cannot carry over into the
    // next or into Data.
    TOfferSheetData row = Data;
    // A discount's amount is the row's (typed in the sheet).
    if (row.Kind == TOfferSheetKind::Descuento) row.Monto = sheet_.FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency();
    offers.Append();
    WriteSheetOffer(offers, sheet_.FieldByName("FA_CODIGO")->AsString(), record,
                    sheet_.FieldByName("FA_EXISTENCIADECIMAL")->AsBoolean(), row, Impuesto1, Impuesto2);
    offers.Post();
  });
}

std::set<std::string> OfferDescriptions(TKelvoDataModules& modules, const std::function<bool(int)>& progress,
                                        bool& cancelled) {
  cancelled = false;
  std::set<std::string> descriptions;
  TNUXTORTable& offers = modules.InventarioFiles.FII_OFERTAS;
  TTableStateGuard guard(offers);
  offers.Refresh();
  // At least 1, so the percentage below never divides by 0.
  const int32_t total = std::max<int32_t>(1, offers.RecordCount());
  int32_t read = 0;
  for (offers.First(); !offers.Eof(); offers.Next()) {
    ++read;
    // Widened to 64 bits before multiplying, since a 32-bit product would overflow beyond about 21
    // million rows. Row 50 of 200 reports 25; hidden rows advance the count too.
    if (progress && progress(static_cast<int>(static_cast<int64_t>(read) * 100 / total))) {
      cancelled = true;
      break;
    }
    if (!offers.FieldByName("FO_VISIBLE")->AsBoolean() || !offers.FieldByName("FO_STATUS")->AsBoolean()) continue;
    // The set merges equal descriptions, so an offer given to many products appears once.
    descriptions.insert(offers.FieldByName("FO_DESCRIPCION")->AsString());
  }
  return descriptions;
}

// Returns Hecho also when no visible offer bears the description.
TOfferDeletion DeleteOffersByDescription(TKelvoDataModules& modules, const std::string& description) {
  if (Settings().InTraining) return TOfferDeletion::Hecho;
  TNUXTORTable& offers = modules.InventarioFiles.FII_OFERTAS;
  TNUXTORTable& codes = modules.InventarioFiles.FDB_CODEBAR;
  struct Row {
    int32_t Code;
    std::string Product, Unique;
    bool Presentation;
  };
  // Keys are copied out first, so hiding rows later does not disturb the walk that finds them.
  std::vector<Row> rows;
  {
    TTableStateGuard guard(offers);
    offers.Refresh();
    offers.SetIndexName("");
    // The description is compared as a value, never spliced into a query.
    for (offers.First(); !offers.Eof(); offers.Next()) {
      if (!offers.FieldByName("FO_VISIBLE")->AsBoolean()) continue;
      if (offers.FieldByName("FO_DESCRIPCION")->AsString() != description) continue;
      // A FO_TIPOPRECIO of 1 is what WriteSheetOffer stores for the Presentacion and Detallada
      // kinds; other rows skip the assembly check.
      rows.push_back({offers.FieldByName("FO_CODE")->AsInteger(), offers.FieldByName("FO_PRODUCTO")->AsString(),
                      Trimmed(offers.FieldByName("FO_CODIGOUNICO")->AsString()),
                      offers.FieldByName("FO_TIPOPRECIO")->AsInteger() == 1});
    }
  }
  for (const Row& row : rows) {
    // Every row is checked before the first change, so a single presentation in use stops the
    // whole deletion.
    if (row.Presentation && Ensamblada(modules, row.Product, std::to_string(row.Code))) return TOfferDeletion::Ensamblada;
  }
  const std::vector<TNUXTORTable*> tables{&offers, &codes};
  TChangeLog log(modules.SistemaFiles);
  TTableStateGuard offers_guard(offers);
  TTableStateGuard codes_guard(codes);
  try {
    TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI, tables);
    offers.SetIndexName("");
    codes.SetIndexName("");
    for (const Row& row : rows) {
      // A row that can no longer be found since the first pass is passed over, not treated as an
      // error.
      if (!offers.FindKey({Variant(row.Code), Variant(row.Product)})) continue;
      offers.Edit();
      offers.FieldByName("FO_VISIBLE")->SetAsBoolean(false);
      offers.Post();
      // Offers without a unique code must not search with a blank key, hence the test before
      // FindKey.
      if (!row.Unique.empty() && codes.FindKey({Variant(row.Unique)})) codes.Delete();
    }
    transaction.Commit();
  } catch (...) {
    // Runs after the transaction object has been destroyed by the unwinding, and covers both
    // tables, as either may have been in use when the error came.
    CancelOpenEdits(tables);
    throw;
  }
  return TOfferDeletion::Hecho;
}
