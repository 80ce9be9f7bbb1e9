/*
 * Turns customers into billing documents, either by computing them or by reading them back from
 * the preliminary tables. Run collects the customer codes, has a TBatchLineBuilder work out the
 * lines of each, and gives the result to ApplyDocument; PostPreliminary feeds stored lines to the
 * same builder and the same ApplyDocument. ApplyDocument builds one posting per customer and
 * writes to the real tables, or to the preliminary ones when settings_.Preliminary is set. A
 * failure is noted in the outcome for that customer and the loop goes on, so one bad document does
 * not stop the others.
 */
#include "documents/batch/batch_run.h"

#include <optional>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/document_kinds.h"
#include "core/document_records.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/tax_rates.h"
#include "documents/batch/batch_tables.h"
#include "documents/batch/charge_lines.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// What a document's header takes of its customer, read before the posting
// moves the customer table.
struct TBatchCustomerData {
  TBatchCustomer Batch;
  std::string Descripcion, Zona, Rif, Nit, Telefono, Vendedor, Cobrador;
  int32_t PrecioDefecto = 0;
};

// Any value other than 1 or 2 is treated as an invoice. Only invoices start as processed;
// quotations and orders start in transit. Invoices also take their formats from _VentasLote while
// their stored type is _Ventas.
TBatchKind BatchKindOf(int documento) {
  switch (documento) {
    case 1: return {_Presupuestos, "NO_PRESUPUESTO", StatusTransito, _Presupuestos};
    case 2: return {_Pedidos, "NO_PEDIDO", StatusTransito, _Pedidos};
    default: return {_Ventas, "NO_FACTURA", StatusProcesada, _VentasLote};
  }
}

namespace {

// Reads the current row, so the caller must have found the customer first. The result is a copy
// that stays valid when the cursor moves.
TBatchCustomerData CustomerData(TNUXTORTable& c) {
  TBatchCustomerData d;
  d.Batch = BatchCustomerOf(c);
  auto text = [&c](const char* field) { return c.FieldByName(field)->AsString(); };
  d.Descripcion = text("FC_DESCRIPCION");
  d.Zona = text("FC_ZONA");
  d.Rif = text("FC_RIF");
  d.Nit = text("FC_NIT");
  d.Telefono = text("FC_TELEFONO");
  d.Vendedor = text("FC_VENDEDOR");
  d.Cobrador = text("FC_COBRADOR");
  d.PrecioDefecto = c.FieldByName("FC_PRECIODEFECTO")->AsInteger();
  return d;
}


}  // namespace

TBatchRun::TBatchRun(TKelvoDataModules& modules, TBatchRunSettings settings)
    : modules_(modules), settings_(std::move(settings)) {}

TBatchRun::~TBatchRun() = default;

// Both ends are included and compared as text; an empty setting does not limit. With Desde "B" and
// Hasta "D", code "D" is in and "D1" is out.
bool TBatchRun::InScope(const std::string& code, const std::string& zona) const {
  if (!settings_.Desde.empty() && code < settings_.Desde) return false;
  if (!settings_.Hasta.empty() && code > settings_.Hasta) return false;
  return settings_.Zona.empty() || zona == settings_.Zona;
}

// Reads holds a raw pointer to the Cortes table. Members are destroyed in reverse order, so Reads
// goes first; keep this order.
struct TBatchRun::TOpenTables {
  std::unique_ptr<TNUXTORTable> Cortes;
  std::unique_ptr<TBatchTables> Reads;
};

// The returned object must live as long as the TBatchTables reference taken from it, which is why
// both callers keep it in a local for the whole run.
std::unique_ptr<TBatchRun::TOpenTables> TBatchRun::OpenTables() {
  auto open = std::make_unique<TOpenTables>();
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  TClientesFiles& cf = modules_.ClientesFiles;
  cf.ClientesOpenFiles(false);
  modules_.BancosFiles.MonedasOpenFiles();
  const TKelvoSettings& s = Settings();
  // This table is optional: without its file, t.Cortes is null.
  if (FileExists(s.DATABASEPATH + s.DATAPATH + "SUltCorte" + s.EXTDATOS)) {
    open->Cortes = std::make_unique<TNUXTORTable>();
    sf.Openfiles(*open->Cortes, "SUltCorte" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
  }
  TBatchTables::TTables t;
  t.Fixed = &sf.FX_FIXED;
  t.Charges = &cf.FCF_CARGOSFIJO;
  t.Products = &modules_.InventarioFiles.FI_INVENTARIOS;
  t.Agreements = &cf.FCV_CONVENIO;
  t.Sistema = &sf.F_CONFIGINIT;
  t.Receivables = &cf.FCC_CLIENTE;
  t.Persons = &cf.FCA_AUTORIZADO;
  t.Currencies = &modules_.BancosFiles.FM_MONEDAS;
  t.Cortes = open->Cortes.get();
  open->Reads = std::make_unique<TBatchTables>(t);
  return open;
}

// Works in two passes. Codes are gathered first and the customers are processed afterwards,
// because posting moves the customer table and would disturb a scan in progress.
TBatchOutcome TBatchRun::Run() {
  TBatchOutcome outcome;
  const std::unique_ptr<TOpenTables> open = OpenTables();
  TBatchTables& tables = *open->Reads;
  TClientesFiles& cf = modules_.ClientesFiles;

  // The customers in scope, in code order.
  std::vector<std::string> codes;
  TNUXTORTable& customers = cf.FC_CLIENTE;
  {
    posting::TIndexRestore index(customers);
    customers.SetIndexName("");
    customers.Refresh();
    if (!settings_.Desde.empty()) {
      // Starts at the first code not below Desde, which need not exist itself.
      customers.FindNearest({Variant(settings_.Desde)});
    } else {
      customers.First();
    }
    for (; !customers.Eof(); customers.Next()) {
      const std::string code = customers.FieldByName("FC_CODIGO")->AsString();
      // The scan is in code order, so the first code past Hasta ends it.
      if (!settings_.Hasta.empty() && code > settings_.Hasta) break;
      // The limits are tested again here together with the zone, which the index does not cover.
      if (InScope(code, customers.FieldByName("FC_ZONA")->AsString())) codes.push_back(code);
    }
  }
  TBatchLineBuilder builder(tables, settings_.Options, settings_.CutOff, settings_.WorkingDate);
  const int count = static_cast<int>(codes.size());
  for (int n = 0; n < count; ++n) {
    if (Progress) Progress(n, count);
    // Asked only between customers, so a document is never left half done; those already posted
    // stay posted.
    if (CheckCancel && CheckCancel()) {
      outcome.Cancelled = true;
      break;
    }
    std::optional<TBatchCustomerData> data;
    {
      posting::TIndexRestore index(customers);
      customers.SetIndexName("");
      // The row is looked up afresh, so a customer deleted since the first pass leaves data empty
      // and is skipped.
      if (customers.FindKey({Variant(codes[static_cast<size_t>(n)])})) data = CustomerData(customers);
    }
    // Inactive customers are billed only when the settings ask for it.
    if (!data || (!data->Batch.Status && !settings_.Inactivos)) continue;
    try {
      // One builder serves the whole loop; Begin must come first for each customer, then the due
      // test, the currency and the lines.
      builder.Begin(data->Batch);
      if (!builder.IsDueForBilling()) continue;
      builder.ChooseCurrency();
      const bool extra = builder.AddExtraLines();
      const bool charges = builder.AddChargeLines();
      // Both kinds of line are tried before this test, and one of them is enough to make a
      // document.
      if (!extra && !charges) continue;
      // The result is not needed here: ApplyDocument records a failed posting itself. The catch
      // below takes what the builder or the preparation throws.
      ApplyDocument(builder, *data, outcome);
    } catch (const std::exception& error) {
      outcome.Failed.push_back({data->Batch.Codigo, error.what()});
    }
  }
  // Reached after a cancellation too, so the bar ends full in either case.
  if (Progress) Progress(count, count);
  StoreLastRun(outcome);
  return outcome;
}

// Expects the builder to hold the finished lines and currency of this customer. Totals come from
// the builder; only the taxable bases and the rates are gathered here.
void TBatchRun::FillHeader(RegEncOperacion& h, TBatchLineBuilder& builder, const TBatchCustomerData& c,
                           Currency advance) const {
  const TBatchTotals& totals = builder.Totals();
  Currency base1, base2;
  TTaxByRate rates1, rates2;
  for (const RegItemsProducto& line : builder.Lines()) {
    const Currency amount = line.PrecioConDescuento * line.Cantidad;
    // A line counts as taxed by its tax amount, not its rate. Of 3 at 10 with a tax amount and 1
    // at 50 without, only the first enters the base, which is 30.
    const bool in1 = line.MontoImpuesto1 != Currency(), in2 = line.MontoImpuesto2 != Currency();
    if (in1) base1 += amount;
    if (in2) base2 += amount;
    rates1.Add(in1, line.IVA1PORCENT, line.IVA1, line.MontoImpuesto1, line.Cantidad, amount);
    rates2.Add(in2, line.IVA2PORCENT, line.IVA2, line.MontoImpuesto2, line.Cantidad, amount);
  }
  const TBatchKind kind = BatchKindOf(settings_.Options.Documento);
  h.Tipo_Documento = kind.Tipo;
  h.NameDocumento = kind.Contador;
  h.NumeroDocumento = "PENDIENTE";
  h.StatusOp = kind.Status;
  h.Dep_Source = settings_.Deposito;
  h.MonedaOp = builder.RealMonedaVenta();
  h.Total_MonedaPago = builder.RealMonedaVenta();
  h.Responsable = c.Batch.Codigo;
  h.ZonaVenta = c.Zona;
  h.Total_FactorCambio = Currency::FromDouble(builder.RealFactorCambio());
  h.Total_Excento = c.Batch.Exento;
  h.Total_VentaBruta = totals.MtoBrutoCliente;
  // Series number invoices only.
  if (kind.Status == StatusProcesada) h.Total_Serie = settings_.Serie;
  h.Clasificacion = settings_.Clasificacion;
  h.DescripClasify = settings_.DescripClasify;
  // The advance is entered as a payment in the first slot, and only when there is one to apply.
  if (advance > Currency() && kind.Tipo == _Ventas) {
    RegFormadePago& payment = h.Total_RegistroCancelado[0];
    payment.TipoPago = 6;
    payment.Detalle = "Aplicación de Pago adelantado";
    payment.MontoPago = advance;
  }
  h.Total_Bruto = totals.MtoBrutoCliente;
  h.Total_BaseImponible = base1;
  h.Total_BaseImponibleImp2 = base2;
  h.Total_Imp1Moneda = totals.MtoImpuesto1Clie;
  h.Total_Imp2Moneda = totals.MtoImpuesto2Clie;
  h.Total_Imp1Porcent = DocumentTaxRate(rates1.Tasa(), totals.MtoImpuesto1Clie, base1);
  h.Total_Imp2Porcent = DocumentTaxRate(rates2.Tasa(), totals.MtoImpuesto2Clie, base2);
  h.Total_Neto = totals.MtoNetoCliente;
  // A net of 500 with an advance of 120 leaves a balance of 380.
  h.Total_SaldoOperacion = totals.MtoNetoCliente - advance;
  h.Total_CostoDeVenta = totals.MtoCostoVenta;
  h.Total_RecordContado = true;
  h.TotalF_Emision = settings_.WorkingDate;
  // The due date counts from the working date, not from the cut-off date: 30 days after 1 March is
  // 31 March.
  h.TotalF_Vencimiento = settings_.WorkingDate + settings_.DiasVencimiento;
  h.Total_DiasVcto = settings_.DiasVencimiento;
  h.Total_VendedorActivo = c.Vendedor;
  h.Total_CobradorActivo = c.Cobrador;
  h.Total_ZonaActiva = c.Zona;
  h.Total_RifCliente = c.Rif;
  h.Total_NitCliente = c.Nit;
  h.Total_PersonaContacto = c.Descripcion;
  h.Total_TelefonoContacto = c.Telefono;
  // Stops at the shorter of the two lists, so surplus comment lines in the settings are dropped.
  for (size_t i = 0; i < settings_.Detalle.size() && i < h.Total_DetalleComentario.size(); ++i)
    h.Total_DetalleComentario[i] = settings_.Detalle[i];
}

// Posts one document and reports it in the outcome. The optional mark runs as a last step of the
// posting, and marked is the table it writes. False means the failure is already recorded in
// Failed, so callers must not add it again.
bool TBatchRun::ApplyDocument(TBatchLineBuilder& builder, const TBatchCustomerData& data, TBatchOutcome& outcome,
                              const std::function<void(PostingRun&)>& mark, TNUXTORTable* marked) {
  const TBatchCustomer& customer = data.Batch;
  // MakePosting lets a caller supply its own PostingRun; without it the standard one is used.
  std::unique_ptr<PostingRun> run = MakePosting ? MakePosting(modules_) : std::make_unique<PostingRun>(modules_);
  TBatchPreliminary* preliminary = settings_.Preliminary;
  run->TipoOperacion = BatchKindOf(settings_.Options.Documento).Tipo;
  // A preliminary document must not use up a number of the real series.
  run->AumentaCorrelativo = preliminary == nullptr;
  // Advances are applied to invoices only.
  const Currency advance = settings_.Options.Documento == 0 ? builder.Advances() : Currency();
  FillHeader(run->EncabezadoOperacion, builder, data, advance);
  // The builder keeps the newest line first, as the list shows them.
  for (const RegItemsProducto& line : builder.Lines())
    run->ListUpdate.push_back({line.DetalleDescr, std::make_shared<RegItemsProducto>(line)});
  run->ListUpdate.push_back({"", nullptr});
  run->ExtraTablesToWrite = {&modules_.SistemaFiles.FX_FIXED, &modules_.ClientesFiles.FCF_CARGOSFIJO};
  if (preliminary != nullptr) {
    // The work tables lie in the data database: no header without its lines.
    run->ActivarPreliminar = 1;
    run->PreliminarLote = true;
    run->LocalTransFile = &preliminary->Headers();
    run->LocalDetalleFile = &preliminary->Lines();
    // Replaces the list set above: a preliminary writes its own two tables and leaves the
    // customers' fixed records and charges alone.
    run->ExtraTablesToWrite = {run->LocalTransFile, run->LocalDetalleFile};
  }
  // A working copy, captured by reference in the step below. It reaches outcome.Lote only after a
  // successful posting, so when the first document fails the next one draws a number again.
  std::string lote = outcome.Lote;
  run->BeforeSteps.push_back([&](PostingRun& r) {
    // Drawn with the run's first document: a failure gives it back.
    if (lote.empty()) r.IncrementaNumeroOperacion(false, "NO_FACTURALOTE", lote, true);
    // Set inside the step because the batch number may not exist until the line above has drawn
    // it.
    r.EncabezadoOperacion.Total_NumeroFactLote = lote;
    r.EncabezadoOperacion.Total_OrdenCompra = settings_.Caption + " : " + lote;
  });
  if (mark) {
    run->AfterSteps.push_back(mark);
    // The marked table joins the posting's tables, so that the mark and the document are written
    // together.
    run->ExtraTablesToWrite.push_back(marked);
  }
  // Billing dates move only on a real posting. If the options were shown, ActualizarFechas
  // decides; if they were not, the dates always move.
  const bool fechas = preliminary == nullptr && (!settings_.Options.Shown || settings_.Options.ActualizarFechas);
  if (fechas)
    run->AfterSteps.push_back([&builder](PostingRun&) {
      builder.AdvanceBillingDate();
      builder.CountInstalments();
    });
  // Comes after the header, the lines and the tables have been set.
  run->DeriveSwitches();
  try {
    run->Run();
  } catch (const std::exception& error) {
    outcome.Failed.push_back({customer.Codigo, error.what()});
    return false;
  }
  // A posting can also end without an exception and still not have updated, so this flag has to be
  // tested as well.
  if (!run->OkUpdate) {
    outcome.Failed.push_back({customer.Codigo, "El documento no fue actualizado."});
    return false;
  }
  // From here on the document is written; counters and totals therefore cover successful documents
  // only.
  outcome.Lote = lote;
  ++outcome.Documents;
  // Total adds gross amounts, while the review row below carries the net.
  outcome.Total += builder.Totals().MtoBrutoCliente;
  if (preliminary == nullptr) {
    // Read back from the header after the run, since FillHeader had put only a placeholder there.
    const std::string number = run->EncabezadoOperacion.NumeroDocumento.str();
    outcome.Numbers.push_back(number);
    if (settings_.Imprimir && PrintDocument) {
      bool printed = false;
      // The document is already posted, so a printing error must not turn it into a failure. An
      // exception leaves printed false and the number goes to Unprinted.
      try {
        printed = PrintDocument(number);
      } catch (const std::exception&) {
      }
      if (!printed) outcome.Unprinted.push_back(number);
    }
    return true;
  }
  // UpdateRegistroPreliminar.
  TRegFactLote row;
  row.Codigo = customer.Codigo;
  row.Descripcion = data.Descripcion;
  row.Items = static_cast<int>(builder.Lines().size());
  row.UltMonto = builder.UltFacturacion();
  row.Adelantos = advance;
  row.EsExento = customer.Exento;
  row.MontoNeto = builder.Totals().MtoNetoCliente;
  row.FactorCambio = builder.RealFactorCambio();
  row.EsImportado = builder.EsImportadoLote();
  row.MonedaCliente = customer.Moneda;
  row.AutoIncrem = data.PrecioDefecto;
  outcome.Review.push_back(std::move(row));
  // The review row mirrors what TBatchPreliminary::Load would rebuild from the stored tables.
  return true;
}

namespace {

// InsertItemsFromFile: the current line of SDetalleLote, of `product`.
RegItemsProducto StoredLine(TNUXTORTable& d, const TBatchProduct& product) {
  auto money = [&d](const char* field) { return d.FieldByName(field)->AsCurrency(); };
  RegItemsProducto line;
  // Amounts, prices and taxes come from the stored row, so the review's figures are what gets
  // posted; category, serial, warehouse and commission settings come from the product as it is
  // now.
  line.Code = product.Codigo;
  line.RealCode = product.Codigo;
  line.CategoriaProducto = product.Categoria;
  const std::string memo = d.FieldByName("FDI_MEMODETALLE")->AsString();
  line.Descripcion = memo;
  line.DetalleDescr = memo;
  line.DetalleMemo[0] = memo;
  line.CostoReal = money("FDI_COSTO");
  line.CostoPrecio = money("FDI_COSTO");
  line.Cantidad = money("FDI_CANTIDAD");
  line._Decimal = product.ExistDecimal;
  line._SourceItem = product.ManejoInventario;
  line.UsaSeriales = product.Seriales;
  line.UsaDepositos = product.Depositos;
  line.TipoProducto = product.Clasificacion;
  line.RandomPosTran = d.FieldByName("FDI_SERIALNUMBER")->AsInteger();
  // The stored serial number doubles as the mark of an instalment: above zero means the line is
  // one.
  line.EsCuota = line.RandomPosTran > 0;
  line.DepositoUpdateS = d.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger();
  line.IVA1 = money("FDI_IMPUESTO1");
  line.IVA1PORCENT = d.FieldByName("FDI_PORCENTIMPUESTO1")->AsBoolean();
  line.MontoImpuesto1 = money("FDI_MONTOIMPUESTO1");
  line.IVA2 = money("FDI_IMPUESTO2");
  line.IVA2PORCENT = d.FieldByName("FDI_PORCENTIMPUESTO2")->AsBoolean();
  line.MontoImpuesto2 = money("FDI_MONTOIMPUESTO2");
  line.DescuentoParcial = money("FDI_PORCENTDESCPARCIAL");
  line.DescuentoParcialMonto = money("FDI_DESCUENTOPARCIAL");
  line.PrecioSinDescuento = money("FDI_PRECIOSINDESCUENTO");
  line.PrecioConDescuento = money("FDI_PRECIOCONDESCUENTO");
  line.PrecioDeVenta = money("FDI_PRECIODEVENTA");
  line.RealCostoEnVentas = money("FDI_COSTODEVENTAS");
  line.RoundDesctParcial = d.FieldByName("FDI_ROUNDDESCTPARCIAL")->AsInteger();
  line.PriceForComision = d.FieldByName("FDI_PRICEFORCOMISION")->AsInteger();
  // An empty or non-numeric person becomes 0.
  line.KeyAutorizado = WholeNumberOf(d.FieldByName("FDI_AUTORIZADO")->AsString()).value_or(0);
  line.Capacity = product.Capacidad;
  line.CantDescarga = Currency::FromInteger(1);
  line.RealUpdateCantidad = Currency::FromInteger(1);
  line.PartesUsanSeriales = product.CompuestoSeriales;
  // Without commission on the product, the line keeps its default commission fields.
  if (product.SujetoAComision) {
    line.Comision_Fija = product.MontoComision;
    line.Comision_FijaP = product.MontoComisionP;
  }
  if (product.VendedorFijoActivo) line.VendedorAsignado = product.VendedorFijo;
  // Both currencies are set to the local one; if the setting is no whole number they keep their
  // defaults.
  if (std::optional<int32_t> local = WholeNumberOf(Settings().CodigoMonedaLocal)) {
    line.MonedaOriginalProd = *local;
    line.MonedaTransaccion = *local;
  }
  return line;
}

}  // namespace

// Posts what the review left in the preliminary tables, which must already be taken. It can be
// repeated: rows marked as posted are passed over, so a second call takes up only those that
// failed or were not reached.
TBatchOutcome TBatchRun::PostPreliminary(TBatchPreliminary& preliminary) {
  TBatchOutcome outcome;
  const std::unique_ptr<TOpenTables> open = OpenTables();
  TBatchTables& tables = *open->Reads;
  TNUXTORTable& h = preliminary.Headers();
  TNUXTORTable& d = preliminary.Lines();
  struct TRow {
    int32_t Id = 0;
    std::string Customer, Lote;
    int32_t Moneda = 0;
    double Factor = 1;
  };
  // The header rows are copied out first, because marking a row moves the same table's cursor.
  std::vector<TRow> rows;
  {
    posting::TIndexRestore index(h);
    h.SetIndexName("");
    for (h.First(); !h.Eof(); h.Next())
      if (!h.FieldByName("FTI_FACTURAUPDATE")->AsBoolean())
        rows.push_back({h.FieldByName("FTI_AUTOINCREMENT")->AsInteger(), h.FieldByName("FTI_RESPONSABLE")->AsString(),
                        h.FieldByName("FTI_FACTURASLOTERANDOM")->AsString(), h.FieldByName("FTI_MONEDA")->AsInteger(),
                        h.FieldByName("FTI_FACTORCAMBIO")->AsFloat()});
  }
  // Marks the row posted, inside the transaction that posts it.
  auto mark = [&h](int32_t id) {
    posting::TIndexRestore index(h);
    h.SetIndexName("");
    // Throwing here makes the surrounding posting fail, so a document is not posted without its
    // mark.
    if (!h.FindKey({Variant(id)})) throw std::runtime_error("El documento preliminar no fue encontrado.");
    posting::WriteRow(h, true, [&] { h.FieldByName("FTI_FACTURAUPDATE")->SetAsBoolean(true); });
  };
  TBatchPreliminary* saved = settings_.Preliminary;
  // With no preliminary set, ApplyDocument takes its real branch: numbers are assigned and dates
  // may advance. The restore object puts the pointer back however this function ends.
  settings_.Preliminary = nullptr;
  struct TRestore {
    TBatchRunSettings& settings;
    TBatchPreliminary* saved;
    ~TRestore() { settings.Preliminary = saved; }
  } restore{settings_, saved};
  TNUXTORTable& customers = modules_.ClientesFiles.FC_CLIENTE;
  TBatchLineBuilder builder(tables, settings_.Options, settings_.CutOff, settings_.WorkingDate);
  const int count = static_cast<int>(rows.size());
  for (int n = 0; n < count; ++n) {
    const TRow& row = rows[static_cast<size_t>(n)];
    if (Progress) Progress(n, count);
    if (CheckCancel && CheckCancel()) {
      outcome.Cancelled = true;
      break;
    }
    try {
      std::optional<TBatchCustomerData> data;
      {
        posting::TIndexRestore index(customers);
        customers.SetIndexName("");
        if (customers.FindKey({Variant(row.Customer)})) data = CustomerData(customers);
      }
      // Caught below and recorded for this customer only.
      if (!data) throw std::runtime_error("El cliente " + row.Customer + " no existe.");
      builder.Begin(data->Batch);
      // Called for the value it prepares. Its answer is ignored on purpose: a stored document is
      // posted whether or not it is due.
      builder.IsDueForBilling();  // UltFacturacion
      // Uses the currency and factor stored with the header instead of choosing them again, so the
      // amounts match the review.
      builder.SetCurrency(row.Moneda, row.Factor);
      {
        posting::TIndexRestore index(d);
        d.SetIndexName("FDI_CLIENTE");
        d.SetRange({Variant(row.Customer)}, {Variant(row.Customer)});
        // Ends the range before ApplyDocument runs.
        posting::TCancelRange range{d};
        for (d.First(); !d.Eof(); d.Next())
          if (std::optional<TBatchProduct> product = tables.Product(d.FieldByName("FDI_CODIGO")->AsString()))
            builder.AddStoredLine(StoredLine(d, *product));
      }
      // No posting runs for such a row, so the mark needs a transaction of its own. Left unmarked,
      // it would keep AllPosted false and the tables would never be emptied.
      if (builder.Lines().empty()) {
        // Nothing to post: the row is done.
        TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&h});
        mark(row.Id);
        transaction.Commit();
        continue;
      }
      // The batch number its run drew.
      if (!row.Lote.empty()) outcome.Lote = row.Lote;
      ApplyDocument(builder, *data, outcome, [&mark, id = row.Id](PostingRun&) { mark(id); }, &h);
    } catch (const std::exception& error) {
      outcome.Failed.push_back({row.Customer, error.what()});
    }
  }
  if (Progress) Progress(count, count);
  // After a failure or a cancellation some rows are still unmarked, and the tables are kept for
  // another attempt.
  if (preliminary.AllPosted()) preliminary.Empty();
  return outcome;
}

// Records the latest run in the first row of the configuration table. Run calls it after a
// cancellation too, with the documents completed so far; PostPreliminary does not call it.
void TBatchRun::StoreLastRun(const TBatchOutcome& outcome) {
  TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
  TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&sistema});
  posting::TIndexRestore index(sistema);
  sistema.SetIndexName("");
  sistema.First();
  posting::WriteRow(sistema, true, [&] {
    // The date kept is the cut-off date, not the working date.
    sistema.FieldByName("FECHA_ULTIMAFACTURA")->SetAsDateTime(settings_.CutOff);
    sistema.FieldByName("MONTO_ULTIMAFACTURA")->SetAsCurrency(outcome.Total);
    sistema.FieldByName("CANTIDAD_ULTIMAFACTURA")->SetAsInteger(outcome.Documents);
  });
  transaction.Commit();
}
