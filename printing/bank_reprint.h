// The reprint of stored bank transactions (cheques, debit notes, deposits,
// credit notes), without a display: the filters of the reprint window and
// what a change of bank or type empties, the index and range a run walks,
// which rows it prints, and the header and account lines each transaction
// hands the print engine, with the amount in words over two header fields.
// The reprint window reads the tables through the readers below.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "engine/dataset/variant.h"

namespace nuxtor {
class TNUXTORTable;
}

// The transaction types, as positioned in the window's kind list.
enum TTipoTransaccionBanco : int32_t { kBancoCheques = 0, kBancoNotasDebito = 1, kBancoDepositos = 2, kBancoNotasCredito = 3 };
// The status list: not reconciled, reconciled ("X"), all.
enum class TStatusBanco { Transito, Conciliadas, Todas };

inline constexpr const char* kSeleccioneBanco = "Seleccione un banco primero.";

// What the banks mode of the reprint window holds.
struct TFiltrosBanco {
  std::string Banco;                // the chosen bank's code; empty: none
  int32_t Tipo = kBancoCheques;
  TStatusBanco Status = TStatusBanco::Todas;
  std::string Desde, Hasta;         // document numbers
  std::string KeyDesde, KeyHasta;   // their BASE_AUTOINCREMENT, as text
  std::string Beneficiario;         // a cheque's payee code
  TDateTime FechaDesde = 0, FechaHasta = 0;
  bool PorUsuario = false;          // a user was chosen
  int32_t Usuario = 0;

  // A new bank empties the document pair; a new type also the payee.
  void CambioDeBanco(const std::string& banco);
  void CambioDeTipo(int32_t tipo);
};

// OkBancoSeleccionado: empty when a bank is chosen, else the message.
std::string BancoNoSeleccionado(const TFiltrosBanco& filtros);

// InicializarIndexBancos: the index (empty: primary) and range a run walks;
// `Rango` false walks the whole table on its current index.
struct TRangoBancos {
  bool Rango = false;
  std::string Index;
  std::vector<nuxtor::Variant> Desde, Hasta;
};
TRangoBancos RangoBancos(const TFiltrosBanco& filtros);

// One row of Stransbanco.
struct TTransaccionBanco {
  int32_t AutoInc = 0;
  std::string Banco, Documento, Status, Beneficiario, CodeBeneficiario, NroComprobante, Memo;
  int32_t Tipo = 0;
  int32_t Usuario = 0;
  TDateTime Fecha = 0, FechaLiberacion = 0, Hora = 0;
  Currency Monto, FactorOriginal;

  void Leer(nuxtor::TNUXTORTable& table);
};

// OkOperacionBanco: the row passes the type, status and the filled filters.
bool OkOperacionBanco(const TTransaccionBanco& t, const TFiltrosBanco& filtros);

// One account line of STransCuentas.
struct TLineaCuentaBanco {
  int32_t TipoTransaccion = 0;      // 0 the lines, 1 a deposit's sums
  int32_t TipoOperacion = 0;        // which header total a sum goes to
  bool Visible = true;
  Currency Monto;
  std::string CodeCuenta, Auxiliar, CtoCosto, DescripcionComprobante;
  Currency MtoBase, MtoEfectivo;
};
// The lines of the transaction `autoinc`, in table order.
std::vector<TLineaCuentaBanco> LeerCuentasBanco(nuxtor::TNUXTORTable& cuentas, int32_t autoinc);

// An account's description (concepts or accounting chart, as the caller
// decides by the company's settings).
using TDescripcionCuenta = std::function<std::string(const std::string& code)>;

// CrearListaCuentas mode 1: the visible sums by operation type 0-3 into the
// header's four totals.
void SumarCuentasDeposito(const std::vector<TLineaCuentaBanco>& lineas, RegEncOperacion& h);
// CrearListaCuentas mode 0: the visible lines as the engine's accounts;
// debits (amount ≥ 0) and credits (absolute amount) summed.
std::vector<TKelvoRegCuentas> ListaCuentasBanco(const std::vector<TLineaCuentaBanco>& lineas,
                                                const TDescripcionCuenta& descripcion, Currency& debitos,
                                                Currency& creditos);

// AlignMontoLetras: the amount in words, the first 60 characters (or up to
// the first blank after them) in Total_Autorizado, the rest in
// Total_TelefonoContacto.
void AlignMontoLetras(Currency amount, RegEncOperacion& h);

// FillRegistroImpresion: the engine's zeroed header and account list from
// the transaction and its account lines.
void FillRegistroImpresion(const TTransaccionBanco& t, const std::vector<TLineaCuentaBanco>& lineas,
                           const TDescripcionCuenta& descripcion, RegEncOperacion& h,
                           std::vector<TKelvoRegCuentas>& cuentas);
