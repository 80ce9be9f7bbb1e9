// Small texts of the exchange window, without a display: list entries,
// stock figures, codes and the dates in package names.
#pragma once

#include <string>
#include <vector>

#include "core/money.h"

// The n-th field (from 1) of a tab-separated entry; an entry without enough
// tabs gives the text after its last tab.
std::string GetIndex(const std::string& entry, int n);
// The first ticked position (from 1), 0 when none is.
int GetOperacionActiva(const std::vector<bool>& ticks);
// "Total Existencia : " when `total`, then `b` with two decimals when it has
// a fraction, none otherwise (the company's separators); "/" and `a`
// rounded when `a` is not zero.
std::string FormatExistencia(bool total, Currency a, Currency b);
// The text read as an integer and written without leading zeros; "0" when
// it is no integer.
std::string ConvertirCodigo(const std::string& text);
// Mode 0: a date in the working format as day, month, year run together
// (ddmmyyyy); mode 1: eight digits yyyymmdd as a date in the working
// format. A text that is no date gives the working date FechaSistema.
std::string CodificarFecha(int mode, const std::string& text);
// The working date as yyyymmdd.
std::string FormateaFechaProceso();
// The yyyymmdd form of a date in the working format (FechaSistema's), or
// empty when it is none.
std::string ToStoredDate(const std::string& date);
