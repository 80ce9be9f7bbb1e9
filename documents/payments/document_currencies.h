// TRegMonedas: the currency and credit context a document window hands to
// its totals window and, through it, to the payment windows (sales and
// purchases alike).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/document_kinds.h"
#include "core/money.h"

// One currency of the document (entry 0 local, 1 foreign).
struct TRegMonedaDoc {
  std::string _Simbolo, _Descrip;
  Currency _MontoBruto;
  int32_t _Codigo = 0;
};

struct TRegMonedas {
  std::string _KeyAutorizado;
  TOpInventario _TipoOperacion = _None;  // kind of the source document
  bool _NoChangeMoneda = false;          // the exchange factor may not be changed (purchases)
  bool _Importada = false;               // the document is in a foreign currency
  bool _EmitirCheque = false;            // a cheque is issued (purchases)
  Currency _FactorCambio;
  std::string _FormaDePago;  // '0'/'1': cash, cheques, debit, credit, VAT-withholding customers
  std::string _NameProveedor;
  bool _CheckLimiteCredito = false;  // the credit limit is not enforced
  bool _AllowCredito = false;
  Currency _LimiteDeCredito;
  std::array<TRegMonedaDoc, 2> _Monedas;
};
