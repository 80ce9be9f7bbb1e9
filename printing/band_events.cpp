/*
 * Connects the bands of a report layout to the lists of a print job, by giving the runner
 * need-data, before-print and after-print handlers chosen from band type, tag and document kind.
 * The line band leads: its handlers move the job's position and leave behind the counts of serials
 * and parts and the merged sizes, which the bands for those details then use up. That state lives
 * partly in the job and partly in TBandEvents, and is reset before each pass. Filling a band goes
 * through TitleBandaBeforePrint, so the job must point at the right line, part or account before
 * it is called.
 */
#include "printing/band_events.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/dispatch_guide.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/export.h"
#include "printing/labels.h"
#include "printing/value_binder.h"
#include "printing/vat_book_bands.h"

namespace {

bool BandKindIn(int kind, std::initializer_list<int> kinds) {
  for (const int k : kinds)
    if (k == kind) return true;
  return false;
}

bool SameAmount(Currency a, Currency b) { return CompareNumber(a, b, 0); }

// The serial-number line variable of a kind; −1 for kinds without one.
int SerialVariable(int kind) {
  // The number is compared with the index of group 2 labels in SearchCaptionSeriales. With −1 no
  // label is chosen, and BandaSerialesBeforePrint then ends the serial band at once.
  if (BandKindIn(kind, {1, 2, 3, 30, 31})) return 22;
  if ((kind >= 5 && kind <= 8) || kind == 23) return 20;
  if (kind >= 9 && kind <= 15) return 29;
  if (kind == 16 || kind == 34) return 15;
  if (kind == 28) return 10;
  return -1;
}

// Whether line j merges into line i for kind `kind` (the sizes of one
// product at the same prices).
bool SamePrices(int kind, const RegItemsProducto& i, const RegItemsProducto& j) {
  if (BandKindIn(kind, {1, 2, 3, 30, 31, 23}) || (kind >= 5 && kind <= 8))
    return SameAmount(i.CostoPrecio, j.CostoPrecio) && SameAmount(i.CostoReal, j.CostoReal);
  if (kind >= 9 && kind <= 15)
    return SameAmount(i.CostoReal, j.CostoReal) && SameAmount(i.DescuentoParcialMonto, j.DescuentoParcialMonto) &&
           SameAmount(i.PrecioSinDescuento, j.PrecioSinDescuento) &&
           SameAmount(i.PrecioConDescuento, j.PrecioConDescuento) && SameAmount(i.PrecioDeVenta, j.PrecioDeVenta) &&
           SameAmount(i.CantDescarga, j.CantDescarga) && i.VentaDetallada == j.VentaDetallada &&
           SameAmount(i.RealCostoEnVentas, j.RealCostoEnVentas) && i.NombreOferta.str() == j.NombreOferta.str() &&
           i.VendedorAsignado.str() == j.VendedorAsignado.str();
  // The remaining kinds have no price condition: merging rests on the product code and the two
  // deposit fields that AcumulaTallas compares.
  return true;
}

}  // namespace

TBandEvents::TBandEvents(TPrintJob& job, ReportRunner& runner) : job_(job), runner_(runner) {}

RegItemsProducto* TBandEvents::CurrentLine() const {
  // PosItem counts from 1 here, as the need-data handler has already stepped it. Before the first
  // line, past the end, or on an entry without an item the result is null, and callers must test
  // for it.
  if (!job_.ArrayItems || job_.PosItem < 1 || job_.PosItem > static_cast<int>(job_.ArrayItems->size())) return nullptr;
  return (*job_.ArrayItems)[static_cast<std::size_t>(job_.PosItem - 1)].Item.get();
}

void TBandEvents::StartPass() {
  job_.PosItem = 0;
  job_.ListaDeTallas.clear();
  job_.StringSeriales.clear();
  job_.NodoCompuesto = nullptr;
  job_.NodoCuentas = nullptr;
  // With the counts at zero, the need-data handlers of serials and parts report nothing until a
  // line sets them. The part flags need no reset, since GetPartesDelCompuesto rebuilds them.
  n_seriales_ = n_partes_ = n_record_autorizado_ = 0;
  numero_items_actual_ = numero_auto_actual_ = 0;
  line_in_progress_ = person_in_progress_ = false;
  actual_serial_ = actual_cuenta_ = 0;
  job_.ActualIndexGDespacho = 0;
  // The index holds positions in ArraySeriales, so it is dropped here and rebuilt by the first
  // line of the pass that uses serials.
  serials_indexed_ = false;
  serials_by_line_.clear();
  if (BandKindIn(job_.SourceOpePrint, {21, 22})) ResetLabelPass(job_);
  // A finished pass has used up the count of persons and moved the table on, so both are set
  // again. This has to follow the zeroing above.
  if (existe_banda_auto_) SetArchivoAutorizados();
}

void TBandEvents::AssignBandasEventos() {
  LayoutDocument& document = runner_.Document();
  const int kind = job_.SourceOpePrint;
  lines_from_table_ = job_.FromFileUpdate;
  job_.PosItem = 0;
  int serial_band = -1;
  // Wraps a member function as a before-print handler. It captures the bare `this`, so the object
  // must live as long as the runner can call it.
  const auto before = [this](void (TBandEvents::*handler)(LayoutBand&, bool&)) {
    return [this, handler](LayoutBand& band, bool& print) { (this->*handler)(band, print); };
  };
  const auto nothing = [](bool& more) { more = false; };
  for (std::size_t b = 0; b < document.Bands.size(); ++b) {
    const int n = static_cast<int>(b);
    LayoutBand& band = document.Bands[b];
    const QString name = band.Name.toUpper();
    switch (band.Type) {
      case BandType::Title:
      case BandType::PageHeader:
      case BandType::PageFooter:
      case BandType::Summary:
        runner_.SetBandBeforePrint(n, [this](LayoutBand& band, bool&) { TitleBandaBeforePrint(band); });
        continue;
      case BandType::SubDetail: break;
      default: continue;
    }
    switch (band.Tag) {
      case 4:
        if (BandKindIn(kind, {21, 22})) {
          // One row of labels per band (printing/labels.h).
          runner_.SetNeedData(n, [this](bool& more) { more = GetProximaEtiqueta(job_); });
          runner_.SetBandBeforePrint(n, [this](LayoutBand& band, bool& print) {
            print = true;
            TitleBandaBeforePrint(band);
          });
          runner_.SetBandAfterPrint(n, [this](LayoutBand& band, bool printed) { BandaProductosAfterPrint(band, printed); });
        } else if (kind == 35) {
          // The voucher's withheld documents, PosItem counted from 0.
          runner_.SetNeedData(n, [this](bool& more) {
            // This test does not move PosItem; the after-print handler does.
            more = job_.ListaRetencionesIVA && job_.PosItem < static_cast<int>(job_.ListaRetencionesIVA->size());
          });
          runner_.SetBandBeforePrint(n, [this](LayoutBand& band, bool& print) { Fill(band, print); });
          // The step is taken even when the band did not print, or the same document would be
          // offered again without end. It comes after the export, which still needs the current
          // position.
          runner_.SetBandAfterPrint(n, [this](LayoutBand& band, bool printed) {
            if (printed) ExportLineaDeDatos(job_, band);
            ++job_.PosItem;
          });
        } else if (BandKindIn(kind, {18, 19, 20})) {
          // These bands share tag 4 with the account lines, so the name, compared in upper case,
          // is what tells them apart.
          if (name.contains(QLatin1String("GASTOS")) || name.contains(QLatin1String("PAGOS"))) {
            runner_.SetNeedData(n, nothing);
          } else {
            runner_.SetNeedData(n, [this](bool& more) {
              const std::size_t count = job_.ArrayCuentas ? job_.ArrayCuentas->size() : 0;
              more = actual_cuenta_ < count;
              // Points into the job's own list, which must not be resized while the pass runs.
              if (more) job_.NodoCuentas = &(*job_.ArrayCuentas)[actual_cuenta_];
              ++actual_cuenta_;
            });
            runner_.SetBandBeforePrint(n, [this](LayoutBand& band, bool& print) {
              print = job_.ArrayCuentas && !job_.ArrayCuentas->empty();
              Fill(band, print);
            });
            runner_.SetBandAfterPrint(n, [this](LayoutBand& band, bool printed) {
              BandaProductosAfterPrint(band, printed);
            });
          }
        } else {
          runner_.SetNeedData(n, [this](bool& more) { ProductosSubDetalle(more); });
          runner_.SetBandBeforePrint(n, before(&TBandEvents::TitleProductosBeforePrint));
          runner_.SetBandAfterPrint(n, [this](LayoutBand& band, bool printed) { BandaProductosAfterPrint(band, printed); });
        }
        break;
      case 5:
        // For kind 27 `n_seriales_` counts the guide lines still to print, not serials.
        if (kind == 27) {
          runner_.SetNeedData(n, [this](bool& more) { more = n_seriales_ > 0; });
          runner_.SetBandBeforePrint(n, before(&TBandEvents::BandaProductosGuiaDespacho));
          runner_.SetBandAfterPrint(n, [this](LayoutBand& band, bool printed) { BandaProductosAfterPrint(band, printed); });
        } else if (kind == 25 || kind == 26) {
          // Book withholdings come with their list.
          runner_.SetNeedData(n, nothing);
        } else {
          runner_.SetNeedData(n, [this](bool& more) { more = n_seriales_ > 0; });
          runner_.SetBandBeforePrint(n, before(&TBandEvents::BandaSerialesBeforePrint));
          // The label is looked for after the loop; if several bands qualify, the last one is
          // used.
          serial_band = n;
        }
        break;
      case 6:
        runner_.SetNeedData(n, [this](bool& more) { more = n_partes_ > 0; });
        runner_.SetBandBeforePrint(n, before(&TBandEvents::BandaPartesBeforePrint));
        // Dropped so that no later band is filled from a part already printed.
        runner_.SetBandAfterPrint(n, [this](LayoutBand&, bool) { job_.NodoCompuesto = nullptr; });
        break;
      case 7:
        existe_banda_auto_ = true;
        runner_.SetNeedData(n, [this](bool& more) {
          more = n_record_autorizado_ > 0;
          // The count goes down here, while the table itself moves on in
          // BandaAutorizadosAfterPrint. The two must stay one step per person.
          if (more) --n_record_autorizado_;
        });
        runner_.SetBandBeforePrint(n, before(&TBandEvents::BandaAutorizadosBeforePrint));
        runner_.SetBandAfterPrint(n, [this](LayoutBand&, bool) { BandaAutorizadosAfterPrint(); });
        break;
      case 10:
        existe_banda_tallas_ = true;
        runner_.SetNeedData(n, [this](bool& more) { more = !job_.ListaDeTallas.isEmpty(); });
        runner_.SetBandBeforePrint(n, [this](LayoutBand& band, bool& print) {
          print = !job_.ListaDeTallas.isEmpty();
          if (print) TitleBandaBeforePrint(band);
        });
        // Clearing the list is what ends this band: the next need-data call finds it empty, so the
        // sizes print once for their line.
        runner_.SetBandAfterPrint(n, [this](LayoutBand&, bool) { job_.ListaDeTallas.clear(); });
        break;
      default: break;
    }
  }
  if (BandKindIn(kind, {25, 26})) BindVatBookBands(*this, job_, runner_);
  if (serial_band >= 0) SearchCaptionSeriales(serial_band);
  if (existe_banda_auto_) SetArchivoAutorizados();

  const auto previous_before = runner_.BeforePrint;
  // A handler set earlier is kept and runs first; assigning without the chain would lose it. The
  // same holds for the page handler below.
  runner_.BeforePrint = [this, previous_before](ReportRunner& runner) {
    if (previous_before) previous_before(runner);
    StartPass();
  };
  const auto previous_page = runner_.OnStartPage;
  runner_.OnStartPage = [this, previous_page](ReportRunner& runner) {
    if (previous_page) previous_page(runner);
    // A band that was already counted but moves to a new page belongs to that page. With a limit
    // of 3 the new page starts at 1 and takes two more lines before a forced break.
    numero_items_actual_ = line_in_progress_ ? 1 : 0;
    numero_auto_actual_ = person_in_progress_ ? 1 : 0;
  };
}

void TBandEvents::TitleBandaBeforePrint(LayoutBand& band) {
  // Cleared for each band, so identifiers from the previous band do not carry over.
  job_.Identipo = job_.IdenPos = job_.IdenTipoD = 0;
  TValueBinder binder(job_, &runner_.Document());
  for (LayoutComponent& component : band.Components) {
    const TComponentReading reading = ReadComponent(component);
    // A component that is not a value leaves the identifiers of the last value in place while it
    // is bound, so the order of components within the band matters.
    if (reading.Role == TComponentRole::Value) {
      job_.Identipo = reading.Group;
      job_.IdenPos = reading.Index;
      job_.IdenTipoD = reading.SubIndex;
    }
    binder.Bind(component);
  }
}

void TBandEvents::Fill(LayoutBand& band, bool& print) {
  if (print) TitleBandaBeforePrint(band);
}

// ---- Document lines.

void TBandEvents::ProductosSubDetalle(bool& more) {
  if (lines_from_table_ && !BandKindIn(job_.SourceOpePrint, {21, 22})) {
    // Only looks at the table; BandaProductosAfterPrint moves it to the next record.
    more = job_.TableAjuste && job_.TableAjuste->Active() && !job_.TableAjuste->Eof();
    return;
  }
  const int count = job_.ArrayItems ? static_cast<int>(job_.ArrayItems->size()) : 0;
  // The last entry closes the list and is no line. With 4 entries the calls find PosItem at 0, 1
  // and 2, answer yes and leave 1, 2 and 3; the fourth finds 3 and ends the walk.
  more = job_.PosItem < count - 1;
  ++job_.PosItem;
}

void TBandEvents::TitleProductosBeforePrint(LayoutBand& band, bool& print) {
  // A limit of 1 or less means no forced page breaks. The test comes before this line is counted,
  // so with a limit of 10 the eleventh line opens the new page. NodoLocal must be set.
  const int per_page = job_.NodoLocal->DataFile.NEtiquetasLinea;
  if (per_page > 1 && numero_items_actual_ == per_page) {
    numero_items_actual_ = 0;
    runner_.NewPage();
  }
  // Cleared before any early return, so a line that does not print cannot pass on the serials or
  // parts of the one before.
  n_seriales_ = n_partes_ = 0;
  actual_serial_ = 0;
  job_.StringSeriales.clear();
  job_.CostosHasLoad = false;
  job_.RegOtros = RegVariablesInv();
  print = true;
  TKelvoDataModules* data = job_.Data();
  if (lines_from_table_) {
    nuxtor::TNUXTORTable* table = job_.TableAjuste;
    print = table && table->FieldByName("FA_HASUPDATE")->AsBoolean();
    if (print) {
      // For table layouts the need-data handler leaves PosItem alone, so it counts the records
      // that print.
      ++job_.PosItem;
      if (data && data->DataModuleTrans.FSOURCE_INV.Active())
        FindProveedorCliente(data->DataModuleTrans.FSOURCE_INV, table->FieldByName("FA_CODIGO")->AsString(), {});
    }
  } else if (job_.SourceOpePrint == 27) {
    // A checked invoice prints with its guide lines; one without lines
    // does not print.
    job_.FacturaEncabezado = RegEncOperacion();
    job_.ListaPartesLoadGuia.clear();
    const int entry = job_.PosItem - 1;
    print = job_.ArrayItems && entry >= 0 && entry < static_cast<int>(job_.ArrayItems->size()) &&
            (*job_.ArrayItems)[static_cast<std::size_t>(entry)].Checked;
    if (print) {
      LoadDataFacturaForPrint(job_, entry);
      // BandaProductosGuiaDespacho works out its index from the size of ListaPartesLoadGuia less
      // this count, so the two must start equal. That is why the list is emptied above before each
      // invoice.
      n_seriales_ = TDocumentAmounts(job_).LoadDetalleGuia(entry);
      job_.FacturaEncabezado.TotalItems = n_seriales_;
      print = n_seriales_ > 0;
    }
  } else {
    RegItemsProducto* line = CurrentLine();
    if (!line) {
      print = false;
      return;
    }
    if (data && data->DataModuleTrans.FSOURCE_INV.Active())
      FindProveedorCliente(data->DataModuleTrans.FSOURCE_INV, line->RealCode.str(), {});
    if ((line->UsaSeriales || line->PartesUsanSeriales) && job_.ArraySeriales) {
      // Built once per pass, at the first line that needs it, so each later line finds its serials
      // by key instead of scanning the whole array.
      if (!serials_indexed_) {
        serials_indexed_ = true;
        for (std::size_t s = 0; s < job_.ArraySeriales->size(); ++s)
          serials_by_line_[(*job_.ArraySeriales)[s].RandomTrans].push_back(s);
      }
      const auto found = serials_by_line_.find(line->RandomPosTran);
      n_seriales_ = found == serials_by_line_.end() ? 0 : static_cast<int>(found->second.size());
    }
    if (line->TipoProducto == 2) GetPartesDelCompuesto(*line);
    // AcumulaTallas marks the lines it folded into an earlier one as processed, and they are
    // passed over here. Kind 31 prints only lines with EsCuota set.
    print = !line->RecordYaProcesado && (job_.SourceOpePrint != 31 || line->EsCuota);
    // Must run before the band is filled, because it raises the line's quantity to the sum of the
    // merged sizes.
    if (print && existe_banda_tallas_) AcumulaTallas(static_cast<std::size_t>(job_.PosItem - 1));
  }
  if (print) {
    TitleBandaBeforePrint(band);
    ++numero_items_actual_;
    // Stays set until the after-print handler, so a page started while the band is being placed
    // counts this line.
    line_in_progress_ = true;
  }
}

void TBandEvents::BandaProductosAfterPrint(LayoutBand& band, bool printed) {
  line_in_progress_ = false;
  if (printed) ++job_.FormatEnc.TotalItems;
  // Counts lines that did not print as well, unlike TotalItems.
  if (!lines_from_table_) ++job_.RealTotalItems;
  // Moves on whether or not the record printed; otherwise a record without FA_HASUPDATE would hold
  // the walk forever.
  if (lines_from_table_ && !BandKindIn(job_.SourceOpePrint, {21, 22}) && job_.TableAjuste) job_.TableAjuste->Next();
  if (!printed) return;
  ExportLineaDeDatos(job_, band);
  // Reached only for printed bands, so the labels of group 10 of a skipped line add nothing.
  for (const LayoutComponent& component : band.Components) {
    if (component.Class != ComponentClass::Label) continue;
    const TComponentReading reading = ReadComponent(component);
    if (reading.Role == TComponentRole::Value && reading.Group == 10) InsertarMontoFormula(job_, component);
  }
}

// ---- Sizes.

void TBandEvents::AcumulaTallas(std::size_t index) {
  job_.ListaDeTallas.clear();
  if (!job_.ArrayItems) return;
  TDocumentEntries& items = *job_.ArrayItems;
  // At least one line must follow before the closing entry. With 4 entries index 1 can still merge
  // entry 2, while index 2 has nothing left to look at.
  if (index + 2 >= items.size()) return;
  RegItemsProducto* line = items[index].Item.get();
  if (!line || line->RecordYaProcesado || line->TipoProducto == 2 || line->UsaSeriales) return;
  // The line's own size goes in first, with its quantity as it was before the loop adds the
  // others.
  std::vector<std::pair<QString, Currency>> sizes{{QString::fromStdString(line->NloteMatriz.str()), line->Cantidad}};
  bool merged = false;
  bool decimals = false;
  const int kind = job_.SourceOpePrint;
  for (std::size_t j = index + 1; j + 1 < items.size(); ++j) {
    RegItemsProducto* other = items[j].Item.get();
    if (!other) continue;
    decimals = decimals || other->_Decimal;
    if (other->RecordYaProcesado || other->RealCode.str() != line->RealCode.str() ||
        other->DepositoUpdateS != line->DepositoUpdateS || other->DepositoUpdateD != line->DepositoUpdateD ||
        !SamePrices(kind, *line, *other))
      continue;
    // The sum is written to the job's own line, not to a copy. The mark on the other line keeps it
    // from printing by itself and from being added a second time.
    line->Cantidad = line->Cantidad + other->Cantidad;
    other->RecordYaProcesado = true;
    merged = true;
    const QString size = QString::fromStdString(other->NloteMatriz.str());
    auto at = std::find_if(sizes.begin(), sizes.end(), [&size](const auto& entry) { return entry.first == size; });
    if (at == sizes.end()) sizes.push_back({size, other->Cantidad});
    else at->second = at->second + other->Cantidad;
  }
  // Without a merge ListaDeTallas stays empty and the size band does not print, even if the line
  // has a size.
  if (!merged) return;
  const std::string mask = (decimals ? job_.FormatNumero : job_.FormatEnteros).toStdString();
  QStringList parts;
  // Sizes keep the order in which they were first met. M 2, L 1 and M 3 give M:5 and L:1, joined
  // by a dash, and a line quantity of 6. An entry without a size name is left out of the text but
  // stays in the quantity.
  for (const auto& [size, quantity] : sizes)
    if (!size.isEmpty()) parts << size + u':' + QString::fromStdString(Format(mask, {quantity})).trimmed();
  job_.ListaDeTallas = parts.join(u'-');
}

// ---- Serials.

void TBandEvents::SearchCaptionSeriales(int band) {
  const int variable = SerialVariable(job_.SourceOpePrint);
  serial_label_ = nullptr;
  if (variable < 0) return;
  for (LayoutComponent& component : runner_.Document().Bands[static_cast<std::size_t>(band)].Components) {
    const TComponentReading reading = ReadComponent(component);
    if (component.Class == ComponentClass::Label && reading.Role == TComponentRole::Value && reading.Group == 2 &&
        reading.Index == variable) {
      // The label must keep its designed width, since BandaSerialesBeforePrint fits the serials
      // against it.
      component.AutoSize = false;
      // Points into the document, so the band's components must not be added to or removed
      // afterwards. If several labels match, the last one wins.
      serial_label_ = &component;
    }
  }
}

void TBandEvents::BandaSerialesBeforePrint(LayoutBand& band, bool& print) {
  const RegItemsProducto* line = CurrentLine();
  const auto found = line ? serials_by_line_.find(line->RandomPosTran) : serials_by_line_.end();
  if (!serial_label_ || !job_.Measurer || found == serials_by_line_.end()) {
    // Zero makes the need-data handler answer no; leaving the count as it was would call this band
    // again and again.
    n_seriales_ = 0;
    print = false;
    return;
  }
  const std::vector<std::size_t>& serials = found->second;
  const LayoutFont& font = serial_label_->Font;
  QString text;
  int taken = 0;
  // A band always takes its first serial, however wide, so the walk ends.
  while (actual_serial_ < serials.size()) {
    const QString serial = QString::fromStdString((*job_.ArraySeriales)[serials[actual_serial_]].Data.Code);
    if (taken == 0) {
      text = serial;
    } else {
      const QString longer = text + u'-' + serial;
      // Stops before the serial that would come within 5 units of the label's width, or after 500
      // in one band. That serial is not used up: `actual_serial_` stays on it and the next band
      // starts there. If 3 of 5 serials fit, the count drops to 2 and a second band follows.
      if (job_.Measurer->TextWidth(font, longer) + 5 >= serial_label_->Width || taken >= 500) break;
      text = longer;
    }
    ++taken;
    ++actual_serial_;
    --n_seriales_;
  }
  // Stored before Fill, because the components are filled from the job.
  job_.StringSeriales = text;
  print = !text.isEmpty();
  if (!print) n_seriales_ = 0;
  Fill(band, print);
}

// ---- Dispatch-guide lines.

void TBandEvents::BandaProductosGuiaDespacho(LayoutBand& band, bool& print) {
  const int count = static_cast<int>(job_.ListaPartesLoadGuia.size());
  // The count runs down while the index runs up: with 3 guide lines, counts 3, 2 and 1 give
  // entries 0, 1 and 2.
  const int index = count - n_seriales_;
  print = n_seriales_ > 0 && index >= 0 && index < count;
  if (!print) {
    n_seriales_ = 0;
    return;
  }
  job_.ActualIndexGDespacho = index;
  // Loads the product of this guide line before the band is filled.
  GetDataProducto(job_, job_.ListaPartesLoadGuia[static_cast<std::size_t>(index)].CodeProducto);
  TitleBandaBeforePrint(band);
  --n_seriales_;
}

// ---- Parts of composite lines.

void TBandEvents::GetPartesDelCompuesto(const RegItemsProducto& line) {
  const std::size_t count = job_.ArrayCompuesto ? job_.ArrayCompuesto->size() : 0;
  // Both flag lists run parallel to ArrayCompuesto and are rebuilt for each composite line, so
  // nothing chosen for an earlier line remains.
  parte_selected_.assign(count, false);
  parte_printed_.assign(count, false);
  n_partes_ = 0;
  for (std::size_t p = 0; p < count; ++p) {
    const TNodosCompuestos& node = (*job_.ArrayCompuesto)[p];
    // A part belongs to the line when both the line key and the code of the composite product
    // agree.
    if (node.RandomTrans == line.RandomPosTran && node.ProductoOrigen == line.RealCode.str()) {
      parte_selected_[p] = true;
      ++n_partes_;
    }
  }
}

void TBandEvents::BandaPartesBeforePrint(LayoutBand& band, bool& print) {
  print = false;
  for (std::size_t p = 0; p < parte_selected_.size() && job_.ArrayCompuesto; ++p)
    if (parte_selected_[p] && !parte_printed_[p]) {
      // Marked as soon as it is taken, so the next call moves on to the following part.
      parte_printed_[p] = true;
      job_.NodoCompuesto = &(*job_.ArrayCompuesto)[p];
      print = true;
      break;
    }
  // The count is not lowered part by part. With 2 parts the band is asked for three times; the
  // third search finds none, prints nothing and ends the walk here.
  if (!print) n_partes_ = 0;
  TitleBandaBeforePrint(band);
}

// ---- Authorised persons.

void TBandEvents::SetArchivoAutorizados() {
  // Stays zero when the table is not open, so the band asks for no data.
  n_record_autorizado_ = 0;
  ResetCargos(job_);
  TKelvoDataModules* data = job_.Data();
  if (!data || !data->DataModuleTrans.FSOURCE_AUTO.Active()) return;
  nuxtor::TNUXTORTable& table = data->DataModuleTrans.FSOURCE_AUTO;
  // The index comes first, as the range applies to its key. The same value at both ends keeps just
  // this customer's records.
  table.SetIndexName("FCA_KEYCLIENTE");
  const nuxtor::Variant customer(job_.FormatEnc.Responsable);
  table.SetRange({customer}, {customer});
  table.First();
  // Counts each record in the range, whatever its FCA_STATUS. The cursor must then go back to the
  // first one, where printing starts.
  for (table.First(); !table.Eof(); table.Next()) ++n_record_autorizado_;
  table.First();
}

void TBandEvents::BandaAutorizadosBeforePrint(LayoutBand& band, bool& print) {
  const int per_page = job_.NodoLocal->DataFile.NEtiquetasLinea;
  if (per_page > 1 && numero_auto_actual_ == per_page) {
    numero_auto_actual_ = 0;
    runner_.NewPage();
  }
  TKelvoDataModules* data = job_.Data();
  // A person with FCA_STATUS off is not printed but still uses up one count and one table step,
  // which keeps the two together.
  print = data && data->DataModuleTrans.FSOURCE_AUTO.Active() && !data->DataModuleTrans.FSOURCE_AUTO.Eof() &&
          data->DataModuleTrans.FSOURCE_AUTO.FieldByName("FCA_STATUS")->AsBoolean();
  if (print) {
    TitleBandaBeforePrint(band);
    ++numero_auto_actual_;
    person_in_progress_ = true;
  }
}

void TBandEvents::BandaAutorizadosAfterPrint() {
  person_in_progress_ = false;
  TKelvoDataModules* data = job_.Data();
  // Runs for skipped persons too; without the step the next band would read the same record.
  if (data && data->DataModuleTrans.FSOURCE_AUTO.Active() && !data->DataModuleTrans.FSOURCE_AUTO.Eof())
    data->DataModuleTrans.FSOURCE_AUTO.Next();
  job_.TotalCargos = 0;
}

// Has to run before the jobs that rely on it are bound. Each binding gets its own TBandEvents, so
// two runners share no walking state; the job and the runner are held by reference and must
// outlive it.
void InstallBandEvents() {
  SetBandBinder([](TPrintJob& job, ReportRunner& runner) {
    auto events = std::make_shared<TBandEvents>(job, runner);
    events->AssignBandasEventos();
    // The handlers keep the events alive as long as the runner.
    const auto previous = runner.AfterPrint;
    // Code that later replaces AfterPrint must chain to this handler. It holds the only lasting
    // owner of the events, and the other handlers would be left with a dangling pointer.
    runner.AfterPrint = [events, previous](ReportRunner& r) {
      if (previous) previous(r);
    };
  });
}
