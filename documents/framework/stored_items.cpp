/*
 * Loads the item rows of a stored document into a window and consumes the rows of a source from
 * which a document took its lines. ReadAndLoadItems narrows the item table of the kind to one
 * document and hands the eligible rows to the window's hooks. DeleteTransaccion runs DeleteRows
 * inside a transaction: it checks that the source is still as loaded, removes or lowers its rows,
 * adjusts committed stock and serials, and updates the header last. A changed source is reported
 * by throwing, so the rollback also undoes work already done.
 */
#include "documents/framework/stored_items.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/stored_document.h"
#include "core/data/table_state_guard.h"
#include "core/filter_text.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int32_t kStatusFinal = 1;
constexpr int32_t kStatusRemoved = 3;
constexpr int32_t kStatusPending = 4;
constexpr int32_t kStatusVoided = 5;

Currency CurrencyField(const nuxtor::TDataSet& table, const char* field) {
  return table.FieldByName(field)->AsCurrency();
}

// The text of system message n without its kind digit.
std::string MessageText(int n) {
  // An empty entry is returned as it is, because substr(1) on an empty string would throw.
  const std::string& entry = KelvoMessageString()[n];
  return entry.empty() ? entry : entry.substr(1);
}

// Hides a row of the item table: removed.
void MarkRemoved(TNUXTORTable& items) {
  // Needs the table in edit state on the row; the caller posts, so other fields can change in the
  // same write.
  items.FieldByName("FDI_VISIBLE")->SetAsBoolean(false);
  items.FieldByName("FDI_STATUS")->SetAsInteger(kStatusRemoved);
}

// A source no longer as its lines were loaded; its text names it.
class EOrigenCambiado : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The open balance of a layaway's deposits (kind 11) on the customers'
// ledger, in the transaction currency when `ext`.
Currency AbonosAbiertos(TNUXTORTable& ledger, const std::string& customer, const std::string& layaway, bool ext) {
  TTableStateGuard guard(ledger);
  ledger.SetIndexName("FCC_KEYAPARTADOS");
  ledger.Refresh();
  const nuxtor::TKeyValues key{Variant(customer), Variant(layaway), Variant(int32_t{11})};
  ledger.SetRange(key, key);
  Currency total;
  for (ledger.First(); !ledger.Eof(); ledger.Next())
    total += CurrencyField(ledger, ext ? "FCC_SALDOMONEDAEXT" : "FCC_SALDODOCUMENTO");
  return total;
}

// Whether every line a document took from a source consumed whole still
// holds what the load found (`items` on that source's range): a line taken
// from in part, or removed, since then would be invoiced (and its stock
// moved) a second time.
bool LineasComoCargadas(TNUXTORTable& items, const std::string& document, const TCargaOrigen& loaded) {
  std::map<std::pair<int32_t, std::string>, Currency> wanted;
  // Line number and code form the key together; a repeated pair keeps the quantity of its first
  // entry, since emplace does not overwrite.
  for (const TLineaCargada& line : loaded.Lineas) wanted.emplace(std::make_pair(line.Linea, line.Code), line.Cantidad);
  size_t seen = 0;
  for (items.First(); !items.Eof(); items.Next()) {
    if (!items.FieldByName("FDI_VISIBLE")->AsBoolean() || items.FieldByName("FDI_DOCUMENTO")->AsString() != document)
      continue;
    const auto found = wanted.find({items.FieldByName("FDI_LINEA")->AsInteger(),
                                    items.FieldByName("FDI_CODIGO")->AsString()});
    if (found == wanted.end()) continue;
    const int32_t status = items.FieldByName("FDI_STATUS")->AsInteger();
    const Currency held = CurrencyField(items, status == kStatusPending ? "FDI_CANTIDADPENDIENTE" : "FDI_CANTIDAD");
    // A line loaded with 5 fails when it now holds 3 and passes when it holds 7. An open line is
    // measured by its pending quantity, another by its full one.
    if (status != loaded.Status || held < found->second) return false;
    ++seen;
  }
  // A loaded line that is gone or hidden does not reach the comparison above; it shows only here,
  // as a lower count.
  return seen == wanted.size();
}

}  // namespace

std::string TStoredItems::OrigenCambiadoText(const std::string& document) {
  return "Documento " + document + ": " + MessageText(44);
}

TStoredItems::TStoredItems(TKelvoDataModules& modules, TTransaccionData& data, IStoredItemsHooks& hooks)
    : modules_(modules), data_(data), hooks_(hooks) {}

// A kind in neither the sales nor the purchase set falls through to the inventory item table; no
// kind is refused here.
TNUXTORTable& TStoredItems::ItemTable(int kind) {
  TDataModuleTrans& t = modules_.DataModuleTrans;
  if (TransaccionesDeVentas.Contains(kind)) return t.FTI_ITEMSVTA;
  if (TransaccionesdeCompras.Contains(kind)) return t.FTI_ITEMSCOMP;
  return t.FTI_ITEMINV;
}

bool TStoredItems::PasaPendiente(const nuxtor::TDataSet& items, bool reimprimiendo) const {
  return !reimprimiendo || StoredLineReprints(items);
}

bool TStoredItems::ReadAndLoadItems(int kind, int32_t row_number, const std::string& document,
                                    const TLoadArguments& arguments) {
  TNUXTORTable& items = ItemTable(kind);
  struct TProgressEnd {
    IStoredItemsHooks& hooks;
    ~TProgressEnd() { hooks.ProgressEnd(); }
  };
  struct TLoadEnd {
    IStoredItemsHooks& hooks;
    ~TLoadEnd() { hooks.LoadEnds(); }
  };
  hooks_.LoadBegins();
  // Destruction runs backwards: the progress ends first, then the guard puts the item table back,
  // and LoadEnds comes last, also when a hook throws. LoadEnds therefore finds the table as it was
  // before the load.
  TLoadEnd load_end{hooks_};
  TTableStateGuard guard(items);
  items.SetIndexName("FDI_KEYINFO");
  items.SetOnFilterRecord(nullptr);
  items.SetFilter("(FDI_VISIBLE   = True) AND (FDI_DOCUMENTO = " + FilterLiteral(document) + ") AND " +
                  "(FDI_OPERACION_AUTOINCREMENT = " + std::to_string(row_number) + ")");
  items.SetFiltered(true);
  items.SetRange({Variant(row_number)}, {Variant(row_number)});
  int count = 0;
  for (items.First(); !items.Eof(); items.Next()) ++count;
  TProgressEnd end{hooks_};
  hooks_.ProgressStart(count, count > kFilasSinProgreso);
  bool pass_allow = false;
  bool first = true;
  Currency total_apartado;
  int handled = 0;
  int position = 0;
  for (items.First(); !items.Eof(); items.Next()) {
    // The document is compared again in code, so a row is taken only on exact equality, however
    // the filter compares. A skipped row counts as handled: of 5 rows with 1 skipped and 1 refused
    // by the hook, handled is 4 and the answer is false.
    if (!items.FieldByName("FDI_VISIBLE")->AsBoolean() || items.FieldByName("FDI_DOCUMENTO")->AsString() != document ||
        !PasaPendiente(items, arguments.Reimprimiendo)) {
      ++handled;
      continue;
    }
    hooks_.ProgressStep(++position);
    if (first) {
      // Asked once, on the first row that passes; the same variable then goes to the hook for the
      // later rows. A reprint uses zero.
      total_apartado = arguments.Reimprimiendo ? Currency() : hooks_.GetApartadosOperacion(items);
      first = false;
    }
    if (hooks_.InsertItemsControlados(items, pass_allow, total_apartado, arguments)) ++handled;
  }
  const bool all = handled == count;
  if (!all && data_.PutMessageOnLoad && !arguments.Reimprimiendo) UsersMessage(43);
  return all;
}

void TStoredItems::DeleteTransaccion(TOpInventario kind, const std::string& code, int32_t row_number,
                                     const std::string& document, Currency quantity, int32_t line, bool whole,
                                     bool& ok, bool give_back_committed, bool free_serials, int committed_kind,
                                     std::optional<TCargaOrigen> loaded) {
  // Set first, so that a return after a failure leaves it false; only the end of the function,
  // past the commit, makes it true.
  ok = false;
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  // Optional, so that the catch below can end the transaction by reset before the user sees a
  // message, and not hold it open while the dialog waits.
  std::optional<TDataTransaction> transaction;
  // The customers' ledger, read for a layaway's deposits: the window's,
  // or one of its own opened here, before any transaction.
  TNUXTORTable own_ledger;
  TNUXTORTable* ledger = nullptr;
  try {
    if (!trans.FTI_OPERACIONINV.Active()) trans.TransaccionesDeInventarioOpenFiles(&sistema.qzDataBaseI, false);
    if (loaded.has_value() && loaded->Abonos.has_value()) {
      // The ledger is needed only when the load recorded deposits; otherwise the pointer stays
      // null and DeleteRows passes over the balance check.
      ledger = &modules_.ClientesFiles.FCC_CLIENTE;
      if (!ledger->Active()) {
        const TKelvoSettings& s = Settings();
        sistema.Openfiles(own_ledger, "Scuentasxcobrar" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                          &sistema.qzDataBaseI, true);
        ledger = &own_ledger;
      }
    }
    std::vector<TNUXTORTable*> tables{&trans.FTI_OPERACIONINV, &ItemTable(kind)};
    TInventarioFiles& inventario = modules_.InventarioFiles;
    // Tables that are open join the transaction, so that changes to running totals, stock and
    // serials roll back together with the item and header rows.
    for (TNUXTORTable* table : {&sistema.FX_FIXED, &inventario.FT_INVDEPO, &inventario.FS_SERIALES})
      if (table->Active()) tables.push_back(table);
    transaction.emplace(sistema.qzDataBaseI, tables);
  } catch (const std::exception&) {
    UsersMessage(39);
    return;
  }
  // Read before the work, because the catch empties the optional and still needs to know who owned
  // the transaction.
  const bool owner = transaction->Owner();
  try {
    DeleteRows(kind, code, row_number, document, quantity, line, whole, give_back_committed, free_serials,
               committed_kind, loaded, ledger);
    transaction->Commit();
  } catch (const std::exception& error) {
    transaction.reset();  // rolls back what this scope started
    if (own_ledger.Active()) own_ledger.Close();
    const bool changed = dynamic_cast<const EOrigenCambiado*>(&error) != nullptr;
    const std::string text = changed ? error.what() : MessageText(40);
    // When an outer scope owns the transaction, this one cannot undo its writes alone, so the
    // failure travels on as EConsumoFallido. With a transaction of its own, the rollback is
    // already done and the user is told here.
    if (!owner) throw EConsumoFallido(text);
    if (changed)
      MessageDlg(text, mtError, mbOK);
    else
      UsersMessage(40);
    return;
  }
  if (own_ledger.Active()) own_ledger.Close();
  ok = true;
}

void TStoredItems::DeleteRows(TOpInventario kind, const std::string& code, int32_t row_number,
                              const std::string& document, Currency quantity, int32_t line, bool whole,
                              bool give_back_committed, bool free_serials, int committed_kind,
                              const std::optional<TCargaOrigen>& loaded, TNUXTORTable* ledger) {
  TNUXTORTable& headers = modules_.DataModuleTrans.FTI_OPERACIONINV;
  // Whether the source is still here as it was loaded: a source consumed
  // since then by another station's posting would be invoiced (and its
  // stock moved) twice. A source not in this period's tables (its row
  // number absent, or another document's) is left to the rules below.
  bool check = false;
  {
    // This guard ends with the block, so the header table is back in the state it was found in
    // before the item rows are walked; the header is looked up again afterwards.
    TTableStateGuard header_guard(headers);
    if (headers.IndexName() != "") headers.SetIndexName("");
    if (headers.FindKey({Variant(row_number)})) {
      const int32_t status = headers.FieldByName("FTI_STATUS")->AsInteger();
      // A source voided since its lines were loaded gave back what its
      // posting took when it was voided: consuming it would give its
      // committed stock back a second time, out of the other orders', and
      // hide the voided document. A layaway's void gave its deposits back
      // too, which the loading document's payment counted: that posting
      // fails.
      if (status == kStatusVoided) {
        if (loaded.has_value() && loaded->Status != kStatusVoided &&
            headers.FieldByName("FTI_TIPO")->AsInteger() == _Apartados &&
            headers.FieldByName("FTI_DOCUMENTO")->AsString() == document)
          throw EOrigenCambiado(OrigenCambiadoText(document));
        // No row is changed on this path, and DeleteTransaccion still commits and answers ok. It
        // serves a source already voided when loaded, a kind other than a layaway, and a call
        // without loaded data.
        return;
      }
      // From here on, check being true implies that loaded has a value; the later dereferences
      // rely on it.
      check = loaded.has_value() && headers.FieldByName("FTI_DOCUMENTO")->AsString() == document;
      // Only a whole consumption is judged by the header's status; a single line is judged in the
      // loop below by its own status and quantity.
      if (check && whole && (status != loaded->Status || !headers.FieldByName("FTI_VISIBLE")->AsBoolean()))
        throw EOrigenCambiado(OrigenCambiadoText(document));
      // The layaway's deposits are no longer what the loading document's
      // payment counted: another station took a deposit (it would be left
      // on a layaway already invoiced, the customer paying twice) or another
      // document used them (this one would be paid by money spent).
      if (check && loaded->Abonos.has_value() && ledger != nullptr &&
          headers.FieldByName("FTI_TIPO")->AsInteger() == _Apartados &&
          AbonosAbiertos(*ledger, headers.FieldByName("FTI_RESPONSABLE")->AsString(), document, loaded->AbonosExt) !=
              *loaded->Abonos)
        throw EOrigenCambiado(OrigenCambiadoText(document));
    }
  }
  TNUXTORTable& items = ItemTable(kind);
  TTableStateGuard guard(items);
  items.SetIndexName("FDI_KEYDELETE");
  // The range on the delete key (sequence, document, code, line) holds
  // exactly the rows consumed; the texts are compared exactly below. No
  // filter: one set per consumed line would scan the whole table each time.
  items.SetOnFilterRecord(nullptr);
  items.SetFiltered(false);
  if (whole) {
    items.SetRange({Variant(row_number), Variant(document)}, {Variant(row_number), Variant(document)});
    // The comparison walks the range before the first edit, so a changed source is found while
    // nothing is written yet; the loop below starts over with First.
    if (check && !LineasComoCargadas(items, document, *loaded)) throw EOrigenCambiado(OrigenCambiadoText(document));
  } else {
    const nuxtor::TKeyValues key{Variant(row_number), Variant(document), Variant(code), Variant(line)};
    items.SetRange(key, key);
  }

  Currency taken;
  Currency cost;
  bool found = false;
  bool pending = false;
  bool pending_exhausted = false;
  bool gone = false;
  for (items.First(); !items.Eof(); items.Next()) {
    if (!items.FieldByName("FDI_VISIBLE")->AsBoolean() || items.FieldByName("FDI_DOCUMENTO")->AsString() != document)
      continue;
    // A unit count of zero is read as 1, since the product in give_back would otherwise be zero.
    const Currency units = NoZero(CurrencyField(items, "FDI_UNDDESCARGA"), Currency::FromInteger(1));
    // Reads the current row, so it must run before Next. The amount is multiplied by the units: 3
    // at 12 units each gives back 36.
    auto give_back = [&](Currency amount) {
      if (!give_back_committed) return;
      DecreaseComprometido(items.FieldByName("FDI_CODIGO")->AsString(), amount * units,
                           CurrencyField(items, "FDI_UNDCAPACIDAD"), committed_kind,
                           items.FieldByName("FDI_UNDDETALLADA")->AsBoolean(),
                           items.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger(),
                           items.FieldByName("FDI_LOTE")->AsString(), items.FieldByName("FDI_LOTERANDOM")->AsInteger());
    };
    if (whole) {
      // What the line still commits: an open line's pending quantity (a
      // part taken from it line by line gave its share back then).
      const bool open = items.FieldByName("FDI_STATUS")->AsInteger() == kStatusPending;
      const Currency amount = CurrencyField(items, open ? "FDI_CANTIDADPENDIENTE" : "FDI_CANTIDAD");
      items.Edit();
      MarkRemoved(items);
      items.Post();
      give_back(amount);
      continue;
    }
    if (items.FieldByName("FDI_CODIGO")->AsString() != code) continue;
    found = true;
    const int32_t status = items.FieldByName("FDI_STATUS")->AsInteger();
    pending = status == kStatusPending;
    const char* field = pending ? "FDI_CANTIDADPENDIENTE" : "FDI_CANTIDAD";
    const Currency held = CurrencyField(items, field);
    if (check && (status != loaded->Status || held < loaded->Cantidad))
      throw EOrigenCambiado(OrigenCambiadoText(document));
    // With 10 held and 4 asked, 4 are taken and 6 remain. With 3 held and 5 asked only 3 are
    // taken, so cost and committed stock follow what the line really had.
    taken = held >= quantity ? quantity : held;
    cost = CurrencyField(items, "FDI_COSTO") * taken;
    const Currency rest = held - quantity;
    items.Edit();
    items.FieldByName(field)->SetAsCurrency(rest);
    bool visible = true;
    // A used-up open line stays visible with a pending quantity of zero, because its document
    // becomes final once no line is left; a line of another status is hidden. Both endings take
    // one off the header's item count below.
    if (rest <= Currency()) {
      if (pending) {
        items.FieldByName(field)->SetAsCurrency(Currency());
        pending_exhausted = true;
      } else {
        MarkRemoved(items);
        visible = false;
      }
    }
    gone = !visible || pending_exhausted;
    items.Post();
    give_back(taken);
    if (free_serials)
      EliminaSerialesProcesados(items.FieldByName("FDI_CODIGO")->AsString(),
                                items.FieldByName("FDI_SERIALNUMBER")->AsInteger(),
                                items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger());
  }

  // The line was removed by another consumption since it was loaded.
  if (check && !whole && !found) throw EOrigenCambiado(OrigenCambiadoText(document));
  TTableStateGuard header_guard(headers);
  if (headers.IndexName() != "") headers.SetIndexName("");
  if (!headers.FindKey({Variant(row_number)})) return;
  if (whole) {
    headers.Edit();
    headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(false);
    headers.FieldByName("FTI_STATUS")->SetAsInteger(kStatusRemoved);
    headers.Post();
    return;
  }
  // Nothing was taken from a line, so the header keeps its count, cost and status.
  if (taken <= Currency()) return;
  headers.Edit();
  if (gone) headers.FieldByName("FTI_TOTALITEMS")->SetAsInteger(headers.FieldByName("FTI_TOTALITEMS")->AsInteger() - 1);
  // Only a line that was not pending lowers the header's cost: 4 taken at 2.50 lower it by 10.
  if (!pending) headers.FieldByName("FTI_TOTALCOSTO")->SetAsCurrency(CurrencyField(headers, "FTI_TOTALCOSTO") - cost);
  if (headers.FieldByName("FTI_TOTALITEMS")->AsInteger() < 1) {
    // When the last open line runs out, the document is finished, not removed: one that began with
    // 3 items goes from 1 to 0 and back to 3, and RestoreConsumedRows makes its rows final. When
    // the last line taken was not pending, the emptied document is hidden.
    if (pending_exhausted) {
      headers.FieldByName("FTI_STATUS")->SetAsInteger(kStatusFinal);
      headers.FieldByName("FTI_TOTALITEMS")->SetAsInteger(headers.FieldByName("FTI_TOTALITEMSINICIAL")->AsInteger());
      if (headers.FieldByName("FTI_TIPO")->AsInteger() == _Apartados) {
        nuxtor::TField* due = headers.FieldByName("FTI_FECHAVENCIDO");
        due->SetAsDateTime(hooks_.GetDateFromVentas(due->IsNull() ? 0 : due->AsDateTime()));
      }
      RestoreConsumedRows(items, row_number, document);
    } else {
      headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(false);
      headers.FieldByName("FTI_STATUS")->SetAsInteger(kStatusRemoved);
    }
  }
  headers.Post();
}

void TStoredItems::RestoreConsumedRows(TNUXTORTable& items, int32_t row_number, const std::string& document) {
  // Works on the index and under the guard that DeleteRows holds on the items, so it must be
  // called while both stand. The range widens here from the single line to the whole document.
  items.SetFiltered(false);
  items.SetRange({Variant(row_number), Variant(document)}, {Variant(row_number), Variant(document)});
  TNUXTORTable& serials = modules_.InventarioFiles.FS_SERIALES;
  for (items.First(); !items.Eof(); items.Next()) {
    items.Edit();
    items.FieldByName("FDI_STATUS")->SetAsInteger(kStatusFinal);
    items.Post();
    // Only lines with serials go on to the serial table; the guard there lasts for one line, so
    // the table is put back before the next.
    if (!items.FieldByName("FDI_USASERIALES")->AsBoolean()) continue;
    TTableStateGuard guard(serials);
    serials.SetIndexName("FS_KEYLOAD");
    const nuxtor::TKeyValues key{Variant(items.FieldByName("FDI_SERIALNUMBER")->AsInteger()),
                                 Variant(items.FieldByName("FDI_AUTOINCREMENT")->AsInteger())};
    serials.SetRange(key, key);
    for (serials.First(); !serials.Eof(); serials.Next()) {
      serials.Edit();
      serials.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
      serials.Post();
    }
  }
}

void TStoredItems::DecreaseComprometido(const std::string& code, Currency quantity, Currency capacity, int kind,
                                        bool detailed_units, int32_t warehouse, const std::string& lot,
                                        int32_t lot_random) {
  const char* fixed_field = nullptr;
  const char* stock_field = nullptr;
  Currency amount = quantity;
  switch (kind) {
    case _OrdenCompra:
      fixed_field = "FX_EXISTENCIAORDENCOMPRA";
      stock_field = "FT_EXISTENCIAORDENCOMPRA";
      // Only a purchase order converts detailed units: 24 with a capacity of 12 lowers the
      // commitment by 2. For orders and layaways a detailed quantity leaves both tables unchanged.
      if (detailed_units) amount = DivCero(quantity, capacity);
      break;
    case _Pedidos:
      fixed_field = "FX_EXISTENCIAPEDIDO";
      stock_field = "FT_EXISTENCIAPEDIDO";
      break;
    case _Apartados:
      fixed_field = "FX_EXISTENCIAAPARTADA";
      stock_field = "FT_EXISTENCIAAPARTADA";
      break;
    default:
      return;
  }
  if (kind != _OrdenCompra && detailed_units) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  if (fixed.IndexName() != "") fixed.SetIndexName("");
  // Without the product's running total the warehouse stock is not touched either.
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return;
  auto lower = [&amount](TNUXTORTable& table, const char* field) {
    // The result stops at zero: giving back 5 from a commitment of 3 leaves 0, not -2.
    table.FieldByName(field)->SetAsCurrency(std::max(Currency(), CurrencyField(table, field) - amount));
  };
  fixed.Edit();
  lower(fixed, fixed_field);
  fixed.Post();
  TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  if (stock.Active()) {
    TTableStateGuard stock_guard(stock);
    if (stock.IndexName() != "") stock.SetIndexName("");
    auto find = [&](int32_t w) {
      if (!lot.empty())
        return stock.FindKey({Variant(4), Variant(code), Variant(w), Variant(lot), Variant(lot_random)});
      return stock.FindKey({Variant(4), Variant(code), Variant(w)});
    };
    // The given warehouse is tried first, then -1, the row of a product that keeps no stock per
    // warehouse. When neither exists, only the running total has been lowered.
    if (find(warehouse) || find(-1)) {
      stock.Edit();
      lower(stock, stock_field);
      stock.Post();
    }
  }
}

void TStoredItems::EliminaSerialesProcesados(const std::string& code, int32_t serial_set, int32_t row_number) {
  TNUXTORTable& serials = modules_.InventarioFiles.FS_SERIALES;
  TTableStateGuard guard(serials);
  serials.SetIndexName("FS_KEYLOAD");
  const nuxtor::TKeyValues key{Variant(serial_set), Variant(row_number)};
  serials.SetRange(key, key);
  for (serials.First(); !serials.Eof(); serials.Next()) {
    if (!serials.FieldByName("FS_VISIBLE")->AsBoolean() || serials.FieldByName("FS_CODIGOP")->AsString() != code)
      continue;
    const std::string serial = serials.FieldByName("FS_SERIAL")->AsString();
    // Only serials listed in the window's ItemsSeriales are hidden; the others in the range stay
    // visible, so taking part of a line leaves the rest of its serials available.
    const bool used = std::any_of(data_.ItemsSeriales.begin(), data_.ItemsSeriales.end(),
                                  [&](const TNodosSeriales& node) { return node.Data.Code == serial; });
    if (!used) continue;
    serials.Edit();
    serials.FieldByName("FS_VISIBLE")->SetAsBoolean(false);
    serials.Post();
  }
}
