/*
 * Converts payment lines between records and their fixed byte layout, finds the origin of an item
 * line and makes independent copies of a document's entries. The list functions cut the field into
 * slots of equal size and leave each slot to the single-line functions, which share one set of
 * offsets, so reading and writing must change together.
 */
#include "core/document_records.h"

#include <algorithm>
#include <stdexcept>

#include "core/cost_record.h"
#include "core/import_sheet_record.h"
#include "core/record_bytes.h"

// Offsets of the stored payment line (168 bytes; 137..143 and 161..167 are
// alignment padding, written as zero).
namespace {
constexpr std::size_t kTipoPago = 0;
constexpr std::size_t kBancoTarjeta = 4;
// Each text field takes one byte more than its width: 4 + 41 = 45 here, then 45 + 71 = 116 for the
// next.
constexpr std::size_t kDetalle = 45;
constexpr std::size_t kCodeMoneda = 116;
constexpr std::size_t kOrigenPago = 121;
constexpr std::size_t kCodeAutoRetencion = 122;
constexpr std::size_t kBaseRetencion = 128;
constexpr std::size_t kRetencionIVA = 136;
constexpr std::size_t kMontoBsViejos = 144;
constexpr std::size_t kMontoPago = 152;
constexpr std::size_t kNoEsEfectivo = 160;

// Longer input is accepted, which lets DecodeFormasdePago pass the whole rest of its buffer; only
// the first 168 bytes are used.
void RequireSize(std::size_t size) {
  if (size < kRegFormadePagoSize) throw std::invalid_argument("Registro de forma de pago incompleto");
}

Currency StoredAmount(std::span<const uint8_t> bytes, std::size_t offset) {
  return ReadDoubleAmount(bytes, offset, "Registro de forma de pago");
}
}  // namespace

void EncodeFormadePago(const RegFormadePago& pago, std::span<uint8_t> bytes) {
  RequireSize(bytes.size());
  bytes = bytes.first(kRegFormadePagoSize);
  // Zeroing comes before the writes so that the padding, which no write below touches, does not
  // keep old bytes of the caller's buffer.
  std::fill(bytes.begin(), bytes.end(), 0);
  nuxtor::WriteI32(bytes, kTipoPago, pago.TipoPago);
  WriteShortText(bytes, kBancoTarjeta, 40, pago.BancoTarjeta);
  WriteShortText(bytes, kDetalle, 70, pago.Detalle);
  WriteShortText(bytes, kCodeMoneda, 4, pago.CodeMoneda);
  nuxtor::WriteU8(bytes, kOrigenPago, pago.OrigenPago);
  WriteShortText(bytes, kCodeAutoRetencion, 5, pago.CodeAutoRetencion);
  WriteDoubleAmount(bytes, kBaseRetencion, pago.BaseRetencion);
  WriteBoolean(bytes, kRetencionIVA, pago.RetencionIVA);
  WriteDoubleAmount(bytes, kMontoBsViejos, pago.MontoBsViejos);
  // This amount is stored as a currency value, while the two amounts above are stored as doubles.
  // All three take eight bytes, so a mix-up would not shift the layout but would give wrong
  // figures.
  WriteCurrency(bytes, kMontoPago, pago.MontoPago);
  WriteBoolean(bytes, kNoEsEfectivo, pago.NoEsEfectivo);
}

RegFormadePago DecodeFormadePago(std::span<const uint8_t> bytes) {
  RequireSize(bytes.size());
  RegFormadePago pago;
  pago.TipoPago = nuxtor::ReadI32(bytes, kTipoPago);
  pago.BancoTarjeta = ReadShortText(bytes, kBancoTarjeta, 40);
  pago.Detalle = ReadShortText(bytes, kDetalle, 70);
  pago.CodeMoneda = ReadShortText(bytes, kCodeMoneda, 4);
  pago.OrigenPago = nuxtor::ReadU8(bytes, kOrigenPago);
  pago.CodeAutoRetencion = ReadShortText(bytes, kCodeAutoRetencion, 5);
  pago.BaseRetencion = StoredAmount(bytes, kBaseRetencion);
  pago.RetencionIVA = ReadBoolean(bytes, kRetencionIVA);
  pago.MontoBsViejos = StoredAmount(bytes, kMontoBsViejos);
  pago.MontoPago = ReadCurrency(bytes, kMontoPago);
  pago.NoEsEfectivo = ReadBoolean(bytes, kNoEsEfectivo);
  return pago;
}

std::vector<uint8_t> EncodeFormasdePago(const AFormadePago& pagos) {
  std::vector<uint8_t> bytes(kFormasDePagoSize, 0);
  // Every slot is written, unused ones too, so the field has the same length for any number of
  // payments.
  for (std::size_t i = 0; i < pagos.size(); ++i) {
    EncodeFormadePago(pagos[i], std::span<uint8_t>(bytes).subspan(i * kRegFormadePagoSize, kRegFormadePagoSize));
  }
  return bytes;
}

AFormadePago DecodeFormasdePago(std::span<const uint8_t> bytes) {
  // The copy into a zeroed buffer of full size lets a short or empty field decode without an
  // exception: the lines it lacks are read from zeros. Bytes beyond the full size are ignored.
  std::vector<uint8_t> padded(kFormasDePagoSize, 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), kFormasDePagoSize), padded.begin());
  AFormadePago pagos;
  for (std::size_t i = 0; i < pagos.size(); ++i) {
    pagos[i] = DecodeFormadePago(std::span<const uint8_t>(padded).subspan(i * kRegFormadePagoSize));
  }
  return pagos;
}

TOrigenLinea OrigenDeLinea(const RegItemsProducto& line, int32_t kind) {
  constexpr int32_t kParked = 2;
  // A line taken from a parked document of the same kind answers with the origin saved in it. With
  // kind 11, a line of status 2 and origin kind 11 gives the saved fields; one of origin kind 10
  // gives its own.
  if (line.OrigenStatus == kParked && line.OrigenTrans == kind)
    return {line.DocumentoOrigenGuardado.str(), line.OrigenTransGuardado, line.OrigenStatusGuardado};
  return {line.DocumentoOrigen.str(), line.OrigenTrans, line.OrigenStatus};
}

TDocumentEntries CopyDocumentEntries(const TDocumentEntries& entries) {
  TDocumentEntries copy;
  copy.reserve(entries.size());
  for (const TDocumentEntry& entry : entries) {
    std::shared_ptr<RegItemsProducto> item;
    // An entry without an item stays without one in the copy.
    if (entry.Item) {
      item = std::make_shared<RegItemsProducto>(*entry.Item);
      // Copying the item copies only its shared pointers, so the costs, and the import sheet
      // below, are cloned as well; otherwise a change in the copy would show in the original.
      if (item->NewCostos) item->NewCostos = std::make_shared<RegCostos>(*item->NewCostos);
      if (item->NewPlanill) item->NewPlanill = std::make_shared<RegPlanillaImportacion>(*item->NewPlanill);
    }
    copy.push_back({entry.Text, std::move(item), entry.Checked, entry.Guia});
  }
  return copy;
}
