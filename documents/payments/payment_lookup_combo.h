// The bank and card look-up combos of both payment windows over their
// models' look-ups (TPaymentLookup): the binding to the look-up's table, what
// the combo shows, and the refusal of a bank or card typed that is not
// listed (the list goes back to its first row).
#pragma once

#include "documents/payments/classic_payment_model.h"

class TKelvoLookupCombo;

void BindPaymentLookup(TKelvoLookupCombo& combo, TPaymentLookup& lookup);
// An empty table shows "Archivo sin información"; else the look-up's row.
void ShowPaymentLookup(TKelvoLookupCombo& combo, const TPaymentLookup& lookup);
void RefuseUnlistedPaymentLookup(TKelvoLookupCombo& combo, TPaymentLookup& lookup);
