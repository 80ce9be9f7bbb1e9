/*
 * Computes the figures a print pass needs beyond plain fields: account balances, footer subtotals,
 * line prices by level, cost totals and the lines of a dispatch guide. The routines work on one
 * shared TPrintJob, so results such as CostosProducto, ListaPartesLoadGuia and the header totals
 * stay in the job for later readers. Data tables are reached through job.Data(), and the routines
 * that change an index or range do so under a TTableStateGuard. With a closed table
 * GetSaldoCuenta, FindLotePos and GetBlobCosto answer 0, -1 and false.
 */
#include "printing/document_amounts.h"

#include <exception>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/data/table_state_guard.h"
#include "core/import_sheet_record.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/dispatch_guide.h"

namespace {

bool AmountKindIn(int kind, std::initializer_list<int> kinds) {
  for (const int k : kinds)
    if (k == kind) return true;
  return false;
}

// The settings table's field at its first record.
std::optional<std::string> ReadSettingsTable(TPrintJob& job, const std::string& field) {
  TKelvoDataModules* data = job.Data();
  if (!data) return std::nullopt;
  nuxtor::TNUXTORTable& table = data->SistemaFiles.F_CONFIGINIT;
  try {
    // A table found closed is opened for this read only and closed again; one already open stays
    // open, standing on its first record if the field exists.
    const bool opened_here = !table.Active();
    if (opened_here) table.Open();
    std::optional<std::string> value;
    if (nuxtor::TField* f = table.FindField(field)) {
      table.First();
      value = f->AsString();
    }
    if (opened_here) table.Close();
    return value;
  } catch (const std::exception&) {
    // A failed read counts as a missing field, so GetSubTotal and GetNameDetalladas fall back to
    // their defaults instead of stopping the print.
    return std::nullopt;
  }
}

double Amount(Currency value) { return value.ToDouble(); }

// A tax computed on a price: rounded to four decimals, then to the amount
// decimals (halves up).
Currency TaxOf(Currency price, Currency rate) {
  return TruncDecimalAllow(true, (price * rate / Currency::FromInteger(100)).RoundTo(4), 0, true);
}

// An amount in dollars converted with the document's factor.
Currency Converted(Currency amount, Currency factor) {
  return TruncDecimalAllow(true, (amount * factor).RoundTo(4), 0, true);
}

}  // namespace

void InsertarMontoFormula(TPrintJob& job, const LayoutComponent& label) {
  Currency value;
  if (!TryStrToCurr(Convert_Mask(label.Caption.toStdString(), 2), value)) return;
  if (CompareNumber(value, Currency(), 0)) return;
  // Totals are kept by label name: the same label printed with 10 and then 15 leaves one entry of
  // 25, and a new name goes to the end of the list.
  for (TFormulaTotal& total : job.ListaTotalFormulas)
    if (total.Name == label.Name) {
      total.Value = total.Value + value;
      return;
    }
  job.ListaTotalFormulas.push_back({label.Name, value});
}

void ResetCargos(TPrintJob& job) {
  job.NodoCargos.fill(TRegCargos());
  job.TotalCargos = 0;
}

TDocumentAmounts::TDocumentAmounts(TPrintJob& job, SettingsReader settings) : job_(job), settings_(std::move(settings)) {
  // The fallback captures this object's address and reads through job_, so it is valid only while
  // the object itself lives.
  if (!settings_) settings_ = [this](const std::string& field) { return ReadSettingsTable(job_, field); };
}

double TDocumentAmounts::GetSaldoCuenta(const std::string& code, int owner, int selection, int field) {
  TKelvoDataModules* data = job_.Data();
  if (!data) return 0;
  const bool customer = owner == 1;
  nuxtor::TNUXTORTable& ledger = customer ? data->ClientesFiles.FCC_CLIENTE : data->ProveedoresFiles.FCP_PROVEEDORES;
  if (!ledger.Active()) return 0;
  const std::string prefix = customer ? "FCC_" : "FCP_";
  // +1 for an entry type the selection adds, −1 for one it subtracts.
  const auto sign_of = [customer, selection](int type) {
    if (type > 255) return 0;
    switch (selection) {
      case 0: return type == 6 ? 1 : 0;
      case 1:
        // For a customer, types 1 to 3 add and 7 subtracts, so a type 1 of 100 and a type 7 of 30
        // leave 70; a supplier's entries add for 1, 3 and 5 and subtract for 8.
        if (customer) return type >= 1 && type <= 3 ? 1 : type == 7 ? -1 : 0;
        return type == 1 || type == 3 || type == 5 ? 1 : type == 8 ? -1 : 0;
      case 2: return type == 11 ? 1 : 0;
      default: return 0;
    }
  };
  Currency balance, foreign;
  {
    // The entries of the code, on an index the code leads; the guard puts
    // the index and range back.
    TTableStateGuard guard(ledger);
    ledger.SetIndexName(prefix + "KEYTIPO");
    ledger.SetRange({nuxtor::Variant(code)}, {nuxtor::Variant(code)});
    for (ledger.First(); !ledger.Eof(); ledger.Next()) {
      const int sign = sign_of(ledger.FieldByName(prefix + "TIPOTRANSACCION")->AsInteger());
      if (sign == 0) continue;
      const Currency document = ledger.FieldByName(prefix + "SALDODOCUMENTO")->AsCurrency();
      const Currency extranjera = ledger.FieldByName(prefix + "SALDOMONEDAEXT")->AsCurrency();
      balance = sign > 0 ? balance + document : balance - document;
      foreign = sign > 0 ? foreign + extranjera : foreign - extranjera;
    }
  }
  return field == 0 ? Amount(balance) : field == 1 ? Amount(foreign) : 0;
}

Currency TDocumentAmounts::GetSubTotal(int variable, const LayoutDocument& document, const LayoutComponent& component,
                                       Currency incoming) {
  const bool on_footer = component.BandIndex >= 0 && component.BandIndex < static_cast<int>(document.Bands.size()) &&
                         document.Bands[static_cast<std::size_t>(component.BandIndex)].Type == BandType::PageFooter;
  if (!on_footer) return incoming;
  // These two cases want the item count, not money, and do not look at the lines.
  if (job_.SourceOpePrint == 27 || variable == 0) return Currency::FromInteger(job_.FormatEnc.TotalItems);
  if (job_.FromFileUpdate) return job_.FormatEnc.TotalCosto;
  bool modo_iva_cero = false;
  if (variable == 5 || variable == 43) {
    // The setting is read only for the two variables that sum exempt lines, sparing the others a
    // table read; a missing setting counts as not "0".
    const std::optional<std::string> modo = settings_("MODO_IVA");
    modo_iva_cero = modo && *modo == "0";
  }
  const int serial_kind = static_cast<int>(job_.FormatEnc.SourceOpeSerial);
  Currency sum;
  if (!job_.ArrayItems) return sum;
  for (const TDocumentEntry& entry : *job_.ArrayItems) {
    const RegItemsProducto* line = entry.Item.get();
    if (!line || line->RecordYaProcesado) continue;
    const bool tax1 = line->MontoImpuesto1 > Currency();
    const bool tax2 = line->MontoImpuesto2 > Currency();
    // With MODO_IVA "0" a line is exempt only if its two taxes sum to zero, otherwise the first
    // tax alone decides: taxes of 0 and 5 make it exempt except in that mode.
    const bool exempt = modo_iva_cero ? line->MontoImpuesto1 + line->MontoImpuesto2 == Currency()
                                      : line->MontoImpuesto1 == Currency();
    const bool sold = line->TipoProducto == 0 || line->TipoProducto == 2 || line->TipoProducto == 3;
    // Left unset by a case whose condition fails, which keeps the line out of the sum.
    std::optional<Currency> field;
    switch (variable) {
      case 1:
      case 3:
      case 40: field = line->CostoPrecio; break;
      case 2:
        if ((serial_kind >= 1 && serial_kind <= 3) || (serial_kind >= 5 && serial_kind <= 15) ||
            AmountKindIn(serial_kind, {23, 30, 31}))
          field = line->CostoReal;
        break;
      case 4:
      case 42:
        if (tax1) field = line->CostoPrecio;
        break;
      case 5:
      case 43:
        if (exempt) field = line->CostoPrecio;
        break;
      case 6:
      case 44:
        if (tax2) field = line->CostoPrecio;
        break;
      case 7:
      case 45:
        if (!tax2) field = line->CostoPrecio;
        break;
      case 8:
      case 46: field = line->MontoImpuesto1; break;
      case 9:
      case 47: field = line->MontoImpuesto2; break;
      case 41: field = line->DescuentoParcialMonto; break;
      case 48:
        if (sold) field = line->PrecioConDescuento;
        break;
      case 49:
        if (sold) field = line->PrecioDeVenta;
        break;
      case 50:
        if (line->TipoProducto == 1) field = line->PrecioConDescuento;
        break;
      case 51:
        if (line->TipoProducto == 1) field = line->PrecioDeVenta;
        break;
      case 52:
        // Quantity is already inside this product, so it goes straight into the sum and leaves
        // field unset, or the common step after the switch would multiply by it again. Quantity
        // 10, unit weight 2, CantDescarga 3 and Capacity 6 add 20 * 3 / 6 = 10; a Capacity of zero
        // is left out to avoid dividing by it.
        if (line->VentaDetallada && line->Capacity != Currency())
          sum += Currency::MulDiv(line->Cantidad * line->PesoUnitario, line->CantDescarga, line->Capacity);
        break;
      default: break;
    }
    if (field) sum += *field * line->Cantidad;
  }
  return sum;
}

double TDocumentAmounts::GetSubTotalAutorizado(const QString& text) const {
  const QString wanted = text.mid(5);
  for (const TRegCargos& cargo : job_.NodoCargos) {
    // The first empty Code ends the list, so charges have to be stored from the front without
    // gaps.
    if (cargo.Code.isEmpty()) break;
    if (cargo.Code.compare(wanted, Qt::CaseInsensitive) == 0) return cargo.Monto;
  }
  return 0;
}

// Only the prices and tax amounts are replaced: the exemption flags and tax rates of costos stay,
// and ReadRegistroBlob needs those for taxes on dollar prices.
void CopyBatchPrices(nuxtor::TNUXTORTable& lots, RegCostos& costos) {
  for (RegUnPrecio& price : costos.Precios) {
    price.SinImpuesto = lots.FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency();
    price.TotalPrecioEx = lots.FieldByName("FL_PRECIOIMPORTADO")->AsCurrency();
    price.MtoImpuesto1 = lots.FieldByName("FL_MONTOIMPUESTO1")->AsCurrency();
    price.MtoImpuesto2 = lots.FieldByName("FL_MONTOIMPUESTO2")->AsCurrency();
  }
}

int TDocumentAmounts::FindLotePos(const QString& code) const {
  TKelvoDataModules* data = job_.Data();
  if (!data || !job_.ArrayItems) return -1;
  nuxtor::TNUXTORTable& persons = data->DataModuleTrans.FSOURCE_AUTO;
  if (!persons.Active() || persons.Eof()) return -1;
  const int32_t person = persons.FieldByName("FCA_CODIGOAUTORIZADO")->AsInteger();
  const QString wanted = code.toUpper();
  for (std::size_t n = 0; n < job_.ArrayItems->size(); ++n) {
    const RegItemsProducto* line = (*job_.ArrayItems)[n].Item.get();
    if (line && line->KeyAutorizado == person && QString::fromStdString(line->RealCode.str()).toUpper() == wanted)
      return static_cast<int>(n) + 1;
  }
  return -1;
}

bool TDocumentAmounts::GetBlobCosto(const std::string& code) {
  job_.CostosProducto = RegCostos();
  TKelvoDataModules* data = job_.Data();
  if (!data) return false;
  nuxtor::TNUXTORTable& fixed = data->SistemaFiles.FX_FIXED;
  if (!fixed.Active()) return false;
  if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) return false;
  // Zero-filled at full size, so bytes the stream does not deliver are decoded as zeros.
  std::vector<uint8_t> image(kRegCostosSize, 0);
  {
    nuxtor::TNUXTORBlobStream stream(fixed.FieldByName("FX_COSTOS"), nuxtor::bmRead);
    stream.Read(image.data(), static_cast<int64_t>(image.size()));
  }
  job_.CostosProducto = CostosFromImage(image);
  ReadFixedCostos(job_.CostosProducto);
  return true;
}

double TDocumentAmounts::ReadRegistroBlob(bool from_line, int what, int level, int line_index, bool dollars) {
  if (!job_.ArrayItems || line_index < 0 || line_index >= static_cast<int>(job_.ArrayItems->size()) || level < 1 ||
      level > 6)
    return 0;
  const RegItemsProducto* line = (*job_.ArrayItems)[static_cast<std::size_t>(line_index)].Item.get();
  if (!line) return 0;
  const bool national = job_.NodoLocal->DataFile.AlwaysMonedaNacional;
  const bool batch = line->_SourceItem == 1;
  RegCostos& costos = job_.CostosProducto;
  // The load runs only while CostosHasLoad is false, and this method never clears it. It has to be
  // cleared before asking for another line, or with other from_line or dollars values, since
  // otherwise the prices already in CostosProducto answer.
  if (!job_.CostosHasLoad) {
    // Prices of an import sheet, taxes from the line's own cost record.
    const auto from_sheet = [&] {
      costos = RegCostos();
      const TKelvoSettings& s = Settings();
      const RegCostos* own = line->NewCostos.get();
      for (int p = 0; p < 6; ++p) {
        RegUnPrecio& price = costos.Precios[static_cast<std::size_t>(p)];
        // A batch has one sheet price, entry 0, which is repeated for the six levels; any other
        // line takes one entry per level.
        price.SinImpuesto = line->NewPlanill->PreciosImp[static_cast<std::size_t>(batch ? 0 : p)];
        // A percentage is computed on the level's price, while any other rate is itself the tax
        // amount: price 200 with rate 16 gives 32 or 16.
        const auto tax = [&](bool exempt, bool applies, bool enabled, bool percent, Currency rate) {
          if (!own || exempt || !applies || !enabled) return Currency();
          return percent ? TaxOf(price.SinImpuesto, rate) : rate;
        };
        if (own) {
          price.MtoImpuesto1 = tax(own->Excento1, own->VImpuesto1, s.Impuesto1, own->PorcentImp1, own->MImpuesto1);
          price.MtoImpuesto2 = tax(own->Excento2, own->VImpuesto2, s.Impuesto2, own->PorcentImp2, own->MImpuesto2);
        }
      }
    };
    // Sources in order of preference: the line's own cost record, priced from the import sheet if
    // there is one and AlwaysMonedaNacional is off; the sheet alone; the batch row; the product's
    // stored record. Without from_line only the last two are tried.
    if (from_line && line->NewCostos) {
      if (line->NewPlanill && !national) {
        from_sheet();
      } else {
        costos = RegCostos();
        for (std::size_t p = 0; p < 6; ++p) {
          const RegUnPrecio& source = line->NewCostos->Precios[batch ? 0 : p];
          costos.Precios[p].SinImpuesto = source.SinImpuesto;
          costos.Precios[p].MtoImpuesto1 = source.MtoImpuesto1;
          costos.Precios[p].MtoImpuesto2 = source.MtoImpuesto2;
        }
      }
    } else if (from_line && line->NewPlanill && !national) {
      from_sheet();
    } else if (batch) {
      // Loaded ahead of the batch prices because taxes on dollar prices need the product's tax
      // rates and exemptions, which CopyBatchPrices does not supply; it then replaces only the
      // prices and tax amounts.
      if (dollars) GetBlobCosto(line->RealCode.str());
      TKelvoDataModules* data = job_.Data();
      if (data && data->InventarioFiles.FL_INVLOTES.Active()) {
        nuxtor::TNUXTORTable& lots = data->InventarioFiles.FL_INVLOTES;
        TTableStateGuard guard(lots);
        lots.Refresh();
        if (lots.IndexName() != "") lots.SetIndexName("");
        if (lots.FindKey({nuxtor::Variant(line->RealCode.str()), nuxtor::Variant(line->NloteMatriz.str()),
                          nuxtor::Variant(line->RandomLote)}))
          CopyBatchPrices(lots, costos);
      }
    } else {
      GetBlobCosto(line->RealCode.str());
    }
    // Set even when nothing was found, so the same lookup is not repeated for each value printed
    // from this line.
    job_.CostosHasLoad = true;
  }
  RegUnPrecio& p = costos.Precios[static_cast<std::size_t>(level - 1)];
  const TKelvoSettings& s = Settings();
  // The settings switches become factors of 1 or 0: price 100 with taxes 16 and 5, the second
  // switched off, gives 100 + 16 + 0 = 116.
  const Currency i1 = s.Impuesto1 ? Currency::FromInteger(1) : Currency();
  const Currency i2 = s.Impuesto2 ? Currency::FromInteger(1) : Currency();
  const Currency factor = job_.FormatEnc.Total_FactorCambio;
  const Currency with_taxes = p.SinImpuesto + i1 * p.MtoImpuesto1 + i2 * p.MtoImpuesto2;
  switch (what) {
    case 0: return Amount(p.SinImpuesto);
    case 1: return Amount(with_taxes);
    case 2:
      if (!dollars) return Amount(p.SinImpuesto);
      return Amount(national ? Converted(p.TotalPrecioEx, factor) : p.TotalPrecioEx);
    case 3: {
      if (!dollars) return Amount(with_taxes);
      // Taxes are worked out again on the dollar price and only percentage taxes count: 50 at 16
      // percent gives 8, a total of 58. p refers into CostosProducto, so these amounts replace the
      // ones loaded for this level until the next load.
      p.MtoImpuesto1 = costos.PorcentImp1 && !costos.Excento1 ? TaxOf(p.TotalPrecioEx, costos.MImpuesto1) : Currency();
      p.MtoImpuesto2 = costos.PorcentImp2 && !costos.Excento2 ? TaxOf(p.TotalPrecioEx, costos.MImpuesto2) : Currency();
      const Currency total = p.TotalPrecioEx + i1 * p.MtoImpuesto1 + i2 * p.MtoImpuesto2;
      return Amount(national ? Converted(total, factor) : total);
    }
    default: return 0;
  }
}

QString TDocumentAmounts::GetNameDetalladas(bool flag) {
  if (!flag) return {};
  const std::optional<std::string> name = settings_("NAME_DETALLE");
  return name && !name->empty() ? QString::fromStdString(*name) : QStringLiteral("*");
}

int TDocumentAmounts::LoadDetalleGuia(int line_index) {
  // Emptied before the checks, so a refused call leaves no lines of an earlier guide.
  job_.ListaPartesLoadGuia.clear();
  TKelvoDataModules* data = job_.Data();
  if (!data || !job_.ArrayItems || line_index < 0 || line_index >= static_cast<int>(job_.ArrayItems->size()))
    return 0;
  TNodoGuiaDespacho* document = (*job_.ArrayItems)[static_cast<std::size_t>(line_index)].Guia.get();
  if (!document) return 0;
  std::vector<TNodoDetalleGuiaDespacho>& lines = job_.ListaPartesLoadGuia;
  // NoItems follows the list's length at each addition; a document that gets no line keeps the
  // NoItems it had.
  const auto add = [&lines, document](TNodoDetalleGuiaDespacho node) {
    lines.push_back(std::move(node));
    document->NoItems = static_cast<int32_t>(lines.size());
  };
  if (!job_.NoDocumentoGuiaDespacho.empty()) {
    // The guide's products table keys its rows by invoice: the rows of this
    // guide among them.
    nuxtor::TNUXTORTable& products = data->ClientesFiles.FC_GUIAPRODUCTOS;
    if (!products.Active()) return 0;
    TTableStateGuard guard(products);
    products.SetIndexName("FGP_KEYFACTURA");
    const nuxtor::Variant invoice(document->Documento);
    products.SetRange({invoice}, {invoice});
    for (products.First(); !products.Eof(); products.Next()) {
      if (products.FieldByName("FGP_DOCUMENTO")->AsString() != job_.NoDocumentoGuiaDespacho ||
          !products.FieldByName("FGP_MARCADO")->AsBoolean())
        continue;
      TNodoDetalleGuiaDespacho node;
      node.CodeProducto = products.FieldByName("FGP_PRODUCTO")->AsString();
      node.DescrProducto = products.FieldByName("FGP_PRODUCTONAME")->AsString();
      node.CantidadOrden = products.FieldByName("FGP_CANTIDAD")->AsCurrency().ToDouble();
      node.DetallePresenta = products.FieldByName("FGP_PRESENTACION")->AsString();
      add(std::move(node));
    }
    return static_cast<int>(lines.size());
  }
  nuxtor::TNUXTORTable& items = data->DataModuleTrans.FTI_ITEMSVTA;
  if (!items.Active()) return 0;
  TTableStateGuard guard(items);
  items.SetIndexName("FDI_KEYINFO");
  const nuxtor::Variant key(document->AutoOperacion);
  items.SetRange({key}, {key});
  for (items.First(); !items.Eof(); items.Next()) {
    const std::string code = items.FieldByName("FDI_CODIGO")->AsString();
    std::string description;
    // BuscandoCantidades: the quantity being dispatched, when the guide
    // lists the line.
    double quantity = items.FieldByName("FDI_CANTIDAD")->AsFloat();
    // The line key is part of the match to tell apart two lines of one product in the same
    // invoice. For a line of 10, a marked part with CantidadGuia 4 gives 4, an unmarked part gives
    // 0 and drops the line, and a line not in the list keeps its 10.
    if (job_.ListaPartesGuia) {
      const std::string invoice = items.FieldByName("FDI_DOCUMENTO")->AsString();
      const int32_t line_key = items.FieldByName("FDI_AUTOINCREMENT")->AsInteger();
      for (const TNodoDetalleGuiaDespacho& part : *job_.ListaPartesGuia)
        if (part.NoFactura == invoice && part.CodeProducto == code && part.NAutoOperacion == line_key) {
          quantity = part.Marcado ? part.CantidadGuia : 0;
          description = part.DescrProducto;
          break;
        }
    }
    if (quantity <= 0) continue;
    // The products table is searched only when the guide gave no description; a true answer means
    // it stands on the product, so its field can be read.
    if (description.empty() && GetDataProducto(job_, code))
      description = data->DataModuleTrans.FSOURCE_INV.FieldByName("FI_DESCRIPCION")->AsString();
    TNodoDetalleGuiaDespacho node;
    node.CodeProducto = code;
    // Trimming removes the joining space when the batch or the description is empty.
    node.DescrProducto =
        QString::fromStdString(items.FieldByName("FDI_LOTE")->AsString() + " " + description).trimmed().toStdString();
    node.CantidadOrden = quantity;
    node.DetallePresenta = items.FieldByName("FDI_DESCRIPCIONOFERTA")->AsString();
    add(std::move(node));
  }
  return static_cast<int>(lines.size());
}

void TDocumentAmounts::MakeEncabezadoTotal() {
  // Recomputed from the lines: a header that already carries totals does
  // not print them doubled.
  Currency costo, costo_real;
  if (job_.ArrayItems)
    for (const TDocumentEntry& entry : *job_.ArrayItems) {
      const RegItemsProducto* line = entry.Item.get();
      if (!line) continue;
      costo = costo + (line->CostoPrecio * line->Cantidad).RoundTo(4);
      costo_real = costo_real + (line->CostoReal * line->Cantidad).RoundTo(4);
    }
  // GetSubTotal answers with TotalCosto when FromFileUpdate is set, so footers in that mode print
  // what was stored here.
  job_.FormatEnc.TotalCosto = costo;
  job_.FormatEnc.TotalCostoReal = costo_real;
}

QString TDocumentAmounts::GetNameLabel(const QString& base, const LayoutDocument& document,
                                       const std::function<int32_t()>& random) {
  // Draws again until the name is free, so random has to vary or the loop would not end; base
  // Total and number 7 give _Total__7_2_1.
  for (;;) {
    const QString name = QStringLiteral("_%1__%2_2_1").arg(base).arg(random());
    if (!document.FindComponent(name)) return name;
  }
}
