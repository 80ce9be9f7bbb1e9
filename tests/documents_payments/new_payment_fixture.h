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

  std::vector<TMsgDlgType> kinds;
  TModalResult answer = mrOk;
};
