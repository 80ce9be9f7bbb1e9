// TaxOfBase: the tax of `base` at `rate` percent, rounded to the amount
// decimals. How a document taxes its base, and so how a report taxes one
// of its lines.
#pragma once

#include "core/money.h"

Currency TaxOfBase(Currency base, Currency rate);
