/*
 * Holds the withholding vouchers of one document as an array of entries and shows one of them at a
 * time through a single panel. SaveRetencion copies the panel into the active entry and
 * ActivarPaginaRetencion copies an entry back, so a page command stores first, then moves
 * ActivePage, then reloads. Totals are summed from the entries, so a panel edit counts only once
 * it is stored. Two free functions work out the typed amount or percentage and the paid amount
 * without its tax.
 */
#include "documents/payments/withholding_vouchers.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/numbering_service.h"
#include "core/text_codec.h"

namespace {

constexpr int kMontosNegativos = 56;  // "No se pueden registrar transacciones con montos negativos"

Currency Redondeo(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

}  // namespace

TMontoDcto MontoDctoExit(std::string_view text, Currency base) {
  TMontoDcto result;
  Currency typed;
  if (!TryStrToCurr(Convert_Mask(text, 0), typed)) return result;
  result.Converted = true;
  if (text.find('%') == std::string_view::npos) {
    result.Monto = typed;
    // With a base of 200, a typed 250 is brought down to 200 and the focus stays so the clerk sees
    // the change; 150 is kept as typed.
    if (CompareNumber(base, typed, 4)) {
      result.Monto = base;
      result.KeepFocus = true;
    }
    return result;
  }
  if (CompareNumber(typed, Currency(), 3) && CompareNumber(typed, Currency::FromInteger(100), 5)) {
    result.EsPorcentaje = true;
    result.MontoPorcentaje = typed;
    // With a base of 200, "10%" gives 200 × 10 / 100 = 20.
    result.Monto = Redondeo(Currency::MulDiv(base, typed, Currency::FromInteger(100)));
  } else {
    result.KeepFocus = true;
  }
  return result;
}

Currency RealMontoCancelado(Currency monto_cancelado, Currency impuesto) {
  if (impuesto <= Currency()) return monto_cancelado;
  const Currency cien = Currency::FromInteger(100);
  // 116 paid with a tax of 16 gives 116 × 100 / 116 = 100.
  return Currency::MulDiv(monto_cancelado, cien, cien + impuesto);
}

bool WithholdingVoucherSet::SaveRetencion() {
  // Refused before the entry is touched, so the last stored values survive and the total shown is
  // rebuilt from them.
  if (Panel.Total() < Currency()) {
    UsersMessage(kMontosNegativos);
    TotalEnRetenciones();
    return false;
  }
  RegistroRetencion& entry = ActiveEntry();
  entry.RRetencionBase = Panel.Base;
  entry.RRetencion = Redondeo(Panel.Monto);
  entry.RDescripClasReten = Panel.ClasificacionTexto;
  entry.RCodClasReten = Panel.CodigoClasif;
  // A disabled number field only previews the counter: the number itself is
  // drawn when the document posts, so two vouchers never share one.
  entry.RNumeroRetencion = Panel.NumeroEnabled ? Panel.Numero : std::string();
  // Every detail line takes the memo's line, an emptied one too: a line the
  // clerk deleted must not reach the voucher.
  for (std::size_t i = 0; i < entry.RDetReten.size(); ++i) {
    // Memo lines beyond the entry's 21 are not stored, and a longer line is cut to the detail
    // length.
    entry.RDetReten[i] = i < Panel.Memo.size() ? Utf8Left(Panel.Memo[i], RegistroRetencion::kDetailLength) : "";
  }
  entry.RRetencionPorc = Panel.EsPorcentaje;
  entry.RRetencionMontoPorc = Panel.MontoPorcentaje;
  entry.RRetencionSustraendo = Panel.Sustraendo;
  entry.MarkAll = Panel.CheckAll;
  entry.RManopla = Panel.NumeroEnabled;
  // Only an entry without a key draws one; storing the page again keeps the key it has.
  if (entry.RAutoIncRetencion == 0) entry.RAutoIncRetencion = RandomKey ? RandomKey() : RandomAllow(100, 2147483647);
  TotalEnRetenciones();
  return true;
}

bool WithholdingVoucherSet::CambiarPagina(int page) {
  // Asking for the page already shown succeeds without storing it; a page out of range answers
  // false.
  if (page < 0 || page >= PageCount() || page == ActivePage) return page == ActivePage;
  if (!SaveRetencion()) return false;
  ActivePage = page;
  ActivarPaginaRetencion();
  return true;
}

bool WithholdingVoucherSet::Nueva() {
  if (!SaveRetencion()) return false;
  // The active page is already stored here, so the answer is true even though no page is added.
  if (PageCount() >= kMaxPaginasManuales) {
    MessageDlg("No es posible generar una nueva retención.", mtWarning, mbOK);
    return true;
  }
  if (Panel.Monto <= Currency()) return true;
  AddPage();
  BorrarEnabled = true;
  ActivePage = PageCount() - 1;
  ActiveEntry().RRetencionBase = BasePrincipal;  // InitPaginaRetencion
  ActivarPaginaRetencion();
  return true;
}

void WithholdingVoucherSet::Borrar() {
  if (PageCount() <= 1 || ActivePage == 0) return;
  const int last_used = PageCount() - 1;
  for (int i = ActivePage; i < last_used; ++i) {
    // Later entries move down to keep page i on entry i: with three pages, dropping page 1 moves
    // entry 2 into entry 1 and clears entry 2.
    SourceArray[static_cast<std::size_t>(i)] = SourceArray[static_cast<std::size_t>(i + 1)];
  }
  SourceArray[static_cast<std::size_t>(last_used)] = RegistroRetencion{};
  Pages.erase(Pages.begin() + ActivePage);
  ActivePage = 0;
  ActivarPaginaRetencion();
}

void WithholdingVoucherSet::ClearEntries() {
  SourceArray.fill(RegistroRetencion{});
  Pages.resize(1);
  ActivePage = 0;
}

void WithholdingVoucherSet::AddPage() {
  Pages.push_back("Retención " + std::to_string(PageCount() + 1));
  TabsVisible = true;
}

void WithholdingVoucherSet::AnularRetenciones() {
  ClearEntries();
  AnularEnabled = false;
  // The panel is emptied by hand because the page is not reloaded; its base and classification
  // stay.
  Panel.Monto = Panel.Sustraendo = Panel.MontoPorcentaje = Currency();
  Panel.Memo.clear();
  TotalEnRetenciones();
}

std::string WithholdingVoucherSet::PreviewNumber(int page) const {
  // Each page previews one number further: a counter answer of 120 shows 120 on page 0 and 122 on
  // page 2.
  const int64_t next = (BuscarNumeroRetencion ? BuscarNumeroRetencion() : 0) + page;
  return FormatNumeroDocumento(next, Settings().LenDocument);
}

void WithholdingVoucherSet::ActivarPaginaRetencion() {
  RegistroRetencion& entry = ActiveEntry();
  Panel.Memo.clear();
  // Once the number is open for typing it stays open on the pages shown afterwards.
  if (Panel.NumeroEnabled || entry.RManopla) {
    Panel.NumeroEnabled = true;
    Panel.Numero = entry.RNumeroRetencion;
    FocusNumero = true;
  } else {
    Panel.Numero = PreviewNumber(ActivePage);
    FocusNumero = false;
  }
  Panel.EsPorcentaje = entry.RRetencionPorc;
  Panel.Base = entry.RRetencionBase > Currency() ? entry.RRetencionBase : BasePrincipal;
  Panel.Monto = entry.RRetencion;
  Panel.CodigoClasif = entry.RCodClasReten;
  Panel.MontoPorcentaje = entry.RRetencionMontoPorc;
  Panel.Sustraendo = entry.RRetencionSustraendo;
  Panel.CheckAll = entry.MarkAll;
  if (Panel.CodigoClasif > 0 && NombreClasificacion) {
    if (const std::optional<std::string> name = NombreClasificacion(Panel.CodigoClasif)) {
      Panel.ClasificacionTexto = *name;
      entry.RDescripClasReten = *name;
    }
  }
  for (const std::string& line : entry.RDetReten)
    if (!line.empty()) Panel.Memo.push_back(line);
  NuevaEnabled = Panel.Monto > Currency();
}

void WithholdingVoucherSet::InicializarPaginaRetencion() {
  // Entry 0 already has its page. Pages are appended without clearing, so only the first may exist
  // before this call.
  for (int i = 1; i < kEntries; ++i) {
    if (SourceArray[static_cast<std::size_t>(i)].RRetencion > Currency()) {
      Pages.push_back("Retención " + std::to_string(i + 1));
      TabsVisible = true;
      BorrarEnabled = true;
    }
  }
  ActivarPaginaRetencion();
}

Currency WithholdingVoucherSet::TotalEnRetenciones() {
  Currency total;
  for (const RegistroRetencion& entry : SourceArray) total += entry.Neto();
  TotalRetText = Format("%32.2N", {total});
  // Only switches the command on; AnularRetenciones switches it off.
  if (total > Currency()) AnularEnabled = true;
  return total;
}

bool WithholdingVoucherSet::MontoExit(std::string_view text) {
  const TMontoDcto result = MontoDctoExit(text, Panel.Base);
  // Text that does not convert leaves the panel as it was.
  if (!result.Converted) return false;
  Panel.EsPorcentaje = result.EsPorcentaje;
  Panel.MontoPorcentaje = result.MontoPorcentaje;
  Panel.Monto = result.Monto;
  NuevaEnabled = Panel.Monto > Currency();
  return result.KeepFocus;
}
