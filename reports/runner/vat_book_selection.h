// TVatBookSelection: the rows of a stored-format VAT book, without display.
// Two selections over the active period's history folder (the sales
// documents, then the receivable entries that count in the book), every
// value a bound parameter; one book row per record with its withholding
// voucher looked up in the withholding table; the rows in book order.
//
// The dates are whole days: a record counts from Desde 00:00 to before
// Hasta + 1 day, so a document stamped in the afternoon of the last day is
// in the book.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "printing/vat_book.h"

class TKelvoDataModules;
class TReportQueries;
namespace nuxtor {
class TNUXTORQuery;
class TNUXTORTable;
}  // namespace nuxtor

// The filters of the book as the launcher hands them over.
struct TVatBookFilters {
  TDateTime Desde = 0, Hasta = 0;  // whole days
  std::string Cliente, Vendedor, Zona;
  int Clasificacion = 0;  // FCL_CODIGO; 0 none
  std::string Usuario;    // the user's code
  std::string Deposito;   // the warehouse's code
  std::string Centro;     // the cost centre's code
  int Moneda = 0;         // FM_CODE; 0 every currency
  enum class TSerie { Todas, Ninguna, Una };
  TSerie Serie = TSerie::Todas;
  std::string SerieText;  // with TSerie::Una
};

// One selection: its text and its parameters, in order.
struct TVatBookQuery {
  struct TParam {
    std::string Name;
    enum class TKind { Date, Text, Integer } Kind;
    TDateTime Date = 0;
    std::string Text;
    int32_t Integer = 0;
  };
  std::string Sql;
  std::vector<TParam> Params;
};
TVatBookQuery SalesDocumentsQuery(const std::string& prefix, const TVatBookFilters& filters);
TVatBookQuery ReceivablesQuery(const std::string& prefix, const TVatBookFilters& filters);
// The purchase book's: purchases and returns by book date, then the
// payable entries that count in the book (`Cliente` holds the supplier).
TVatBookQuery PurchaseDocumentsQuery(const std::string& prefix, const TVatBookFilters& filters);
TVatBookQuery PayablesQuery(const std::string& prefix, const TVatBookFilters& filters);

// Which book: sales read the customer tables (FCC_), purchases the
// supplier ones (FCP_).
enum class TVatBookSide { Ventas, Compras };

// A customer's withholding voucher for one document or entry.
struct TVatWithholding {
  bool Found = false;
  QString Numero;  // FCC_NUMERO
  Currency Monto;  // the absolute amount withheld
  int Signo = 1;
  Currency Impuesto1, Impuesto2;
  TDateTime Fecha = 0;
  int32_t Key = 0;  // FCC_CODIGOUNICO
};
struct TVatWithholdingQuery {
  int TipoRetencion = -1;  // -1 documents, else the entry's kind
  int TipoDocumento = 0;   // FTI_TIPO, or 0
  std::string Serie, Cliente, Numero;
  bool ModoRetencionVenta = false;  // "MODORETENCIONVENTA", or "MODORETENCIONCOMPRA"
  TDateTime Desde = 0, Hasta = 0;   // bound only when not 0
  TVatBookSide Side = TVatBookSide::Ventas;
  // Purchases: the voucher number is yyyymm of this date + FCP_NUMERO.
  TDateTime Prefijo = 0;
};
// The first voucher of (customer, number) in `table` (SRetencioncliente,
// or SRetencionProveedor on purchases; open) that passes the tests; the table's index and range are put back.
TVatWithholding GetNumeroRetencion(nuxtor::TNUXTORTable& table, const TVatWithholdingQuery& query);

// The withheld amount split over the two taxes: with `base_reducida`,
// tax 1's share of the voucher's two taxes (all to tax 2 when both are 0).
std::pair<Currency, Currency> SplitRetencion(const TVatWithholding& withholding, bool base_reducida);

// Book order: the series first when ordered by series, then yyyymmdd, the
// kind and the number; equal keys keep their order.
void SortVatBookRows(std::vector<TNodoLibro>& rows);
// The purchase book's order: date and time of the operation, stable.
void SortPurchaseBookRows(std::vector<TNodoLibro>& rows);

// "yyyymm" of a date: the purchase vouchers' prefix.
std::string YearMonth(TDateTime date);

struct TVatBookSelectionOptions {
  std::string Prefix;  // PREFIXHISTORICO
  TVatBookFilters Filters;
  bool OrderSerie = false;          // "Ordenar el Libro x Serie "
  bool IgualarCorrelativo = false;  // "IGUALARCORRELATIVO"
  bool BaseReducida = false;        // "MODO_IVA" "1" or "2"
  bool ModoRetencionVenta = false;  // on purchases "MODORETENCIONCOMPRA"
  TVatBookSide Side = TVatBookSide::Ventas;
  // Purchases matched by date: the "Fecha Desde" and "Fecha Hasta" boxes,
  // 0 when empty (then that end is open).
  TDateTime RetencionDesde = 0, RetencionHasta = 0;
  // Progress in percent; false stops the selection (the user confirmed).
  std::function<bool(int)> Progress;
};

class TVatBookSelection {
 public:
  // The selections on `queries` (the runner's), or on the program's data
  // modules.
  explicit TVatBookSelection(TReportQueries& queries);
  explicit TVatBookSelection(TKelvoDataModules& modules);
  ~TVatBookSelection();
  TVatBookSelection(const TVatBookSelection&) = delete;
  TVatBookSelection& operator=(const TVatBookSelection&) = delete;

  // Runs both selections and builds the rows; false when the user stopped
  // it (no rows then). The selections stay open for the print.
  bool Run(const TVatBookSelectionOptions& options);

  std::vector<TNodoLibro> Rows;
  std::vector<int32_t> ListaRetencionesIn;  // the vouchers used
  // The document and the entry selections (purchases and payables on the
  // purchase side).
  nuxtor::TNUXTORQuery& Ventas() { return *ventas_; }
  nuxtor::TNUXTORQuery& CxC() { return *cxc_; }
  nuxtor::TNUXTORTable& Retenciones() { return *retenciones_; }

 private:
  bool Open(nuxtor::TNUXTORQuery& query, const TVatBookQuery& text, const TVatBookSelectionOptions& options);
  void AddRows(nuxtor::TNUXTORQuery& query, int origen, const TVatBookSelectionOptions& options);
  void AddPurchaseRows(nuxtor::TNUXTORQuery& query, int origen, const TVatBookSelectionOptions& options);

  std::unique_ptr<TReportQueries> owned_;
  TReportQueries& queries_;
  std::unique_ptr<nuxtor::TNUXTORQuery> ventas_, cxc_;
  std::unique_ptr<nuxtor::TNUXTORTable> retenciones_;
};
