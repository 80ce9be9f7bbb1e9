// A deposit on an open layaway ("Abonos" of the layaway window): what is
// still owed, the payment lines it stores, the receivable row of kind 11
// and the header of its cash receipt.
//
// A deposit is one engine transaction on the data database: the layaway's
// header is read again (still open, owing at least the deposit: another
// station may have voided, invoiced or paid it while the payment window was
// open), its own receivable row (kind 10) is sought, then the payment references
// are registered, the cash-receipt number "NO_RECIBOCAJA" drawn under the
// settings row's lock, and the deposit row written; all or nothing. A
// layaway without its kind-10 row draws no number and writes nothing.
//
// No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/payments/payment_references.h"

class TKelvoDataModules;
class ClassicPaymentModel;
namespace nuxtor {
class TNUXTORTable;
}

// The layaway as a deposit reads it from its header row.
struct TApartadoAbono {
  int32_t Clave = 0;  // FTI_AUTOINCREMENT
  std::string Documento, Responsable, PersonaContacto, RifCliente;
  int32_t Autorizados = 0, Moneda = 0, MonedaPago = 0, User = 0;
  Currency TotalNeto, SaldoOperacion, FactorCambio;
};

// The layaway header of `key` (primary index; the table's index and
// position are put back); none when there is no such row.
std::optional<TApartadoAbono> LeerApartado(nuxtor::TNUXTORTable& headers, int32_t key);

// The deposits already taken on the layaway (kind-11 rows entered from the
// layaway window, FCC_VIENEDE 1): the foreign amount where it is above 0,
// else the local one, without conversion. Index and range are put back.
Currency AcumuladoCtasxCobrar(nuxtor::TNUXTORTable& receivables, const std::string& customer,
                              const std::string& document);

// The payment lines of the payment window as a deposit stores them (at most
// ten): origin, kind, bank (40), detail (70) and the line's value.
AFormadePago PagosDelAbono(const ClassicPaymentModel& pagos);

// "Aplicar un abono por el monto de :" + the amount "%20.2N" trimmed.
std::string PreguntaAbonoText(Currency amount);
// "No existe la cuenta por cobrar del apartado " + number + ". El abono no
// fue registrado."
std::string SinCuentaApartadoText(const std::string& document);

// No kind-10 row for the layaway: nothing was drawn or written.
class EAbonoSinCuenta : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The layaway changed since its pending amount was shown (another station
// voided or invoiced it, or took deposits that leave less owed than this
// one): nothing was drawn or written. The window says system message 44.
class EAbonoCambiado : public std::runtime_error {
 public:
  EAbonoCambiado() : std::runtime_error("El apartado fue modificado por otro usuario.") {}
};

struct TAbono {
  TApartadoAbono Apartado;
  Currency Monto;  // the amount paid, in the layaway's currency
  AFormadePago Pagos{};
  std::vector<TPaymentReference> Referencias;
  std::string Descripcion;  // the window's Label_Descripcion ("Apartados ")
  TDateTime Fecha = 0;      // the working date
  Currency FactorReferencia;
  std::string ActiveUser;   // the logged-in user (a number, else the layaway's)
  std::string MachineName;  // the computer's name, "" when none
};

// Writes the deposit in one engine transaction and answers its receipt
// number. Inside the transaction the layaway's header is read again: it must
// still be open (status 4, visible) and owe at least the deposit. Raises
// EAbonoCambiado or EAbonoSinCuenta (nothing drawn), EReferenciaIncluida (a
// reference taken meanwhile) or the engine's error, everything rolled back.
// `before_post` sees the receivables cursor right before the row is posted
// (tests make the write fail there).
std::string RegistrarAbono(TKelvoDataModules& modules, const TAbono& abono,
                           const std::function<void(nuxtor::TNUXTORTable&)>& before_post = {});

// The two description lines of the deposit row and of its receipt.
std::string DescripcionAbono(const TAbono& abono);

// The header of the cash receipt of `abono` numbered `numero`: `paid` and
// what remains owed afterwards.
RegEncOperacion EncabezadoRecibo(const TAbono& abono, const std::string& numero, Currency remaining);
