// The comparatives' report contents ("QZDLL25.DLL"): code 8 the
// comparative of the current period's six sub-periods (option 0) or of
// closed periods side by side (option 1), code 11 the payment orders.
#pragma once

void RegisterComparativoReports();
