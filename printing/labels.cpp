/*
 * Fills label slots row by row from a product, customer or purchase-line walk, then answers the
 * print variables from those slots. The setters store the launcher's options and copy count in the
 * job's TLabelRun, and ResetLabelPass sets the walk back to its start. Each GetProximaEtiqueta
 * call builds a short-lived TLabels that tests records, works out how many copies each one gets
 * and copies up to ten into the row. The routines registered for kinds 21 and 22 then read the
 * slot named in the component's Hint. Between rows everything lives in TLabelRun, so options must
 * be set before the first row and variables are only meaningful after a row is filled.
 */
#include "printing/labels.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/product_filter.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/company_variables.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/master_fields.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

constexpr std::size_t kStatisticsSize = 8568;
// Upper limit on the FX_COSTOS bytes handed to CostosFromImage; GetDataEtiquetas cuts a longer
// field to this size and passes a shorter one as it is.
constexpr std::size_t kCostosSize = 2307;

// These four readers turn a field the table lacks into an empty text, false or zero instead of an
// exception, so a misspelt field name shows up as a blank value and not as an error.
std::string S(TNUXTORTable& table, const char* field) {
  nuxtor::TField* f = table.FindField(field);
  return f ? f->AsString() : std::string();
}
QString Q(TNUXTORTable& table, const char* field) { return QString::fromStdString(S(table, field)); }
bool B(TNUXTORTable& table, const char* field) {
  nuxtor::TField* f = table.FindField(field);
  return f && f->AsBoolean();
}
double D(TNUXTORTable& table, const char* field) {
  nuxtor::TField* f = table.FindField(field);
  return f ? f->AsFloat() : 0;
}
int I(TNUXTORTable& table, const char* field) {
  nuxtor::TField* f = table.FindField(field);
  return f ? f->AsInteger() : 0;
}

// The range test of the launchers: the key's first characters, as many as
// the bound has, must not sort before EditDesde nor after EditHasta (upper
// case, ordinal).
bool InRange(const QString& key, const QString& desde, const QString& hasta) {
  // With EditHasta "AB" the key "abz9" is cut to "AB" and passes, so a short upper bound takes in
  // the whole prefix. A key shorter than the bound is compared whole: "A" fails an EditDesde of
  // "AB". An empty bound leaves its side open.
  const QString upper = key.toUpper();
  if (!desde.isEmpty() && QString::compare(upper.left(desde.size()), desde.toUpper(), Qt::CaseSensitive) < 0)
    return false;
  if (!hasta.isEmpty() && QString::compare(upper.left(hasta.size()), hasta.toUpper(), Qt::CaseSensitive) > 0)
    return false;
  return true;
}

// r1 admits records whose status is true, r2 those whose status is false, and r3 both. With none
// of the three set nothing passes.
bool StatusPasses(bool status, bool r1, bool r2, bool r3) { return status ? (r1 || r3) : (r2 || r3); }

// The report filter's look-ups as the label walk makes them: the data
// modules' supplier-product and stock tables, the filter's own conversion.
class TLabelFilterData : public IProductFilterData {
 public:
  // The filter is held by reference, so the adapter must not outlive the options it was built
  // from. Both callers' tables are null when the job has no data modules.
  TLabelFilterData(TKelvoDataModules* data, const InventoryFilterOptions& filter)
      : tables_(data ? &data->InventarioFiles.FTP_PROVEEDOR : nullptr, data ? &data->InventarioFiles.FT_INVDEPO : nullptr),
        filter_(filter) {}
  bool HasSupplier(const std::string& code, const std::string& supplier) override {
    return tables_.HasSupplier(code, supplier);
  }
  std::optional<std::string> Location(const std::string& code, int32_t warehouse) override {
    return tables_.Location(code, warehouse);
  }
  std::string Convert(const std::string& field, const std::string& typed) override {
    // Without a ConvertControl callback the typed text goes to the filter unchanged.
    if (!filter_.ConvertControl) return typed;
    return filter_.ConvertControl(field, QString::fromStdString(typed)).toStdString();
  }

 private:
  TTableProductFilterData tables_;
  const InventoryFilterOptions& filter_;
};


}  // namespace

TProductFilterValues ProductFilterValues(const InventoryFilterOptions& f) {
  TProductFilterValues v;
  const auto entry = [](const QString& text) { return TFilterEntry{text.toStdString(), true}; };
  v.Categoria = entry(f.Edit_Categorias);
  v.Proveedor = entry(f.Edit_Proveedor);
  v.SubCategoria = entry(f.Edit_SubCategoria);
  v.Modelo = entry(f.Edit_Modelo);
  v.Marca = entry(f.Edit_Marca);
  v.Unidad = entry(f.Edit_Unidad);
  v.Vendedor = entry(f.Edit_Vendedor);
  v.MonedaShown = Settings().ManageMonedas;
  v.EnabledMoneda = f.EnabledMoneda;
  v.MonedaCode = f.MonedaCode;
  v.ActiveIndexFilter = 4;  // the launcher ranges the labels itself
  return v;
}

namespace {

// The product labels and customer labels of one job.
class TLabels {
 public:
  // An instance lasts for a single row. It keeps a reference to the job's TLabelRun, so counters,
  // the lot list and the saved record carry over to the instance that fills the next row.
  explicit TLabels(TPrintJob& job) : job_(job), run_(LabelRun(job)), data_(job.Data()) {}

  bool NextRow();

 private:
  // The master table whose records the slots copy; the table walked (the
  // purchase document's lines for labels by document, else the same).
  TNUXTORTable* Records() const { return job_.TableAjuste; }
  // By document, the walk goes over purchase lines while Records() stays on the product table,
  // which EnterLine moves to each line's product. Otherwise both are the same table.
  TNUXTORTable* Walked() const {
    return ByDocument() && data_ ? &data_->DataModuleTrans.FTI_ITEMSCOMP : job_.TableAjuste;
  }
  bool ByDocument() const {
    return job_.SourceOpePrint == 21 && run_.Products && !run_.Products->EditDocumento.isEmpty();
  }
  // The clamp keeps the row inside the ten slots that Slot and the record copies allow: a setting
  // of 0 gives 1 label per row and 14 gives 10.
  int PerRow() const {
    const int n = job_.NodoLocal ? job_.NodoLocal->DataFile.NEtiquetasLinea : 1;
    return std::clamp(n, 1, 10);
  }
  bool ProductKind() const { return job_.SourceOpePrint == 21; }
  void MoveNext();
  void PrepareProduct();
  bool Test();
  bool OkParametersInventario();
  bool OkParametersClientes();
  bool GetDataEtiquetas();
  bool EvaluaCostos() const;
  bool GetTotalDeEtiquetas();
  void InitSerialesEtiquetas();
  void InitLotesTallasDeProductos();
  void FillProductSlot(RegEtqSeriales& label);
  void EnterLine(bool first);
  void TakeStatistics(RegEtqSeriales& label) const;
  void TakeSerial(RegEtqSeriales& label);
  void FillPurchaseSlot(RegEtqSeriales& label);

  TPrintJob& job_;
  TLabelRun& run_;
  TKelvoDataModules* data_;
};

// The copy counter belongs to one record, so it restarts here. A purchase line or product then has
// its serials and lots loaded before Test sees it; customers need no preparation.
void TLabels::MoveNext() {
  Walked()->Next();
  run_.ActualEtiquetas = 0;
  if (ByDocument()) EnterLine(false);
  else if (ProductKind()) PrepareProduct();
}

// Runs once per product and not once per copy, because FillProductSlot uses up the serial range
// and the lot list as it goes.
void TLabels::PrepareProduct() {
  if (Walked()->Eof()) return;
  InitSerialesEtiquetas();
  InitLotesTallasDeProductos();
}

// Returns true when at least one slot was filled, and a row may mix records. With 3 labels per row
// and 5 copies due, the first call takes copies 1 to 3; the second takes copies 4 and 5 and gives
// its third slot to the next record that passes.
bool TLabels::NextRow() {
  TNUXTORTable* table = Walked();
  // The slots are emptied before any early return, so a call that finds no table cannot leave the
  // previous row's labels on show.
  run_.SlotsFilled = 0;
  for (auto& record : run_.RecordCopy) record.clear();
  run_.RecordCosto.fill(RegEtqSeriales());
  if (!table || !table->Active()) return false;
  if (run_.InitEtiquetas) {
    run_.InitEtiquetas = false;
    run_.ActualEtiquetas = 0;
    if (ByDocument()) {
      // The same key at both ends of the range limits the walk to the lines of the chosen
      // document. The index is set first because the key values have to fit it.
      const nuxtor::TKeyValues key = {Variant(run_.Products->KeyDocumento)};
      table->SetIndexName("FDI_KEYINFO");
      table->SetRange(key, key);
    }
    table->First();
    if (ByDocument()) EnterLine(true);
    else if (ProductKind()) PrepareProduct();
  } else if (!run_.CurrentRecord.empty() && !table->Eof()) {
    // Between rows the variables may overwrite the master table's current record, as the customer
    // balance does when it copies a slot back. The record the last row stopped on is therefore
    // restored before the walk goes on.
    CopyRecordToTable(*Records(), run_.CurrentRecord);
  }
  bool result = false;
  int count = 0;
  while (!table->Eof() && count < PerRow()) {
    // Test runs again for every copy, and for products it also renews NumTotEtiquetas, which
    // decides below when to move on.
    if (!Test()) {
      MoveNext();
      continue;
    }
    result = true;
    ++run_.ActualEtiquetas;
    const uint8_t* buffer = Records()->ActiveBuffer();
    // The raw record is kept for the slot, so that LabelSlotRecord can hand it out after the walk
    // has gone past it.
    if (buffer) run_.RecordCopy[static_cast<std::size_t>(count)].assign(buffer, buffer + Records()->RecordSize());
    RegEtqSeriales& label = run_.RecordCosto[static_cast<std::size_t>(count)];
    if (ByDocument()) FillPurchaseSlot(label);
    else if (ProductKind()) FillProductSlot(label);
    ++count;
    run_.SlotsFilled = count;
    // The counter has already been raised, so a total of 3 moves on after the third label, and a
    // total of 0 still yields one label for a record that passed.
    if (run_.ActualEtiquetas >= run_.NumTotEtiquetas) MoveNext();
  }
  // Remembers where the row ended for the next call; at the end of the table the copy is cleared
  // so that nothing is restored.
  if (!table->Eof() && Records()->ActiveBuffer())
    run_.CurrentRecord.assign(Records()->ActiveBuffer(), Records()->ActiveBuffer() + Records()->RecordSize());
  else run_.CurrentRecord.clear();
  return result;
}

// For products this is more than a check: it loads the costs, statistics and copy count that the
// slot filling reads, so it has to run before a slot is filled.
bool TLabels::Test() {
  if (!ProductKind()) return OkParametersClientes();
  if (!OkParametersInventario()) return false;
  // Labels by document with a unique code chosen: the line's batch must be its.
  if (ByDocument() && !run_.Products->FiltroCodeUnicoAsociado.isEmpty())
    return Q(*Walked(), "FDI_LOTE") == run_.Products->FiltroTallaLoteAsociado;
  return true;
}

void TLabels::TakeStatistics(RegEtqSeriales& label) const {
  label.EtqUndCompradas = run_.Estadistica.UndCompradas;
  label.EtqBsCompras = run_.Estadistica.BsCompras;
  label.EtqUndVendidas = run_.Estadistica.UndVendidas;
  label.EtqBsVendidos = run_.Estadistica.BsVendidos;
}

// The next serial of the product's (or line's) range, while there is one.
void TLabels::TakeSerial(RegEtqSeriales& label) {
  // Relies on the range set by InitSerialesEtiquetas or EnterLine. Each copy consumes one serial;
  // once the range is used up, further copies keep an empty serial.
  if (!data_) return;
  TNUXTORTable& serials = data_->InventarioFiles.FS_SERIALES;
  if (!serials.Active() || serials.Eof()) return;
  label.EtqSerial = Q(serials, "FS_SERIAL");
  label.EtqProveedor = Q(serials, "FS_PROVEEDOR");
  serials.Next();
}

// Entering a purchase line: its serials, its count, its product and the
// prices of its batch.
void TLabels::EnterLine(bool first) {
  TNUXTORTable& line = *Walked();
  if (!first) run_.LocalDateVcto = 0;
  // Zeroed before the early return, so a line without serials does not inherit the count of the
  // line before.
  run_.NSeriales = 0;
  if (line.Eof() || !data_) return;
  TNUXTORTable& serials = data_->InventarioFiles.FS_SERIALES;
  // The serials of a purchase line are found by its serial number together with its operation
  // number, on a different index from the one used for plain products.
  if (B(line, "FDI_USASERIALES") && serials.Active()) {
    const nuxtor::TKeyValues key = {Variant(static_cast<int32_t>(I(line, "FDI_SERIALNUMBER"))),
                                    Variant(static_cast<int32_t>(I(line, "FDI_OPERACION_AUTOINCREMENT")))};
    serials.SetIndexName("FS_KEYLOAD");
    serials.SetRange(key, key);
    serials.First();
    run_.NSeriales = serials.RecordCount();
  }
  // A count typed by the user wins over the line's quantity, which is cut to whole labels: 7.9
  // gives 7. The typed count is read from OriginalEtiquetasCompra because OriginalEtiquetas is
  // overwritten for each line.
  run_.OriginalEtiquetas =
      run_.OriginalEtiquetasCompra != 0 ? run_.OriginalEtiquetasCompra : static_cast<int>(std::trunc(D(line, "FDI_CANTIDAD")));
  const std::string code = S(line, "FDI_CODIGO");
  // Called for its effect on the product table: the tests, the record copy and the FI_ fields read
  // afterwards all come from the product it finds.
  FindProveedorCliente(*Records(), code, {});
  run_.CostosLote = RegUnPrecio();
  // Only products with inventory handling 1 take prices from their batch. The prices were reset
  // just above, so a batch that is not found leaves them at their defaults.
  if (I(*Records(), "FI_MANEJOINVENTARIO") == 1) {
    TNUXTORTable& lots = data_->InventarioFiles.FL_INVLOTES;
    if (lots.Active()) {
      const TTableStateGuard guard(lots);
      lots.Refresh();
      lots.SetIndexName("");
      if (lots.FindKey({Variant(code), Variant(S(line, "FDI_LOTE")),
                        Variant(static_cast<int32_t>(I(line, "FDI_LOTERANDOM")))})) {
        run_.CostosLote.SinImpuesto = lots.FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency();
        run_.CostosLote.MtoImpuesto1 = lots.FieldByName("FL_MONTOIMPUESTO1")->AsCurrency();
        run_.CostosLote.MtoImpuesto2 = lots.FieldByName("FL_MONTOIMPUESTO2")->AsCurrency();
        run_.CostosLote.TotalPrecio = lots.FieldByName("FL_PRECIO")->AsCurrency();
      }
    }
  }
}

// The unique code of a product's batch or size, empty when none.
QString CodigoUnicoDeLote(TKelvoDataModules* data, const std::string& code, const QString& lot) {
  // The first code of the product whose lot or size matches is taken and later ones are ignored.
  // An empty result, also given when unique codes are switched off, makes the callers keep the
  // code they already have.
  if (!data || !Settings().ActiveCodigoUnico) return {};
  TNUXTORTable& codes = data->InventarioFiles.FDB_CODEBAR;
  if (!codes.Active()) return {};
  const TTableStateGuard guard(codes);
  codes.SetIndexName("KEY_PRODUCTO");
  codes.SetRange({Variant(code)}, {Variant(code)});
  for (codes.First(); !codes.Eof(); codes.Next())
    if (Q(codes, "FBARRA_LOTETALLA") == lot) return Q(codes, "FBARRA_CODE");
  return {};
}

// Starts from the product's price levels and the line's own costs, then lets a lot or size replace
// the code and, for handling 1, the prices. It reads what EnterLine and Test left in the run, so
// it depends on both having gone before.
void TLabels::FillPurchaseSlot(RegEtqSeriales& label) {
  TNUXTORTable& line = *Walked();
  const RegCostos& c = run_.CostosProducto;
  label.EtqPrecios = c.Precios;
  // The line's costs are multiplied by its exchange factor. With a factor of 36.5 and an operation
  // cost of 10, CostoActualBs is 365 and CostoActualEx is 10; with a factor of 1, CostoActualEx is
  // not set.
  const double factor = D(line, "FDI_FACTORCAMBIO");
  label.CostoPromedioBs = factor * D(line, "FDI_COSTO");
  label.CostoActualBs = factor * D(line, "FDI_COSTOOPERACION");
  TakeStatistics(label);
  // A line without an average cost shows its current cost in that place.
  if (label.CostoPromedioBs == 0) label.CostoPromedioBs = label.CostoActualBs;
  if (factor != 1) label.CostoActualEx = D(line, "FDI_COSTOOPERACION");
  if (B(line, "FDI_USASERIALES")) TakeSerial(label);
  label.EtqFechaHasta = run_.FechaTopOferta;
  label.EtqDocumento = Q(line, "FDI_DOCUMENTO");
  // Set after TakeSerial on purpose of order: the supplier of the purchase line replaces the one
  // read from the serial.
  label.EtqProveedor = Q(line, "FDI_CLIENTEPROVEEDOR");
  label.EtqCodigoUnico = label.EtqRealCode = Q(line, "FDI_CODIGO");
  label.EtqUsaDepositos = B(line, "FDI_USADEPOSITOS");
  label.EtqUsaDecimales = B(line, "FDI_DECIMALES");
  if (nuxtor::TField* date = line.FindField("FDI_FECHAOPERACION")) label.EtqFechaCompra = date->AsDateTime();
  const int manejo = I(*Records(), "FI_MANEJOINVENTARIO");
  const std::string code = label.EtqRealCode.toStdString();
  // Handling 1 and 2 both carry a lot or size text, but only handling 1 goes on to the expiry date
  // and batch prices below.
  if (manejo == 1 || manejo == 2) {
    label.EtqLoteTalla = Q(line, "FDI_LOTE");
    const QString unique = CodigoUnicoDeLote(data_, code, label.EtqLoteTalla);
    if (!unique.isEmpty()) label.EtqCodigoUnico = unique;
  }
  if (manejo == 1) {
    // The expiry date is looked up once and kept for the other copies of the line; 0 means not
    // known yet, so a batch without a date is looked up again for each copy.
    if (run_.LocalDateVcto == 0 && data_)
      run_.LocalDateVcto = GetFechaVencimientoLote(data_->InventarioFiles.FL_INVLOTES, code,
                                                   label.EtqLoteTalla.toStdString(), 1, I(line, "FDI_LOTERANDOM"));
    label.EtqVencimiento = run_.LocalDateVcto;
    // A batch has one price, so it is repeated in each level. TotalPrecioEx is not touched and
    // still holds the product's value.
    for (RegUnPrecio& level : label.EtqPrecios) {
      level.SinImpuesto = run_.CostosLote.SinImpuesto;
      level.MtoImpuesto1 = run_.CostosLote.MtoImpuesto1;
      level.MtoImpuesto2 = run_.CostosLote.MtoImpuesto2;
      level.TotalPrecio = run_.CostosLote.TotalPrecio;
    }
  }
}

bool TLabels::OkParametersClientes() {
  if (!run_.Customers) return true;
  const CustomerLabelOptions& o = *run_.Customers;
  TNUXTORTable& t = *Records();
  // The bounds apply to the code or to the name, whichever the labels are ordered by.
  if (!InRange(Q(t, o.Orden_Codigo ? "FC_CODIGO" : "FC_DESCRIPCION"), o.EditDesde, o.EditHasta)) return false;
  if (!StatusPasses(B(t, "FC_STATUS"), o.R1, o.R2, o.R3)) return false;
  if (!o.Filter) return true;
  const CustomerFilterOptions& f = *o.Filter;
  if (!CheckOtro(f.EditZonas, Q(t, "FC_ZONA"), true)) return false;
  // The typed seller may match either the customer's seller or the collector; the customer is
  // dropped only when both fail.
  if (!CheckOtro(f.EditVendedor, Q(t, "FC_VENDEDOR"), true) && !CheckOtro(f.EditVendedor, Q(t, "FC_COBRADOR"), true))
    return false;
  if (!f.EditFecha.isEmpty()) {
    nuxtor::TField* birth = t.FindField("FC_FECHANACIMIENTO");
    if (!birth) return false;
    // Without CheckMeses the dates are compared as text, so the typed date has to be written
    // exactly as DateToStr writes it.
    if (!f.CheckMeses) return QString::fromStdString(DateToStr(birth->AsDateTime())) == f.EditFecha;
    const QDate typed = QDate::fromString(f.EditFecha.trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!typed.isValid()) return true;  // a text that is no date leaves the result
    int year = 0, month = 0, day = 0;
    DecodeDate(birth->AsDateTime(), year, month, day);
    // Only the month counts here: a typed 15/03/1980 accepts every customer born in March,
    // whatever the day or year.
    return month == typed.month();
  }
  return true;
}

// The plain field tests come first and the steps that load tables last. GetDataEtiquetas must
// precede GetTotalDeEtiquetas, because an offer writes its prices over the costs just loaded.
bool TLabels::OkParametersInventario() {
  TNUXTORTable& t = *Records();
  const ProductLabelOptions defaults;
  const ProductLabelOptions& o = run_.Products ? *run_.Products : defaults;
  const char* key = o.NIndexP == 2 ? "FI_DESCRIPCION" : o.NIndexP == 4 ? "FI_REFERENCIA" : "FI_CODIGO";
  if (!InRange(Q(t, key), o.EditDesde, o.EditHasta)) return false;
  // Any item type other than 0 restricts the labels to products flagged FI_CODIGOBARRA.
  if (o.TipoDeItem != 0 && !B(t, "FI_CODIGOBARRA")) return false;
  const int clase = I(t, "FI_CLASIFICACION");
  // Classes 0 and 3 share the T1 switch, 1 follows T2 and 2 follows T3; any other class is not
  // held back by these switches.
  if ((clase == 0 || clase == 3) && !o.T1) return false;
  if (clase == 1 && !o.T2) return false;
  if (clase == 2 && !o.T3) return false;
  if (!StatusPasses(B(t, "FI_STATUS"), o.R1, o.R2, o.R3)) return false;
  // The inventory filter is always there (the launcher keeps it open); its
  // tests are the report filter's own.
  TLabelFilterData lookups(data_, o.Filter);
  if (!TProductFilter::PassesAttributes(ProductFilterValues(o.Filter), ProductFacts(t), lookups,
                                        o.Filter.Filter_Deposito.trimmed().toInt()))
    return false;
  if (!GetDataEtiquetas()) return false;
  return GetTotalDeEtiquetas();
}

bool TLabels::GetDataEtiquetas() {
  TNUXTORTable& t = *Records();
  const QString code = Q(t, "FI_CODIGO");
  // The costs are read once per product and reused for its other copies. An empty code always
  // reloads, because SourceCode is also emptied to force a reload and the two would otherwise look
  // equal.
  if (run_.SourceCode != code || code.isEmpty()) {
    run_.SourceCode = code;
    run_.CostosProducto = RegCostos();
    run_.Estadistica = TLabelStatistics();
    if (!data_) return true;
    TNUXTORTable& fixed = data_->SistemaFiles.FX_FIXED;
    if (!fixed.Active()) return true;
    const TTableStateGuard guard(fixed);
    fixed.SetIndexName("");
    if (!fixed.FindKey({Variant(std::string("B")), Variant(code.toStdString())})) return true;
    if (nuxtor::TField* costos = fixed.FindField("FX_COSTOS")) {
      std::vector<uint8_t> bytes = costos->AsBytes();
      if (bytes.size() > kCostosSize) bytes.resize(kCostosSize);
      run_.CostosProducto = CostosFromImage(bytes);
      ReadFixedCostos(run_.CostosProducto);
    }
    // The verdict is held until the statistics are read. SourceCode already names this product, so
    // a return at this point would leave them at zero for later calls.
    const bool passes = EvaluaCostos();
    if (nuxtor::TField* stats = fixed.FindField("FX_ESTADISTICA")) run_.Estadistica = TLabelStatistics::FromRecord(stats->AsBytes());
    return passes;
  }
  return EvaluaCostos();
}

// Choice 0 keeps products exempt from at least one enabled tax, choice 1 those subject to at least
// one, and other values keep all. With both taxes enabled, a product exempt from the first only
// passes either choice. With both taxes disabled, choices 0 and 1 pass nothing.
bool TLabels::EvaluaCostos() const {
  const TKelvoSettings& s = Settings();
  const RegCostos& c = run_.CostosProducto;
  const int radio = run_.Products ? run_.Products->Filter.RadioImpuestos : 2;
  if (radio == 0) return (s.Impuesto1 && c.Excento1) || (s.Impuesto2 && c.Excento2);
  if (radio == 1) return (s.Impuesto1 && !c.Excento1) || (s.Impuesto2 && !c.Excento2);
  return true;
}

// Sets NumTotEtiquetas from the first source that applies: the offer's limited quantity, then the
// typed count or line quantity, then the stock. False means the product gets no labels.
bool TLabels::GetTotalDeEtiquetas() {
  TNUXTORTable& t = *Records();
  const ProductLabelOptions defaults;
  const ProductLabelOptions& o = run_.Products ? *run_.Products : defaults;
  const std::string code = S(t, "FI_CODIGO");
  run_.OfertaCodigoUnico.clear();
  if (!o.EditOferta.isEmpty()) {
    if (!data_) return false;
    TNUXTORTable& offers = data_->InventarioFiles.FII_OFERTAS;
    if (!offers.Active()) return false;
    const TTableStateGuard guard(offers);
    offers.SetIndexName("FO_KEYLOAD");
    // With an offer typed, a product that has no such offer, or whose offer is not visible, is
    // skipped.
    if (!offers.FindKey({Variant(code), Variant(o.EditOferta.toStdString())}) || !B(offers, "FO_VISIBLE")) return false;
    if (Settings().ActiveCodigoUnico) {
      TNUXTORTable& codes = data_->InventarioFiles.FDB_CODEBAR;
      if (codes.Active()) {
        const TTableStateGuard codes_guard(codes);
        codes.SetIndexName("KEY_PRODUCTO");
        codes.SetRange({Variant(code)}, {Variant(code)});
        // The offer's own bar code is the product's first one whose type equals the offer's code;
        // without one the label keeps the product code.
        for (codes.First(); !codes.Eof(); codes.Next())
          if (I(codes, "FBARRA_TIPO") == I(offers, "FO_CODE")) {
            run_.OfertaCodigoUnico = Q(codes, "FBARRA_CODE");
            break;
          }
      }
    }
    // The single offer price goes into each level. Resetting the level first also drops values the
    // offer does not supply, such as TotalPrecioEx.
    for (RegUnPrecio& level : run_.CostosProducto.Precios) {
      level = RegUnPrecio();
      level.SinImpuesto = offers.FieldByName("FO_PRECIODESC")->AsCurrency();
      level.MtoImpuesto1 = offers.FieldByName("FO_MTOIMPUESTO1")->AsCurrency();
      level.MtoImpuesto2 = offers.FieldByName("FO_MTOIMPUESTO2")->AsCurrency();
      level.TotalPrecio = offers.FieldByName("FO_MTOTOTAL")->AsCurrency();
    }
    // The offer's prices stand until the next product is loaded.
    run_.SourceCode.clear();
    const double final_date = D(offers, "FO_FECHAFINAL");
    if (final_date > 0) run_.FechaTopOferta = final_date;
    const double limited = D(offers, "FO_CANTIDADLIMITADA");
    // A limited offer decides the count even when the user typed one: a limit of 25 gives 25
    // labels.
    if (limited > 0) {
      run_.NumTotEtiquetas = static_cast<int>(std::trunc(limited));
      return true;
    }
  }
  if (run_.OriginalEtiquetas > 0) {
    run_.NumTotEtiquetas = run_.OriginalEtiquetas;
    return true;
  }
  const InventoryFilterOptions& f = o.Filter;
  double stock = 0;
  if (data_ && data_->InventarioFiles.FT_INVDEPO.Active()) {
    const int manejo = I(t, "FI_MANEJOINVENTARIO");
    QString place;
    stock = GetTotalDepositos(data_->InventarioFiles.FT_INVDEPO, manejo == 1 || manejo == 2, "FT_EXISTENCIA", place, "",
                              B(t, "FI_DEPOSITOS"), code, f.Filter_Deposito.trimmed().toInt(),
                              f.Edit_Depositos.isEmpty());
  }
  // Stock is cut to whole units, so 12.7 gives 12 labels. Below one the product passes only with
  // CheckExistencias, and NextRow then prints a single label for it.
  run_.NumTotEtiquetas = static_cast<int>(std::trunc(stock));
  return run_.NumTotEtiquetas >= 1 || f.CheckExistencias;
}

void TLabels::InitSerialesEtiquetas() {
  run_.NSeriales = 0;
  run_.FechaTopOferta = 0;
  if (!data_) return;
  TNUXTORTable& serials = data_->InventarioFiles.FS_SERIALES;
  if (!serials.Active()) return;
  // A product without serials drops the range, so the previous product's selection is not left on
  // the table.
  if (!B(*Records(), "FI_SERIALES")) {
    serials.CancelRange();
    return;
  }
  const nuxtor::TKeyValues key = {Variant(static_cast<int32_t>(2)), Variant(S(*Records(), "FI_CODIGO"))};
  serials.SetIndexName("");
  serials.SetRange(key, key);
  serials.First();
  run_.NSeriales = serials.RecordCount();
}

// Builds the list of lots or sizes from which FillProductSlot takes one unit per label. It is
// cleared first, so products with other handling end up with an empty list.
void TLabels::InitLotesTallasDeProductos() {
  run_.ListaLotesTallas.clear();
  TNUXTORTable& t = *Records();
  const int manejo = I(t, "FI_MANEJOINVENTARIO");
  if ((manejo != 1 && manejo != 2) || !data_) return;
  const ProductLabelOptions defaults;
  const ProductLabelOptions& o = run_.Products ? *run_.Products : defaults;
  const std::string code = S(t, "FI_CODIGO");
  if (!o.FiltroCodeUnicoAsociado.isEmpty()) {
    // The count decides the copies; the node carries no batch prices.
    if (GetTotalDeEtiquetas() && run_.NumTotEtiquetas > 0) {
      TRegLotesTallas node;
      node.LoteTalla = o.FiltroTallaLoteAsociado;
      node.Existencia = run_.NumTotEtiquetas;
      node.CodigoUAsignado = o.FiltroCodeUnicoAsociado;
      run_.ListaLotesTallas.push_back(node);
    }
    return;
  }
  TNUXTORTable& stock = data_->InventarioFiles.FT_INVDEPO;
  if (!stock.Active()) return;
  const bool with_empty = o.Filter.CheckExistencias;
  const QString warehouse = o.Filter.Filter_Deposito.trimmed();
  const TTableStateGuard guard(stock);
  stock.Refresh();
  // With a warehouse typed, the range holds just this product in that warehouse. Without one no
  // range is set, and the loop's own code check does the selecting.
  if (!warehouse.isEmpty()) {
    stock.SetIndexName("FT_KEYLOAD");
    const nuxtor::TKeyValues key = {Variant(static_cast<int32_t>(warehouse.toInt())), Variant(code)};
    stock.SetRange(key, key);
  } else {
    stock.SetIndexName("FT_KEYCODIGOLOTE");
  }
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (S(stock, "FT_CODIGOPRODUCTO") != code) continue;
    const double units = D(stock, "FT_EXISTENCIA");
    // Hidden stock records are left out in every case, records without units unless
    // CheckExistencias is set.
    if ((!(units > 0) && !with_empty) || !B(stock, "FT_VISIBLE")) continue;
    TRegLotesTallas node;
    node.LoteTalla = Q(stock, "FT_LOTE");
    node.Existencia = units;
    node.CodigoUAsignado = CodigoUnicoDeLote(data_, code, node.LoteTalla);
    if (manejo == 1) {
      TNUXTORTable& lots = data_->InventarioFiles.FL_INVLOTES;
      if (lots.Active()) {
        const TTableStateGuard lots_guard(lots);
        lots.SetIndexName("");
        if (lots.FindKey({Variant(code), Variant(node.LoteTalla.toStdString()),
                          Variant(static_cast<int32_t>(I(stock, "FT_LOTEAUTOINCREMENT")))})) {
          // Marks that the node has its own prices, dates and costs; without the mark
          // FillProductSlot keeps the product's values.
          node.HasPrecios = true;
          node.Vencimiento = lots.FieldByName("FL_VENCIMIENTO")->AsDateTime();
          node.PreciosLote.SinImpuesto = lots.FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency();
          node.PreciosLote.MtoImpuesto1 = lots.FieldByName("FL_MONTOIMPUESTO1")->AsCurrency();
          node.PreciosLote.MtoImpuesto2 = lots.FieldByName("FL_MONTOIMPUESTO2")->AsCurrency();
          node.PreciosLote.TotalPrecio = lots.FieldByName("FL_PRECIO")->AsCurrency();
          // The batch record supplies a single local cost, used both as the average and as the
          // current one.
          node.LCostoPromedioBs = node.LCostoActualBs = D(lots, "FL_COSTO");
          node.LCostoActualEx = D(lots, "FL_COSTOIMPORTADO");
        }
      }
    }
    run_.ListaLotesTallas.push_back(node);
  }
}

// Fills the slot with the product's own values first and then lets the offer, the lot or the
// chosen unique code replace some of them. Test must have loaded the costs and PrepareProduct the
// lot list.
void TLabels::FillProductSlot(RegEtqSeriales& label) {
  TNUXTORTable& t = *Records();
  const ProductLabelOptions defaults;
  const ProductLabelOptions& o = run_.Products ? *run_.Products : defaults;
  const RegCostos& c = run_.CostosProducto;
  label.EtqPrecios = c.Precios;
  label.CostoPromedioBs = c.CostoPromedioBs.ToDouble();
  label.CostoActualBs = c.CostoActualBs.ToDouble();
  label.CostoActualEx = c.CostoActualEx.ToDouble();
  TakeStatistics(label);
  if (B(t, "FI_SERIALES")) TakeSerial(label);
  label.EtqFechaHasta = run_.FechaTopOferta;
  label.EtqRealCode = Q(t, "FI_CODIGO");
  label.EtqUsaDepositos = B(t, "FI_DEPOSITOS");
  label.EtqUsaDecimales = B(t, "FI_EXISTDECIMAL");
  // For the printed code, the lot's unique code beats the offer's, which in turn beats the product
  // code.
  label.EtqCodigoUnico = run_.OfertaCodigoUnico.isEmpty() ? label.EtqRealCode : run_.OfertaCodigoUnico;
  const int manejo = I(t, "FI_MANEJOINVENTARIO");
  const auto next = std::find_if(run_.ListaLotesTallas.begin(), run_.ListaLotesTallas.end(),
                                 [](const TRegLotesTallas& n) { return n.Existencia > 0; });
  if (manejo == 1 || manejo == 2) {
    // When the lots are used up, the label is still printed with the product's values and no lot.
    if (next == run_.ListaLotesTallas.end()) return;
    // Each label uses one unit of the first lot that has any left. Lots A with 2 and B with 1 give
    // labels A, A, B.
    next->Existencia -= 1;
    label.EtqLoteTalla = next->LoteTalla;
    label.EtqCodigoUnico = next->CodigoUAsignado.isEmpty() ? label.EtqCodigoUnico : next->CodigoUAsignado;
    // A unique-code node without a batch record keeps the product's levels.
    if (manejo == 1 && next->HasPrecios) {
      label.EtqVencimiento = next->Vencimiento;
      for (RegUnPrecio& level : label.EtqPrecios) {
        level.SinImpuesto = next->PreciosLote.SinImpuesto;
        level.MtoImpuesto1 = next->PreciosLote.MtoImpuesto1;
        level.MtoImpuesto2 = next->PreciosLote.MtoImpuesto2;
        level.TotalPrecio = next->PreciosLote.TotalPrecio;
      }
      label.CostoPromedioBs = next->LCostoPromedioBs;
      label.CostoActualBs = next->LCostoActualBs;
      label.CostoActualEx = next->LCostoActualEx;
    }
  } else if (!o.FiltroCodeUnicoAsociado.isEmpty()) {
    // Products without lots or sizes take the chosen unique code directly, over the offer's code
    // as well.
    label.EtqCodigoUnico = o.FiltroCodeUnicoAsociado;
  }
}

// The slot a component shows, or null outside the row.
const RegEtqSeriales* Slot(TPrintJob& job, int a) {
  const TLabelRun& run = LabelRun(job);
  // Slots count from 1. A last row with 2 labels of 3 returns null for slot 3, and the component
  // there is blanked.
  if (a < 1 || a > 10 || a > run.SlotsFilled) return nullptr;
  return &run.RecordCosto[static_cast<std::size_t>(a - 1)];
}

// BuscarProveedor: another slot's known name, else the supplier table's.
QString BuscarProveedor(TPrintJob& job, int a) {
  TLabelRun& run = LabelRun(job);
  // The index is not checked here, so the caller must first have validated the slot with Slot.
  RegEtqSeriales& label = run.RecordCosto[static_cast<std::size_t>(a - 1)];
  if (label.EtqProveedor.isEmpty()) return {};
  if (!label.EtqNameProveedor.isEmpty()) return label.EtqNameProveedor;
  // Labels in a row often share a supplier, so a name already found in another slot saves the
  // table look-up below, whose result is stored in the slot.
  for (int i = 0; i < run.SlotsFilled; ++i) {
    const RegEtqSeriales& other = run.RecordCosto[static_cast<std::size_t>(i)];
    if (other.EtqProveedor == label.EtqProveedor && !other.EtqNameProveedor.isEmpty()) return other.EtqNameProveedor;
  }
  if (TKelvoDataModules* data = job.Data(); data && data->ProveedoresFiles.FP_PROVEEDOR.Active())
    label.EtqNameProveedor = QString::fromStdString(
        FindProveedorCliente(data->ProveedoresFiles.FP_PROVEEDOR, label.EtqProveedor.toStdString(), "FP_DESCRIPCION"));
  return label.EtqNameProveedor;
}

Currency CalcImpDolares(Currency base, Currency tax_amount, bool percent, Currency rate) {
  // The stored tax amount only tells whether the product pays this tax; its size is not used. As a
  // percentage, a base of 50 at a rate of 16 gives 8 before truncation; otherwise the rate itself
  // is the fixed amount.
  if (!(tax_amount > Currency())) return Currency();
  if (!percent) return rate;
  const Currency value = Currency::MulDiv(base, rate, Currency::FromInteger(100));
  return TruncDecimalAllow(true, value, Settings().DecimalAllowMto, true);
}

}  // namespace

TLabelStatistics TLabelStatistics::FromRecord(const std::vector<uint8_t>& record) {
  TLabelStatistics s;
  // Reads a double at a byte offset. A record too short to hold all eight bytes, or a value that
  // is infinite or not a number, counts as 0, so offset 2696 needs at least 2704 bytes.
  const auto at = [&](std::size_t offset) {
    double value = 0;
    if (record.size() >= offset + sizeof(double)) std::memcpy(&value, record.data() + offset, sizeof(double));
    return std::isfinite(value) ? value : 0.0;
  };
  s.UndCompradas = at(2696);
  s.BsCompras = at(2704);
  s.UndVendidas = at(2712);
  // The sales amount is a difference of two stored values; if the record ends before the second,
  // the first stands alone.
  s.BsVendidos = at(2720) - at(2736);
  return s;
}

TLabelRun& LabelRun(TPrintJob& job) { return job.Extension<TLabelRun>(); }

void SetProductLabels(TPrintJob& job, ProductLabelOptions options) {
  TLabelRun& run = LabelRun(job);
  // Negative counts become 0, which leaves the number of copies to the offer, purchase line or
  // stock. The typed count is stored three times because the walk overwrites the other two.
  run.NumTotEtiquetas = run.OriginalEtiquetas = run.OriginalEtiquetasCompra = std::max(0, options.Cantidad);
  run.Products = std::move(options);
}

void SetCustomerLabels(TPrintJob& job, CustomerLabelOptions options) {
  TLabelRun& run = LabelRun(job);
  // Nothing in the walk recalculates this for customers, so each one gets the same number of
  // labels.
  run.NumTotEtiquetas = std::max(0, options.Cantidad);
  run.Customers = std::move(options);
}

// A walk that cannot be read fails the job: ending the band there would
// print a short run of labels as if the range were done.
bool GetProximaEtiqueta(TPrintJob& job) { return TLabels(job).NextRow(); }

// Makes the next row start again from the first record. The options and the typed count stay, so
// the same labels can be walked a second time.
void ResetLabelPass(TPrintJob& job) {
  TLabelRun& run = LabelRun(job);
  run.InitEtiquetas = true;
  run.ActualEtiquetas = 0;
  run.SlotsFilled = 0;
  run.CurrentRecord.clear();
}

const std::vector<uint8_t>* LabelSlotRecord(TPrintJob& job, int slot) {
  // Looks for the run without asking for a new one, so a job with no label run gives null.
  const TLabelRun* run = job.FindExtension<TLabelRun>();
  if (!run || slot < 1 || slot > run->SlotsFilled) return nullptr;
  const std::vector<uint8_t>& record = run->RecordCopy[static_cast<std::size_t>(slot - 1)];
  return record.empty() ? nullptr : &record;
}

// Part 0 is the price without tax, 1 the price with tax and any other value the tax alone. In
// national currency, a base of 100 with an enabled tax of 16 gives 100, 116 and 16. Taxes disabled
// in the settings are left out, and a level outside the range gives zero.
Currency GetThePrecio(const RegEtqSeriales& label, int level, int part, bool always_moneda_nacional) {
  if (level < 1 || level > kPriceLevels) return Currency();
  const RegUnPrecio& p = label.EtqPrecios[static_cast<std::size_t>(level - 1)];
  const TKelvoSettings& s = Settings();
  Currency base, tax;
  if (always_moneda_nacional) {
    base = p.SinImpuesto;
    if (s.Impuesto1) tax += p.MtoImpuesto1;
    if (s.Impuesto2) tax += p.MtoImpuesto2;
  } else {
    // The stored tax amounts belong to the national price, so here the tax is worked out again
    // from the foreign base.
    base = p.TotalPrecioEx;
    if (s.Impuesto1) tax += CalcImpDolares(base, p.MtoImpuesto1, s.PorcentImpuesto1, s.MtoIva1);
    if (s.Impuesto2) tax += CalcImpDolares(base, p.MtoImpuesto2, s.PorcentImpuesto2, s.MtoIva2);
  }
  return part == 0 ? base : part == 1 ? base + tax : tax;
}

void AssignVariablesOperacionesEtiquetas(TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
  try {
    // The first Hint number selects the slot, the second the warehouse for variable 24. Both start
    // at 1 before the Hint is read.
    int a = 1, b = 1;
    LabelHintNumbers(component.Hint, a, b);
    const RegEtqSeriales* label = Slot(job, a);
    if (!label) {
      BlankComponent(component);
      return;
    }
    TValueBinder binder(job);
    const TLabelRun& run = LabelRun(job);
    const auto text = [&](const QString& value) {
      if (call.EsBarra) binder.ElaborarCodigoBarra(component, value);
      else binder.ReviewBarCode(component, value);
    };
    const auto date = [&](TDateTime value) {
      text(value > 0 ? QString::fromStdString(DateToStr(value)) : QString());
    };
    const auto amount = [&](Currency value) { binder.ReviewMontoLetras(component, value, true, false, u' ', false); };
    const bool nacional = job.NodoLocal && job.NodoLocal->DataFile.AlwaysMonedaNacional;
    const int index = call.Index;
    if (index >= 1 && index <= 12) {
      // Odd variables are the price without tax and even ones with tax, two per level: 5 is level
      // 3 without tax and 6 is level 3 with it.
      amount(GetThePrecio(*label, (index + 1) / 2, index % 2 == 1 ? 0 : 1, nacional));
      return;
    }
    if (index >= 30 && index <= 35) {
      // Variables 30 to 35 are the tax alone of levels 1 to 6, so 32 is level 3.
      amount(GetThePrecio(*label, index - 29, 2, nacional));
      return;
    }
    switch (index) {
      case 0: text(label->EtqDocumento); break;
      case 13: text(run.Products ? run.Products->EditOferta : QString()); break;
      case 14: date(label->EtqFechaHasta); break;
      case 15: text(label->EtqLoteTalla); break;
      case 16: date(label->EtqVencimiento); break;
      case 17: {
        const QString typed = run.Products ? run.Products->EditSeriales : QString();
        // A serial text typed in the launcher is printed on every label in place of the serial
        // from the table.
        text(typed.isEmpty() ? label->EtqSerial : typed);
        break;
      }
      case 18: text(label->EtqProveedor); break;
      case 19: text(BuscarProveedor(job, a)); break;
      case 20: amount(Currency::FromDouble(label->CostoActualBs)); break;
      case 21: amount(Currency::FromDouble(label->CostoPromedioBs)); break;
      case 22: amount(Currency::FromDouble(label->CostoActualEx)); break;
      case 23: text(label->EtqCodigoUnico); break;
      case 24: {
        const QString filter = run.Products ? run.Products->Filter.Filter_Deposito.trimmed() : QString();
        // The warehouse typed in the filter wins over the one in the Hint.
        const int warehouse = filter.isEmpty() ? b : filter.toInt();
        double stock = 0;
        TKelvoDataModules* data = job.Data();
        if (data && data->InventarioFiles.FT_INVDEPO.Active()) {
          QString place;
          stock = GetTotalDepositos(data->InventarioFiles.FT_INVDEPO, false, "FT_EXISTENCIA", place, "",
                                    label->EtqUsaDepositos, label->EtqRealCode.toStdString(), warehouse, warehouse == 0);
        }
        binder.ReviewMontoLetras(component, Currency::FromDouble(stock), label->EtqUsaDecimales, true, u' ', false);
        break;
      }
      case 25: amount(Currency::FromDouble(label->EtqUndCompradas)); break;
      case 26: amount(Currency::FromDouble(label->EtqBsCompras)); break;
      case 27: amount(Currency::FromDouble(label->EtqUndVendidas)); break;
      case 28: amount(Currency::FromDouble(label->EtqBsVendidos)); break;
      case 29: date(label->EtqFechaCompra); break;
      default: break;
    }
  } catch (const std::exception&) {
    // The component keeps what it had.
  }
}

void AssignVariablesOperacionesEtqCliente(TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
  try {
    // The index goes straight into the six-entry selection table below, so other values must leave
    // here.
    if (call.Index < 0 || call.Index > 5) return;
    int a = 1, b = 1;
    LabelHintNumbers(component.Hint, a, b);
    const std::vector<uint8_t>* record = a >= 1 && a <= 10 ? LabelSlotRecord(job, a) : nullptr;
    TNUXTORTable* customers = job.TableAjuste;
    if (!record || !customers || !customers->Active()) {
      BlankComponent(component);
      return;
    }
    // The slot of the Hint, like every label variable.
    CopyRecordToTable(*customers, *record);
    const std::string code = S(*customers, "FC_CODIGO");
    static constexpr int selection[] = {1, 1, 0, 0, 2, 2};
    // Consecutive variables form pairs sharing a selection, and the remainder picks the member of
    // the pair: variable 3 asks for selection 0 with 1, variable 4 for selection 2 with 0.
    const double balance = TDocumentAmounts(job).GetSaldoCuenta(code, 1, selection[call.Index], call.Index % 2);
    TValueBinder(job).ReviewMontoLetras(component, Currency::FromDouble(balance), true, true, u' ', false);
  } catch (const std::exception&) {
    // The component keeps what it had.
  }
}

// Sets up customer labels without a launcher, one label for each customer walked. The kind is set
// to 22 so that the walk uses the customer tests.
void PrepararEtiquetasRegistro(TPrintJob& job, const QString& customer) {
  job.SourceOpePrint = 22;
  job.FromFileUpdate = true;
  job.OutFiltro = customer;
  TLabelRun& run = LabelRun(job);
  run.Customers.reset();  // no launcher: every customer of the range passes
  run.NumTotEtiquetas = 1;
}

// Kind 21 is the value the walk tests for products, and 22 the one PrepararEtiquetasRegistro sets
// for customers.
void RegisterLabelVariables() {
  TVariableRegistry& registry = TVariableRegistry::Shared();
  registry.Register(21, TVariableRoutines{AssignVariablesOperacionesEtiquetas, {}, {}});
  registry.Register(22, TVariableRoutines{AssignVariablesOperacionesEtqCliente, {}, {}});
}
