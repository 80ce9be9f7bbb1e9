#include "documents/batch/batch_run.h"

#include <optional>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/document_kinds.h"
#include "core/document_records.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "documents/batch/batch_tables.h"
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

namespace {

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

Currency Percent(Currency tax, Currency base) {
  if (base == Currency()) return Currency();
  return TruncDecimalAllow(true, DivCero(tax, base) * Currency::FromInteger(100), 0, true);
}

}  // namespace

TBatchRun::TBatchRun(TKelvoDataModules& modules, TBatchRunSettings settings)
    : modules_(modules), settings_(std::move(settings)) {}

TBatchRun::~TBatchRun() = default;

bool TBatchRun::InScope(const std::string& code, const std::string& zona) const {
  if (!settings_.Desde.empty() && code < settings_.Desde) return false;
  if (!settings_.Hasta.empty() && code > settings_.Hasta) return false;
  return settings_.Zona.empty() || zona == settings_.Zona;
}

TBatchOutcome TBatchRun::Run() {
  TBatchOutcome outcome;
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  TClientesFiles& cf = modules_.ClientesFiles;
  cf.ClientesOpenFiles(false);
  modules_.BancosFiles.MonedasOpenFiles();
  const TKelvoSettings& s = Settings();
  std::unique_ptr<TNUXTORTable> cortes;
  if (FileExists(s.DATABASEPATH + s.DATAPATH + "SUltCorte" + s.EXTDATOS)) {
    cortes = std::make_unique<TNUXTORTable>();
    sf.Openfiles(*cortes, "SUltCorte" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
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
  t.Cortes = cortes.get();
  TBatchTables tables(t);

  // The customers in scope, in code order.
  std::vector<std::string> codes;
  TNUXTORTable& customers = cf.FC_CLIENTE;
  {
    posting::TIndexRestore index(customers);
    customers.SetIndexName("");
    customers.Refresh();
    if (!settings_.Desde.empty()) {
      customers.FindNearest({Variant(settings_.Desde)});
    } else {
      customers.First();
    }
    for (; !customers.Eof(); customers.Next()) {
      const std::string code = customers.FieldByName("FC_CODIGO")->AsString();
      if (!settings_.Hasta.empty() && code > settings_.Hasta) break;
      if (InScope(code, customers.FieldByName("FC_ZONA")->AsString())) codes.push_back(code);
    }
  }
  TBatchLineBuilder builder(tables, settings_.Options, settings_.CutOff, settings_.WorkingDate);
  const int count = static_cast<int>(codes.size());
  for (int n = 0; n < count; ++n) {
    if (Progress) Progress(n, count);
    if (CheckCancel && CheckCancel()) {
      outcome.Cancelled = true;
      break;
    }
    std::optional<TBatchCustomerData> data;
    {
      posting::TIndexRestore index(customers);
      customers.SetIndexName("");
      if (customers.FindKey({Variant(codes[static_cast<size_t>(n)])})) data = CustomerData(customers);
    }
    if (!data || (!data->Batch.Status && !settings_.Inactivos)) continue;
    try {
      builder.Begin(data->Batch);
      if (!builder.IsDueForBilling()) continue;
      builder.ChooseCurrency();
      const bool extra = builder.AddExtraLines();
      const bool charges = builder.AddChargeLines();
      if (!extra && !charges) continue;
      ApplyDocument(builder, *data, outcome);
    } catch (const std::exception& error) {
      outcome.Failed.push_back({data->Batch.Codigo, error.what()});
    }
  }
  if (Progress) Progress(count, count);
  StoreLastRun(outcome);
  return outcome;
}

void TBatchRun::FillHeader(RegEncOperacion& h, TBatchLineBuilder& builder, const TBatchCustomerData& c,
                           Currency advance) const {
  const TBatchTotals& totals = builder.Totals();
  Currency base1, base2;
  for (const RegItemsProducto& line : builder.Lines()) {
    if (line.MontoImpuesto1 != Currency()) base1 += line.PrecioConDescuento * line.Cantidad;
    if (line.MontoImpuesto2 != Currency()) base2 += line.PrecioConDescuento * line.Cantidad;
  }
  h.Tipo_Documento = _Ventas;
  h.NameDocumento = "NO_FACTURA";
  h.NumeroDocumento = "PENDIENTE";
  h.StatusOp = StatusProcesada;
  h.Dep_Source = settings_.Deposito;
  h.MonedaOp = builder.RealMonedaVenta();
  h.Total_MonedaPago = builder.RealMonedaVenta();
  h.Responsable = c.Batch.Codigo;
  h.ZonaVenta = c.Zona;
  h.Total_FactorCambio = Currency::FromDouble(builder.RealFactorCambio());
  h.Total_Excento = c.Batch.Exento;
  h.Total_VentaBruta = totals.MtoBrutoCliente;
  h.Total_Serie = settings_.Serie;
  if (advance > Currency()) {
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
  h.Total_Imp1Porcent = Percent(totals.MtoImpuesto1Clie, base1);
  h.Total_Imp2Porcent = Percent(totals.MtoImpuesto2Clie, base2);
  h.Total_Neto = totals.MtoNetoCliente;
  h.Total_SaldoOperacion = totals.MtoNetoCliente - advance;
  h.Total_CostoDeVenta = totals.MtoCostoVenta;
  h.Total_RecordContado = true;
  h.TotalF_Emision = settings_.WorkingDate;
  h.TotalF_Vencimiento = settings_.WorkingDate + settings_.DiasVencimiento;
  h.Total_DiasVcto = settings_.DiasVencimiento;
  h.Total_VendedorActivo = c.Vendedor;
  h.Total_CobradorActivo = c.Cobrador;
  h.Total_ZonaActiva = c.Zona;
  h.Total_RifCliente = c.Rif;
  h.Total_NitCliente = c.Nit;
  h.Total_PersonaContacto = c.Descripcion;
  h.Total_TelefonoContacto = c.Telefono;
  for (size_t i = 0; i < settings_.Detalle.size() && i < h.Total_DetalleComentario.size(); ++i)
    h.Total_DetalleComentario[i] = settings_.Detalle[i];
}

bool TBatchRun::ApplyDocument(TBatchLineBuilder& builder, const TBatchCustomerData& data, TBatchOutcome& outcome) {
  const TBatchCustomer& customer = data.Batch;
  std::unique_ptr<PostingRun> run = MakePosting ? MakePosting(modules_) : std::make_unique<PostingRun>(modules_);
  TBatchPreliminary* preliminary = settings_.Preliminary;
  run->TipoOperacion = _Ventas;
  run->AumentaCorrelativo = preliminary == nullptr;
  const Currency advance = builder.Advances();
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
    run->ExtraTablesToWrite = {run->LocalTransFile, run->LocalDetalleFile};
  }
  std::string lote = outcome.Lote;
  run->BeforeSteps.push_back([&](PostingRun& r) {
    // Drawn with the run's first document: a failure gives it back.
    if (lote.empty()) r.IncrementaNumeroOperacion(false, "NO_FACTURALOTE", lote, true);
    r.EncabezadoOperacion.Total_NumeroFactLote = lote;
    r.EncabezadoOperacion.Total_OrdenCompra = settings_.Caption + " : " + lote;
  });
  const bool fechas = preliminary == nullptr && (!settings_.Options.Shown || settings_.Options.ActualizarFechas);
  if (fechas)
    run->AfterSteps.push_back([&builder](PostingRun&) {
      builder.AdvanceBillingDate();
      builder.CountInstalments();
    });
  run->DeriveSwitches();
  try {
    run->Run();
  } catch (const std::exception& error) {
    outcome.Failed.push_back({customer.Codigo, error.what()});
    return false;
  }
  if (!run->OkUpdate) {
    outcome.Failed.push_back({customer.Codigo, "El documento no fue actualizado."});
    return false;
  }
  outcome.Lote = lote;
  ++outcome.Documents;
  outcome.Total += builder.Totals().MtoBrutoCliente;
  if (preliminary == nullptr) {
    outcome.Numbers.push_back(run->EncabezadoOperacion.NumeroDocumento.str());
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
  return true;
}

void TBatchRun::StoreLastRun(const TBatchOutcome& outcome) {
  TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
  TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&sistema});
  posting::TIndexRestore index(sistema);
  sistema.SetIndexName("");
  sistema.First();
  posting::WriteRow(sistema, true, [&] {
    sistema.FieldByName("FECHA_ULTIMAFACTURA")->SetAsDateTime(settings_.CutOff);
    sistema.FieldByName("MONTO_ULTIMAFACTURA")->SetAsCurrency(outcome.Total);
    sistema.FieldByName("CANTIDAD_ULTIMAFACTURA")->SetAsInteger(outcome.Documents);
  });
  transaction.Commit();
}
