// The point-of-sale summary of the comparatives dialog ("QZDLL25.DLL" code
// 9, "Resumen Z"): the cuts of CORTEZ\CORTECAJA*\<YYYYMM>\* dated in the
// run's days, read through the shift file, one row per cut file (per cut
// with "Detallar Cortes X"), grouped by shift, station or user. It lives
// beside the shift file it reads; the program registers it at start.
#pragma once

void RegisterResumenZReport();
