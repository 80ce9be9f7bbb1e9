// The result of the note application of a return ("Aplicando Notas"): the
// open documents of the customer or supplier offered, each marked or not
// with the part of the note applied to it. Posting reads the marked ones;
// NoteSpreader fills the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"

struct TNodoAplicar {
  bool Marcado = false;    // marked in the check list
  int32_t NAuto = 0;       // the open document's unique code (_CODIGOUNICO)
  Currency Monto;          // amount of the note applied (0 while unmarked)
  uint8_t FactorPago = 0;  // 1: Monto is in the document's foreign currency
  uint8_t TipoDoc = 0;     // 1 invoice, 2 debit note, 3 bill, 5 credit note
  TDateTime Emision = 0, Vencimiento = 0;
  std::string Numero{};
  Currency Saldo{};  // open balance in the payment currency
};

struct TAplicarNotaModel {
  virtual ~TAplicarNotaModel() = default;
  std::vector<TNodoAplicar> ListaTransacciones;
};
