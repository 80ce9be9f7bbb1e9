/*
 * Turns the dialog's choices and its two filters into the text, number and flag fields of the
 * report block. FillComparativoBlock writes in layers: the common part, the inventory filter, the
 * fields shared by the options, and last the chosen option's own. A later layer may overwrite an
 * earlier one, so the order of the calls is part of the result. Many choices travel as strings of
 * digits read by position, and the small helpers keep those strings in shape.
 */
#include "reports/comparativo_block.h"

#include <QFileInfo>
#include <QString>

#include "core/settings.h"

namespace {

char Digit(bool on) { return on ? '1' : '0'; }
// Negative values, such as a list with no selection, become 0. The result goes into texts read by
// position, so values are expected to stay between 0 and 9; a second digit would shift all that
// follow.
std::string Index(int value) { return std::to_string(value < 0 ? 0 : value); }

}  // namespace

// Options 0 and 1 share a code, as do 6 and 7. An option outside 0 to 7 gets the code of option 0.
int32_t ComparativoReportCode(int option) {
  static constexpr int32_t kCodes[8] = {8, 8, 9, 10, 11, 16, 17, 17};
  return option >= 0 && option < 8 ? kCodes[option] : 8;
}

// Code 7 gives "0007-" before the description. The fixed width is what lets MonedaCodesText cut
// the code out again; a negative code is written as 0000.
std::string MonedaEntryText(int32_t code, const std::string& description) {
  std::string digits = std::to_string(code < 0 ? 0 : code);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits + "-" + description;
}

std::string MonedaCodesText(const std::vector<std::string>& ticked) {
  std::string text;
  // Takes the four digits and the dash, so entries for 7 and 12 give "0007-0012-". An entry
  // shorter than five characters is taken whole.
  for (const std::string& entry : ticked) text += entry.substr(0, 5);
  return text;
}

std::string ComparativoFechas(const std::array<std::string, 7>& dates) {
  std::string text;
  // Each date is followed by a tab, the last and the empty ones included, so a date keeps its
  // position even when others are blank.
  for (const std::string& d : dates) text += d + "\t";
  return text;
}

void FillComparativoBlock(TReportBlock& block, const TKelvoSettings& s, const TComparativoChoices& c,
                          const TInventoryFilterState& f, const TOperationKindReadOut& o) {
  using namespace dll_block;
  TCommonFields common;
  common.Title = c.Title;
  common.ExportName = c.ExportName;
  common.Accounting = true;
  common.SpecialTaxpayer = true;
  common.SerialsPerWarehouse = true;
  common.CostKind = true;
  FillCommonPart(block, s, common);

  block.SetText(Dll_TitleDeposito, c.TitleDeposito);
  block.SetText(Dll_TitleActivo, c.TitleActivo);
  block.SetText(Dll_TitleClasifica, c.TitleClasifica);
  FillInventoryFilterFields(block, f);
  // The currency title needs the group both shown and activated. The code and name below also need
  // a row to choose from, and otherwise go out as 0 and empty, so that no earlier choice lingers.
  const bool moneda = c.MonedasShown && c.ActivarMonedas;
  block.SetText(Dll_TitleMoneda, moneda ? c.LabelMoneda : "");
  // Cleared after the inventory filter has been written. Option 3 is the one that fills it again.
  block.SetText(Dll_FiltroOrden, "");
  block.SetFlag(Dll_IncludeCosto, c.CostTool);
  block.SetFlag(Dll_IncludeExistencia, c.StockTool && f.DetallarExistencia);
  // The inventory filter's code range; its range group is not offered here.
  block.SetText(Dll_FiltroDesde, "");
  block.SetText(Dll_FiltroHasta, "");
  const bool currency = moneda && c.HasMonedas;
  block.SetInteger(Dll_FilterCodeMoneda, currency ? c.MonedaCode : 0);
  block.SetText(Dll_FilterMoneda, currency ? c.MonedaName : "");
  // Written after FillInventoryFilterFields, so that in option 3 the factor stands in this field
  // whatever the filter put there.
  if (currency && c.Option == 3 && !c.MonedaFactor.empty()) block.SetText(Dll_FilterMarca, c.MonedaFactor);
  block.SetFlag(Dll_SinExistencia, c.Expresar);
  block.SetText(Dll_Field0, o.Centro);
  block.SetText(Dll_Field1, o.KeyCentro);
  // Only the file name goes here, without its folders.
  block.SetText(Dll_FileNameExport, QFileInfo(QString::fromStdString(c.ExportName)).fileName().toStdString());
  // Only ticked periods are written: the other options leave the columns.
  const std::size_t price_fields[6] = {Dll_Precios1, Dll_Precios2, Dll_Precios3,
                                       Dll_Precios4, Dll_Precios5, Dll_Precios6};
  for (std::size_t i = 0; i < 6; ++i)
    if (!c.Precios[i].empty()) block.SetText(price_fields[i], c.Precios[i]);
  // One digit used twice: first in Dll_ConfigOferta and last in Dll_PreciosIncluidos. There it
  // follows the operations filter's own Impuestos flag, which is a separate choice. The value has
  // to be between 0 and 9 to give a digit.
  const char impuestos = static_cast<char>('0' + f.Impuestos);
  block.SetText(Dll_ConfigOferta,
                std::string{impuestos, Digit(f.DetallarDepositos), Digit(f.FallaSeriales), Digit(f.DetallarProveedores)});
  block.SetText(Dll_PreciosIncluidos, std::string{Digit(o.Destino), Digit(o.ConClasificacion), Digit(o.Monedas),
                                                  Digit(o.Impuestos), impuestos});
  block.SetText(Dll_Operaciones, o.Operaciones);
  std::string signs;
  // Fifteen characters in the order of Signos, '1' for a plus.
  for (const bool plus : c.Signos) signs += Digit(plus);
  block.SetText(Dll_FiltroClasifica, signs);
  // A status text shorter than four characters reads as '0' in the places it lacks.
  const auto status = [&o](std::size_t i) { return i < o.Status.size() ? o.Status[i] : '0'; };
  // With the default choices and a status of "111" this gives "111012100000". The fourth status
  // goes at the very end, apart from the first three. Options 2, 3 and 4 replace the whole text
  // below, while 5, 6 and 7 leave it.
  block.SetText(Dll_StatusOperaciones,
                std::string{status(0), status(1), status(2)} + Index(c.Agrupado) + Index(c.Expresado) +
                    Index(c.Detalle) + Digit(c.Actual) + Index(c.Estilo) + Index(c.Orientacion) +
                    Index(c.Option) + Digit(c.CostTool) + status(3));
  block.SetText(Dll_DocumentoOrigen, o.Origen);
  block.SetText(Dll_Documento, o.Documento);
  block.SetText(Dll_TitleCliente, o.ClienteCaption);
  block.SetText(Dll_FilterCliente, o.Cliente);
  block.SetText(Dll_Clasificacion, o.Clasificacion);
  // The code is sent only along with a classification. Text that does not start with a number
  // gives 0.
  block.SetInteger(Dll_CodeClasificacion, o.Clasificacion.empty() ? 0 : std::atoi(o.CodeClasificacion.c_str()));
  // Without a user both fields are left alone. Option 3 writes its own titles over them further
  // down.
  if (!o.Usuario.empty()) {
    block.SetText(Dll_TitleField5, o.Usuario);
    block.SetText(Dll_TitleField6, o.KeyUsuario);
  }
  block.SetText(Dll_NameCriterio, std::to_string(c.Grupos));
  block.SetText(Dll_NameOferta, c.AgrupadoCaption);
  if (c.ActivarMonedas) block.SetText(Dll_TitleCode, c.ComboMonedasText);
  block.SetText(Dll_TitleDescripcion, ComparativoFechas(c.Fechas));
  {
    // "Máximo de items a detallar :"; 100 when it cannot be read.
    const std::string& m = c.MaxItems;
    // Digits only, and nine at most, so stol cannot overflow. "007" goes out as "7", while an
    // empty text or "12a" gives 100.
    const bool number = !m.empty() && m.find_first_not_of("0123456789") == std::string::npos && m.size() < 10;
    block.SetText(Dll_FiltroActivo, number ? std::to_string(std::stol(m)) : "100");
  }

  // Runs last so that an option's own values win. Options 0 and 1 have no case here and keep the
  // empty date range set above.
  switch (c.Option) {
    case 2:
      block.SetText(Dll_FiltroDesde, c.FechaDesde);
      block.SetText(Dll_FiltroHasta, c.FechaHasta);
      // Four digits in place of the twelve, so the content has to know the option before it reads
      // this field.
      block.SetText(Dll_StatusOperaciones,
                    Index(c.AgrupadoZ) + Digit(c.MovimientosZ) + Digit(c.CortesX) + Digit(c.FormasPagoZ));
      block.SetText(Dll_Field2, c.TituloApartados);
      break;
    case 3: {
      const std::size_t titles[8] = {Dll_TitleField1, Dll_TitleField2, Dll_TitleField3, Dll_TitleField4,
                                     Dll_TitleField5, Dll_TitleField6, Dll_Field2,      Dll_Field3};
      for (std::size_t i = 0; i < 8; ++i) block.SetText(titles[i], c.ResumenTitles[i]);
      // Ten digits: the cost kind, then the nine Resumen ticks in order.
      std::string flags = Index(c.Costo);
      for (const bool on : c.Resumen) flags += Digit(on);
      block.SetText(Dll_StatusOperaciones, flags);
      // "@" marks the case where the group is shown but no key was chosen, which an empty text
      // could not tell from a group that is not shown.
      block.SetText(Dll_FiltroOrden, c.GastosShown && c.KeyGasto.empty() ? "@" : c.KeyGasto);
      const std::size_t notes[4] = {Dll_Field4, Dll_Field5, Dll_Field6, Dll_Field7};
      for (std::size_t i = 0; i < 4; ++i) block.SetText(notes[i], c.NotasNames[i]);
      // Takes the place of the KeyCentro written to this field earlier.
      block.SetText(Dll_Field1, std::to_string(c.TipoCalculoUtilidad));
      // The period shown is the one reported.
      block.SetText(Dll_FiltroDesde, c.EditDesde);
      block.SetText(Dll_FiltroHasta, c.EditHasta);
      break;
    }
    case 4: {
      block.SetText(Dll_FiltroDesde, c.ODesde);
      block.SetText(Dll_FiltroHasta, c.OHasta);
      block.SetText(Dll_TitleReport, c.TitleOrdenes);
      std::string flags;
      for (const bool on : c.Ordenes) flags += Digit(on);
      block.SetText(Dll_StatusOperaciones, flags);
      block.SetText(Dll_TitleField1, c.TitleProveedores);
      block.SetText(Dll_TitleField2, c.Proveedor);
      block.SetText(Dll_TitleField3, c.ProveedorName);
      block.SetText(Dll_TitleField4, c.Orden);
      block.SetText(Dll_Field4, c.AbreNC);
      block.SetText(Dll_Field5, c.AbreND);
      break;
    }
    case 5: {
      block.SetText(Dll_FiltroDesde, c.EditDesde);
      block.SetText(Dll_FiltroHasta, c.EditHasta);
      std::string flags;
      for (const bool on : c.Monedas) flags += Digit(on);
      // The five ticks travel in Dll_TitleField1 here, not in the status field; by default they
      // read "10001".
      block.SetText(Dll_TitleField1, flags);
      block.SetText(Dll_TitleField2, MonedaCodesText(c.MonedasMarcadas));
      block.SetText(Dll_TitleField4, c.Serie);
      break;
    }
    case 6:
    case 7:
      block.SetText(Dll_TitleField3, "");
      block.SetText(Dll_TitleField4, "");
      block.SetText(Dll_FiltroDesde, c.EditDesde);
      block.SetText(Dll_FiltroHasta, c.EditHasta);
      // The first digit tells option 6 from 7, since both share this case and one report code.
      // Option 6 with the default choices gives "6001".
      block.SetText(Dll_TitleField1, Index(c.Option) + Index(c.Orientacion) + Digit(c.AgruparMoneda) +
                                         Digit(c.Descripcion));
      block.SetText(Dll_TitleField2, c.Tercero);
      block.SetText(Dll_TitleField3, c.DocumentoInterno);
      block.SetText(Dll_TitleField4, c.Serie);
      break;
    default:
      break;
  }
}
