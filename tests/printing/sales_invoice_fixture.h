// The stored invoice the sales printing tests print: 2 × 100.00 at 16 %,
// 3 × 50.00 at 8 % and 1 × 30.00 exempt; a discount of 10 % (38.00),
// freight 20.00, base 335.00, tax 42.80, net 404.80, factor 4; paid with
// cash 200.00, a VISA card 172.70 and a VAT withholding of 32.10 (75 %).
#pragma once

#include <QByteArray>
#include <vector>

#include "core/settings.h"
#include "printing/document_fixture.h"
#include "printing/print_job.h"
#include "printing/sales_variables.h"

namespace sales_test {

// The figures fit together, so change one and its dependants must follow. Gross is 200 + 150 + 30
// = 380.00. The 10 % discount also falls on each line, leaving 180 + 135 taxed and 27 exempt, and
// the freight joins the 16 % part: the base is 180 + 20 + 135 = 335.00. Tax is 200 × 16 % + 135 ×
// 8 % = 42.80, so the net is 335 + 27 + 42.80 = 404.80, which the three payments cover exactly.
inline const QByteArray kInvoiceJson = R"({
  "Encabezado": {
    "NumeroDocumento": "00000041", "Total_NumeroControl": "CTRL-0041",
    "TotalF_Emision": "05/03/2024", "Total_HoraEmision": "10:30:00 AM",
    "Responsable": "C001", "Total_PersonaContacto": "MARIA PEREZ", "Total_RifCliente": "V-12345678",
    "Total_TelefonoContacto": "0212-5550000", "Total_VendedorActivo": "01",
    "MonedaOp": 1, "Total_MonedaPago": 1, "Total_FactorCambio": "4", "TotalItems": 6,
    "Total_Bruto": "380.00", "Total_Dcto1Porcent": "10", "Total_Dcto1Moneda": "38.00",
    "Total_FleteMoneda": "20.00", "Total_BaseImponible": "335.00", "Total_Imp1Porcent": "16",
    "Total_Imp1Moneda": "42.80", "Total_Neto": "404.80"
  },
  "Lineas": [
    {"Code": "P1", "Descripcion": "Producto uno", "DetalleDescr": "Producto uno", "Cantidad": "2",
     "CostoPrecio": "100.00", "PrecioConDescuento": "100.00", "PrecioSinDescuento": "100.00",
     "PrecioDeVenta": "116.00", "IVA1": "16", "MontoImpuesto1": "16.00"},
    {"Code": "P2", "Descripcion": "Producto dos", "DetalleDescr": "Producto dos", "Cantidad": "3",
     "CostoPrecio": "50.00", "PrecioConDescuento": "50.00", "PrecioSinDescuento": "50.00",
     "PrecioDeVenta": "54.00", "IVA1": "8", "MontoImpuesto1": "4.00"},
    {"Code": "P3", "Descripcion": "Servicio exento", "DetalleDescr": "Servicio exento", "Cantidad": "1",
     "CostoPrecio": "30.00", "PrecioConDescuento": "30.00", "PrecioSinDescuento": "30.00",
     "PrecioDeVenta": "30.00", "IVA1EXENTO": true}
  ],
  "Pagos": [
    {"TipoPago": 0, "MontoPago": "200.00"},
    {"TipoPago": 3, "BancoTarjeta": "01", "Detalle": "4242", "MontoPago": "172.70"},
    {"TipoPago": 4, "BancoTarjeta": "02", "Detalle": "RET-0001", "RetencionIVA": true,
     "MontoBsViejos": "75", "MontoPago": "32.10"}
  ]
})";

// The invoice into `job` as the invoice kind, with the settings it assumes.
inline void LoadInvoice(TPrintJob& job) {
  // These settings are process-wide and stay set after the call, so a test that needs others must
  // change them after loading the invoice.
  Settings().MtoIva1 = Currency::FromInteger(16);
  Settings().MtoIva2 = Currency::FromInteger(8);
  Settings().FleteSVentas1 = true;
  TDocumentFixture fixture = ReadDocumentFixture(kInvoiceJson);
  job.SourceOpePrint = 11;
  job.FormatEnc = fixture.Header;
  job.PrivateItems() = std::move(fixture.Lines);
  // The job reads its lines through a pointer to its own storage, so the lines are moved in first
  // and the pointer stays good for as long as the job lives.
  job.ArrayItems = &job.PrivateItems();
  // This is the position of the last line, not a count: three lines give 2. The cast comes before
  // the subtraction, so an empty invoice gives -1 instead of a huge unsigned number.
  job.RealTotalItems = static_cast<int>(job.ArrayItems->size()) - 1;
  job.FormatNumero = QStringLiteral("%16.2N");
  job.FormatExistencia = QStringLiteral("%16.2N");
}

// A value component of `group`, `index` ("Label_1_g_i", or "Memo_…"),
// captioned "diseño" so that a component left alone shows.
inline LayoutComponent ValueComponent(int group, int index, const QString& hint = {},
                                      ComponentClass type = ComponentClass::Label) {
  LayoutComponent component;
  component.Class = type;
  // The name carries the address of the value: group 1, index 47 becomes "Label_1_1_47". A class
  // other than Memo gets the "Label" prefix.
  component.Name = QStringLiteral("%1_1_%2_%3")
                       .arg(type == ComponentClass::Memo ? QStringLiteral("Memo") : QStringLiteral("Label"))
                       .arg(group)
                       .arg(index);
  component.Hint = hint;
  component.Caption = QStringLiteral("diseño");
  return component;
}

// Stands in for the window that holds the bills of a financed sale. Bills() hands out a copy of
// the public vector at each call, so a test may change `bills` after installing the object.
class FakeBills : public TFinancingBills {
 public:
  std::vector<TFinancingBill> Bills() const override { return bills; }
  std::vector<TFinancingBill> bills;
};

}  // namespace sales_test
