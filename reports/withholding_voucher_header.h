// The header a withholding voucher prints from (FillRegistroEncabezado),
// without the tables: the voucher's fields as read, converted out of a
// foreign currency by the voucher's own factor.
#pragma once

#include <functional>
#include <string>

#include "core/document_records.h"
#include "core/money.h"

struct TVoucherRecord {
  bool Clientes = true;
  std::string MasterCode, Autorizado, Numero, Numero2, Control, NroVendedor, TipoOperacion;
  std::string Memo;  // DESCRIPCIONMOV
  TDateTime Emision = 0, Recepcion = 0;
  Currency MontoDocumento, SaldoDocumento, MontoExt, SaldoExt;
  Currency Base, Base2, Imp1, Imp2;
  Currency BaseRetencion, MontoRetencion, PagoOriginal, Sustraendo, Comision, Factor;
  int32_t Moneda = 0;
};

// At most the memo's first 32,767 bytes, split at every CR or LF, blank
// lines left out, 21 lines of at most 100 characters.
ArrayDetalle VoucherMemo(const std::string& memo);

// `classification` answers FCL_NOMBRE of a classification key, empty when
// there is none.
RegEncOperacion VoucherHeader(const TVoucherRecord& record, int amount_decimals,
                              const std::function<std::string(const std::string&)>& classification);
