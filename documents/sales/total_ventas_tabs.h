#pragma once
// The totals window's fields by their tab order (their bits in the layout
// masks), shared by the window and its configuration.
enum TTotalVentasTab : int {
  kVendedor = 0, kOperacion = 19, kFormato = 30, kSerie = 31, kDetalle = 32,
  kAutorizado = 1, kDocumentoOrigen = 3, kCentroCosto = 34, kBruto = 4, kDescuento1 = 5, kDescuento2 = 6, kFlete = 7, kBase = 8, kImpuesto1 = 9, kImpuesto2 = 11,
  kCuadre = 13, kNeto = 14, kCancelado = 15, kVuelto = 17, kSaldo = 18, kFEmision = 20, kFVencimiento = 22,
  kCondiciones = 24, kContacto = 25, kFiscal1 = 26, kFiscal2 = 27, kTelefono = 28, kDespacho = 29,
};
