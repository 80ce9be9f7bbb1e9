// Currency, the application's fixed-point amount, is the engine's own amount
// type, so fields, parameters and SQL texts carry the same values the
// application computes with.
#pragma once

#include "engine/storage/currency.h"

using nuxtor::Curr;
using nuxtor::Currency;
namespace money_detail = nuxtor::money_detail;

// The whole amounts percentages and rates are worked with.
inline const Currency kUno = Currency::FromInteger(1);
inline const Currency kCien = Currency::FromInteger(100);
