// The value-added-tax books (sales, kind 26; purchases, kind 25): the rows
// of a period, the withholding vouchers matched to them, the column
// arithmetic of the row band and the running totals per rate class and per
// rate that summary bands show.
//
// Every row prints through the same row band; an amount component's
// variable number says what it shows (14 base, 15 rate, 16 tax, 17
// withheld) and its Hint which column: 0–2 every row, 10–12 and 20–22 a
// group of customers or suppliers, the last digit 0 both taxes, 1 tax 1,
// 2 tax 2. Each computed amount is also added to the running totals, times
// FactorBanda, so nothing is added while a row's withholding band prints.
//
// Rate classes: 1 exempt; sales: 2 export customers, 3 tax 1, 4 tax 2;
// purchases: 2 and 3 foreign suppliers (tax 1, tax 2), 4 and 5 the others.
//
// The book reads the current row's record and its customer or supplier
// through TVatBookSource, so the arithmetic needs no tables. A row whose
// record is not found reads as empty (no amounts, no texts), never as the
// row before.
//
// Invariants:
//   1. InitNodosIVA at the start of every pass clears the rate totals, the
//      per-rate nodes and the book totals and marks every row unprinted, so
//      a preview and the print after it show the same figures.
//   2. Amounts are Currency throughout; rates are matched exactly.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "printing/report/layout_document.h"

namespace nuxtor {
class TNUXTORTable;
}

// One book row: a document, a receivable or payable entry, or a withholding
// voucher of the period that matched no row.
struct TNodoLibro {
  uint8_t TipoNodo = 1;      // 1 document or entry, 0 voucher
  uint8_t SignoCredito = 0;  // purchase entry without fiscal credit
  QString Codigo;            // customer or supplier
  QString DocumentoOrigen;
  QString DocumentoAuxiliar;
  QString TipoDctoOrigen;  // document kind or entry type as text
  uint8_t OrigenFile = 1;  // 1 documents query, 2 entries query, 3 voucher
  TDateTime FechaOperacion = 0;
  int32_t AutoIncremento = 0;
  Currency NodoImpuesto1, NodoImpuesto2;
  bool FirstNodo = true;
  uint8_t SignoNodo = 0;  // 0 tax 1 (or the only tax), 1 tax 2
  Currency MontoRetencion15, MontoRetencion08;
  QString NRetencionIVA;
  QString NSerie;
  TDateTime FechaRetencion = 0;
  int TipoDocumento = 0;
  QString DocumentoNo;
  bool OrderSerie = false;
  TDateTime FechaLibro = 0;
  int IxRetencion = -1;  // voucher rows: position in ListaOutRetenciones
  QString Establecimiento, TipoHondurasDoc;
};

// One withholding voucher of the period.
struct TNodoRetencionIVA {
  QString Code;
  QString NoSerie;
  QString PrefixDocumento = QStringLiteral("RET");
  TDateTime FechaDocumento = 0;
  TDateTime FechaLibroRET = 0;
  QString Documento;      // the document withheld
  QString TipoDocumento;  // its type, as decimal text
  QString NoRetencion;
  Currency MtoImpuesto01, MtoImpuesto02;
  Currency PorcentajeRetenido;
  Currency MontoRetencion;
  bool Incluida = false;
};

struct TRegTotalIVA {
  Currency MtoBase, MtoAlicuota, MtoIVA, MtoRetenido;
};

// The totals of one tax-1 rate.
struct TNodoIVA10_12 {
  TRegTotalIVA NodoData;
};

// One printed book total: the sum of the row-band labels of a variable and
// hint.
struct TNodoTotalIVA {
  int TipoTotal = 0;
  QString TipoHint;
  Currency MontoT;
};

// What the book reads of its rows. Origin 1 is the documents query ("FTI_"
// fields), 2 the entries query ("FCC_" or "FCP_" fields).
class TVatBookSource {
 public:
  virtual ~TVatBookSource() = default;
  // Positions the query of `origen` on the record whose key is `key`;
  // false when there is none.
  virtual bool LoadRecord(int origen, int32_t key) = 0;
  // Positions the customers (sales) or suppliers (purchases) on `code`;
  // false when there is none.
  virtual bool FindMaster(const QString& code) = 0;
  // Fields of the current record of `origen` and of the master record;
  // 0 or empty for a field the record does not have.
  virtual Currency Amount(int origen, std::string_view field) const = 0;
  virtual QString Text(int origen, std::string_view field) const = 0;
  virtual QString MasterText(std::string_view field) const = 0;
};

// The company settings and texts a book reads, taken once per print.
struct TVatBookSettings {
  std::string ModoIva;                // "MODO_IVA"
  bool AlwaysMonedaNacional = false;  // the layout's one row per tax
  bool IgualarCorrelativo = false;    // "IGUALARCORRELATIVO" / "…COMPRA"
  QString PorcentEspecial;            // "PORCENT_ESPECIAL", as stored
  QString AbreNC = QStringLiteral("N/C");
  QString AbreND = QStringLiteral("N/D");
  QString PrefijoFechaRet;  // purchases: yyyymm of the first date
};

class TVatBook {
 public:
  // REQUIRES: kind is 25 or 26; `source` outlives the book (may be null:
  // every record reads as empty).
  TVatBook(int kind, TVatBookSettings settings, TVatBookSource* source);

  int Kind() const { return kind_; }
  bool Compras() const { return kind_ == 25; }
  char Letter() const { return Compras() ? 'P' : 'C'; }
  const TVatBookSettings& Config() const { return settings_; }
  // "MODO_IVA" is "1" or "2".
  bool IncluirBaseReducida() const { return settings_.ModoIva == "1" || settings_.ModoIva == "2"; }
  bool AlwaysMonedaNacional() const { return settings_.AlwaysMonedaNacional; }

  // ---- State.
  std::vector<TNodoLibro> ListaLibros;
  std::vector<TNodoRetencionIVA> ListaOutRetenciones;
  bool OkLoadRetencionesIVA = false;
  std::array<TRegTotalIVA, 6> ArrayTotalIVA{};  // classes 1–5
  std::vector<TNodoIVA10_12> ListaIVABase10_12;
  std::vector<TNodoTotalIVA> ListaTotalesIVA;
  int FactorBanda = 1;
  int ExtraIndex = 0;
  int IndexArray = 1;
  int NSeriales = 0;
  QString ExisteBandaRetencion;  // "DetalledeRetenciones_5" or empty
  Currency TotIVAVentas;

  // The row being printed (null outside the row band).
  TNodoLibro* NodoLibro() const { return nodo_; }

  // Start of a pass: totals, per-rate nodes and book totals cleared, every
  // row unprinted, IndexArray 1, FactorBanda 1.
  void InitNodosIVA();
  // Makes row `index` current: its record loaded (or marked not found),
  // the master positioned on its customer or supplier.
  void SelectRow(std::size_t index);

  // ---- Rows' arithmetic.
  static int GetMontoStatus(const QString& text);
  // Classification status of the current customer or supplier.
  int Status() const;
  bool EsClienteExportacion(bool a, bool b, int& x, int& y) const;
  int GetSigno() const;
  Currency FleteImponibleOperacion(int kind) const;
  Currency GetMontosCxC(int kind, char letter) const;
  Currency AcumulaTotales(bool once, int clase, int what, Currency amount, Currency rate);
  // Resolves an amount component of the row band (column kinds 14–17).
  bool ColumnaCorresponde(char letter, int column_kind, Currency& amount, LayoutComponent& component);
  // Summary readings (kinds of the sales book; purchases: GetTotalIVACompras).
  Currency GetTotalIVA(bool with_rate, const LayoutComponent& component, int kind) const;
  Currency GetTotalIVACompras(bool with_rate, const LayoutComponent& component, int kind) const;

  // ---- Withholding vouchers.
  // Loads the vouchers of [from, to] from `table` by its date index; false
  // and nothing loaded with `load` off. The range is cancelled in every case.
  bool LoadRetencionesOtroPeriodo(nuxtor::TNUXTORTable& table, char letter, const QString& serie, bool load,
                                  TDateTime from, TDateTime to);
  void GetRealValorRetencion();
  void InsertRetencionAsItem();
  void DisposeRetencionesAlPago() { ListaOutRetenciones.clear(); }
  // R: four decimals ties to even, then the amount rounding.
  static Currency RetencionRedondeada(Currency tax, Currency percent);

  // ---- Row values.
  QString GetVariableIvaVentas(int number);
  QString GetVariableIvaCompras(int number);
  // Sales voucher columns: clears the component, true when it shows the voucher.
  bool ColumnaRetencion(LayoutComponent& component, const TNodoRetencionIVA& voucher) const;
  // The voucher of a voucher row (null for other rows).
  const TNodoRetencionIVA* Voucher() const;
  // The book total of (variable, hint) (0 when none).
  Currency BookTotal(int variable, const QString& hint) const;
  // Adds a row-band label's shown amount to the book total of its variable
  // and hint (InsertarTotalesLibro).
  void InsertarTotalesLibro(int index, const LayoutComponent& label);

  // Reads of the current record, empty when it was not found.
  Currency Amount(std::string_view field) const;
  QString Text(std::string_view field) const;
  QString MasterText(std::string_view field) const;
  // Field name of the entries query: "FCC_" / "FCP_" + name.
  std::string Cxc(std::string_view name) const;

  // "General float-to-text conversion": the shortest text, the program's
  // decimal separator, no thousands separator.
  static QString NumberText(Currency value);
  // A text value read back as a number (0 when it is none).
  static Currency TextNumber(const QString& text);

 private:
  bool DocumentRow() const { return nodo_ && nodo_->OrigenFile == 1; }
  bool EntryRow() const { return nodo_ && nodo_->OrigenFile == 2; }
  bool VoucherRow() const { return nodo_ && nodo_->OrigenFile == 3; }
  int Origin() const { return nodo_ ? nodo_->OrigenFile : 0; }
  Currency Factor() const;
  // The current row's sign, factor, classes of tax 1 and tax 2 (for the
  // base column or the tax and withheld columns) and taxable amounts.
  struct TColumnRow {
    int sgn = 1;
    Currency f;
    int class1 = 3, class2 = 4;
    bool document = false;
    Currency b1, b2, t1, t2, rate1, rate2, net;
  };
  TColumnRow ColumnRow(char letter, bool base_column);
  bool BelongsToColumn(int code) const;
  void ColumnClasses(bool base_column, int& e, int& x);
  Currency BaseColumn(char letter, int d);
  void RateColumn(int d, LayoutComponent& component);
  Currency TaxColumn(char letter, int d, bool withheld);
  Currency VoucherTaxColumn(int d) const;
  Currency VoucherWithheldColumn(int d);
  Currency Exempt();
  QString VoucherValue(int number) const;

  int kind_;
  TVatBookSettings settings_;
  TVatBookSource* source_;
  TNodoLibro* nodo_ = nullptr;
  bool found_ = false;
  bool master_found_ = false;
};

// The text before the first tab ("ProcesarSerialFiscal").
QString ProcesarSerialFiscal(const QString& text);
// Only "/" and digits, one trailing "/" dropped ("FiltrarCaracteres").
QString FiltrarCaracteres(const QString& text);
