/*
 * Carries the sales totals into a payment window's model and brings the payments entered there
 * back into the paid, change and balance fields. On the classic path, ActivarMontoCanceldo creates
 * or refreshes the held window and reads its paid sum. On the new path, ActivarNuevaFormaPago
 * prepares a temporary window, runs it, and FillFormasPago rebuilds its lines in the classic
 * model. Both paths go through ActualizarVuelto. _CompareNeto remembers the net a payment was read
 * for, and TotalNetoChange compares with it to drop a held window that no longer fits.
 */
#include "documents/sales/payment_handover.h"

#include <cstdlib>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/station_record.h"

namespace {

// Counts bytes, and returns text of n bytes or fewer whole.
std::string Left(const std::string& text, std::size_t n) { return text.size() > n ? text.substr(0, n) : text; }

// Positions count from 1, so 0 must not be passed. A string too short for the position reads as
// off: with "101", positions 1 and 3 are on, 2 and 4 are off.
bool Position(const std::string& switches, std::size_t position) {
  return switches.size() >= position && switches[position - 1] == '1';
}

}  // namespace

// The default hooks capture this and read Modules when they run, so Modules can be set after
// construction. A copy of this object would keep hooks that point at the original. Both references
// must outlive the object.
TPaymentHandover::TPaymentHandover(TTotalVentasCalculator& totals, PaymentSession& session)
    : t_(totals), session_(session) {
  CreateClassic = [this]() -> std::unique_ptr<TKelvoMontoCanceladoForm> {
    if (Modules == nullptr) return nullptr;
    return std::make_unique<TKelvoMontoCanceladoForm>(*Modules, 0);
  };
  CreateNueva = [this]() -> std::unique_ptr<TqzNewPagosForm> {
    if (Modules == nullptr) return nullptr;
    return std::make_unique<TqzNewPagosForm>(*Modules);
  };
  ShowNueva = [](TqzNewPagosForm& window) { window.exec(); };
  // Scans the table row by row. An empty code is refused before the table is opened, and out stays
  // untouched when nothing matches.
  BuscarMoneda = [this](const std::string& code, TMonedaPago& out) {
    if (Modules == nullptr || code.empty()) return false;
    const TKelvoSettings& s = Settings();
    nuxtor::TNUXTORTable table;
    Modules->SistemaFiles.Openfiles(table, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &Modules->SistemaFiles.qzDataBaseI, true);
    bool found = false;
    // Next still runs once after the match, before the condition sees found, so the row's values
    // must be copied inside the body.
    for (table.First(); !table.Eof() && !found; table.Next()) {
      if (table.FieldByName("FM_CODE")->AsString() != code) continue;
      found = true;
      out.Codigo = code;
      out.Descripcion = table.FieldByName("FM_DESCRIPCION")->AsString();
      out.Simbolo = table.FieldByName("FM_SIMBOLO")->AsString();
      out.Factor = table.FieldByName("FM_FACTOR")->AsCurrency();
      out.Tipo = static_cast<uint8_t>(table.FieldByName("FM_TIPO")->AsInteger());
    }
    table.Close();
    return found;
  };
}

void TPaymentHandover::CrearClassic() {
  // Replaces whatever the session held. With no hook, or a hook that returns null, the session is
  // left without a window and callers find Classic() null.
  session_.KelvoMontoCanceladoForm = CreateClassic ? CreateClassic() : nullptr;
  ClassicPaymentModel* m = Classic();
  if (m == nullptr) return;
  const TRegMonedas& r = t_.MonedasReg;
  m->LocalDateEmision = t_.Edit_FEmision;
  m->SourceModuleVisor = SourceVisorModule;
  // The totals-only mode shows the change here even when the totals hide it, while AllowVuelto
  // below follows the totals' field alone.
  m->VueltoVisible = t_.Edit_Vuelto.Visible || SoloVentanaDeTotalizar;
  m->AdelantosVisible = AllowApplyAdelantos;
  m->OtraCuentaVisible = false;
  m->InitStringPrices = Left(r._FormaDePago, 10);
  m->AllowVuelto = t_.Edit_Vuelto.Visible;
  m->EtiquetaProveedor = EtiquetaCliente;
  m->ProveedorCaption = r._NameProveedor;
  m->TotalLabel = TotalLabel;
  m->SourceFactor = r._FactorCambio;
  m->SourceDocument = r._TipoOperacion;
  m->EsImportada = r._Importada;
  m->SimboloMonedaLocal = r._Monedas[0]._Simbolo;
  m->MonedaUno = r._Monedas[0]._Codigo;
  m->DescripMonedaLocal = r._Monedas[0]._Descrip;
  // The second currency slot is read just for an imported document; otherwise the model keeps its
  // own values for these fields.
  if (m->EsImportada) {
    m->InsideCombo = true;
    m->SimboloMonedaExt = r._Monedas[1]._Simbolo;
    m->MonedaDos = r._Monedas[1]._Codigo;
    m->DescripMonedaExt = r._Monedas[1]._Descrip;
    // The programmatic switch runs the click as the clerk's does: the flag
    // set above makes it do nothing else, and is spent, so the clerk's
    // first switch back to the local currency is not swallowed.
    m->GroupMonedaClick(1);
  }
}

// Settings made in CrearClassic last as long as the window; those made here are renewed on each
// call, because the totals may have moved since. With show false the window is prepared and read
// without being displayed.
void TPaymentHandover::ActivarMontoCanceldo(bool show) {
  if (Classic() == nullptr) CrearClassic();
  ClassicPaymentModel* m = Classic();
  if (m == nullptr) return;
  const TRegMonedas& r = t_.MonedasReg;
  const TOpInventario kind = t_.TipoOperacion;
  // A hidden tax field may still hold a value, so visibility decides whether it counts; a hidden
  // one gives zero.
  const bool tax1 = t_.Edit_Impuesto1.Visible, tax2 = t_.Edit_Impuesto2.Visible;
  const Currency impuesto1 = tax1 ? t_.Edit_Impuesto1.Value : Currency();
  const Currency impuesto2 = tax2 ? t_.Edit_Impuesto2.Value : Currency();
  m->AplicarDctoIVA = t_.CheckDescuentoVisible && t_.CheckDescuento;
  m->ViewFinanciamiento = ActivarFinanciamiento;
  m->NoSwithMonedas = kind == _Apartados;
  m->ActivarRetencionIVA = t_.Reg.T_ClienteEspecial && (kind == _Ventas || kind == _DevVentas);
  if (m->ActivarRetencionIVA) {
    m->MtoBaseImponible = tax1 ? t_.Edit_BaseImponible.Value : Currency();
    // The second tax joins the withholding base when ModoIva is above 0: taxes of 16 and 3 give 19
    // then, and 16 otherwise.
    const Currency vat = impuesto1 + (t_.Sistema.ModoIva > 0 ? impuesto2 : Currency());
    m->IvaBaseRetencion = m->IvaBaseOriginal = m->IvaBaseBolivares = vat;
  }
  // An empty code leaves the one already in the model.
  if ((kind == _Ventas || kind == _DevVentas) && !t_.Reg.T_CodeRetencion.empty())
    m->ActiveCodeRetencion = t_.Reg.T_CodeRetencion;
  t_.GetOtrosMontos();
  m->MontoMonedaLocal = r._Monedas[0]._MontoBruto + t_._NetoNacional;
  m->Impuesto1Local = impuesto1;
  m->Impuesto2Local = impuesto2;
  m->ClienteOrigen = t_.Reg.T_KeyCliente;
  m->AutorizadoOrigen = KeyAutorizado;
  if (m->EsImportada) {
    // Multiplying by the factor turns the local part into the document's currency. With
    // _NetoNacional 100, a factor of 0.5 and a foreign gross of 20, the amount is 100 * 0.5 + 20 =
    // 70.
    m->MontoMonedaExt = t_._NetoNacional * r._FactorCambio + r._Monedas[1]._MontoBruto;
    m->Impuesto1Ext = impuesto1 * r._FactorCambio;
    m->Impuesto2Ext = impuesto2 * r._FactorCambio;
  }
  // The values are matched by position, so their order must not change.
  m->DatosEncRetencion = {ActualNumeroDocumento,
                          FormatDateTime("dd/mm/yyyy", t_.Edit_FEmision),
                          FormatDateTime("dd/mm/yyyy", t_.Edit_FVencimiento),
                          t_.Edit_TotalNeto.Text,
                          Settings().TipoPersonaJuridica,
                          t_.GetBaseRetencion().ToPlainString()};
  m->WarningAdelantos = AllowApplyAdelantos && kind == _Ventas;
  // Leaves the model filled but the paid amount, change and balance of the totals as they were.
  if (SoloCrearForma) return;
  if (NoShowCancel) {
    ObligaOperacionContado();
  } else {
    m->InsertaApartadosOperacion(CaptionApartados, 7, t_.Reg.T_VienenApartados);
    m->InsertaApartadosOperacion("Adelantos", 6, t_.Reg.T_VienenGarantias);
    // Without a ShowClassic hook, a call with show true takes the silent branch too.
    if (show && ShowClassic)
      ShowClassic(*session_.KelvoMontoCanceladoForm);
    else
      session_.KelvoMontoCanceladoForm->InicializarMontoCancelado();
    // Fetched again because the code run above can release the session's window, which would leave
    // the earlier pointer dangling.
    m = Classic();
    if (m == nullptr) return;
    m->DisableRetencionIva();
    // The net is recorded along with the paid sum, so TotalNetoChange keeps this window until the
    // net really differs.
    _CompareNeto = t_.Edit_TotalNeto.Value;
    TTotalVentasCalculator::SetValue(t_.Edit_TotalCancelado, m->GetMontoCancelado());
  }
  ActualizarVuelto();
}

// Settles the whole net with one line, without showing a window: a net of 250 gives a line of 250.
// Change and balance are left to the caller, which runs ActualizarVuelto next.
void TPaymentHandover::ObligaOperacionContado() {
  ClassicPaymentModel* m = Classic();
  if (m == nullptr) return;
  auto line = std::make_shared<TRegMontoCancelado>();
  line->OrigenPago = 0;
  line->Tipo = 0;
  line->NamePago = "Cancelación";
  line->Monto = t_.Edit_TotalNeto.Value;
  // The cash amount in its own currency, as every cash line keeps it.
  line->MontoBsViejos = line->Monto;
  line->MontoPorcent = m->GetTotalOperacion(false, 0);
  m->Lines.insert(m->Lines.begin(), line);
  // NodoTotal is a plain pointer and owns nothing; the entry in Lines keeps the node alive.
  m->NodoTotal = line.get();
  m->UpdateStatusCancelado();
  _CompareNeto = t_.Edit_TotalNeto.Value;
  TTotalVentasCalculator::SetValue(t_.Edit_TotalCancelado, m->GetMontoCancelado());
}

// With net 100 and paid 120, the change is 20 and the balance 100 - 120 + 20 = 0, so "Contado".
// With 70 paid, the change is 0 and the balance 30, so "Crédito".
void TPaymentHandover::ActualizarVuelto() {
  const Currency net = t_.Edit_TotalNeto.Value, paid = t_.Edit_TotalCancelado.Value;
  if (t_.DisplayVisor) t_.DisplayVisor(5);
  TTotalVentasCalculator::SetValue(t_.Edit_Vuelto, paid > net ? paid - net : Currency());
  // Reads the change back from its field, so the line above must run first; otherwise an
  // overpayment would be offset by an old change.
  TTotalVentasCalculator::SetValue(t_.Edit_Saldo, net - paid + t_.Edit_Vuelto.Value);
  t_.Edit_Condiciones = t_.Edit_Saldo.Value > Currency() ? "Crédito" : "Contado";
  HasChangeMonto = false;
  HasShowMonto = true;
}

// Fills vat even when the withholding comes out as zero, so the caller can use it in both cases.
Currency TPaymentHandover::GetMontoRetencion(Currency& vat) const {
  const TOpInventario kind = t_.TipoOperacion;
  const bool tax2_counts = t_.Sistema.ModoIva > 0;
  const Currency impuesto2 = t_.Edit_Impuesto2.Visible ? t_.Edit_Impuesto2.Value : Currency();
  vat = (t_.Edit_Impuesto1.Visible ? t_.Edit_Impuesto1.Value : Currency()) + (tax2_counts ? impuesto2 : Currency());
  const Currency base = (t_.Edit_Impuesto1.Visible ? t_.Edit_BaseImponible.Value : Currency()) +
                        (tax2_counts ? t_.BaseImponible2 : Currency());
  const Currency percent = t_.Sistema.PorcentEspecial;
  // The base only serves as a gate here: it must be positive, but the amount is worked out from
  // the tax. A ModoRetencionVenta other than 0 limits withholding to sale returns.
  if (!t_.Reg.T_ClienteEspecial || (kind != _Ventas && kind != _DevVentas) || base <= Currency() ||
      percent <= Currency() || (t_.Sistema.ModoRetencionVenta != 0 && kind != _DevVentas))
    return Currency();
  // A percentage of 75 on a tax of 16 gives 75 * 16 / 100 = 12, then rounded by the totals' own
  // rule.
  return t_.Round(Currency::MulDiv(percent, vat, Currency::FromInteger(100)));
}

std::string TPaymentHandover::GetMonedaOperacion() const {
  const TRegMonedas& r = t_.MonedasReg;
  return r._Importada ? std::to_string(r._Monedas[1]._Codigo) : Settings().CodigoMonedaLocal;
}

// Starts from a fresh record, so nothing survives from an earlier opening. A null window is
// accepted and leaves MontoOperacion as the unconverted net.
void TPaymentHandover::CrearRegistroFPago(TPagosFormRecord& record, const NewPaymentModel* window) {
  const TRegMonedas& r = t_.MonedasReg;
  record = TPagosFormRecord();
  record.OrigenTotal = 0;
  record.CodeTercero = t_.Reg.T_KeyCliente;
  record.MontoOperacion = t_.Edit_TotalNeto.Value;
  record.MonedaOrigenFact = GetMonedaOperacion();
  if (r._Importada) record.MontoMonedaAdicional = t_.Edit_TotalNeto.Value;
  // Advances just for a currency that was found, so the slots have no gap: if the first code is
  // missing, the second currency takes slot 0.
  std::size_t slot = 0;
  for (const std::string& code : {t_.Sistema.UtilizaFactor, t_.Sistema.UtilizaFactor2}) {
    TMonedaPago moneda;
    if (!BuscarMoneda || !BuscarMoneda(code, moneda)) continue;
    record.CodeMonedaPago[slot] = moneda.Codigo;
    record.MonedaCaption[slot] = moneda.Descripcion;
    record.MonedaSimbolo[slot] = moneda.Simbolo;
    record.MonedaFactor[slot] = moneda.Factor;
    record.MonedaTipo[slot] = moneda.Tipo;
    // The document's own rate replaces the table's for the customer's foreign currency, so a
    // document made at 40 is paid at 40 even if the table now says 36. A rate of zero or less is
    // ignored.
    if (code == t_.Reg.T_MonedaCliente && code != Settings().CodigoMonedaLocal && r._Importada &&
        r._FactorCambio > Currency())
      record.MonedaFactor[slot] = r._FactorCambio;
    ++slot;
  }
  record.ActiveExtras = false;
  // Comes last because the conversion receives the record and its currency slots are filled by
  // now.
  if (r._Importada && window != nullptr)
    record.MontoOperacion = window->ConvertirMontoCancelado(false, record, t_.Edit_TotalNeto.Value);
}

void TPaymentHandover::CrearRegistroEstacion(const TqzNewPagosForm& window) {
  const std::string& f = t_.MonedasReg._FormaDePago;
  // The look-ups are enabled when they have rows (the window shows them so).
  const bool bancos = !window.Model().Bancos.Empty, tarjetas = !window.Model().Tarjetas.Empty;
  RegNodoEstacion& e = RegEstacion;
  e.GuardarSaldoDolares = Allow21GuardarSaldo;
  e.AllowGestionCambio = Allow21GestionCambio;
  e.Allow_NoMonetario = true;
  e.AllowVuelto = true;
  e.MaximoVueltoAllow = 0;
  e.AllowCreditos = t_.MonedasReg._AllowCredito;
  // The switches count from the left: cash, cheques, debit, credit. With "1111", banks present and
  // no cards, the first three are on and credit cards stay off.
  e.AllowEfectivoVar = Position(f, 1);
  e.AllowChequesVar = Position(f, 2) && bancos;
  e.AllowTarjetaDebitoVar = Position(f, 3) && bancos;
  e.AllowTarjetaCreditoVar = Position(f, 4) && tarjetas;
  e.VendedorDefecto.clear();
  e.CodeClasificacion = 0;
}

// Turns one line of the new window into a classic line. NamePago is not set here; FillFormasPago
// adds it.
std::shared_ptr<TRegMontoCancelado> TPaymentHandover::BuildNodoPago(const TNodoLocalPago& node,
                                                                    NewPaymentModel& window) const {
  auto line = std::make_shared<TRegMontoCancelado>();
  line->OrigenPago = node.OrigenPago;
  line->PorcentMonto = false;
  line->CodeMonedaItem = node.MonedaPago;
  // Higher origins carry just their origin and currency; amount, bank and detail keep their
  // defaults.
  if (node.OrigenPago > 1) return line;
  line->Monto = node.MontoPago;
  // Text that does not start with a number gives type 0.
  line->Tipo = std::atoi(node.CodePago.c_str());
  line->CodeBanco = Left(node.CodeBanco, 30);
  line->DescripBanco = Left(node.NameBanco, 50);
  std::string detail = node.NoDocumento;
  // The comma goes in when both parts exist: "123" and "Visa" give "123,Visa", while one alone
  // stands without a comma. The joined text is then cut to 50 bytes.
  if (!node.NoDocumento.empty() && !node.DetallePago.empty()) detail += ",";
  line->CodeDetalle = Left(detail + node.DetallePago, 50);
  if (node.OrigenPago == 0) {
    line->MontoBsViejos = node.MontoPago;
    // Type 4 is the withholding line, and for it MontoDivisa holds the base, not a foreign amount.
    if (line->Tipo == 4) {
      line->EsNodoIVA = true;
      line->MontoBaseRet = node.MontoDivisa;
      // A configured classification overwrites the bank code and name set above; 0 keeps them.
      if (t_.Sistema.ClasificacionRetencionClient != 0) {
        const int32_t code = t_.Sistema.ClasificacionRetencionClient;
        line->CodeBanco = Left(std::to_string(code), 30);
        line->DescripBanco = Left(window.GetClasificacioName(std::to_string(code)), 50);
      }
    }
  } else {
    // For this origin MontoBaseRet carries the payment's factor instead of a withholding base, so
    // readers must look at OrigenPago first.
    line->MontoBsViejos = node.MontoDivisa;
    line->MontoBaseRet = node.FactorPago;
  }
  return line;
}

// Rebuilds the classic lines from the new window. If no classic window is held, one is prepared
// silently first, so the lines have somewhere to go.
void TPaymentHandover::FillFormasPago(NewPaymentModel& window) {
  if (Classic() == nullptr) ActivarMontoCanceldo(false);
  ClassicPaymentModel* m = Classic();
  if (m == nullptr) return;
  // Also a window just prepared: its own withholding line would stand beside
  // the one the new window hands over.
  m->ClearMontoCancelado(false);
  if (window.ListEnabled()) {
    for (const TNodoLocalPago& node : window.Lines) {
      auto line = BuildNodoPago(node, window);
      line->NamePago = "Cancelación";
      // Inserting at the front reverses the order: lines A, B, C end up as C, B, A.
      m->Lines.insert(m->Lines.begin(), line);
    }
  }
  m->UpdateStatusCancelado();
  TTotalVentasCalculator::SetValue(t_.Edit_TotalCancelado, m->GetMontoCancelado());
  // Sets the payment condition and the flags from the classic sum. The three figures are then
  // replaced by the window's own conversions, so this call has to come before them.
  ActualizarVuelto();
  TTotalVentasCalculator::SetValue(t_.Edit_TotalCancelado, window.ConvertirMonedaOperacion(0));
  TTotalVentasCalculator::SetValue(t_.Edit_Saldo, window.ConvertirMonedaOperacion(1));
  TTotalVentasCalculator::SetValue(t_.Edit_Vuelto, window.ConvertirMonedaOperacion(2));
}

void TPaymentHandover::FillAdelantosAplicados(const std::string& caption, bool flag, const std::string& currency,
                                              const std::vector<TRegNodoAdelantos>& list) {
  ClassicPaymentModel* m = Classic();
  if (m == nullptr) return;
  for (const TRegNodoAdelantos& entry : list) {
    if (!entry.OkMarcado) continue;
    // The list is emptied just when it is switched on, so advances from a second call are added to
    // those of the first.
    if (!m->DisplayAdelantosEnabled) {
      m->DisplayAdelantos.clear();
      m->DisplayAdelantosEnabled = true;
    }
    // Set again for each ticked entry, so after two calls the caption of the last one with a
    // ticked advance remains.
    m->GroupMonedaTag = 2147483647;
    m->GroupMonedaHint = caption;
    ClassicPaymentModel::TNodoAplicarAdelanto node;
    node.Marcado = true;
    node.NDocumento = entry.Documento;
    node.NFecha = entry.Fecha;
    node.NSaldo = entry.SaldoOperacion;
    node.NDetalle = entry.Descripcion;
    node.NAutoInc = entry.AutoIncrement;
    node.AdelantoMoneda = flag ? currency : Settings().CodigoMonedaLocal;
    m->DisplayAdelantos.push_back(node);
  }
}

// True when the lines share one non-empty source document and come from sales. Sources A1, A1
// pass; A1, A2 do not, and neither does an empty list.
bool TPaymentHandover::EsUnaSolaDevolucion() const {
  if (MasterItems == nullptr || MasterItems->empty()) return false;
  const std::string first = MasterItems->front().DocumentoOrigen.str();
  if (first.empty()) return false;
  for (const RegItemsProducto& item : *MasterItems)
    if (item.OrigenTrans != _Ventas || item.DocumentoOrigen.str() != first) return false;
  return true;
}

// Searches from the last line back: source numbers 5, 0, 8, 0 give 8. Returns 0 when no line has
// one.
int32_t TPaymentHandover::GetAutoDevolucion() const {
  if (MasterItems == nullptr) return 0;
  for (auto it = MasterItems->rbegin(); it != MasterItems->rend(); ++it)
    if (it->AutoIncOrigen > 0) return it->AutoIncOrigen;
  return 0;
}

// Returns true also when the clerk leaves without confirming; accept runs just when OkPagos is
// set.
bool TPaymentHandover::ActivarNuevaFormaPago(const std::function<void()>& accept) {
  std::unique_ptr<TqzNewPagosForm> window = CreateNueva ? CreateNueva() : nullptr;
  if (!window) {
    TWindowRequest request;
    request.ClassName = "TqzNewPagosForm";
    request.Subsystem = 8;
    MessageDlg(WindowNotAvailableText(request), mtInformation, mbOK);
    return false;
  }
  NewPaymentModel& m = window->Model();
  const TOpInventario kind = t_.TipoOperacion;
  m.CodigoMonedaOrigen = GetMonedaOperacion();
  // The window's fields come before its kind buttons are built: the advance
  // buttons depend on them.
  m.ActivarAdelantos = kind == _Ventas;
  // A customer without a positive limit may go over freely; with one, the document's flag decides.
  m.AllowSobregiros = t_.Reg.T_LimiteCredito > Currency() ? t_.MonedasReg._CheckLimiteCredito : true;
  m.ActivarClienteFile = false;
  m.KeyCliente = t_.Reg.T_KeyCliente;
  m.MonedaCliente = t_.Reg.T_MonedaCliente.empty() ? Settings().CodigoMonedaLocal : t_.Reg.T_MonedaCliente;
  m.ClienteEspecialIVA = t_.Reg.T_ClienteEspecial && Position(t_.MonedasReg._FormaDePago, 5);
  m.KeyCodeAutorizado = KeyAutorizado;
  m.LimiteCredito = t_.Reg.T_LimiteCredito;
  m.EsUnaDevolucion = kind == _DevVentas;
  Currency vat;
  // This call fills vat, so it must precede the assignment below.
  m.ExternalMtoRetencion = GetMontoRetencion(vat);
  m.ExternalMontoIVA = vat;
  if (!m.AllowSobregiros) m.SaldoPendiente = t_.GetSaldoCliente(Modules);
  m.InitLookUps();
  window->FormCreate();
  m.BuildPanelBotones("1011");
  // Follows InitLookUps because it tests whether the bank and card look-ups are empty.
  CrearRegistroEstacion(*window);
  TPagosFormRecord record;
  CrearRegistroFPago(record, &m);
  m.InitPanelesPago(false, record, Currency());
  m.LoadFormasPago(t_.Reg.T_VienenApartados);
  if (kind == _Ventas || kind == _DevVentas) {
    // A return against a single sale starts from that sale's payments; a sale, or a return of
    // mixed origin, starts from fresh lines.
    if (kind == _DevVentas && EsUnaSolaDevolucion())
      m.RebuildLasFormasDePago(GetAutoDevolucion());
    else
      m.BuildNodosInicio(m.CodigoMonedaOrigen, 0, t_.Reg.T_ClienteEspecial ? t_.GetMontoIVA() : Currency(),
                         TPorcentajeRetencion(t_.Sistema.PorcentEspecial));
  }
  if (ShowNueva) ShowNueva(*window);
  if (!m.OkPagos) return true;
  m.GetMontoVuelto(LocalNodoVuelto);
  FillFormasPago(m);
  FillAdelantosAplicados(Settings().CodigoMonedaLocal, false, Settings().CodigoMonedaLocal, m.ListaAdelantos);
  FillAdelantosAplicados(m.GetMtoAdelanto(), true, t_.Reg.T_MonedaCliente, m.ListaAdelantoDolar);
  // The window is freed before the acceptance runs, and m refers into it, so m must not be used
  // from here on.
  window.reset();
  if (accept) accept();
  return true;
}

// Drops the held payment when the net moves, along with the financing window. HasChangeMonto then
// stays set until ActualizarVuelto clears it.
void TPaymentHandover::TotalNetoChange() {
  const Currency net = t_.Edit_TotalNeto.Value;
  if (net == _CompareNeto || Classic() == nullptr) return;
  // Never the window that is taking the payment right now.
  if (session_.KelvoMontoCanceladoForm->isVisible()) return;
  _CompareNeto = net;
  session_.KelvoMontoCanceladoForm.reset();
  session_.KelvoMontoFinanciarForm.reset();
  HasChangeMonto = true;
}
