#!/usr/bin/env python3
"""Writes the shipped formats of the purchase, account, bank, point-of-sale,
inventory, worksheet, serialisation, assembly and withholding-voucher kinds
from the descriptions below, each as

    printing/formats/<FOLDER>/<Base>.SPR           the layout (JSON)
    printing/formats/<FOLDER>/<Base>.format.json   its print settings
    printing/formats/<FOLDER>/<Base>.doc.json      a document to render it

    python3 tools/document_layouts.py

Every layout has the same frame as the sales formats: a title with the
company, the copy mark, the document's caption and number and its header
values; a page header; the column captions; the lines band (Tag 4: the
document's lines, the account lines of bank and payable documents, the
withheld documents of a voucher or the records of a worksheet); a summary
with the totals. Letter, portrait, Arial 9; one copy on the station's
default printer.
"""

import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FORMATS = os.path.join(ROOT, "printing", "formats")

WIDTH = 720


def font(size=9, bold=False):
    f = {"Name": "Arial", "Size": size}
    if bold:
        f["Style"] = "B"
    return f


def label(name, caption, left, top, width, height=16, align=None, bold=False, size=9, extra=None):
    c = {"Class": "Label", "Name": name, "Caption": caption, "Left": left, "Top": top, "Width": width,
         "Height": height}
    if align:
        c["Alignment"] = align
    c["Font"] = font(size, bold)
    if extra:
        c.update(extra)
    return c


def memo(name, left, top, width):
    return {"Class": "Memo", "Name": name, "Lines": [], "Left": left, "Top": top, "Width": width, "Height": 16,
            "AutoStretch": True, "WordWrap": True, "Font": font()}


def value(tag, group, index, left, top, width, align=None, bold=False, height=16, is_memo=False):
    if is_memo:
        return memo("Memo_%s_%d_%d" % (tag, group, index), left, top, width)
    return label("Label_%s_%d_%d" % (tag, group, index), "", left, top, width, height, align, bold)


def layout(d):
    """The layout of description `d` (see FORMS)."""
    title = [
        label("Label_emp_0_0", "Empresa", 0, 0, 440, 20, bold=True, size=12),
        memo("Memo_dir_0_2", 0, 22, 440),
        label("CapRifEmpresa", "RIF:", 0, 42, 40),
        label("Label_rif_0_5", "J-00000000-0", 40, 42, 200),
        label("Label_copia_0_23", "Original", 460, 0, 260, 18, "Right", True, 11),
        label("CapDocumento", d["caption"], 400, 20, 320, 20, "Right", True, 13),
        label("CapNro", "Nº", 460, 42, 150, align="Right"),
        value("num", 1, d["number"], 615, 42, 105, "Right", True),
        {"Class": "SysData", "Name": "PaginaTitulo", "Data": "PageOfCount", "Text": "Página ", "Left": 460,
         "Top": 60, "Width": 260, "Height": 16, "Alignment": "Right", "Font": font()},
        {"Class": "Shape", "Name": "RayaTitulo", "Shape": "HorzLine", "Left": 0, "Top": 80, "Width": WIDTH,
         "Height": 4},
    ]
    top = 86
    for n, (caption, index, kind) in enumerate(d["fields"]):
        column = n % 2
        row = n // 2
        left = 0 if column == 0 else 380
        y = top + row * 18
        title.append(label("Cap%d" % n, caption, left, y, 110, bold=True))
        title.append(value("enc%d" % n, 1, index, left + 112, y, 228 if column == 0 else 228,
                           is_memo=kind == "memo"))
    title_height = top + ((len(d["fields"]) + 1) // 2) * 18 + 4
    bands = [{"Name": "Titulo", "BandType": "Title", "Height": title_height, "Components": title}]
    bands.append({"Name": "Cabecera", "BandType": "PageHeader", "Height": 24, "Components": [
        label("CapCabecera", d["caption"], 0, 2, 300, bold=True),
        value("numc", 1, d["number"], 305, 2, 150, bold=True),
        {"Class": "SysData", "Name": "PaginaCabecera", "Data": "PageOfCount", "Text": "Página ", "Left": 460,
         "Top": 2, "Width": 260, "Height": 16, "Alignment": "Right", "Font": font()},
    ]})
    columns, lines = [], []
    left = 0
    group = d.get("line_group", 2)
    for n, (caption, index, width, align) in enumerate(d["columns"]):
        columns.append(label("Col%d" % n, caption, left, 2, width - 5, align=align, bold=True,
                             extra={"Frame": "B"}))
        lines.append(value("lin%d" % n, group, index, left, 1, width - 5, align))
        left += width
    if columns:
        bands.append({"Name": "Columnas", "BandType": "ColumnHeader", "Height": 22, "Components": columns})
        bands.append({"Name": d.get("band", "Lineas"), "BandType": "SubDetail", "Tag": 4, "Height": 18,
                      "Components": lines})
    if d.get("serials"):
        bands.append({"Name": "Seriales", "BandType": "SubDetail", "Tag": 5, "Height": 16, "Master": "Lineas",
                      "Components": [label("CapSeriales", "Seriales:", 95, 0, 60),
                                     label("Label_ser_2_%d" % d["serials"], "", 155, 0, 450,
                                           extra={"WordWrap": True, "AutoStretch": True})]})
    summary = [{"Class": "Shape", "Name": "RayaResumen", "Shape": "HorzLine", "Left": 0, "Top": 0,
                "Width": WIDTH, "Height": 4}]
    y = 8
    for n, (caption, index) in enumerate(d["totals"]):
        last = n == len(d["totals"]) - 1
        summary.append(label("CapTot%d" % n, caption, 400, y, 200, 18 if last else 16, "Right", last))
        summary.append(value("tot%d" % n, 1, index, 605, y, 115, "Right", last, 18 if last else 16))
        y += 18
    for n, (caption, index, kind) in enumerate(d.get("notes", [])):
        summary.append(label("CapNota%d" % n, caption, 0, 8 + n * 18, 100, bold=True))
        summary.append(value("nota%d" % n, 1, index, 102, 8 + n * 18, 290, is_memo=kind == "memo"))
    y = max(y, 8 + len(d.get("notes", [])) * 18) + 4
    bands.append({"Name": "Resumen", "BandType": "Summary", "Height": y, "Components": summary})
    return {"Format": "kelvo-layout", "FormatVersion": 1,
            "Page": {"PaperSize": "Letter", "Orientation": "Portrait", "LeftMargin": 48, "TopMargin": 48,
                     "RightMargin": 48, "BottomMargin": 48},
            "Options": {"FirstPageHeader": False, "LastPageFooter": False},
            "Font": {"Name": "Arial", "Size": 9}, "Bands": bands}


def settings(d):
    s = {"NameReport": d["name"], "NCopias": 1, "EstaActivo": True, "UsePredeterminada": True,
         "EsUnFormatoPrincipal": True, "OrdenImpresion": 1, "ActivarPreliminar": False, "DecimalesMonto": 2,
         "DecimalesCantidad": 2}
    s.update(d.get("settings", {}))
    return s


# ---- Header fields, columns and totals by family.

PURCHASE = {
    "number": 0,
    "fields": [("Proveedor:", 8, "text"), ("Fecha:", 2, "date"), ("RIF:", 44, "text"), ("Vence:", 3, "date"),
               ("Teléfono:", 9, "text"), ("Control:", 51, "text"), ("Depósito:", 7, "text"),
               ("Orden:", 1, "text")],
    "columns": [("Código", 0, 90, None), ("Descripción", 1, 250, None), ("Cant.", 4, 60, "Right"),
                ("Costo", 7, 95, "Right"), ("IVA", 8, 85, "Right"), ("Total", 13, 140, "Right")],
    "serials": 20,
    "totals": [("Subtotal", 15), ("Descuento", 16), ("Flete", 20), ("Base imponible", 21), ("Exento", 22),
               ("IVA", 25), ("TOTAL", 28)],
    "notes": [("Comentario:", 13, "memo"), ("Retenciones:", 57, "memo")],
    "settings": {"ReimprimirDocumento": True},
}

RECEIVABLE = {
    "number": 0,
    "fields": [("Cliente:", 50, "text"), ("Fecha:", 1, "date"), ("RIF:", 51, "text"), ("Vence:", 2, "date"),
               ("Control:", 44, "text"), ("Moneda:", 34, "text")],
    "columns": [],
    "totals": [("Base imponible", 6), ("IVA", 7), ("Efectivo", 13), ("Cheques", 14), ("Retenciones", 28),
               ("Saldo", 4), ("TOTAL", 12)],
    "notes": [("Comentario:", 33, "memo")],
}

# A layaway deposit's receipt: its header keeps what remains owed on the
# layaway in the sale price (value 48), its own balance is always zero.
LAYAWAY_DEPOSIT = dict(RECEIVABLE)
LAYAWAY_DEPOSIT.update({
    "totals": [("Base imponible", 6), ("IVA", 7), ("Efectivo", 13), ("Cheques", 14), ("Retenciones", 28),
               ("Saldo", 48), ("TOTAL", 12)],
})

PAYABLE = dict(RECEIVABLE)
PAYABLE.update({
    "fields": [("Proveedor:", 50, "text"), ("Fecha:", 1, "date"), ("RIF:", 51, "text"), ("Vence:", 2, "date"),
               ("Control:", 44, "text"), ("Moneda:", 34, "text")],
    "columns": [("Cuenta", 67, 100, None), ("Descripción", 68, 280, None), ("Debe", 69, 110, "Right"),
                ("Haber", 70, 110, "Right"), ("Tercero", 72, 120, None)],
    "line_group": 1,
    "band": "Cuentas",
})

BANK = {
    "number": 0,
    "fields": [("Beneficiario:", 8, "text"), ("Fecha:", 2, "date"), ("Banco:", 7, "text"),
               ("Referencia:", 1, "text"), ("Teléfono:", 13, "text"), ("Hora:", 29, "text")],
    "columns": [("Cuenta", 14, 100, None), ("Descripción", 15, 280, None), ("Debe", 16, 110, "Right"),
                ("Haber", 17, 110, "Right"), ("Tercero", 24, 120, None)],
    "line_group": 1,
    "band": "Cuentas",
    "totals": [("Comisiones", 10), ("Impuesto", 6), ("MONTO", 5)],
    "notes": [("Concepto:", 9, "memo")],
}

PAYMENT_ORDER = {
    "number": 0,
    "fields": [("Beneficiario:", 3, "text"), ("Fecha:", 1, "date"), ("Banco:", 7, "text"),
               ("Vence:", 2, "date"), ("Lote:", 4, "text"), ("Serie:", 5, "text")],
    "columns": [("Cuenta", 13, 100, None), ("Descripción", 14, 280, None), ("Debe", 15, 110, "Right"),
                ("Haber", 16, 110, "Right"), ("Tercero", 19, 120, None)],
    "line_group": 1,
    "band": "Cuentas",
    "totals": [("Descuento", 9), ("MONTO", 6)],
    "notes": [("Concepto:", 8, "memo")],
}

INVENTORY = {
    "number": 0,
    "fields": [("Origen:", 3, "text"), ("Fecha:", 1, "date"), ("Destino:", 4, "text"), ("Hora:", 12, "text"),
               ("Responsable:", 5, "text"), ("Autorizado:", 6, "text"), ("Propósito:", 7, "text"),
               ("Clasificación:", 8, "text")],
    "columns": [("Código", 0, 90, None), ("Descripción", 1, 280, None), ("Lote", 2, 70, None),
                ("Cant.", 3, 70, "Right"), ("Costo", 5, 95, "Right"), ("Total", 6, 115, "Right")],
    "serials": 22,
    "totals": [("Renglones", 10), ("TOTAL", 2)],
    "notes": [("Comentario:", 9, "memo")],
    "settings": {"ReimprimirDocumento": True},
}

WORKSHEET = {
    "number": 0,
    "fields": [("Depósito:", 3, "text"), ("Fecha:", 1, "date"), ("Responsable:", 5, "text"),
               ("Hora:", 12, "text")],
    "columns": [("Código", 0, 90, None), ("Descripción", 1, 230, None), ("Teórica", 7, 75, "Right"),
                ("Física", 16, 75, "Right"), ("Diferencia", 18, 75, "Right"), ("Costo dif.", 6, 175, "Right")],
    "totals": [("TOTAL", 2)],
    "notes": [("Comentario:", 9, "memo")],
}

LEVELS = dict(WORKSHEET)
LEVELS.update({
    "columns": [("Código", 0, 90, None), ("Descripción", 1, 290, None), ("Existencia", 7, 110, "Right"),
                ("Mínimo", 20, 110, "Right"), ("Máximo", 21, 120, "Right")],
    "totals": [("Renglones", 10)],
})

SERIALS = {
    "number": 0,
    "fields": [("Depósito:", 3, "text"), ("Fecha:", 1, "date"), ("Responsable:", 4, "text"),
               ("Hora:", 8, "text")],
    "columns": [("Código", 0, 90, None), ("Descripción", 1, 310, None), ("Cant.", 4, 80, "Right"),
                ("Costo", 8, 110, "Right"), ("Total", 9, 130, "Right")],
    "serials": 15,
    "totals": [("Renglones", 7), ("TOTAL", 2)],
    "notes": [("Comentario:", 6, "memo")],
    "settings": {"ReimprimirDocumento": True},
}

ASSEMBLY = {
    "number": 0,
    "fields": [("Responsable:", 17, "text"), ("Fecha:", 4, "date"), ("Origen:", 15, "text"),
               ("Entrega:", 6, "date"), ("Destino:", 16, "text"), ("Cantidad:", 3, "text")],
    "columns": [("Código", 0, 90, None), ("Descripción", 1, 310, None), ("Cant.", 3, 80, "Right"),
                ("Costo", 5, 110, "Right"), ("Total", 6, 130, "Right")],
    "serials": 10,
    "totals": [("Costo", 7), ("Descuentos", 9), ("Flete", 13), ("TOTAL", 14)],
    "notes": [("Comentario:", 20, "memo")],
}

VOUCHER = {
    "number": 0,
    "fields": [("Proveedor:", 2, "text"), ("Fecha:", 1, "date")],
    "columns": [("Nº", 0, 30, "Right"), ("Fecha", 1, 70, None), ("Factura", 2, 75, None),
                ("Control", 3, 70, None), ("N. crédito", 5, 70, None), ("Tipo", 6, 55, None),
                ("Total", 8, 85, "Right"), ("Base", 10, 80, "Right"), ("%", 11, 50, "Right"),
                ("Retenido", 13, 135, "Right")],
    "band": "Retenciones",
    "totals": [("Impuesto", 4), ("RETENIDO", 3)],
}

POS = {
    "number": 0,
    "fields": [],
    "columns": [],
    "totals": [("MONTO", 1)],
    "notes": [("Concepto:", 2, "memo")],
}


def form(folder, base, name, caption, family, doc, **extra):
    d = dict(family)
    d.update({"folder": folder, "base": base, "name": name, "caption": caption, "doc": doc})
    d.update(extra)
    return d


def purchase_doc(number, lines=None, **header):
    enc = {"NumeroDocumento": number, "TotalF_Emision": "10/03/2026", "TotalF_Vencimiento": "09/04/2026",
           "Total_PersonaContacto": "DISTRIBUIDORA ANDINA", "Total_RifCliente": "J-30111222-3",
           "Total_NumeroControl": "00-" + number, "Responsable": "PR001", "Dep_SourceName": "Depósito principal",
           "Total_Bruto": "250.00", "Total_BaseImponible": "250.00", "Total_Imp1Moneda": "40.00",
           "Total_Neto": "290.00", "Total_SaldoOperacion": "290.00"}
    enc.update(header)
    return {"Encabezado": enc, "Lineas": lines or [
        {"Code": "H001", "DetalleDescr": "Harina de maíz 1 kg", "Cantidad": "2", "CostoPrecio": "100.00",
         "IVA1": "16", "MontoImpuesto1": "16.00"},
        {"Code": "A002", "DetalleDescr": "Aceite vegetal 1 l", "Cantidad": "1", "CostoPrecio": "50.00",
         "IVA1": "16", "MontoImpuesto1": "8.00"}]}


def account_doc(number, accounts=True, **header):
    enc = {"NumeroDocumento": number, "TotalF_Emision": "12/03/2026", "TotalF_Vencimiento": "12/03/2026",
           "Total_PersonaContacto": "COMERCIAL LOS ANDES", "Total_RifCliente": "J-40222333-4",
           "Responsable": "C0002", "Total_BaseImponible": "100.00", "Total_Imp1Moneda": "16.00",
           "Total_Neto": "116.00", "TotalCosto": "116.00"}
    enc.update(header)
    doc = {"Encabezado": enc,
           "Pagos": [{"TipoPago": 0, "MontoPago": "116.00"}]}
    if accounts:
        doc["Cuentas"] = [{"Code": "2101", "Descr": "Proveedores", "Monto": "116.00", "SigNo": 1},
                          {"Code": "1102", "Descr": "Banco Central cuenta corriente", "Monto": "116.00",
                           "SigNo": -1}]
    return doc


def bank_doc(number, **header):
    enc = {"NumeroDocumento": number, "TotalF_Emision": "14/03/2026", "Proposito": "SERVICIOS ELÉCTRICOS",
           "Dep_SourceName": "Banco Central", "Total_OrdenCompra": "REF-" + number, "TotalCosto": "450.00",
           "Total_HoraEmision": "09:15:00"}
    enc.update(header)
    return {"Encabezado": enc,
            "Cuentas": [{"Code": "5105", "Descr": "Gastos de electricidad", "Monto": "450.00", "SigNo": 1},
                        {"Code": "1102", "Descr": "Banco Central cuenta corriente", "Monto": "450.00",
                         "SigNo": -1, "Tercero": "J-50111222-1"}]}


def inventory_doc(number, **header):
    enc = {"NumeroDocumento": number, "TotalF_Emision": "16/03/2026", "Total_HoraEmision": "11:00:00",
           "Dep_SourceName": "Depósito principal", "Dep_TargetName": "Depósito de tienda",
           "Responsable": "JUAN PÉREZ", "AutorizadoPor": "GERENCIA", "Proposito": "Reposición",
           "TotalCosto": "625.00"}
    enc.update(header)
    return {"Encabezado": enc, "Lineas": [
        {"Code": "H001", "DetalleDescr": "Harina de maíz 1 kg", "Cantidad": "10", "CostoPrecio": "50.00",
         "NloteMatriz": "L-01"},
        {"Code": "A002", "DetalleDescr": "Aceite vegetal 1 l", "Cantidad": "5", "CostoPrecio": "25.00"}]}


def sheet_doc(number):
    return {"Encabezado": {"NumeroDocumento": number, "TotalF_Emision": "20/03/2026",
                           "Total_HoraEmision": "18:00:00", "Dep_SourceName": "Depósito principal",
                           "Responsable": "INVENTARIO"},
            "Hoja": [
                {"FA_CODIGO": "H001", "FA_DESCRIPCION": "Harina de maíz 1 kg", "FA_EXISTENCIATEORICA": "5",
                 "FA_EXISTENCIAFISICA": "7", "FA_EXISTENCIAMINIMA": "2", "FA_EXISTENCIAMAXIMA": "20"},
                {"FA_CODIGO": "A002", "FA_DESCRIPCION": "Aceite vegetal 1 l", "FA_EXISTENCIATEORICA": "10",
                 "FA_EXISTENCIAFISICA": "8", "FA_EXISTENCIAMINIMA": "4", "FA_EXISTENCIAMAXIMA": "30"}]}


FORMS = [
    form("ORDENCOMPRA", "OrdenCompra", "Orden de compra", "ORDEN DE COMPRA", PURCHASE, purchase_doc("OC-000012")),
    form("COMPRAS", "Compra", "Compra", "COMPRA", PURCHASE, purchase_doc("C-00000845")),
    form("DEVCOMPRAS", "DevolucionCompra", "Devolución de compra", "DEVOLUCIÓN DE COMPRA", PURCHASE,
         purchase_doc("DC-0000031")),
    form("NOTAPROVEEDOR", "NotaProveedor", "Nota de entrega de proveedor", "NOTA DE ENTREGA DE PROVEEDOR",
         PURCHASE, purchase_doc("NP-0000077")),
    form("ORDENSERVICIO", "OrdenServicio", "Orden de servicio", "ORDEN DE SERVICIO", PURCHASE,
         purchase_doc("OS-0000009")),
    form("CUENTASXCOBRAR/APARTADOS", "Abono", "Abono a apartado", "ABONO A APARTADO", LAYAWAY_DEPOSIT,
         account_doc("AB-0000021", False, Total_PrecioVenta="384.00")),
    form("CUENTASXCOBRAR/GIROS", "Giro", "Giro", "GIRO", RECEIVABLE,
         account_doc("G-0000041-01", False, Total_SaldoOperacion="116.00")),
    form("CUENTASXCOBRAR/PAGOS", "Pago", "Recibo de cobro", "RECIBO DE COBRO", RECEIVABLE,
         account_doc("RC-0000118", False)),
    form("CUENTASXCOBRAR/RETENCIONES", "Retencion", "Retención de cliente", "COMPROBANTE DE RETENCIÓN",
         RECEIVABLE, account_doc("RT-0000015", False), settings={"DefaultRetencion": True}),
    form("CUENTASXPAGAR/PAGOS", "Pago", "Pago a proveedor", "PAGO A PROVEEDOR", PAYABLE,
         account_doc("PP-0000203")),
    form("CUENTASXPAGAR/RETENCIONES", "Retencion", "Retención a proveedor", "RETENCIÓN A PROVEEDOR", PAYABLE,
         account_doc("RP-0000044")),
    form("CUENTASXPAGAR/RETENCIONESIVA", "RetencionIVA", "Retención de IVA", "RETENCIÓN DE IVA", PAYABLE,
         account_doc("RI-0000052")),
    form("BANCOS/CHEQUES", "Cheque", "Cheque", "CHEQUE", BANK, bank_doc("CH-00004512")),
    form("BANCOS/DEPOSITOS", "Deposito", "Depósito", "DEPÓSITO", BANK, bank_doc("DP-00000781")),
    form("BANCOS/NOTADEBITO", "NotaDebito", "Nota de débito", "NOTA DE DÉBITO BANCARIA", BANK,
         bank_doc("ND-00000090")),
    form("BANCOS/NOTACREDITO", "NotaCredito", "Nota de crédito", "NOTA DE CRÉDITO BANCARIA", BANK,
         bank_doc("NC-00000034")),
    form("BANCOS/ORDENESPAGO", "OrdenPago", "Orden de pago", "ORDEN DE PAGO", PAYMENT_ORDER,
         bank_doc("OP-00000017", StatusOp=4, Proposito="SERVICIOS ELÉCTRICOS")),
    form("PTOVENTA/VALES", "Vale", "Vale de caja", "VALE DE CAJA", POS,
         {"Encabezado": {"NumeroDocumento": "V-0000063", "TotalCosto": "35.00"}}),
    form("TRANSFERENCIAS", "Transferencia", "Transferencia", "TRANSFERENCIA ENTRE DEPÓSITOS", INVENTORY,
         inventory_doc("T-00000102")),
    form("CARGOS", "Cargo", "Cargo", "CARGO DE INVENTARIO", INVENTORY, inventory_doc("CG-0000055")),
    form("DESCARGOS", "Descargo", "Descargo", "DESCARGO DE INVENTARIO", INVENTORY, inventory_doc("DG-0000038")),
    form("REQUISICIONES/EMISION", "Requisicion", "Requisición", "REQUISICIÓN", INVENTORY,
         inventory_doc("RQ-0000011")),
    form("REQUISICIONES/SOLICITUD", "Solicitud", "Solicitud de cotización", "SOLICITUD DE COTIZACIÓN",
         INVENTORY, inventory_doc("SC-0000006")),
    form("AJUSTESINV", "Ajuste", "Ajuste de inventario", "AJUSTE DE INVENTARIO", WORKSHEET,
         sheet_doc("AJ-0000019")),
    form("AJUSTESMAX", "MaximosMinimos", "Máximos y mínimos", "MÁXIMOS Y MÍNIMOS", LEVELS, sheet_doc("MM-0000004")),
    form("SERIALIZACION", "Serializacion", "Serialización", "SERIALIZACIÓN", SERIALS,
         dict(inventory_doc("SR-0000027"), Seriales=[{"Linea": 1, "Serial": "SN-10001"},
                                                     {"Linea": 1, "Serial": "SN-10002"}])),
    form("ENTREGADEMERCANCIA", "Entrega", "Entrega de mercancía", "ENTREGA DE MERCANCÍA", SERIALS,
         inventory_doc("EM-0000013")),
    form("ENSAMBLE/ORDENES", "OrdenEnsamble", "Orden de ensamble", "ORDEN DE ENSAMBLE", ASSEMBLY,
         {"Encabezado": {"NumeroDocumento": "EN-0000008", "TotalF_Emision": "18/03/2026",
                         "TotalF_Vencimiento": "25/03/2026", "Responsable": "TALLER",
                         "Dep_SourceName": "Depósito principal", "Dep_TargetName": "Depósito de tienda",
                         "Total_Inicial": "3.5", "TotalCosto": "87.50", "Total_FleteMoneda": "12.50"},
          "Lineas": [{"Code": "TB01", "Descripcion": "Tablero", "Cantidad": "3.5", "CostoPrecio": "15.00"},
                     {"Code": "TN04", "Descripcion": "Tornillos", "Cantidad": "14", "CostoPrecio": "2.50"}]}),
    form("", "RetencionIVA", "Comprobante de retención de IVA", "COMPROBANTE DE RETENCIÓN DE IVA", VOUCHER,
         {"Encabezado": {"NumeroDocumento": "20260300000021", "TotalF_Emision": "31/03/2026",
                         "NameDocumento": "DISTRIBUIDORA ANDINA", "TotalCosto": "36.00", "TotalCostoReal": "48.00"},
          "Retenciones": [
              {"TDocumento": 1, "FechaFactura": "10/03/2026", "DocOrigen": "C-00000845", "NoControl": "00-845",
               "TotalConIva": "290.00", "BaseImponible": "250.00", "AlicuotaIVA": "16", "MontoIVA": "40.00",
               "IvaRetenido": "30.00", "PorcentRetenc": "75"},
              {"TDocumento": 7, "FechaFactura": "15/03/2026", "DocOrigen": "NC-0000012", "DocumentoIn": "C-00000845",
               "TotalConIva": "-58.00", "BaseImponible": "-50.00", "AlicuotaIVA": "16", "AlicuotaIVA2": "8",
               "MontoIVA": "-8.00", "IvaRetenido": "6.00", "PorcentRetenc": "75"}]}),
]

FORMULAS_INVENTARIO = ["CantidadTotal,0,F@2_03_", "CostoTotal,0,F1_02_"]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(json.dumps(data, ensure_ascii=False, indent=1 if path.endswith(".SPR") else 2))
        out.write("\n")


def main():
    for d in FORMS:
        folder = os.path.join(FORMATS, *d["folder"].split("/")) if d["folder"] else FORMATS
        write(os.path.join(folder, d["base"] + ".SPR"), layout(d))
        write(os.path.join(folder, d["base"] + ".format.json"), settings(d))
        write(os.path.join(folder, d["base"] + ".doc.json"), d["doc"])
    with open(os.path.join(FORMATS, "VIMP_INVENTARIOF.PFG"), "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(FORMULAS_INVENTARIO) + "\n")


if __name__ == "__main__":
    main()
