/*
 * Holds the single shared factory slot, created empty on first use.
 */
#include "documents/payments/new_pagos_form.h"

TNewPagosFormFactory& NewPagosFormFactory() {
  static TNewPagosFormFactory factory;
  return factory;
}
