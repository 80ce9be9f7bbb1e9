// TConsultaAnulacion: what the annulled-documents viewer shows, without a
// display. It reads the copies in the annulment folder (TAnulacionCopia's
// tables): the header data and amounts as the document had them before its
// annulment, the reason, the item lines and the payment lines. It writes
// nothing, and shows only copies whose annulment committed (visible ones).
//
// No Qt.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TKelvoDataModules;
class TAnulacionCopia;

// TNodoConsultaFactura: one item row.
struct TNodoConsultaFactura {
  std::string Codigo;
  std::string Descripcion;
  double Cantidad = 0;
  double PrecioUnitario = 0;
};

// TNodoConsultaPagos: one payment row.
struct TNodoConsultaPagos {
  std::string NamePago;
  std::string NameBanco;
  int32_t TipoPago = 0;
  std::string BancoTarjeta;
  std::string Detalle;
  double MontoPago = 0;
};

class TConsultaAnulacion {
 public:
  // `source_tipo` 1 sales, 0 purchases.
  TConsultaAnulacion(TKelvoDataModules& modules, int source_tipo);
  ~TConsultaAnulacion();
  TConsultaAnulacion(const TConsultaAnulacion&) = delete;
  TConsultaAnulacion& operator=(const TConsultaAnulacion&) = delete;

  bool Ventas() const { return source_tipo_ == 1; }
  // The kind of the radio item (0 invoice or purchase, 1 a return).
  int Tipo(int radio) const;
  // FillCeros: sales numbers padded to LenDocument.
  std::string FillCeros(const std::string& number) const;
  // The visible copy of (kind of `radio`, status 1, number); none when not
  // found (no message).
  std::optional<int32_t> Buscar(int radio, const std::string& number);

  // DisplayData: Label1 … Label14 and the reason.
  std::array<std::string, 14> Labels(int32_t key);
  std::string Motivo(int32_t key);
  // ActivarFormaPago: the payment lines above 0 and "Total Cancelado : ".
  std::vector<TNodoConsultaPagos> Pagos(int32_t key, std::string& total);
  // DisplayItems.
  std::vector<TNodoConsultaFactura> Items(int32_t key);

  // GetUser: `field` of the record of `table` (data folder) found by `key`
  // in `index` ("" the primary); empty when not found.
  std::string GetUser(const std::string& table, const std::string& index, const std::string& key,
                      const std::string& field, bool integer_key = false);
  // "%18.<decimals>N" of an amount.
  std::string Monto(double value) const;

 private:
  bool FindHeader(int32_t key);

  TKelvoDataModules& modules_;
  int source_tipo_;
  std::unique_ptr<TAnulacionCopia> copia_;
};
