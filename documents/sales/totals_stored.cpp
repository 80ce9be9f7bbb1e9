#include "documents/sales/totals_stored.h"

#include <algorithm>
#include <cstring>

#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"
#include "documents/framework/grid_metrics.h"
#include "documents/sales/total_ventas_calculator.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"

namespace {

bool Blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void PutInt32(std::vector<uint8_t>& bytes, std::size_t at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets of the layout masks inside one user entry.
constexpr std::size_t kTotalizar1 = 12, kReadOnly1 = 16, kTotalizar2 = 20, kReadOnly2 = 24;

}  // namespace

TLayoutWrite WriteTotalsLayout(nuxtor::TNUXTORTable& users, const std::string& user, int index,
                               const TMaskPair& shown, const TMaskPair& read_only) {
  TLayoutWrite out;
  if (index < 0 || index >= kUserOperationSlots) return out;
  const bool was_active = users.Active();
  std::string previous_index;
  bool index_taken = false;
  try {
    if (was_active) users.Refresh(); else users.Open();
    previous_index = users.IndexName();
    index_taken = true;
    users.SetIndexName("CODIGO");
    out.Found = users.FindKey({nuxtor::Variant(user)});
    if (out.Found) {
      users.Edit();
      std::vector<uint8_t> blob = users.FieldByName("FlagTransaccion")->AsBytes();
      blob.resize(kFlagTransaccionSize, 0);
      const std::size_t entry = static_cast<std::size_t>(index) * kRegUsersConfigEspecialSize;
      PutInt32(blob, entry + kTotalizar1, shown.First);
      PutInt32(blob, entry + kReadOnly1, read_only.First);
      PutInt32(blob, entry + kTotalizar2, shown.Second);
      PutInt32(blob, entry + kReadOnly2, read_only.Second);
      users.FieldByName("FlagTransaccion")->SetAsBytes(blob);
      users.Post();
      out.Written = true;
    }
  } catch (const nuxtor::EAbort&) {
    out.Error.clear();  // the table's own handler has told the user
  } catch (const std::exception& error) {
    out.Error = error.what();
    if (out.Error.empty()) out.Error = "No se pudo grabar la configuración.";
  }
  // Nothing half-written stays in the record buffer.
  try {
    if (users.Active() && (users.State() == nuxtor::dsEdit || users.State() == nuxtor::dsInsert)) users.Cancel();
    if (index_taken && users.Active()) users.SetIndexName(previous_index);
    if (!was_active) users.Close();
  } catch (const std::exception& error) {
    if (out.Written && out.Error.empty()) out.Error = error.what();
  }
  return out;
}

std::vector<std::string> MemoLines(std::span<const uint8_t> blob) {
  constexpr std::size_t kMaxBytes = 32767;
  constexpr std::size_t kMaxLines = 21;
  const std::size_t size = std::min(blob.size(), kMaxBytes);
  const std::string text = Win1252ToUtf8(std::string_view(reinterpret_cast<const char*>(blob.data()), size));
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      current += c;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (!Blank(current) && lines.size() < kMaxLines) lines.push_back(current);
    current.clear();
  }
  // The last line, without a line break, is kept whatever was taken before.
  if (!Blank(current)) lines.push_back(current);
  return lines;
}

std::optional<std::vector<std::string>> DefaultComment(int kind) {
  if (TGridMetrics::ChooseFile("Detalle", kind).empty()) return std::nullopt;
  std::vector<std::string> lines = TGridMetrics::LoadDetalle(kind);
  if (lines.size() > 10) lines.resize(10);
  return lines;
}

std::string StoredAmountText(int32_t origin, Currency amount, Currency percent) {
  if (origin != 0) return TTotalVentasCalculator::FormatMonto(amount);
  return percent.ToPlainString() + "%";
}

TReturnPayments RebuildReturnPayments(const AFormadePago& stored, Currency net, Currency factor,
                                      const TReturnPaymentNames& names) {
  TReturnPayments out;
  const Currency cap = net * factor;
  // Every one of the ten entries: the last is a payment line like the others.
  for (const RegFormadePago& entry : stored) {
    if (entry.MontoPago <= Currency()) continue;
    Currency amount = entry.MontoPago;
    if (out.Total + amount > cap) amount = cap - out.Total;
    if (amount <= Currency()) continue;  // the net is already paid
    TRegMontoCancelado line;
    line.Monto = amount;
    out.Total += amount;
    line.OrigenPago = entry.OrigenPago;
    line.Tipo = entry.TipoPago;
    if (names.RealIndex) line.IndexComboPago = names.RealIndex(entry.OrigenPago, entry.TipoPago, line.NamePago);
    line.EsNodoIVA = entry.RetencionIVA;
    if (names.MontoPorcent) line.MontoPorcent = names.MontoPorcent(entry);
    line.CodeBanco = entry.BancoTarjeta.str().substr(0, 30);
    if (!line.CodeBanco.str().empty() && names.Descripcion)
      line.DescripBanco = names.Descripcion(entry.OrigenPago, line.IndexComboPago, line.CodeBanco.str(), entry.TipoPago)
                              .substr(0, 50);
    line.CodeDetalle = entry.Detalle.str().substr(0, 50);
    if (entry.MontoBsViejos > Currency()) {
      // A payment cut to what the return gives back keeps its amount as
      // typed (the foreign amount of a currency line) in the same proportion:
      // the whole of it would refund more than the line is worth.
      line.MontoBsViejos =
          amount == entry.MontoPago
              ? entry.MontoBsViejos
              : TruncDecimalAllow(true, Currency::MulDiv(entry.MontoBsViejos, amount, entry.MontoPago), 0, false);
      line.CodeBanco = std::to_string(entry.TipoPago);
      line.MontoBaseRet = entry.BaseRetencion;
      line.RetenXServicio = 0;
      if (names.MonedaTipo)
        if (std::optional<uint8_t> tipo = names.MonedaTipo(entry.TipoPago)) line.RetenXServicio = *tipo;
    }
    out.Lines.push_back(std::move(line));
  }
  return out;
}

std::pair<std::string, std::string> VisorLines(uint8_t index, const TTotalVentasCalculator& calc,
                                               const std::string& caption_tax1, const std::string& caption_tax2) {
  std::string first;
  switch (index) {
    case 0: first = "Dscto:" + Trim(calc.Edit_Descuento1.Text) + "=" + calc.Edit_Descuento1.Label; break;
    case 1: first = "Dscto:" + Trim(calc.Edit_Descuento2.Text) + "=" + calc.Edit_Descuento2.Label; break;
    case 2: first = "Flete:" + Trim(calc.Edit_Flete.Text) + "=" + calc.Edit_Flete.Label; break;
    case 3: first = Trim(caption_tax1) + ":" + Trim(calc.Edit_Impuesto1.Text); break;
    case 4: first = Trim(caption_tax2) + ":" + Trim(calc.Edit_Impuesto2.Text); break;
    case 5: first = "Total cancelado : "; break;
    default: first = "Total ..."; break;
  }
  const Currency second = index == 5 ? calc.Edit_TotalCancelado.Value : calc.Edit_TotalNeto.Value;
  return {first, TTotalVentasCalculator::FormatMonto(second)};
}
