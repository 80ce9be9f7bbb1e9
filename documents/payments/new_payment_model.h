// NewPaymentModel: everything the newer payment window "Formas de Pago"
// decides, with no widget. The caller hands over the document's amount and
// its two payment currencies (TPagosFormRecord); the model builds the
// payment-kind buttons of three currency groups (national, "dollar" slot 0,
// "peso" slot 1), keeps the payment lines (at most nine), the advances of
// the customer or supplier, the change given in another currency, and every
// check before a line is included or the payment finished.
//
// Money: amounts are Currency. Factors come from four-decimal fields, so a
// conversion is one exact Currency product or quotient (four decimals),
// then rounded half-up to the amount decimals. No snapping to the total.
//
// Pages: the currency page (TabMonedas) and the kind page (TabBolivares)
// alternate; the advance pages list the advances of one currency. In change
// mode (ActiveCambio) the kind page takes the change instead of a line.
//
// Messages go through MessageDlg with the box kinds of the window's failure
// table. The model's table components are its own; single GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/payments/classic_payment_model.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/point_of_sale_records.h"

class TKelvoDataModules;

// What the caller hands over (a copy is kept in LocalRecord).
struct TPagosFormRecord {
  uint8_t OrigenTotal = 0;
  std::string CodeTercero;
  Currency MontoOperacion;        // the document in national currency
  Currency MontoMonedaAdicional;  // the document in its foreign currency, else 0
  std::string MonedaOrigenFact;   // the document's currency code
  std::array<std::string, 2> CodeMonedaPago, MonedaCaption, MonedaSimbolo;
  std::array<Currency, 2> MonedaFactor;
  std::array<uint8_t, 2> MonedaTipo{};  // 0 national per foreign unit, 1 foreign per national
  bool ActiveExtras = false;
};

// The withholding percentage of BuildNodosInicio, a type of its own so that
// a call with the amount and the percentage swapped does not compile.
struct TPorcentajeRetencion {
  explicit TPorcentajeRetencion(Currency value) : Valor(value) {}
  Currency Valor;
};

// One payment line.
struct TNodoLocalPago {
  uint8_t OrigenPago = 0;  // 0 built-in, 1 SFormasPago
  std::string CodePago;
  std::string MonedaName, MonedaPago;
  std::string CodeBanco, NameBanco;
  uint8_t TipoFactor = 0;
  Currency FactorPago = Currency::FromInteger(1);
  Currency MontoPago;    // national currency; every total adds these
  Currency MontoDivisa;  // the line's foreign currency; 0 for national lines
  std::string NoDocumento, DetallePago;
};

// One payment-kind button of a currency group.
struct TBotonPago {
  std::string Caption;
  int32_t Tag = 0;          // kind code
  int32_t HelpContext = 0;  // origin: 0 built-in, 1 SFormasPago
  std::string Hint;         // position in the group when it has a function key
  bool Down = false;
};

struct TGrupoPago {
  std::vector<TBotonPago> Buttons;
  int32_t Counter = 2;  // the next function key number
  int32_t Height = 0;   // grows by 30 per button up to 270
  int32_t Columns = 1;
  bool Visible = false;
};

enum TPaginaPago : uint8_t { TabMonedas, TabBolivares, TabAdelantos, TabAdelantosDolar };

class NewPaymentModel {
 public:
  static constexpr std::size_t kMaxLineas = 9;
  enum TGrupo : int { kNacional = 0, kDolar = 1, kPeso = 2 };

  // `modules` must outlive the model.
  explicit NewPaymentModel(TKelvoDataModules& modules);
  ~NewPaymentModel();
  NewPaymentModel(const NewPaymentModel&) = delete;
  NewPaymentModel& operator=(const NewPaymentModel&) = delete;

  // ---- Set by the caller before InitPanelesPago.
  std::string CodigoMonedaOrigen;
  bool ActivadoCxP = false;
  bool ActivarAdelantos = false;
  bool AllowSobregiros = true;
  std::string KeyCliente, KeyCodeAutorizado, MonedaCliente;
  bool ClienteEspecialIVA = false;
  Currency LimiteCredito, SaldoPendiente;
  bool EsUnaDevolucion = false;
  Currency ExternalMontoIVA, ExternalMtoRetencion;
  // Accepted and unused: no caller opens the extra-data page.
  bool ActivarClienteFile = false;

  // Opens the bank look-up (institutions, or the company's bank accounts
  // with ActivadoCxP) and the card look-up.
  void InitLookUps();

  // The payment currencies named by "UTILIZA_FACTOR" and "UTILIZA_FACTOR2"
  // of SSistema, found in Smoneda, in slot order (an empty first setting
  // moves the second currency into slot 0).
  void LlenarMonedasPago(TPagosFormRecord& record);

  // ---- Set-up.
  void FormCreate();
  // The bottom buttons "&Siguiente", "Detalle", "&Eliminar", "&Cancelar".
  std::array<bool, 4> BotonesVisibles{true, true, true, true};
  void BuildPanelBotones(const std::string& mask);
  bool InitPanelesPago(bool adelantos_activado, const TPagosFormRecord& record, Currency saldo_apartados);
  void LoadFormasPago(Currency apartados);
  void InitFormasPago(Currency apartados);
  void BuildNodoApartados(Currency monto);
  void BuildNodosInicio(const std::string& moneda, uint8_t reservado, Currency monto_iva,
                        TPorcentajeRetencion porcentaje);
  // The lines stored with the document whose key is `auto_increment`.
  void RebuildLasFormasDePago(int32_t auto_increment);

  // ---- Conversions.
  Currency ConvertMonto(Currency monto, uint8_t tipo, Currency factor) const;
  Currency ConvertFactor(int index, Currency monto, Currency factor) const;
  Currency ConvertirMontoCancelado(bool reverso, const TPagosFormRecord& record, Currency monto) const;
  Currency GetFactorPrivado(Currency default_factor);

  // ---- The window's state.
  TPagosFormRecord LocalRecord;
  TPaginaPago Pagina = TabMonedas;
  std::array<TGrupoPago, 3> Grupos;
  int32_t Slot = 0;  // the tag of TabBolivares: the group being paid
  std::string GrupoCaption;
  // The currency page.
  std::string LabelBolivares, L_Dolares, L_Pesos, LabelTotalDocumentos;
  std::array<std::string, 3> CaptionMonedas;
  bool DolarVisible = true, PesoVisible = true;
  bool DetalleEnabled = false;
  // The kind page's fields.
  std::string MontoText;
  bool MontoEditable = true;
  bool BancoVisible = false, TarjetasVisible = false, DocumentoVisible = false, DetalleVisible = false;
  std::string NoDocumento, Detalle;
  bool IncluirEnabled = false;
  TPaymentLookup Bancos, Tarjetas;
  // The lines.
  std::vector<TNodoLocalPago> Lines;
  int32_t SelectedLine = -1;
  bool ListEnabled() const { return !Lines.empty(); }
  // The totals' labels.
  std::string LabelCancelado, LabelCambio, LabelSaldo;
  // Change mode.
  bool ActiveCambio = false;
  Currency GlobalCambio;
  RegNodoVuelto NodoVuelto;
  bool SiguienteEnabled = true, DeleteEnabled = false;
  bool PanelGridVisible = true, PanelDownVisible = true, PanelUpVisible = false;
  bool OkPagos = false;
  // Advances.
  std::vector<TRegNodoAdelantos> ListaAdelantos, ListaAdelantoDolar;
  std::string LabelSaldoAdelantos, LabelMontoCanceladoAdelantos, LabelMontoMarcado;

  // ---- Operations.
  Currency PutTotales(int mode);
  Currency GetResto(bool use_factor);
  void ActivePago(int slot);
  // The kind page's group for a slot, and the selected button (null: none).
  TGrupoPago& GrupoActivo() { return Grupos[static_cast<std::size_t>(Slot)]; }
  const TBotonPago* BotonActivo() const;
  void ClickPagoBolivares(int index);
  // "Incluir": a line outside change mode, the change inside it.
  void Incluir();
  bool OkFormaPago(Currency monto);
  void IncluirFormaPago(Currency monto);
  void ActivePaginaDiferencia();
  // Deletes the selected line after asking.
  void Eliminar();
  bool ActivandoAdelantosDisponibles(const std::string& moneda);
  void MarcarAdelanto(int index, bool marked);
  void AplicarAdelantos();
  // Back to the currency page (the kind page's "Salir", the advance pages'
  // "&Cancelar").
  void Salir();
  // "&Siguiente".
  void Siguiente();
  bool OkAplicarPago();
  void ProcesarPagoOperacion();
  void PrepareTabCambio(int mode);
  // "&Cancelar": leaves change mode; else false (the window closes).
  bool Cancelar();
  // F2 to F12 (tags 0 to 10).
  void FunctionKey(int tag);

  // ---- Read back.
  Currency GetMontoVuelto(RegNodoVuelto& nodo) const;
  Currency ConvertirMonedaOperacion(int mode);
  std::string GetMtoAdelanto() const;
  std::string GetClasificacioName(const std::string& code);

  // "%18." + amount decimals + "N", trimmed.
  static std::string FormatMonto(Currency value);
  // A line's list columns.
  static std::array<std::string, 5> LineTexts(const TNodoLocalPago& line);

 private:
  void OpenTables();
  void AddBoton(TGrupoPago& group, const std::string& caption, int32_t tag, int32_t origin);
  void AddLine(const TNodoLocalPago& line);
  // The three currency labels of the currency page for a national amount.
  void MostrarMontos(Currency monto);
  void ResetGrupo();
  std::string MonedaActiva() const;
  Currency TypedMonto() const;
  std::vector<TRegNodoAdelantos>& ListaActiva() { return Slot == 0 ? ListaAdelantos : ListaAdelantoDolar; }
  Currency SumaMarcados() const;
  bool FormaPagoRow(int32_t code);  // positions formas_ on PG_CODE = code
  // The bank or card of the kind page for a line ({code, name}).
  std::pair<std::string, std::string> BancoSeleccionado();

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable formas_;        // SFormasPago
  nuxtor::TNUXTORTable users_flag_;    // SUsersFlag
  nuxtor::TNUXTORTable monedas_;       // Smoneda
  nuxtor::TNUXTORTable sistema_;       // SSistema
  nuxtor::TNUXTORTable operaciones_;   // SOperacionInv
  nuxtor::TNUXTORTable cuentas_;       // Scuentasxcobrar / Scuentasxpagar
  nuxtor::TNUXTORTable clasificacion_;  // Sclasificacion, on first use
  bool adelantos_activado_ = false;
  Currency saldo_apartados_;
  bool advances_found_ = false;
};
