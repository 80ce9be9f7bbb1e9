/*
 * Owns the two work tables between a batch run and its posting. Take and Load are the ways in:
 * both check the files and open the tables, then Take empties them for a new run while Load sums
 * each stored header's lines into a review row. After either succeeds the tables stay open, for
 * use through Headers and Lines, until Release or the destructor closes them.
 */
#include "documents/batch/batch_preliminary.h"

#include <stdexcept>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "documents/batch/batch_lines.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr const char* kHeaders = "SFactLote";
constexpr const char* kLines = "SDetalleLote";

}  // namespace

TBatchPreliminary::TBatchPreliminary(TKelvoDataModules& modules)
    : modules_(modules), headers_(std::make_unique<TNUXTORTable>()), lines_(std::make_unique<TNUXTORTable>()) {}

TBatchPreliminary::~TBatchPreliminary() { Release(); }

// The two settings are joined as they stand, so they must bring their own path separators.
std::string TBatchPreliminary::Folder() const { return Settings().DATABASEPATH + Settings().DATAPATH; }

// Stops at the first absent file, so with both missing only the headers' file is named.
std::string TBatchPreliminary::MissingText() const {
  for (const char* name : {kHeaders, kLines}) {
    const std::string file = std::string(name) + Settings().EXTDATOS;
    if (!FileExists(Folder() + file))
      return "El preliminar no puede ser ejecutado. El archivo " + file +
             "\npara procesos preliminares no se encuentra instalado.";
  }
  return {};
}

// Any exception while opening counts as failure, and the callers then report the table as in use.
bool TBatchPreliminary::OpenBoth() {
  try {
    for (TNUXTORTable* table : {headers_.get(), lines_.get()}) {
      const char* name = table == headers_.get() ? kHeaders : kLines;
      modules_.SistemaFiles.Openfiles(*table, name + Settings().EXTDATOS, Folder(),
                                      &modules_.SistemaFiles.qzDataBaseI, false);
      // The tables' own flag: the company's single-user mode stays as it is.
      table->SetExclusive(true);
      table->Open();
    }
    return true;
  } catch (const std::exception&) {
    // If the second table fails, the first is already open and exclusive; closing it keeps the
    // rule that both are open or neither is.
    Release();
    return false;
  }
}

bool TBatchPreliminary::Taken() const { return headers_->Active() && lines_->Active(); }

// Tests each table by itself, because OpenBoth also calls this with only one of them open.
void TBatchPreliminary::Release() {
  for (TNUXTORTable* table : {headers_.get(), lines_.get()})
    if (table->Active()) table->Close();
}

bool TBatchPreliminary::Take() {
  // Checked before opening, so that a missing file gets its own message and not the in-use one.
  if (const std::string missing = MissingText(); !missing.empty()) {
    MessageDlg(missing, mtWarning, mbOK);
    return false;
  }
  // Tables still held from an earlier Load or Take are kept and not opened again.
  if (!Taken() && !OpenBoth()) {
    MessageDlg(kEnUso, mtWarning, mbOK);
    return false;
  }
  Empty();
  return true;
}

void TBatchPreliminary::Empty() {
  if (!Taken()) throw std::logic_error("Las tablas del preliminar no están abiertas.");
  TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {headers_.get(), lines_.get()});
  // Lines go before their headers.
  for (TNUXTORTable* table : {lines_.get(), headers_.get()}) {
    posting::TIndexRestore index(*table);
    table->SetIndexName("");
    // Delete leaves the cursor on the following row, so the loop needs no Next; adding one would
    // skip rows.
    table->First();
    while (!table->Eof()) table->Delete();
  }
  transaction.Commit();
}

// An empty header table also gives true.
bool TBatchPreliminary::AllPosted() {
  posting::TIndexRestore index(*headers_);
  headers_->SetIndexName("");
  for (headers_->First(); !headers_->Eof(); headers_->Next())
    if (!headers_->FieldByName("FTI_FACTURAUPDATE")->AsBoolean()) return false;
  return true;
}

TBatchPreliminary::TState TBatchPreliminary::Load(IBatchTables& tables, TNUXTORTable& customers,
                                                  const std::string& moneda_local, bool aplicar_adelantos,
                                                  std::vector<TRegFactLote>& list) {
  list.clear();
  // Missing files are no error here: the answer is None without a message, unlike in Take.
  if (!MissingText().empty()) return TState::None;
  if (!Taken() && !OpenBoth()) {
    MessageDlg(kEnUso, mtWarning, mbOK);
    return TState::InUse;
  }
  TNUXTORTable& h = *headers_;
  TNUXTORTable& d = *lines_;
  posting::TIndexRestore header_index(h);
  posting::TIndexRestore line_index(d);
  posting::TIndexRestore customer_index(customers);
  h.SetIndexName("");
  // The line table needs its customer index for the SetRange below; the other two are read by
  // their default index.
  d.SetIndexName("FDI_CLIENTE");
  customers.SetIndexName("");
  for (h.First(); !h.Eof(); h.Next()) {
    TRegFactLote row;
    row.Codigo = h.FieldByName("FTI_RESPONSABLE")->AsString();
    row.Descripcion = h.FieldByName("FTI_PERSONACONTACTO")->AsString();
    row.FactorCambio = h.FieldByName("FTI_FACTORCAMBIO")->AsFloat();
    row.EsExento = h.FieldByName("FTI_EXCENTO")->AsBoolean();
    // A customer without a fixed record keeps an UltMonto of zero.
    if (const std::optional<TBatchFixed> fixed = tables.Fixed(row.Codigo)) row.UltMonto = fixed->ComprasAno;
    // When the customer no longer exists the row is still listed, with no currency and EsImportado
    // false.
    if (customers.FindKey({Variant(row.Codigo)})) {
      row.MonedaCliente = customers.FieldByName("FC_MONEDA")->AsString();
      row.AutoIncrem = customers.FieldByName("FC_PRECIODEFECTO")->AsInteger();
      row.EsImportado = h.FieldByName("FTI_MONEDA")->AsString() != moneda_local;
    }
    // Must follow the customer lookup, since PendingAdvances depends on the EsImportado set there.
    if (aplicar_adelantos) row.Adelantos = PendingAdvances(tables.Advances(row.Codigo), row.EsImportado);
    d.SetRange({Variant(row.Codigo)}, {Variant(row.Codigo)});
    // Declared inside the loop so the range ends with each header, before the next one sets its
    // own.
    posting::TCancelRange range{d};
    const char* price = row.EsExento ? "FDI_PRECIOCONDESCUENTO" : "FDI_PRECIODEVENTA";
    for (d.First(); !d.Eof(); d.Next()) {
      ++row.Items;
      // Two lines of 3 at 20 and 1 at 15 give Items 2 and MontoNeto 75.
      row.MontoNeto += d.FieldByName("FDI_CANTIDAD")->AsCurrency() * d.FieldByName(price)->AsCurrency();
    }
    list.push_back(std::move(row));
  }
  if (list.empty()) {
    Release();
    return TState::None;
  }
  return TState::Stored;
}
