#include "exchange/received_posting.h"

#include "core/data/data_modules.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "documents/payments/payment_session.h"
#include "documents/posting/posting_run.h"
#include "exchange/received_documents.h"

void PrepararPostingRecibido(PostingRun& run, TReceivedDocuments& loader, const PaymentSession& session) {
  run.UpdateEstadisticasPtoVenta = true;
  run.ActiveTransacction = true;
  run.ActivarPreliminar = 0;
  run.AllowCambiarPartes = true;
  run.TipoOperacion = loader.LoadSourceOp;
  run.PreliminarLote = false;
  run.UpdateItemsTrans = true;
  run.EncabezadoOperacion = loader.LocalEncabezado;
  run.EncabezadoOperacion.Tipo_Documento = loader.LoadSourceOp;
  run.ListSerialesUpdate = &loader.LoadSeriales;
  run.ListCompuestosUpdate = &loader.LoadCompuesto;
  run.ListUpdate = CopyDocumentEntries(loader.LoadItems);
  run.Pagos = &session;
}

PaymentSession& SesionDePagosRecibidos(std::unique_ptr<PaymentSession>& slot, TKelvoDataModules& modules,
                                       bool compras) {
  if (!slot) {
    slot = std::make_unique<PaymentSession>();
    slot->KelvoMontoCanceladoForm = std::make_unique<TKelvoMontoCanceladoForm>(modules, compras ? 1 : 0);
  }
  return *slot;
}

TAreasRecibidasOpen::TAreasRecibidasOpen(TKelvoDataModules& m) : m_(m) {
  sistema_ = !m.SistemaFiles.FX_FIXED.Active();
  if (sistema_) m.SistemaFiles.SistemaOpenFiles();
  inventario_ = !m.InventarioFiles.FI_INVENTARIOS.Active();
  if (inventario_) m.InventarioFiles.InventarioOpenFiles();
  clientes_ = !m.ClientesFiles.FC_CLIENTE.Active();
  if (clientes_) m.ClientesFiles.ClientesOpenFiles(true);
  proveedores_ = !m.ProveedoresFiles.FP_PROVEEDOR.Active();
  if (proveedores_) m.ProveedoresFiles.ProveedoresOpenFiles(true);
  bancos_ = !m.BancosFiles.FTB_TRANBANCOS.Active();
  if (bancos_) m.BancosFiles.BancosOpenFiles();
  trans_ = !m.DataModuleTrans.FTI_OPERACIONINV.Active();
  if (trans_) m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
}

TAreasRecibidasOpen::~TAreasRecibidasOpen() {
  try {
    if (trans_) m_.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    if (bancos_) m_.BancosFiles.BancosCloseFiles();
    if (proveedores_) m_.ProveedoresFiles.ProveedoresCloseFiles();
    if (clientes_) m_.ClientesFiles.ClientesCloseFiles();
    if (inventario_) m_.InventarioFiles.InventarioCloseFiles();
    if (sistema_) m_.SistemaFiles.SistemaCloseFiles();
  } catch (...) {
  }
}
