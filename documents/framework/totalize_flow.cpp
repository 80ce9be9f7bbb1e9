#include "documents/framework/totalize_flow.h"

namespace {

constexpr int kNoCompletada = 36;
constexpr int kNoImpresa = 37;
constexpr int kIncompleta = 59;
constexpr int kMaxPagos = 10;
constexpr int kIntentos = 3;

}  // namespace

bool TTotalizeFlow::Checks() {
  return w_.SerialesIncluidos() && w_.OkTotal() && w_.OkClientes() && w_.OkMontosBematech() && !w_.FechaPeriodoNoOk();
}

void TTotalizeFlow::TotalizaLaTransaccion() {
  if (posted_) {
    // Posted already: only the print is owed.
    Reprint();
    return;
  }
  if (printed_) {
    // Printed already: only the posting is owed, with the totals and
    // payments kept from the print.
    PostPrinted();
    return;
  }
  if (w_.NoExistenClientes()) return;
  if (!w_.TotalsWindowExists()) {
    for (int attempt = 0; attempt < kIntentos && !w_.TotalsWindowExists(); ++attempt) {
      try {
        w_.CreateTotalsWindow();
      } catch (...) {
        // Tried again; after the last try the document stays as it is.
      }
    }
    if (!w_.TotalsWindowExists()) {
      w_.UsersMessage(kIncompleta);
      return;
    }
    w_.PrepareTotalsWindow();
  }
  bool accepted = false, preliminary = false, completed = false;
  struct TEnd {
    TTotalizeFlow& flow;
    bool& accepted;
    bool& preliminary;
    bool& completed;
    ~TEnd() {
      // Step 12, whatever happened after the window was made.
      ITotalizeWindow& w = flow.w_;
      try {
        if (accepted) w.EndAccepted(completed);
        // A document printed but not posted keeps its totals for the posting.
        if (!flow.printed_) w.FreeTotalsWindow();
        if (preliminary)
          w.FocusEntry();
        else
          w.RefreshNumeroDocumento();
      } catch (...) {
      }
    }
  } end{*this, accepted, preliminary, completed};
  w_.InitDetalleTotal();
  w_.ShowTotalsWindow();
  w_.TakeBackTotals();
  if (!Checks()) {
    w_.FocusEntry();
    return;
  }
  if (w_.PaymentLineCount() > kMaxPagos) {
    // The header holds ten lines: none is dropped, the document stays.
    w_.UsersMessage(kIncompleta);
    w_.FocusEntry();
    return;
  }
  accepted = true;
  w_.Accepted();
  if (w_.ImprimirPreliminar()) {
    w_.PrintPreliminar();
    preliminary = true;
    return;
  }
  if (w_.OkPagoAdicional() && w_.OkOpcionesDisponibles()) completed = PrintAndPost();
  w_.RefreshLookups();
}

bool TTotalizeFlow::Post(bool increment) {
  switch (w_.Post(increment)) {
    case ITotalizeWindow::TPost::Refused:
      return false;  // the refusal said why
    case ITotalizeWindow::TPost::Failed:
      w_.UsersMessage(kNoCompletada);
      return false;
    case ITotalizeWindow::TPost::Posted:
      break;
  }
  return true;
}

bool TTotalizeFlow::PrintAndPost() {
  if (w_.FirstPrint()) {
    if (!w_.PrintTransaccion(true)) {
      w_.UsersMessage(kNoImpresa);
      return false;
    }
    // From here on the document is never printed again (a fiscal receipt
    // cannot be taken back): a failed posting is retried alone.
    printed_ = true;
    if (!Post(false)) return false;
    Complete();
    return true;
  }
  if (!Post(w_.TieneCorrelativoFiscal())) return false;
  posted_ = true;
  return Reprint();
}

void TTotalizeFlow::PostPrinted() {
  if (!Post(false)) return;
  Complete();
  w_.EndAccepted(true);
  w_.FreeTotalsWindow();
  w_.RefreshNumeroDocumento();
}

bool TTotalizeFlow::Reprint() {
  if (!w_.PrintTransaccion(false)) {
    w_.UsersMessage(kNoImpresa);
    return false;
  }
  Complete();
  if (!w_.TotalsWindowExists()) w_.RefreshNumeroDocumento();
  return true;
}

void TTotalizeFlow::Complete() {
  posted_ = printed_ = false;
  w_.FollowUps();
  w_.OpenGaveta();
  w_.CleanTransaccion();
}
