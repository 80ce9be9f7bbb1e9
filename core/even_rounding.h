// Products and quotients of amounts kept to four decimals with ties to
// even: what a rule that forms an amount in floating point and keeps four
// decimals gives, computed exactly on the scaled integers instead.
#pragma once

#include "core/money.h"

// numerator ÷ denominator of scaled values taken to four decimals, ties to
// even; 0 when the denominator is 0.
Currency EvenQuotient(__int128 numerator, __int128 denominator);
// a × b to four decimals, ties to even.
Currency MulEven(Currency a, Currency b);
// a × b ÷ c, exact before its one rounding (ties to even); 0 when c is 0.
Currency MulDivEven(Currency a, Currency b, Currency c);
