/*
 * Fills layout components with the values of inventory, serialization, assembly, retention and
 * dispatch documents. Each Assign routine maps a variable index to one value, taken from the job
 * or worked out from it, and passes it to a variable_output writer, another helper or the
 * component itself. Header routines read job.FormatEnc; line routines read the current row from a
 * list of the job, so the job's position must be set before the call. The same index means
 * different things in different routines. RegisterInventoryLineVariables ties the routines to
 * document kinds in the shared registry and must run before those kinds are looked up there.
 */
#include "printing/inventory_line_variables.h"

#include <exception>

#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "printing/company_variables.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"
#include "printing/variable_output.h"
#include "printing/variable_registry.h"
#include "printing/worksheet_variables.h"
#include "core/qt_text.h"

namespace out = variable_output;

namespace {

// Positions count from 1, so position 1 is element 0. Returns null when there is no list or the
// position is outside it, and also when the element holds no item; the callers test for null
// before using the line. The pointer is not owned and lasts no longer than the item in the list.
const RegItemsProducto* LineAt(TPrintJob& job, int position) {
  if (!job.ArrayItems || position < 1 || position > static_cast<int>(job.ArrayItems->size())) return nullptr;
  return (*job.ArrayItems)[static_cast<std::size_t>(position - 1)].Item.get();
}

// The answer only says whether a value was found; the callers then read the value from
// job.RegOtros at once. Each selector goes with one field there: 0 ExistDep1, 1 ExistDetDep1, 2
// PuestoDep1, 3 ExistDep2, 4 ExistDetDep2, 5 PuestoDep2, 6 ExistTotal. False when the job has no
// data modules.
bool Stock(TPrintJob& job, int position, int selector) {
  TKelvoDataModules* data = job.Data();
  return data && GetExistenciasActuales(job, data->InventarioFiles.FT_INVDEPO, position, selector);
}

// Empty text when the job has no data modules, so the caller still writes the component, but
// blank.
QString Warehouse(TPrintJob& job, int code) {
  TKelvoDataModules* data = job.Data();
  return data ? GetDepositoDestino(job, data->InventarioFiles.FDP_DEPOSITO, code) : QString();
}

// A rate as plain text: "16", "12.5".
QString PlainRate(Currency rate) { return QString::number(rate.ToDouble(), 'g', 15); }

}  // namespace

// The position comes as a parameter counted from 1, as LineAt expects. A missing line or an index
// above 38 leaves the component untouched. Two index ranges are handled before the switch, because
// their values depend on the index arithmetically or not at all.
void AssignVariablesDetalleInventario(TPrintJob& job, int position, int index, LayoutComponent& component) {
  const RegItemsProducto* line = LineAt(job, position);
  if (!line || index > 38) return;
  // Quantities are written with the line's own _Decimal setting, so two lines of one document can
  // show different decimals.
  const auto quantity = [&](Currency value) { out::Quantity(job, component, value, line->_Decimal); };
  try {
    if (index >= 23 && index <= 34) {
      const double price =
          TDocumentAmounts(job).ReadRegistroBlob(false, index >= 29 ? 1 : 0, (index - 23) % 6 + 1, position - 1, false);
      out::Amount(job, component, Currency::FromDouble(price));
      return;
    }
    // These indexes write an empty text on purpose. That differs from an index the switch does not
    // know, which writes nothing and keeps what the component already holds.
    if (index >= 16 && index <= 21) {
      out::Text(job, component, QString());
      return;
    }
    switch (index) {
      case 0: out::Text(job, component, line->Code.str()); break;
      case 1: out::Text(job, component, SinInterrogacion(Q(line->DetalleDescr.str()))); break;
      case 2: out::Text(job, component, line->NloteMatriz.str()); break;
      case 3: quantity(line->Cantidad); break;
      // Prints the line's position counted from 1, the same number LineAt was given.
      case 4: out::Text(job, component, QString::number(position)); break;
      case 5: out::Amount(job, component, line->CostoPrecio); break;
      case 6: out::Amount(job, component, line->Cantidad * line->CostoPrecio); break;
      // When Stock answers false nothing is written, so a value left in job.RegOtros by an earlier
      // component or line is never printed here. The other Stock cases follow the same pattern:
      // call first, then read the matching field.
      case 7:
        if (Stock(job, position, 0)) quantity(job.RegOtros.ExistDep1);
        break;
      case 8:
        if (Stock(job, position, 1)) quantity(job.RegOtros.ExistDetDep1);
        break;
      case 9:
        if (Stock(job, position, 2)) out::Text(job, component, job.RegOtros.PuestoDep1);
        break;
      case 10: out::Text(job, component, Warehouse(job, line->DepositoUpdateS)); break;
      case 11:
        if (Stock(job, position, 3)) quantity(job.RegOtros.ExistDep2);
        break;
      case 12:
        if (Stock(job, position, 4)) quantity(job.RegOtros.ExistDetDep2);
        break;
      case 13:
        if (Stock(job, position, 5)) out::Text(job, component, job.RegOtros.PuestoDep2);
        break;
      case 14: out::Text(job, component, Warehouse(job, line->DepositoUpdateD)); break;
      case 15:
        if (Stock(job, position, 6)) quantity(job.RegOtros.ExistTotal);
        break;
      case 22: out::Text(job, component, job.StringSeriales); break;
      // Replaces the memo's lines with a single entry holding the whole of ListaDeTallas. A
      // component of another class is left as it is.
      case 35:
        if (component.Class == ComponentClass::Memo) component.Lines = QStringList{job.ListaDeTallas};
        break;
      case 36: out::Text(job, component, line->CentroDeCosto.str()); break;
      case 37:
        AddMemoDetalle(job, position, Q(line->DetalleDescr.str()).left(1), line->DetalleMemo, component);
        // Passes just the first character of DetalleDescr along with the memo; an empty
        // description gives an empty text, as left(1) does not fail on it.
        break;
      case 38: out::Text(job, component, TDocumentAmounts(job).GetNameDetalladas(line->VentaDetallada)); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

// Works on the document header alone, so it needs no line position and has no early return. An
// unknown index leaves the component untouched.
void AssignVariablesOperacionSerializacion(TPrintJob& job, int index, LayoutComponent& component) {
  const RegEncOperacion& e = job.FormatEnc;
  try {
    switch (index) {
      case 0: out::Text(job, component, e.NumeroDocumento.str()); break;
      case 1: out::Date(job, component, e.TotalF_Emision); break;
      // What is printed is the result of SubTotal and not TotalCosto itself. The first number
      // tells SubTotal which value is meant: 2 here, 0 for the item count in case 7.
      case 2: out::Amount(job, component, out::SubTotal(job, 2, component, e.TotalCosto)); break;
      case 3: out::Text(job, component, e.Dep_SourceName); break;
      case 4: out::Text(job, component, e.Responsable); break;
      case 5: out::Text(job, component, e.DescripClasify); break;
      case 6: out::Memo(job, component, e.Total_DetalleComentario); break;
      // TotalItems is an integer and SubTotal takes a Currency, so it is converted first and
      // written back as an integer.
      case 7: out::Integer(job, component, out::SubTotal(job, 0, component, Currency::FromInteger(e.TotalItems))); break;
      case 8: out::Text(job, component, out::HoraEmision(e)); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

// Shares LineAt, Stock and Warehouse with the inventory routine but numbers its variables
// differently: PuestoDep1 is index 11 here and 9 there. There is no upper index check, since the
// switch ignores unknown values.
void AssignVariablesDetalleSerializacion(TPrintJob& job, int position, int index, LayoutComponent& component) {
  const RegItemsProducto* line = LineAt(job, position);
  if (!line) return;
  const auto quantity = [&](Currency value) { out::Quantity(job, component, value, line->_Decimal); };
  try {
    switch (index) {
      case 0: out::Text(job, component, line->Code.str()); break;
      case 1: out::Text(job, component, SinInterrogacion(Q(line->DetalleDescr.str()))); break;
      case 2:
        AddMemoDetalle(job, position, Q(line->DetalleDescr.str()).left(1), line->DetalleMemo, component);
        break;
      case 3: out::Text(job, component, line->NloteMatriz.str()); break;
      case 4: quantity(line->Cantidad); break;
      case 5: out::Text(job, component, QString::number(position)); break;
      // Cases 6 and 7 use CostoReal as unit value and line total, cases 8 and 9 do the same with
      // CostoPrecio. The totals are multiplied here at print time and not read from the line.
      case 6: out::Amount(job, component, line->CostoReal); break;
      case 7: out::Amount(job, component, line->Cantidad * line->CostoReal); break;
      case 8: out::Amount(job, component, line->CostoPrecio); break;
      case 9: out::Amount(job, component, line->Cantidad * line->CostoPrecio); break;
      case 10: out::Text(job, component, Warehouse(job, line->DepositoUpdateS)); break;
      case 11:
        // Selectors keep their meaning from the inventory routine, so the pair of selector and
        // RegOtros field must be changed together: 2 with PuestoDep1, 0 with ExistDep1, 1 with
        // ExistDetDep1, 6 with ExistTotal.
        if (Stock(job, position, 2)) out::Text(job, component, job.RegOtros.PuestoDep1);
        break;
      case 12:
        if (Stock(job, position, 0)) quantity(job.RegOtros.ExistDep1);
        break;
      case 13:
        if (Stock(job, position, 1)) quantity(job.RegOtros.ExistDetDep1);
        break;
      case 14:
        if (Stock(job, position, 6)) quantity(job.RegOtros.ExistTotal);
        break;
      case 15: out::Text(job, component, job.StringSeriales); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

// Header values of kind 28. The three lambdas fix the writer and its options, so a case below only
// names the field; percentages use the amount writer with a "%" added.
void AssignVariablesOperacionesEnsamble(TPrintJob& job, int index, LayoutComponent& component) {
  const RegEncOperacion& e = job.FormatEnc;
  const auto text = [&](const std::string& value) { out::Text(job, component, value); };
  const auto amount = [&](Currency value) { out::Amount(job, component, value); };
  const auto percent = [&](Currency value) { out::Amount(job, component, value, true, u'%'); };
  try {
    switch (index) {
      case 0: text(e.NumeroDocumento.str()); break;
      case 1: text(e.Total_OrdenCompra.str()); break;
      case 2: text(e.Total_TelefonoContacto); break;
      case 3: out::FractionQuantity(job, component, e.Total_Inicial); break;
      case 4: out::Date(job, component, e.TotalF_Emision); break;
      case 5: text(e.Total_HoraEmision); break;
      case 6: out::Date(job, component, e.TotalF_Vencimiento); break;
      case 7: amount(out::SubTotal(job, 1, component, e.TotalCosto)); break;
      case 8: percent(e.Total_Dcto1Porcent); break;
      case 9: amount(e.Total_Dcto1Moneda); break;
      case 10: percent(e.Total_Dcto2Porcent); break;
      case 11: amount(e.Total_Dcto2Moneda); break;
      case 12: percent(e.Total_FletePorcent); break;
      case 13: amount(e.Total_FleteMoneda); break;
      // All four values are added as stored, so a Dcto amount lowers the result only when it is
      // negative: 100, -10, 0 and 5 give 95. TotalCosto is taken directly, whereas case 7 passes
      // it through SubTotal, so the two cases need not agree.
      case 14: amount(e.TotalCosto + e.Total_Dcto1Moneda + e.Total_Dcto2Moneda + e.Total_FleteMoneda); break;
      case 15: text(e.Dep_SourceName); break;
      case 16: text(e.Dep_TargetName); break;
      case 17: text(e.Responsable); break;
      case 18: text(e.AutorizadoPor); break;
      case 19: text(e.Proposito); break;
      case 20: out::Memo(job, component, e.Total_DetalleComentario); break;
      case 21: out::Integer(job, component, Currency::FromInteger(e.TotalItems)); break;
      case 22: text(e.Total_PersonaContacto); break;
      case 23: text(e.Total_ReciboCaja); break;
      case 24: out::Memo(job, component, e.Total_DireccionDespacho); break;
      case 25: text(e.Total_VueltoST); break;
      case 26: text(e.DescripClasify); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

// Takes its line from job.PosItem, counted from 1, instead of a parameter. The caller has to move
// PosItem before each line.
void AssignVariablesDetalleEnsamblaje(TPrintJob& job, int index, LayoutComponent& component) {
  const RegItemsProducto* line = LineAt(job, job.PosItem);
  if (!line) return;
  try {
    switch (index) {
      case 0: out::Text(job, component, line->Code.str()); break;
      case 1: out::Text(job, component, line->Descripcion.str()); break;
      case 2: out::Text(job, component, line->DetalleDescr.str()); break;
      case 3: out::FractionQuantity(job, component, line->Cantidad); break;
      case 4: out::Text(job, component, QString::number(job.PosItem)); break;
      case 5: out::Amount(job, component, line->CostoPrecio); break;
      case 6: out::Amount(job, component, line->Cantidad * line->CostoPrecio); break;
      // Cases 7 and 8 write the two CostoActual fields as quantities, like Cantidad in case 3,
      // although their names read as costs.
      case 7: out::FractionQuantity(job, component, line->CostoActualMonedaBs); break;
      case 8: out::FractionQuantity(job, component, line->CostoActualMonedaUS); break;
      case 9: out::Text(job, component, line->NombreOferta.str()); break;
      case 10: out::Text(job, component, job.StringSeriales); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

// Header totals of kind 35, read from general header fields. Cases 3 to 7 are all written as plain
// amounts, including Total_Dcto1Porcent, which gets no percent sign here.
void AssignVariablesRetencionIVA(TPrintJob& job, int index, LayoutComponent& component) {
  const RegEncOperacion& e = job.FormatEnc;
  try {
    switch (index) {
      case 0: out::Text(job, component, e.NumeroDocumento.str()); break;
      case 1: out::Date(job, component, e.TotalF_Emision); break;
      case 2: out::Text(job, component, e.NameDocumento); break;
      case 3: out::Amount(job, component, e.TotalCosto); break;
      case 4: out::Amount(job, component, e.TotalCostoReal); break;
      case 5: out::Amount(job, component, e.Total_FactorCambio); break;
      case 6: out::Amount(job, component, e.Total_Bruto); break;
      case 7: out::Amount(job, component, e.Total_Dcto1Porcent); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

void AssignVariablesDetalleRetencionIVA(TPrintJob& job, int index, LayoutComponent& component) {
  const std::vector<TNodoRetencion>* list = job.ListaRetencionesIVA;
  // Here PosItem counts from 0, unlike the routines that go through LineAt. The same job field
  // therefore has a different base for kind 35, and case 0 adds 1 to print the row number.
  if (!list || job.PosItem < 0 || job.PosItem >= static_cast<int>(list->size()) || index > 14) return;
  const NodoRetencion& v = (*list)[static_cast<std::size_t>(job.PosItem)].DataFile;
  // The document's type decides which number columns it fills.
  std::string invoice, debit_note, credit_note, affected;
  // Kept for types 1 and 6 and for types the switch does not list. An unlisted type also leaves
  // the four document numbers empty, so its columns 2, 4, 5 and 7 print blank.
  std::string operation = "01-reg";
  switch (v.TDocumento) {
    case 1:
    case 6: invoice = v.DocOrigen; break;
    // A row fills one of the invoice, debit and credit columns, and the others stay empty. Type 5
    // puts DocOrigen in the debit column and names DocumentoIn as the affected document.
    case 5:
      debit_note = v.DocOrigen;
      operation = "02-comp";
      affected = v.DocumentoIn;
      break;
    case 7:
      credit_note = v.DocOrigen;
      operation = "03-anul";
      affected = v.DocumentoIn;
      break;
    // Like type 7 these fill the credit column, but with the number from DocAfectado instead of
    // DocOrigen.
    case 2:
    case 8:
      credit_note = v.DocAfectado;
      operation = "03-anul";
      affected = v.DocumentoIn;
      break;
    default: break;
  }
  try {
    switch (index) {
      case 0: out::Integer(job, component, Currency::FromInteger(job.PosItem + 1)); break;
      case 1: out::Date(job, component, v.FechaFactura); break;
      case 2: out::Text(job, component, invoice); break;
      case 3: out::Text(job, component, v.NoControl); break;
      case 4: out::Text(job, component, debit_note); break;
      case 5: out::Text(job, component, credit_note); break;
      case 6: out::Text(job, component, operation); break;
      case 7: out::Text(job, component, affected); break;
      case 8: out::Amount(job, component, v.TotalConIva); break;
      case 9: out::Amount(job, component, v.MontoExento); break;
      case 10: out::Amount(job, component, v.BaseImponible); break;
      case 11: {
        QString rate;
        // With two non-zero rates both are shown and share one percent sign: 16 and 8 give
        // "16-8%". QString::number always uses a point, so 12.5 and 8 give "12.5-8%" whatever the
        // program's separator is.
        if (v.AlicuotaIVA != Currency() && v.AlicuotaIVA2 != Currency()) {
          rate = PlainRate(v.AlicuotaIVA) + u'-' + PlainRate(v.AlicuotaIVA2);
        } else {
          // Takes whichever rate is not zero; when both are zero the second is formatted as zero.
          // This path uses the job's number format, and the result is trimmed so that padding does
          // not end up around the number before the "%".
          const Currency one = v.AlicuotaIVA != Currency() ? v.AlicuotaIVA : v.AlicuotaIVA2;
          rate = Q(Format(job.FormatNumero.toStdString(), {one})).trimmed();
        }
        out::Text(job, component, rate + u'%');
        break;
      }
      case 12: out::Amount(job, component, v.MontoIVA); break;
      case 13: out::Amount(job, component, v.IvaRetenido); break;
      case 14: out::Amount(job, component, v.PorcentRetenc, false, u'%'); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

// The row comes from ActualIndexGDespacho, counted from 0, in ListaPartesLoadGuia. This routine
// has no catch, so an exception from the calls below reaches the caller.
void AssignVariablesDetalleGuia(TPrintJob& job, int index, LayoutComponent& component) {
  const std::vector<TNodoDetalleGuiaDespacho>& lines = job.ListaPartesLoadGuia;
  const int at = job.ActualIndexGDespacho;
  if (at < 0 || at >= static_cast<int>(lines.size())) return;
  const TNodoDetalleGuiaDespacho& line = lines[static_cast<std::size_t>(at)];
  switch (index) {
    case 0: {
      // Pads the row number with zeros to the width of the line count, so the numbers line up:
      // with 12 lines the first row is "01", with 100 lines it is "001".
      const int digits = static_cast<int>(QString::number(lines.size()).size());
      out::Text(job, component, QStringLiteral("%1").arg(at + 1, digits, 10, QLatin1Char('0')));
      break;
    }
    case 1: out::Text(job, component, line.CodeProducto); break;
    case 2: out::Text(job, component, line.DescrProducto); break;
    case 3: {
      const Currency quantity = Currency::FromDouble(line.CantidadOrden);
      // True when the quantity has decimals: 2.5 truncates to 2 and differs, 3 does not. The flag
      // goes on to ReviewMontoLetras.
      const bool fraction = quantity != quantity.TruncTo(0);
      TValueBinder(job).ReviewMontoLetras(component, quantity, fraction, false, u' ', false);
      break;
    }
    case 4: out::Text(job, component, line.DetallePresenta); break;
    default: break;
  }
}

void RegisterInventoryLineVariables() {
  TVariableRegistry& registry = TVariableRegistry::Shared();
  // Merges with what the registry already holds for the kind: it starts from a copy of the known
  // routines and replaces just the ones given. A null header therefore keeps a header registered
  // earlier, and registering without the copy would drop it.
  const auto add = [&registry](int kind, TVariableRoutine header, TVariableRoutine line) {
    TVariableRoutines routines;
    if (const TVariableRoutines* known = registry.Find(kind)) routines = *known;
    if (header) routines.Header = std::move(header);
    if (line) routines.Line = std::move(line);
    registry.Register(kind, std::move(routines));
  };
  // These kinds share one line routine and leave the header as it was. PosItem is read when the
  // lambda runs, not at registration, so each call sees the job's current line.
  for (const int kind : {1, 2, 3, 30, 31})
    add(kind, nullptr, [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
      AssignVariablesDetalleInventario(job, job.PosItem, call.Index, component);
    });
  // The adjustment lines live in TWorksheetVariables, built from the job for each call. It gets no
  // position argument, just the job and the index.
  for (const int kind : {4, 17})
    add(kind, nullptr, [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
      TWorksheetVariables(job).AssignVariablesDetalleAjustes(call.Index, component);
    });
  // Both kinds set header and line together, so earlier routines for these two slots are replaced.
  // Kinds 28 and 35 do the same below.
  for (const int kind : {16, 34})
    add(
        kind,
        [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
          AssignVariablesOperacionSerializacion(job, call.Index, component);
        },
        [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
          AssignVariablesDetalleSerializacion(job, job.PosItem, call.Index, component);
        });
  add(
      28,
      [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
        AssignVariablesOperacionesEnsamble(job, call.Index, component);
      },
      [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
        AssignVariablesDetalleEnsamblaje(job, call.Index, component);
      });
  add(
      35,
      [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
        AssignVariablesRetencionIVA(job, call.Index, component);
      },
      [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
        AssignVariablesDetalleRetencionIVA(job, call.Index, component);
      });
  // The dispatch lines take their row from the job's own index, so PosItem plays no part for kind
  // 27.
  add(27, nullptr, [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
    AssignVariablesDetalleGuia(job, call.Index, component);
  });
}
