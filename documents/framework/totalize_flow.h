// TTotalizeFlow: what "Totalizar" does on a sales or supplier document,
// with no widget: the totals window (created in up to three tries), the checks, the
// preliminary print, the payment references, then printing and posting in
// the order of the kind's print-first switch, the follow-up steps and the
// cleared window. The window answers through ITotalizeWindow.
//
// Invariants:
//  - A posted document is never posted again: once the posting succeeded
//    the flow remembers it until the window is cleared, and a later
//    "Totalizar" only prints it again under its number (after a failed
//    print, message 37), then runs the follow-up steps and clears.
//  - A document printed first is never printed twice: when its posting
//    fails, its totals window (with the payments) is kept and a later
//    "Totalizar" only posts it, under the number it was printed with.
//  - More than ten payment lines, or no totals window after three tries:
//    message 59, nothing printed or posted, the document stays.
//  - The cash drawer opens only after the document was printed and posted.
#pragma once

#include <string>

class ITotalizeWindow {
 public:
  virtual ~ITotalizeWindow() = default;
  // The document has no counterpart: the customer file is empty (sales), the
  // window has no supplier (supplier documents). Nothing happens then.
  virtual bool NoExistenClientes() = 0;
  virtual bool TotalsWindowExists() = 0;
  // Creates the totals window (may raise); then sets it up for the kind.
  virtual void CreateTotalsWindow() = 0;
  virtual void PrepareTotalsWindow() = 0;
  // Fills the rest of it, shows it (or takes the payment alone), takes its
  // answers back.
  virtual void InitDetalleTotal() = 0;
  virtual void ShowTotalsWindow() = 0;
  virtual void TakeBackTotals() = 0;
  // Checks of the acceptance, each saying why it refuses.
  virtual bool SerialesIncluidos() = 0;
  virtual bool OkTotal() = 0;
  virtual bool OkClientes() = 0;
  virtual bool OkMontosBematech() = 0;  // sales only (a fiscal printer's amounts)
  virtual bool FechaPeriodoNoOk() = 0;
  virtual int PaymentLineCount() = 0;
  // The window repaints as accepted.
  virtual void Accepted() = 0;
  // The preliminary print asked for in the totals window; it re-enables
  // "Totalizar".
  virtual bool ImprimirPreliminar() = 0;
  virtual void PrintPreliminar() = 0;
  // The payment references are still free (checked only: they are
  // registered inside the posting).
  virtual bool OkPagoAdicional() = 0;
  // What the kind cannot do in this version after the totals (a refusal
  // already said); true lets the document go on.
  virtual bool OkOpcionesDisponibles() = 0;
  virtual bool FirstPrint() = 0;
  // Whether posting draws the number from the counter.
  virtual bool TieneCorrelativoFiscal() = 0;
  // Prints the document; `number` draws its number first.
  virtual bool PrintTransaccion(bool number) = 0;
  enum class TPost { Posted, Failed, Refused };
  // Consumes the source documents, registers the payment references and
  // posts, in one transaction. Refused: a source document was refused (it
  // said why); Failed: the posting failed.
  virtual TPost Post(bool increment) = 0;
  virtual void FollowUps() = 0;
  // The cash drawer of a paid document.
  virtual void OpenGaveta() = 0;
  virtual void CleanTransaccion() = 0;
  virtual void RefreshLookups() = 0;
  virtual void UsersMessage(int n) = 0;
  // The focus back to the entry (EditCode, or the item list).
  virtual void FocusEntry() = 0;
  virtual void RefreshNumeroDocumento() = 0;
  // The end of an accepted totalling (`completed`: printed, posted, cleared).
  virtual void EndAccepted(bool completed) = 0;
  virtual void FreeTotalsWindow() = 0;
};

class TTotalizeFlow {
 public:
  explicit TTotalizeFlow(ITotalizeWindow& window) : w_(window) {}

  void TotalizaLaTransaccion();
  // The document was posted and still waits for its print.
  bool Posted() const { return posted_; }
  // The document was printed before posting and its posting failed: the
  // next "Totalizar" only posts it, with the totals window kept.
  bool Printed() const { return printed_; }
  // A cleared window forgets the posted or printed document.
  void Forget() { posted_ = printed_ = false; }

 private:
  // Step 10; true when the document was printed, posted and cleared.
  bool PrintAndPost();
  // Posts; message 36 when the posting failed.
  bool Post(bool increment);
  bool Reprint();
  // The posting owed by a document printed first.
  void PostPrinted();
  void Complete();
  bool Checks();

  ITotalizeWindow& w_;
  bool posted_ = false;
  bool printed_ = false;
};
