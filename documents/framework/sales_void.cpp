/*
 * Voids a sales document that is in transit. The header is found and checked, a layaway with
 * deposits asks for confirmation, and inside one transaction the header is marked annulled, its
 * lines release what they hold, and delivered composites produce a discharge and a charge
 * document. The methods work through the shared cursors of TTables, so the stock and serial
 * helpers read their warehouse, lot and keys from the line on which the items cursor stands. The
 * ne_ members and the two lists carry data from the header and line steps to the documents
 * generated last, which is why that order must hold.
 */
#include "documents/framework/sales_void.h"

#include <algorithm>
#include <optional>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/data/sistema_open.h"
#include "core/data/stock_totals.h"
#include "core/document_kinds.h"
#include "core/numbering_service.h"
#include "core/settings.h"
#include "core/whole_number.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// The one status from which a void may start; AnularTransaccion answers Cambiada for the others.
// Status 5 is then written on the header and on its lines.
constexpr int kStatusTransito = 4;
constexpr int kStatusAnulada = 5;
constexpr int kAbonoApartado = 11;  // FCC_TIPOTRANSACCION of a layaway's deposit
constexpr int kCargoApartado = 10;  // the layaway's own receivable

Currency CurrencyField(const nuxtor::TDataSet& table, const char* field) {
  return table.FieldByName(field)->AsCurrency();
}
Currency Abs(Currency value) { return value < Currency() ? -value : value; }

}  // namespace

// The void's own cursors on the data database, so that the browser's and
// the windows' shared tables keep their index, range and position.
struct TSalesVoid::TTables {
  // serials and serials_view are two cursors on the same file: one walks the serials of a line
  // while the other searches the rest of the file, and the walk keeps its range and place.
  TNUXTORTable header, items, stock_items, parts, composites, fixed, stock, serials, serials_view, cuentas;
  std::optional<TSistemaOpen> sistema;

  // Documents, their lines, warehouse stock and receivables open through the history database and
  // folder, while composites, product totals and serials open in the data folder. The system table
  // comes last, and Written() needs it in place because it dereferences the optional.
  explicit TTables(TKelvoDataModules& modules) {
    const TKelvoSettings& s = Settings();
    TSistemaFiles& files = modules.SistemaFiles;
    nuxtor::TNUXTORDatabase* history = HistoryDatabase(files.qzDataBaseI);
    files.Openfiles(header, HistoryFile("SOperacionInv"), HistoryFolder(), history, true);
    files.Openfiles(items, HistoryFile("SDetalleVenta"), HistoryFolder(), history, true);
    files.Openfiles(stock_items, HistoryFile("SDetalleInv"), HistoryFolder(), history, true);
    files.Openfiles(parts, HistoryFile("SDetallePartes"), HistoryFolder(), history, true);
    files.Openfiles(stock, HistoryFile("SinvDep" + s.PREFIJOINV), HistoryFolder(), history, true);
    files.Openfiles(cuentas, HistoryFile("Scuentasxcobrar"), HistoryFolder(), history, true);
    files.Openfiles(composites, "Scompuesto" + s.EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
    files.Openfiles(fixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
    files.Openfiles(serials, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
    files.Openfiles(serials_view, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
    sistema.emplace(files);
  }
  ~TTables() {
    for (TNUXTORTable* table :
         {&header, &items, &stock_items, &parts, &composites, &fixed, &stock, &serials, &serials_view, &cuentas})
      if (table->Active()) table->Close();
  }
  // Every table a void writes (TDataTransaction checks them).
  std::vector<TNUXTORTable*> Written() {
    // parts, composites and serials_view are absent because the void just reads them. A table that
    // starts to be written by a void must be added here.
    return {&header, &items, &stock_items, &fixed, &stock, &serials, &cuentas, &sistema->Table()};
  }
};

TSalesVoid::TSalesVoid(TKelvoDataModules& modules, TAnulacionContexto context)
    : modules_(modules), context_(std::move(context)), tables_(std::make_unique<TTables>(modules)) {}

std::vector<TNUXTORTable*> TSalesVoid::WrittenTables() { return tables_->Written(); }

// Defined here, where TTables is a complete type, because the unique_ptr needs that to delete it.
TSalesVoid::~TSalesVoid() = default;

// FormatoMonto pads the amount to a width of 18, so the leading blanks are cut before it goes into
// the sentence.
std::string TSalesVoid::PreguntaAbonos(Currency amount, int decimals) {
  std::string text = TSalesBrowserRules::FormatoMonto(amount, decimals);
  text.erase(0, text.find_first_not_of(' '));
  return "La transacción tiene abonos por un monto de " + text + " anular la operación ?";
}

// Raises one payment line so that the block adds up to the deposits received. With deposits of
// 100, cash of 30 and a card of 50, the sum is 80 and the missing 20 goes to the cash line, which
// becomes 50. A block that already covers the deposits is left as it is.
void TSalesVoid::UpdateRealCancelado(AFormadePago& pagos, Currency deposits, int decimals) {
  Currency sum;
  int last_used = -1;
  int last_cash = -1;
  for (int i = 0; i < static_cast<int>(pagos.size()); ++i) {
    const RegFormadePago& pago = pagos[static_cast<size_t>(i)];
    sum += pago.MontoPago;
    if (pago.MontoPago == Currency()) continue;
    last_used = i;
    // Payment type 0 is cash, and a later cash line replaces an earlier one as the target.
    if (pago.TipoPago == 0) last_cash = i;
  }
  // The rounded sum is compared, so a tiny remainder does not alter the block: with 2 decimals,
  // 99.996 counts as 100.00 and covers deposits of 100.
  if (sum.RoundTo(decimals) >= deposits) return;
  int target = last_cash;
  // Without a cash line the difference goes to the slot after the last one used. When no slot is
  // used, or the last one used ends the block, it goes to slot 0.
  if (target < 0) target = last_used >= 0 && last_used + 1 < static_cast<int>(pagos.size()) ? last_used + 1 : 0;
  pagos[static_cast<size_t>(target)].MontoPago += deposits - sum;
}

// Returns NoEncontrada when the row is missing, Declinada when the user does not accept the
// deposits question, Cambiada when the document no longer fits what was asked, and Anulada after
// the commit. The lists are emptied first, so composites of a previous call on the same object do
// not reach this one's documents.
TAnulacion TSalesVoid::AnularTransaccion(int32_t row) {
  lista_compuesto_.clear();
  lista_partes_.clear();
  TNUXTORTable& header = tables_->header;
  header.SetIndexName("");
  // DepositosDe and AnularItems both range the items by the header's row number and rely on this
  // index staying selected.
  tables_->items.SetIndexName("FDI_KEYDELETE");

  // The question comes before the transaction (nothing modal inside it).
  if (!header.FindKey({Variant(row)})) return TAnulacion::NoEncontrada;
  const Currency asked = DepositosDe(header);
  // A negative amount marks a partly delivered layaway: no question is asked and the payment block
  // stays untouched, although its receivables are still nulled below. With no Confirmar callback,
  // a document with deposits counts as declined.
  if (asked > Currency()) {
    if (!context_.Confirmar || !context_.Confirmar(PreguntaAbonos(asked, context_.DecimalesMonto)))
      return TAnulacion::Declinada;
  }

  TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, tables_->Written());
  header.Refresh();
  if (!header.FindKey({Variant(row)})) return TAnulacion::NoEncontrada;
  header.Edit();  // locks the row and reads it again
  // The document may have changed while the question was open, so it is judged again on the locked
  // row. If a further deposit came in, the amount differs from the one the user accepted and the
  // void stops before writing anything.
  if (!header.FieldByName("FTI_VISIBLE")->AsBoolean() ||
      header.FieldByName("FTI_STATUS")->AsInteger() != kStatusTransito || DepositosDe(header) != asked) {
    header.Cancel();
    return TAnulacion::Cambiada;
  }
  try {
    const int kind = header.FieldByName("FTI_TIPO")->AsInteger();
    if (kind == _Apartados) AnulaApartadosCuentasXCobrar(header, true);
    header.FieldByName("FTI_STATUS")->SetAsInteger(kStatusAnulada);
    // These values are copied now because GenerarCargoXAnulacion adds its rows through the same
    // header cursor, which then no longer stands on the voided document.
    ne_deposito_origen_ = header.FieldByName("FTI_DEPOSITOSOURCE")->AsInteger();
    ne_clasificacion_ = header.FieldByName("FTI_CLASIFICACION")->AsInteger();
    ne_documento_origen_ = header.FieldByName("FTI_DOCUMENTO")->AsString();
    ne_descripcion_c_ = header.FieldByName("FTI_DESCRIPCLASIFY")->AsString();
    ne_cto_costo_ = header.FieldByName("FTI_CTOCOSTO")->AsString();
    nuxtor::TField* emision = header.FieldByName("FTI_FECHAEMISION");
    TDateTime vence = context_.Fecha;
    if (asked > Currency()) {
      nuxtor::TField* blob = header.FieldByName("FTI_FORMADEPAGO");
      // A null field is decoded from an empty byte vector, so UpdateRealCancelado can still add
      // the deposits to a document without a stored payment block.
      AFormadePago pagos = DecodeFormasdePago(blob->IsNull() ? std::vector<uint8_t>() : blob->AsBytes());
      UpdateRealCancelado(pagos, asked, context_.DecimalesMonto);
      blob->SetAsBytes(EncodeFormasdePago(pagos));
      // The old issue date must be read before it is overwritten below. A layaway with deposits
      // issued on the 3rd and voided on the 10th falls due on the 11th; issued and voided on the
      // 10th, it falls due that same day.
      if (emision->IsNull() || DateOf(emision->AsDateTime()) != DateOf(context_.Fecha)) vence = context_.Fecha + 1;
    }
    emision->SetAsDateTime(context_.Fecha);
    header.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(vence);
    header.Post();
  } catch (...) {
    // An exception may come before or after Post, so the edit is cancelled only if it is still
    // open, and the error goes on to the caller.
    if (header.State() == nuxtor::dsEdit) header.Cancel();
    throw;
  }

  AnularItems(row);
  // AnularItems fills both lists through EsCompuesto, so this must follow it. The composites go to
  // the discharge and their parts to the charge; stock was already moved line by line, and these
  // calls write just the documents.
  if (!lista_compuesto_.empty()) {
    GenerarCargoXAnulacion("NO_DESCARGOS", _Descargos, lista_compuesto_);
    GenerarCargoXAnulacion("NO_CARGOS", _Cargos, lista_partes_);
  }
  transaction.Commit();
  return TAnulacion::Anulada;
}

// Gives the outstanding deposits of a layaway, and zero for other kinds. If a line's pending
// quantity differs from its original one, the result is -1 instead of the amount. It runs once
// before the question and once on the locked row, and the two results must match.
Currency TSalesVoid::DepositosDe(TNUXTORTable& header) {
  if (header.FieldByName("FTI_TIPO")->AsInteger() != _Apartados) return Currency();
  const Currency deposits = AnulaApartadosCuentasXCobrar(header, false);
  if (deposits <= Currency()) return deposits;
  TNUXTORTable& items = tables_->items;
  const Variant key(header.FieldByName("FTI_AUTOINCREMENT")->AsInteger());
  items.Refresh();
  items.SetRange({key}, {key});
  bool partial = false;
  for (items.First(); !items.Eof() && !partial; items.Next())
    partial = Abs(CurrencyField(items, "FDI_CANTIDAD") - CurrencyField(items, "FDI_CANTIDADPENDIENTE")) >
              Currency::FromScaled(0);
  items.CancelRange();
  return partial ? -Currency::FromInteger(1) : deposits;
}

// With nullify false it adds up the balances of the layaway's deposits and changes nothing. With
// nullify true it empties those deposits and then the layaway's own receivable, and the returned
// total stays zero.
Currency TSalesVoid::AnulaApartadosCuentasXCobrar(TNUXTORTable& header, bool nullify) {
  TNUXTORTable& cuentas = tables_->cuentas;
  const std::string customer = header.FieldByName("FTI_RESPONSABLE")->AsString();
  const std::string document = header.FieldByName("FTI_DOCUMENTO")->AsString();
  cuentas.Refresh();
  cuentas.SetIndexName("FCC_KEYAPARTADOS");
  const nuxtor::TKeyValues key{Variant(customer), Variant(document), Variant(kAbonoApartado)};
  cuentas.SetRange(key, key);
  Currency total;
  for (cuentas.First(); !cuentas.Eof(); cuentas.Next()) {
    if (nullify) {
      NullTransaccion(cuentas);
    } else {
      total += CurrencyField(cuentas, "FCC_SALDODOCUMENTO");
    }
  }
  cuentas.CancelRange();
  // The range held deposits alone, so it is cancelled before the receivable of type 10 is looked
  // up. The lookup uses the same three-part key, hence the index is reset only afterwards.
  if (nullify && cuentas.FindKey({Variant(customer), Variant(document), Variant(kCargoApartado)}))
    NullTransaccion(cuentas);
  cuentas.SetIndexName("");
  return total;
}

// The receivable row stays in the table with its amounts at zero and its payment block overwritten
// by a zero-filled one of the full block size.
void TSalesVoid::NullTransaccion(TNUXTORTable& cuentas) {
  posting::WriteRow(cuentas, true, [&] {
    for (const char* field : {"FCC_SALDOMONEDAEXT", "FCC_MONTOMONEDAEXT", "FCC_SALDODOCUMENTO", "FCC_MONTODOCUMENTO"})
      cuentas.FieldByName(field)->SetAsCurrency(Currency());
    cuentas.FieldByName("FCC_FORMAPAGO")->SetAsBytes(std::vector<uint8_t>(kFormasDePagoSize, 0));
  });
}

// Converts the pending quantity to stock units: 3 pending with 12 units each give 36. A units
// field of zero counts as 1, otherwise the line would seem to hold nothing.
Currency TSalesVoid::GetRealCantidad(TNUXTORTable& items) {
  Currency units = CurrencyField(items, "FDI_UNDDESCARGA");
  if (units == Currency()) units = Currency::FromInteger(1);
  return CurrencyField(items, "FDI_CANTIDADPENDIENTE") * units;
}

// Releases what each visible line with a pending quantity holds, according to its operation type,
// then marks the line annulled. Hidden and fully served lines get the status too and count in the
// progress. The helpers must leave the items cursor on its line, since they and the status write
// depend on it.
void TSalesVoid::AnularItems(int32_t row) {
  TNUXTORTable& items = tables_->items;
  const Variant key(row);
  items.Refresh();
  items.SetRange({key}, {key});
  const int count = items.RecordCount();
  if (count > 0 && context_.ProgressStart) context_.ProgressStart(count);
  int position = 0;
  for (items.First(); !items.Eof(); items.Next()) {
    const bool detailed = items.FieldByName("FDI_UNDDETALLADA")->AsBoolean();
    const std::string code = items.FieldByName("FDI_CODIGO")->AsString();
    const Currency pending = GetRealCantidad(items);
    // A hidden line was taken out of the document: it holds nothing.
    if (items.FieldByName("FDI_VISIBLE")->AsBoolean() && pending != Currency()) {
      switch (items.FieldByName("FDI_TIPOOPERACION")->AsInteger()) {
        case _Pedidos:
          // Orders and layaways reduce a reserved quantity, both in the product's record and in
          // the warehouse row. Lines flagged as detailed skip this.
          if (!detailed) UpdateProducto(true, code, "FX_EXISTENCIAPEDIDO", pending, "FT_EXISTENCIAPEDIDO", false);
          break;
        case _NEntregaClientes: {
          // The note's posting took the units from the warehouse rows: they
          // go back there, and the product's total is their sum again.
          const Currency q = -pending;
          const std::string stock_field = detailed ? "FT_EXISTENCIADETALLADA" : "FT_EXISTENCIA";
          const int32_t serial_key = items.FieldByName("FDI_SERIALNUMBER")->AsInteger();
          // A composite puts its parts back instead of itself. On false, the product is an
          // ordinary one, or the note recorded no parts for it, and its own stock is restored.
          const bool composite = EsCompuesto(code, row, serial_key, q, stock_field);
          if (!composite) {
            UpdateProducto(false, code, "", q, stock_field, false);
            if (items.FieldByName("FDI_USASERIALES")->AsBoolean()) IncluirSerialesAsociados(code);
          }
          break;
        }
        case _Apartados:
          if (!detailed) UpdateProducto(true, code, "FX_EXISTENCIAAPARTADA", pending, "FT_EXISTENCIAAPARTADA", false);
          break;
        default:
          break;
      }
    }
    posting::WriteRow(items, true, [&] { items.FieldByName("FDI_STATUS")->SetAsInteger(kStatusAnulada); });
    if (context_.ProgressStep) context_.ProgressStep(++position);
  }
  items.CancelRange();
}

// Applies q to the product's own field and to its warehouse row, where an empty field name skips
// that half. When on-hand stock was touched, the product's totals are rebuilt, which has to follow
// the warehouse write to include it.
void TSalesVoid::UpdateProducto(bool subtract, const std::string& code, const std::string& fixed_field, Currency q,
                                const std::string& stock_field, bool part) {
  TNUXTORTable& fixed = tables_->fixed;
  if (!fixed_field.empty() && fixed.FindKey({Variant("B"), Variant(code)})) UpdateField(fixed, fixed_field, q, subtract);
  if (!stock_field.empty()) DecreaseDepositos(subtract, code, stock_field, q, part);
  if (stock_field == "FT_EXISTENCIA" || stock_field == "FT_EXISTENCIADETALLADA")
    StoreStockTotals(tables_->stock, fixed, code);
}

void TSalesVoid::DecreaseDepositos(bool subtract, const std::string& code, const std::string& field, Currency q,
                                   bool part) {
  TNUXTORTable& items = tables_->items;
  TNUXTORTable& stock = tables_->stock;
  const int32_t warehouse = items.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger();
  // The lot on the line belongs to the product delivered, so a composite's part is looked up
  // without one.
  const std::string lot = part ? std::string() : items.FieldByName("FDI_LOTE")->AsString();
  const int32_t lot_random = items.FieldByName("FDI_LOTERANDOM")->AsInteger();
  auto find = [&](int32_t w) {
    if (!lot.empty()) return stock.FindKey({Variant(4), Variant(code), Variant(w), Variant(lot), Variant(lot_random)});
    return stock.FindKey({Variant(4), Variant(code), Variant(w)});
  };
  // Falls back to the row of warehouse -1 when the line's warehouse has none for this product; if
  // neither exists, no quantity is written.
  if (find(warehouse) || find(-1)) UpdateField(stock, field, q, subtract);
}

// q is taken away whatever the flag says; subtract just stops the result at zero. A reservation of
// 2 less 3 becomes 0, while stock of 5 with q = -3 and the flag off rises to 8, which is how a
// delivery note's units come back.
void TSalesVoid::UpdateField(TNUXTORTable& table, const std::string& field, Currency q, bool subtract) {
  posting::WriteRow(table, true, [&] {
    nuxtor::TField* f = table.FieldByName(field);
    const Currency value = f->AsCurrency() - q;
    f->SetAsCurrency(subtract ? std::max(Currency(), value) : value);
  });
}

// Restores the parts of a delivered composite and records both sides for the documents. With 2
// composites of 3 units of a part each, q is -2 and the quantity -6, so the part's stock rises by
// 6. It answers true only if the product has a composition and the document has recorded parts for
// this line.
bool TSalesVoid::EsCompuesto(const std::string& code, int32_t document_key, int32_t serial_key, Currency q,
                             const std::string& stock_field) {
  TNUXTORTable& composites = tables_->composites;
  composites.SetIndexName("FI_KEYPARTE");
  composites.SetRange({Variant(code)}, {Variant(code)});
  composites.First();
  const bool is_composite = !composites.Eof();
  composites.CancelRange();
  if (!is_composite) return false;
  TNUXTORTable& parts = tables_->parts;
  const nuxtor::TKeyValues key{Variant(document_key), Variant(serial_key)};
  parts.Refresh();
  parts.SetRange(key, key);
  Currency cost;
  bool found = false;
  for (parts.First(); !parts.Eof(); parts.Next()) {
    found = true;
    const std::string part = parts.FieldByName("FDC_CODEPARTE")->AsString();
    const Currency quantity = CurrencyField(parts, "FDC_CANTIDADPRODUCTO") * q;
    UpdateProducto(false, part, "", quantity, stock_field, true);
    if (parts.FieldByName("FDC_USASERIALES")->AsBoolean()) IncluirSerialesAsociados(part);
    const Currency unit_cost = CurrencyField(parts, "FDC_COSTOOPERACION");
    // A part stores its unit cost with divisor 1. The composite below stores its whole cost with
    // its quantity as divisor, so 60 for 2 composites gives 30 each when the document line
    // divides.
    lista_partes_.push_back({part, Abs(quantity), unit_cost, Currency::FromInteger(1)});
    cost += Abs(quantity) * unit_cost;
  }
  parts.CancelRange();
  if (!found) return false;
  lista_compuesto_.push_back({code, Abs(q), cost, Abs(q)});
  return true;
}

// Releases the serials of the product that the current line loaded, unless they were invoiced
// later. For a composite it is called once per part that uses serials; the parts share the line's
// key, so the product code tells their serials apart.
void TSalesVoid::IncluirSerialesAsociados(const std::string& code) {
  TNUXTORTable& items = tables_->items;
  TNUXTORTable& serials = tables_->serials;
  TNUXTORTable& view = tables_->serials_view;
  serials.SetIndexName("FS_KEYLOAD");
  view.SetIndexName("FS_KEYSERIAL");
  const nuxtor::TKeyValues key{Variant(items.FieldByName("FDI_SERIALNUMBER")->AsInteger()),
                               Variant(items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger())};
  serials.SetRange(key, key);
  // FS_TIPO is not part of this index: freeing a serial keeps the scan's order.
  for (serials.First(); !serials.Eof(); serials.Next()) {
    if (!serials.FieldByName("FS_VISIBLE")->AsBoolean() || serials.FieldByName("FS_CODIGOP")->AsString() != code)
      continue;
    const std::string serial = serials.FieldByName("FS_SERIAL")->AsString();
    // Invoiced since the note took it: an invoice row written after the
    // note's own. An invoice from before (a serial sold, returned and
    // delivered again) kept it out of stock although its unit came back.
    const int32_t own_row = serials.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    view.SetRange({Variant(serial)}, {Variant(serial)});
    bool invoiced = false;
    // The same serial text may exist under another product, so the code is compared as well. If
    // the note's row is 50, an invoice row 60 keeps the serial out, while an invoice row 40 does
    // not.
    for (view.First(); !view.Eof() && !invoiced; view.Next())
      invoiced = view.FieldByName("FS_CODIGOP")->AsString() == code &&
                 view.FieldByName("FS_TIPOOPERACION")->AsInteger() == _Ventas &&
                 view.FieldByName("BASE_AUTOINCREMENT")->AsInteger() > own_row;
    view.CancelRange();
    if (!invoiced) posting::WriteRow(serials, true, [&] { serials.FieldByName("FS_TIPO")->SetAsInteger(2); });
  }
  serials.CancelRange();
}

// Writes one document with a line per entry of the list: the header first, because the lines need
// its row number. The void's date, user and source document tie it to the delivery note.
void TSalesVoid::GenerarCargoXAnulacion(const std::string& counter, int kind,
                                        const std::vector<TNodoCompuestoAnular>& lista) {
  TNUXTORTable& header = tables_->header;
  const std::string number = NumberingService(modules_.SistemaFiles).Draw(counter, "");
  // Both documents take their total from the composites. Entries for parts hold unit costs, so
  // adding up their NodoCosto would ignore the quantities.
  const Currency total = TSalesBrowserRules::GetTotalCosto(lista_compuesto_);
  const std::optional<int32_t> currency = WholeNumber(context_.CodigoMonedaLocal);
  int32_t new_row = 0;
  posting::WriteRow(header, false, [&] {
    posting::TRowWriter w{header};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", kind);
    w.I("FTI_STATUS", 1);
    w.B("FTI_VISIBLE", true);
    w.D("FTI_FECHAEMISION", context_.Fecha);
    w.I("FTI_TOTALITEMS", static_cast<int32_t>(lista.size()));
    w.I("FTI_TOTALITEMSINICIAL", static_cast<int32_t>(lista.size()));
    // A local currency code that is no whole number leaves the currency field unwritten here and
    // on the lines.
    if (currency) w.I("FTI_MONEDA", *currency);
    w.C("FTI_FACTORCAMBIO", Currency::FromInteger(1));
    for (const char* field : {"FTI_TOTALCOSTO", "FTI_TOTALCOSTOREAL", "FTI_TOTALBRUTO", "FTI_TOTALNETO"}) w.C(field, total);
    w.I("FTI_USER", context_.Usuario);
    w.S("FTI_AUTORIZADOPOR", posting::Left(context_.NombreUsuario, 100));
    w.S("FTI_RESPONSABLE", posting::Left(context_.NombreUsuario, 100));
    w.S("FTI_PROPOSITO",
        posting::Left("Anulación de " + context_.NotasDeEntrega + " " + ne_documento_origen_, 50));
    w.B("FTI_TIENELOTES", false);
    w.B("FTI_UPDATEITEMS", true);
    w.S("FTI_ORDENCOMPRA", "");
    w.I("FTI_TIPOOPERACIONORIGEN", _NEntregaClientes);
    w.B("FTI_FROMCOMPUESTOS", true);
    w.S("FTI_DOCUMENTOORIGEN", ne_documento_origen_);
    w.I("FTI_DEPOSITOSOURCE", ne_deposito_origen_);
    w.I("FTI_CLASIFICACION", ne_clasificacion_);
    w.S("FTI_DESCRIPCLASIFY", ne_descripcion_c_);
    w.S("FTI_CTOCOSTO", ne_cto_costo_);
    w.D("FTI_HORA", context_.Hora);
    if (!context_.Maquina.empty()) w.S("FTI_MACHINENAME", posting::Left(context_.Maquina, 16));
  });
  // The row number is read once the header has been written, and each line stores it as the link
  // to its document.
  new_row = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();

  TNUXTORTable& items = tables_->stock_items;
  for (size_t i = 0; i < lista.size(); ++i) {
    const TNodoCompuestoAnular& node = lista[i];
    if (node.NodoCantidad <= Currency()) continue;
    posting::WriteRow(items, false, [&] {
      posting::TRowWriter w{items};
      w.I("FDI_TIPOOPERACION", kind);
      w.D("FDI_FECHAOPERACION", context_.Fecha);
      w.S("FDI_CODIGO", node.NodoCodeParte);
      w.I("FDI_LINEA", static_cast<int32_t>(i));
      w.S("FDI_DOCUMENTO", number);
      w.S("FDI_DOCUMENTOORIGEN", ne_documento_origen_);
      w.I("FDI_CLASIFICACION", ne_clasificacion_);
      w.I("FDI_USER", context_.Usuario);
      w.S("FDI_CLIENTEPROVEEDOR", "");
      w.I("FDI_STATUS", 1);
      w.B("FDI_VISIBLE", true);
      // Turns either kind of entry into a unit cost; a zero divisor gives a cost of zero instead
      // of a division by zero.
      const Currency unit = node.NodoEsParte == Currency() ? Currency() : node.NodoCosto / node.NodoEsParte;
      w.C("FDI_COSTO", unit);
      w.C("FDI_COSTOOPERACION", unit);
      w.C("FDI_CANTIDAD", node.NodoCantidad);
      w.C("FDI_CANTIDADPENDIENTE", node.NodoCantidad);
      w.C("FDI_UNDDESCARGA", Currency::FromInteger(1));
      w.S("FDI_LOTE", "");
      w.I("FDI_LOTERANDOM", 0);
      w.B("FDI_NEWLOTE", false);
      w.I("FDI_DEPOSITOSOURCE", ne_deposito_origen_);
      w.I("FDI_OPERACION_AUTOINCREMENT", new_row);
      // True when the quantity has a fraction: 2.5 differs from its truncated 2, while 6 does not.
      w.B("FDI_DECIMALES", node.NodoCantidad.TruncTo(0) != node.NodoCantidad);
      w.B("FDI_USADEPOSITOS", true);
      w.B("FDI_DECIMALESPEN", false);
      w.B("FDI_USASERIALES", false);
      w.I("FDI_SERIALNUMBER", 0);
      w.C("FDI_FACTORCAMBIO", Currency::FromInteger(1));
      if (currency) w.I("FDI_MONEDA", *currency);
    });
  }
}
