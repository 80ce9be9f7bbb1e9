// ClassicPaymentModel: everything the classic payment window "Forma de Pago"
// decides, with no widget. It offers the payment kinds of a document (the
// built-in ones and the company's forms of payment), keeps the payment
// lines and the entry row, checks and accepts a line, keeps the paid amount,
// the change and the payment currency, adds the lines a caller hands in
// (layaway deposits, advances) and the value-added-tax withholding line, and
// turns the lines into the ten stored payment records of a document.
//
// The list. Items are the accepted lines, then the entry row, always last:
// ItemCount() is Lines.size() + 1, and a line's stored slot is its position.
// At most nine lines (a new line is refused when the list holds ten items).
//
// Invariants:
//  1. Every change of the lines ends with UpdateStatusCancelado, so
//     LabelCancelado, LabelVuelto and MontoCancelado always describe them;
//     GetMontoCancelado reads the paid amount from LabelCancelado.
//  2. A refused line leaves the lines and the entry row as they were.
//  3. A line's value is its amount, or for a percentage line its base times
//     the percentage over 100 cut to the amount decimals; the same value is
//     drawn, summed and stored.
//  4. The payment currency changes only while no line other than the
//     value-added-tax withholding line exists, so lines never mix currencies.
//  5. The entry row is hidden, open for a new line (Tag 1), or open over the
//     line being edited (Tag 0, that line's IsModify set).
//
// The model's table components are its own, opened on the company's data
// folder and closed when it is destroyed. Messages go through MessageDlg and
// UsersMessage. Single GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/payments/note_spreader.h"
#include "documents/payments/withholding_vouchers.h"
#include "engine/dataset/nuxtor_table.h"

class TKelvoDataModules;

// The customer pole display of the sales item window (it implements it).
class TPoleDisplay {
 public:
  virtual ~TPoleDisplay() = default;
  // Writes `text` on line 1 or 2 when the display is enabled.
  virtual void OutString(int line, const std::string& text) = 0;
};

// Texts handed to the withholding voucher dialog.
struct TDatosEncRetencion {
  std::string Documento, FechaEmision, FechaVencimiento, TotalNeto, TipoContribuyente, BaseRetencion;
};

// One look-up of the entry row's third column: a private table component,
// the field it is looked up by, the fields a line stores, and the row
// selected in its combo (by its look-up value).
struct TPaymentLookup {
  nuxtor::TNUXTORTable Table;
  std::string LookupField;  // the combo's value
  std::string CodeField;    // stored into CodeBanco
  std::string NameField;    // stored into DescripBanco
  std::vector<std::string> Columns;  // the combo's display columns, "field\twidth"
  bool Empty = true;        // "Archivo sin información"
  std::string Selected;     // look-up value of the selected row

  // Positions the table on the row whose look-up field equals `value`.
  bool Locate(const std::string& value);
  // The stored `field` of the row with look-up value `value` ("" when none).
  std::string FieldOf(const std::string& value, const std::string& field);
  // Selects the table's first row again (a refused typed text); "" when
  // the table is empty.
  std::string SelectFirst();
};

// What the third column of the entry row shows for a kind.
struct TThirdColumn {
  bool BancoVisible = true, BancoEnabled = false;
  bool TarjetasVisible = false, TarjetasEnabled = false;
  bool ClasificacionVisible = false, ClasificacionEnabled = false;
  std::string Caption = "Banco";  // the header's third section
};

// The entry row: the controls' values and its mode.
struct TEntryRow {
  bool Visible = false;
  int32_t Tag = 1;             // 1 a new line, 0 a line being edited
  std::string MontoText;       // as typed: an amount, or a percentage with "%"
  int32_t KindIndex = 0;       // position in Kinds, -1 none
  std::string Detalle;
  TThirdColumn Third;
  bool ChequeEnabled = false;       // "&Cheque"
  bool DetalleGirosEnabled = false;  // "&Detalle Giros"
};

class ClassicPaymentModel {
 public:
  // `modules` must outlive the model; `origen_modulo` 0 sales side, 1
  // purchase side. Opens the look-up tables and prepares their selection.
  ClassicPaymentModel(TKelvoDataModules& modules, uint8_t origen_modulo);
  ~ClassicPaymentModel();
  ClassicPaymentModel(const ClassicPaymentModel&) = delete;
  ClassicPaymentModel& operator=(const ClassicPaymentModel&) = delete;

  // ---- Settings the caller fills before InicializarMontoCancelado.
  const uint8_t OrigenModulo;
  bool FromCompras = false;
  TOpInventario SourceDocument = _Ventas;
  std::string InitStringPrices = "11111000";
  bool AllowVuelto = false;
  bool VueltoVisible = false;
  std::string EtiquetaProveedor, ProveedorCaption, TotalLabel;
  bool EsImportada = false;
  Currency SourceFactor;
  int32_t MonedaUno = 0, MonedaDos = 0;
  std::string SimboloMonedaLocal, SimboloMonedaExt, DescripMonedaLocal, DescripMonedaExt;
  Currency MontoMonedaLocal, Impuesto1Local, Impuesto2Local;
  Currency MontoMonedaExt, Impuesto1Ext, Impuesto2Ext;
  bool AplicarDctoIVA = false;
  bool ActiveImpresionCH = false;
  bool ViewFinanciamiento = false;
  bool NoSwithMonedas = false;
  bool ActivarRetencionIVA = false;
  Currency MtoBaseImponible, IvaBaseRetencion, IvaBaseOriginal, IvaBaseBolivares, PorRetencionIVA;
  std::string ActiveCodeRetencion;  // the automatic other-tax withholdings at preparation
  TDatosEncRetencion DatosEncRetencion;
  std::string ClienteOrigen, AutorizadoOrigen;
  TDateTime LocalDateEmision = 0;
  TPoleDisplay* SourceModuleVisor = nullptr;  // none: no echo
  bool WarningAdelantos = false;              // the automatic advance check after showing

  // ---- Hooks the window fills.
  // The supervisor prompt with its caption; true when a supervisor granted
  // the key. Unset: refused.
  std::function<bool(const std::string& caption)> MasterPassWordTransaction;
  // The cheque printing of a cheque line of `amount`; 2 discards the line.
  // The window sets it; unset (no window) the line is kept unprinted.
  std::function<int(Currency amount)> ImprimirCheque;

  // ---- Kinds (ActivePricesDisponibles).
  std::vector<TNodoTipoPago> Kinds;
  void ActivePricesDisponibles();
  // Behaviour of the kind at `index` (see the kind table); 50 for a
  // currency kind only when `currency_case`.
  int32_t GetActivePago(int32_t index, bool currency_case = false) const;
  // The kind works with banks (`bank_case`) or with cards.
  bool TransaccionManejaCheques(int32_t index, bool bank_case) const;
  // Built-in code of a line's kind / of a kind position; -1 for a table kind.
  static int32_t ReverseIndex(const TRegMontoCancelado& line);
  int32_t ResultIndex(int32_t index) const;
  bool IsCurrencyKind(int32_t index) const;
  // Whether a currency kind is offered.
  bool ExistenDivisas() const;
  int32_t GetRealIndex(int32_t code) const;
  int32_t GetRealIndexDevoluciones(uint8_t origin, int32_t code, std::string& name) const;
  std::string GetDescripcion(uint8_t origin, int32_t index, const std::string& code, int32_t kind);

  // ---- Preparing.
  void InicializarMontoCancelado();
  // The window's texts and switches as preparation leaves them.
  std::string TitleText, FactorText;
  bool RetencionesVisible = false, OtraCuentaVisible = false, AdelantosVisible = true;
  std::string AdelantosCaption = "A&delantos";
  void ClearMontoCancelado(bool disable);

  // ---- Lines and the entry row.
  std::vector<std::shared_ptr<TRegMontoCancelado>> Lines;
  TEntryRow Row;
  int32_t ItemIndex = 0;  // the selected item (Lines.size() is the entry row)
  int32_t ItemCount() const { return static_cast<int32_t>(Lines.size()) + 1; }
  bool IsEntryRow(int32_t item) const { return item == static_cast<int32_t>(Lines.size()); }
  TRegMontoCancelado* LineAt(int32_t item) const;
  TRegMontoCancelado* EditedLine() const;
  bool HasFinanciamiento() const;
  // What the list draws of a line in its four columns ("Monto", "Tipo",
  // "Banco", "Detalle del documento"). A nameless line at kind position 6
  // (an advance rebuilt from a stored document) reads "Adelanto" and is
  // locked from then on.
  std::array<std::string, 4> LineTexts(TRegMontoCancelado& line) const;

  TPaymentLookup Bancos, Tarjetas, Clasificaciones;

  // Opens the row over `item` (ActivePanel): the entry row for a new line,
  // or a line marked IsModify.
  void ActivePanel(int32_t item);
  // Arranges the third column for the kind at `index` (EditTipoChange).
  void EditTipoChange(int32_t index);
  // The amount pre-filled when the kind list closes on `index`; false when
  // the amount is left alone.
  bool EditTipoCloseUp(int32_t index);
  // Accepts the row (ActiveItems). False when the line was refused.
  bool ActiveItems();
  // Escape: a new row is reset, an edit abandoned.
  void Escape();
  void DeleteSelection();
  void DisablePanel();
  // Double click or Enter on the list: opens the selected line unless
  // locked; true when it was opened.
  bool EditarLinea();
  void B_Borrar010Click();
  // "&Borrar"'s state.
  bool BorrarEnabled = false;
  bool AllowBorrar = true;  // the caller allows deleting
  void CheckStatusBotones();
  // A name typed into the classification combo that is not in its list:
  // a new row, its code given by the table; "" when the insert failed.
  std::string InsertClasificacion(const std::string& name);

  // ---- Totals, change and currencies.
  int32_t GroupMoneda = 0;  // 0 first (local) currency, 1 second
  bool GroupMonedaVisible() const { return EsImportada; }
  bool GroupMonedaEnabled = true;
  bool InsideCombo = false;
  Currency MontoCancelado;
  std::string LabelCancelado, LabelVuelto, LabelTotal;
  Currency GetTotalOperacion(bool retencion, uint8_t mode) const;
  Currency LineBase(const TRegMontoCancelado& line) const;
  Currency LineValue(const TRegMontoCancelado& line) const;
  void UpdateStatusCancelado();
  Currency GetRest() const;
  Currency GetMontoCancelado() const;
  std::string GetMonedaLocal() const;
  std::string VueltoEnDivisas(Currency change) const;
  void GroupMonedaClick(int32_t position);
  // A typed amount of the kind at `index` in the payment currency.
  Currency RealMontoEfectivo(int32_t index, Currency typed) const;
  // The factor a currency kind converts with (1 with the second currency).
  Currency VerificarFactor(const TNodoTipoPago& kind) const;
  std::string TotalText() const;

  // ---- From the caller: deposits, advances and the withholding line.
  void InsertaApartadosOperacion(const std::string& caption, uint8_t kind, Currency amount);
  void DisableRetencionIva();
  void InsertNodoRetenciones();
  void AsignarClasificacion(TRegMontoCancelado& line);
  void UpdateMontoRetencion();
  void UpdateFactorRetencion();
  TRegMontoCancelado* NodoRetencionIVA() const;

  // ---- Advances chosen in the window ("A&delantos", the advances page).
  Currency SaldoAdelantos;         // the open advances found
  std::string DocumentoAdelantos;  // number of the last advance counted
  struct TPanelAdelantos {
    bool Visible = false;
    std::string Saldo;  // currency symbol, a blank and SaldoAdelantos
    Currency Monto;     // "Monto del pago :"
    Currency Maximo;    // its ceiling
  } PanelAdelantos;
  bool AdelantosFilled = false;   // the page was filled: IncluirAdelantos acts
  std::string MontoAsignado;      // "Monto Asignado : " and the checked sum
  // The meter in the status bar while a ledger is read: a percentage, -1
  // hides it.
  std::function<void(int percent)> Meter;
  bool HasAdelanto() const;
  // The advances button of a sale or purchase: true when the amount panel
  // opened; otherwise the user was told why.
  bool B_AdelantosClick();
  // The automatic check after showing: true when the amount panel opened.
  bool TimerLoadTimer();
  // The open advances of the customer or supplier summed into
  // SaldoAdelantos (ReadVentas / ReadCompras; `by_kind` reads the kind
  // index, as the automatic check does). The ledger is restored on every
  // way out.
  Currency ReadAdelantos(bool by_kind);
  void ShowPanelAdelantos();
  // The panel's "&Aceptar" with the amount typed: true when the advances
  // page is to be filled; otherwise the panel closed.
  bool PanelAdelantosAceptar(Currency amount);
  void CancelarBotonAdelantos();
  // Fills DisplayAdelantos with the open advances in the payment currency.
  void TimerAdelantosTimer();
  void CheckAdelanto(std::size_t index, bool checked);
  // "&Aceptar" of the page: the advance line for the checked advances.
  bool IncluirAdelantos();

  // ---- Notes of returns ("&Nota Crédito" / "&Nota Débito").
  // The spread of the note, created on first use, discarded on a switch
  // of the payment currency.
  std::unique_ptr<NoteSpreader> Notas;
  // Prepares the note spread to be shown; null when the documents were
  // already found missing ("Archivo sin información." told).
  NoteSpreader* AplicarNotasDeCreditoDebito();
  // After the note dialog closed: the amount field less the assigned amount.
  void NotasAplicadas();
  Currency NotaAsignada() const { return Notas ? Notas->GetAsignado() : Currency(); }

  // ---- Other-tax withholdings: one locked line per voucher.
  bool HasRetencionesCreadas() const;
  void DeleteRetencionesCreadas();
  void InsertObjectRetenciones(const std::array<RegistroRetencion, WithholdingVoucherSet::kEntries>& entries);

  // ---- Financing ("&Financiar").
  std::string LabelInteres = "0.00";  // interest and handling of the plan
  // Undoes the plan when its line is deleted.
  std::function<void()> DisposeFinanciamiento;
  // What the financing dialog receives; false with "No existe saldo a
  // financiar." when nothing remains.
  bool SaldoFinanciar(Currency& inicial, Currency& saldo, Currency& factor);
  // Adds the financing line of `amount`; false when the list is full.
  bool InsertFinanciamiento(Currency amount, Currency total_financiamiento);

  // ---- Set by a totals window that hands over a payment taken elsewhere.
  // The line that stands for the whole payment ("Cancelación"), or null.
  TRegMontoCancelado* NodoTotal = nullptr;
  // Advances chosen in the new payment window, ticked (DisplayAdelantos).
  struct TNodoAplicarAdelanto {
    bool Marcado = false;
    std::string NDocumento, NDetalle, AdelantoMoneda;
    TDateTime NFecha = 0;
    Currency NSaldo;
    int32_t NAutoInc = 0;
  };
  std::vector<TNodoAplicarAdelanto> DisplayAdelantos;
  bool DisplayAdelantosEnabled = false;
  // 2147483647 marks advances handed over; the hint then holds them.
  int32_t GroupMonedaTag = 0;
  std::string GroupMonedaHint;

  // ---- Storage.
  // The ten stored records, slot = list position (the entry row's empty).
  AFormadePago FormasDePago() const;
  // The lines of slots 0 to 8 with an amount above 0, rebuilt at the top of
  // the list (a return taken from a paid invoice).
  void RebuildLines(const AFormadePago& pagos);

  // "%20." + amount decimals + "N" (or "%15." with `list`), trimmed.
  static std::string FormatMonto(Currency value, bool list = false);

 private:
  void OpenTables();
  void InitLookUp(TPaymentLookup& lookup, const std::string& table, const std::string& filter);
  bool AddNodoPago(const TNodoTipoPago& node);
  bool OkTransaccion();
  bool OkFormaExtra();
  bool CanIncludeTransaccion(const TNodoTipoPago& kind, const std::string& reference, const std::string& bank);
  std::string SelectedBankOrCard(int32_t behaviour);
  Currency TypedAmount() const;
  bool TypedIsPercent() const;
  void ActiveVisor(const TRegMontoCancelado& line);
  // A field of the settings row of SSistema (null when absent).
  nuxtor::TField* SettingField(const char* field);
  Currency SettingCurrency(const char* field);
  int32_t SettingInteger(const char* field);
  Currency ConvertKind(const TNodoTipoPago& kind, Currency amount, Currency factor) const;
  Currency ToKindCurrency(const TNodoTipoPago& kind, Currency amount, Currency factor) const;
  void InsertTop(std::shared_ptr<TRegMontoCancelado> line);

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable formas_;      // SFormasPago
  nuxtor::TNUXTORTable users_flag_;  // SUsersFlag
  nuxtor::TNUXTORTable pago_flag_;   // SFormasPagoFlag
  nuxtor::TNUXTORTable monedas_;     // Smoneda
  nuxtor::TNUXTORTable sistema_;     // SSistema
};
