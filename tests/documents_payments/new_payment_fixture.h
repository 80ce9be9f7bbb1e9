// Fixture of the newer payment window's tests: the payment fixture with the
// local currency "1" ("Bolívares"), a station that takes cash and gives
// change, and every box recorded with its kind and answered `answer`.
#pragma once

#include <string>
#include <vector>

#include "fiscal/station_record.h"
#include "tests/documents_payments/payment_fixture.h"

class NewPaymentFixture : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    Settings().CodigoMonedaLocal = "1";
    Settings().MonedaLocal = "Bolívares";
    RegEstacion = RegNodoEstacion{};
    RegEstacion.AllowEfectivoVar = true;
    RegEstacion.AllowVuelto = true;
    RegEstacion.Allow_NoMonetario = true;
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
      prompts.push_back(text);
      kinds.push_back(type);
      return answer;
    });
  }
  void TearDown() override {
    RegEstacion = RegNodoEstacion{};
    PaymentTest::TearDown();
  }

  // An advance (kind 6) of `customer` in currency `moneda` with `saldo` open.
  void AddAdelanto(const std::string& customer, const std::string& number, int moneda, const char* saldo) {
    WriteRow("Scuentasxcobrar", [&](nuxtor::TNUXTORTable& t) {
      Set(t, "FCC_CODIGO", customer);
      t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(6);
      Set(t, "FCC_NUMERO", number);
      t.FieldByName("FCC_MONEDA")->SetAsInteger(moneda);
      const char* local = moneda == 1 ? saldo : "0";
      const char* ext = moneda == 1 ? "0" : saldo;
      t.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr(local));
      t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr(local));
      t.FieldByName("FCC_MONTOMONEDAEXT")->SetAsCurrency(Curr(ext));
      t.FieldByName("FCC_SALDOMONEDAEXT")->SetAsCurrency(Curr(ext));
      Set(t, "FCC_DESCRIPCIONMOV", "Adelanto " + number);
    });
  }

  std::vector<TMsgDlgType> kinds;
  TModalResult answer = mrOk;
};
