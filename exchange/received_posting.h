// The posting of a document the loaders read (TReceivedDocuments): the
// settings every received document is posted with, and its header, lines,
// parts, serials and payments handed to the run. The caller sets what
// depends on the side: OmitirCuentaPendiente, CodeSucursalOrigen and
// AumentaCorrelativo.
#pragma once

#include <memory>

class PostingRun;
class TKelvoDataModules;
struct PaymentSession;
class TReceivedDocuments;

// `loader` and `session` must outlive the run.
void PrepararPostingRecibido(PostingRun& run, TReceivedDocuments& loader, const PaymentSession& session);

// The payment session of a received sale (`compras` false) or purchase,
// made in `slot` the first time with its classic payment model.
PaymentSession& SesionDePagosRecibidos(std::unique_ptr<PaymentSession>& slot, TKelvoDataModules& modules,
                                       bool compras);

// The areas a received document's posting reads and writes, opened for a
// scope; an area that was open already (another window's) is left open.
class TAreasRecibidasOpen {
 public:
  explicit TAreasRecibidasOpen(TKelvoDataModules& modules);
  ~TAreasRecibidasOpen();
  TAreasRecibidasOpen(const TAreasRecibidasOpen&) = delete;
  TAreasRecibidasOpen& operator=(const TAreasRecibidasOpen&) = delete;

 private:
  TKelvoDataModules& m_;
  bool sistema_ = false, inventario_ = false, clientes_ = false, proveedores_ = false, bancos_ = false,
       trans_ = false;
};
