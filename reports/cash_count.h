// The cash count of a point-of-sale station over its shift file: the list
// of cuts, and for one cut or for every cut consolidated (the Z) the lines
// the window shows and prints: the sales summary, the payments and change
// by kind and currency, the drawer movements and the drawer totals in the
// national currency and the two foreign currencies of the company.
// No display: the window and the printouts draw what this holds.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/money.h"
#include "reports/shift_file.h"

// One line of the cash count's lists. `EsCambio`: 0 summary, cut, opening
// amount or movement; 1 payment; 2 change given. `Descripcion` is the shown
// text of summary and cut lines, the currency index ("0", "1", "2") of
// payment, change and movement lines. In the cut list `Valor` is the cut's
// record number plus one.
struct TNodoListaArqueo {
  int EsCambio = 0;
  bool Status = false;
  int TipoDato = 0;
  std::string Titulo;
  std::string Descripcion;
  Currency Valor;
  Currency ValorCierre;

  // The list item's text, the payment list's sort key.
  std::string Key() const { return std::to_string(EsCambio) + Descripcion; }
};

// A foreign currency of the company: code, name, symbol. A code "0" (or
// empty) means the company has no such currency.
struct TParamMoneda {
  std::string Code;
  std::string Name;
  std::string Symbol;
};

// What the cash count knows of a payment form of the table `SFormasPago`.
struct TFormaPagoInfo {
  std::string Descripcion;
  int OrigenPago = 0;  // 3: a foreign-currency form
  std::string Moneda;
};

struct TCashCountContext {
  std::array<TParamMoneda, 2> ParamMoneda;
  std::string MonedaLocal = "Bolívares.";
  std::string SimboloMonedaLocal = "Bs";
  std::string NameFleteVenta = "Flete";
  // The layaway entry's caption without its mark, followed by " :".
  std::string TituloApartados = "Apartados :";
  int DecimalAllowMto = 2;
  // The station's fiscal printer serial, its number (whole, as the opener
  // gives it) and the names of non-monetary payments 1 and 2.
  std::string SerialPrinterFiscal;
  int NoEstacion = 0;
  std::array<std::string, 2> NoMonetaria;
  // A payment form by code; nothing when the code is not in the table.
  std::function<std::optional<TFormaPagoInfo>(const std::string&)> FormaPago;
};

// The drawer table's rows, per currency.
enum TFilaArqueo { kApertura = 0, kEntradas, kSalidas, kMovimientos, kCambio };

class TCashCount {
 public:
  explicit TCashCount(TCashCountContext context);

  // Takes the file's records and lists its cuts; then shows the last cut.
  void Load(TShiftContents contents);
  bool Loaded() const { return !records_.empty(); }
  const std::vector<TNodoListaArqueo>& Cortes() const { return cortes_; }

  // Shows the cut at `index` of Cortes() with its movements; leaves the
  // consolidation. Nothing for an index out of range.
  void ShowCut(std::size_t index);
  // Every cut added into one (the Z), with every movement of the file.
  bool CanConsolidate() const { return cortes_.size() >= 2 && !consolidando_; }
  void Consolidate();
  bool Consolidando() const { return consolidando_; }
  bool Shown() const { return shown_; }
  const RegTurnosVentas& Transacciones() const { return transacciones_; }

  const std::vector<TNodoListaArqueo>& Resumen() const { return resumen_; }
  // Sorted by Key(): grouped by kind, then currency.
  const std::vector<TNodoListaArqueo>& FormaPagos() const { return pagos_; }
  const std::vector<TNodoListaArqueo>& Manejo() const { return manejo_; }

  // ArrayCorte()[currency][row]; Total(currency) = opening + entries −
  // exits + movements − change.
  const std::array<std::array<Currency, 5>, 3>& ArrayCorte() const { return array_corte_; }
  Currency Total(int currency) const;
  // The movements' sum per currency, and its label ("Total " + name + ": ").
  Currency TotalManejo(int currency) const { return total_manejo_[currency]; }
  std::string TotalManejoText(int currency) const;

  const TCashCountContext& Context() const { return context_; }
  // "%14." + amount decimals + "n".
  const std::string& FormatNumeros() const { return format_numeros_; }
  std::string FormatMonto(Currency value) const;
  // kind 0 national, 1 and 2 the foreign currencies; item 1 code, 2 name,
  // 3 symbol (the national currency answers its name for 1 and 2).
  std::string GetMoneda(int kind, int item) const;
  // The currency index and title of a payment form's code.
  std::pair<int, std::string> GetIndexOtrasFormasPago(const std::string& code) const;
  static std::string GetNamePago(int kind);
  // Net sales: gross − discounts + tax 1 + freight + tax 2.
  static Currency GetMto(const RegTurnosVentas& cut);

 private:
  void LoadDetalleCorte();
  void LoadManejoCaja(std::size_t first_record, bool stop_at_next_cut);
  void PutTotalesCorte();
  void AddResumen(const std::string& titulo, const std::string& texto);
  void AddPago(int kind, const std::string& titulo, int currency, Currency amount, bool status);
  std::string NombreCambio(const RegOtrosPagos& entry) const;

  TCashCountContext context_;
  std::string format_numeros_;
  std::vector<TShiftRecord> records_;
  std::vector<std::size_t> cut_records_;  // index into records_ of each cut
  std::vector<TNodoListaArqueo> cortes_;
  RegTurnosVentas transacciones_;
  bool consolidando_ = false;
  bool shown_ = false;
  std::vector<TNodoListaArqueo> resumen_;
  std::vector<TNodoListaArqueo> pagos_;
  std::vector<TNodoListaArqueo> manejo_;
  std::array<std::array<Currency, 5>, 3> array_corte_{};
  std::array<Currency, 3> total_manejo_{};
};
