#!/usr/bin/env python3
"""Writes the shipped master-screen layouts and the overrides of their field
dictionaries from the screens described below:

    masters/layouts/FMASTERnn.SYS          Windows-1252, CR LF, no BOM
    masters/dictionaries/<table>config.tsv UTF-8, LF, one row per field named

    python3 tools/master_layouts.py [--check]

A layout is what the master window reads: a shadow line, the window's
properties, the containers and controls with their bound fields, and the user
keys of the tool bar (the master window assigns their images from the end, so
each screen lists exactly the images its leaf has before the exit image, each
line written with the number the reader will give it). Labels stand 150
pixels left of their control; every control gets the next help context, so
Enter follows the order written here.

A dictionary row gives the field's title (the caption written here without
its colon), whether the field may be changed in modify mode (codes may not),
whether it joins the record title (code and description), its list items and
its lookup. Fields without a row take the defaults of the company set-up
(title = field name, editable).
"""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

STANDARD = ["Anterior", "Siguiente", "Cancelar", "Imprimir", "Búsqueda", "Incluir", "Modificar", "Borrar",
            "Grabar"]
# Buttons usable while including or modifying end their name in '1'.
USABLE_WHILE_EDITING = {2, 4, 8}

# Lookups: (table, stored field, shown fields, index).
CURRENCY = ("Smoneda", "FM_CODE", "FM_DESCRIPCION;", "FM_KEYDESCRIPCION")
DEPARTMENT = ("Scategoria", "FD_CODIGO", "FD_DESCRIPCION;FD_CODIGO;", "FD_KEYDESCRIPCION")
ZONE = ("Szonas", "FZ_CODIGO", "FZ_DESCRIPCION;FZ_CODIGO;", "FZ_KEYDESCRIPCION")
SELLER = ("Svendedores", "FV_CODIGO", "FV_DESCRIPCION;FV_CODIGO;", "FV_KEYDESCRIPCION")


# Controls: (kind, field, caption, options). Kinds: E text (a lookup when
# its field has one), N number, I whole number, D date, K check box, M memo,
# L list (items), P picture. Options: w width, ro (not editable), items,
# lookup, code, title, noedit (not changeable in modify mode), name (the
# component's name when the program looks it up by another), low and high
# (a number's range), count (the list's declared item count), at (a memo
# placed at left, top, width, height without its group box), help (a help
# context out of the written order: the control was added after the rest),
# offscreen (a dictionary row only: the field left the screen), nodict (no
# dictionary row: the field takes the company set-up's defaults).
def E(field, caption, **o): return ("E", field, caption, o)
def N(field, caption, **o): return ("N", field, caption, o)
def I(field, caption, **o): return ("I", field, caption, o)
def D(field, caption, **o): return ("D", field, caption, o)
def K(field, caption, **o): return ("K", field, caption, o)
def M(field, caption, **o): return ("M", field, caption, o)
def L(field, caption, items, **o): return ("L", field, caption, dict(o, items=items))
def P(field, caption, **o): return ("P", field, caption, o)


def phones(prefix):
    captions = ["Celular", "Oficina", "Habitación", "Trabajo", "Otro"]
    return [E(f"F{prefix}_MSGTEXTO{i + 1}", captions[i], w=150) for i in range(5)]


SCREENS = [
    {
        "number": "00", "table": "Scategoria", "caption": "Archivo de Departamentos", "size": (640, 660),
        "leaf": ["Productos", "Utilidad y Descuento", "Comisiones", "Matrices", "Reportes de Inventario",
                 "Estadísticas", "Reporte de Departamentos", None],
        "pages": [("General", [
            E("FD_CODIGO", "Código :", code=True), E("FD_DESCRIPCION", "Descripción :", title=True),
            K("FD_STATUS", "Activo"),
            L("FD_CLASIFICACION", "Clasificación :", ["Producto", "Servicio", "Compuesto", "Ensamblaje"]),
            # The product rules find the cost kind by this name.
            L("FD_MANEJOINVENTARIO", "Inventario :", ["Costo Promedio", "Lotes", "Matriz"], name="TIPO_DE_COSTO"),
            K("FD_SERIALES", "Maneja seriales"), K("FD_VENCIMIENTO", "Maneja vencimientos"),
            K("FD_OFERTAS", "Maneja ofertas"), K("FD_DEPOSITOS", "Maneja depósitos"),
            K("FD_COMVTAPRODUCTOS", "Comisión ventas por producto"),
            K("FD_COMCOBROPRODUCTOS", "Comisión cobros por producto"),
            E("FD_PREFIJO", "Prefijo :", w=120), I("FD_NROPRODUCTOS", "Productos :", ro=True),
            L("FD_IMPRESORA", "Impresora :", ["<Ninguna>"], w=250),
            M("FD_DESCRIPCIONDETALLADA", "Descripción detallada"),
        ])],
    },
    {
        "number": "01", "table": "Sinventario", "caption": "Archivo de Productos", "size": (780, 600),
        "leaf": ["Costos y Precios", "Existencia", "Sustitutos", "Ofertas y Presentaciones", "Seriales",
                 "Proveedores", "Reportes", "Estadísticas", None, "Códigos Asociados", "Histórico"],
        # The product's editors are filled while it is being included.
        "usable": {9, 10, 11, 12, 13, 14, 18},
        "pages": [("General", [
            E("FI_CODIGO", "Código :", code=True), E("FI_DESCRIPCION", "Descripción :", title=True),
            E("FI_CATEGORIA", "Departamento :", lookup=DEPARTMENT, w=250), K("FI_STATUS", "Activo"),
            E("FI_REFERENCIA", "Referencia :"), E("FI_MARCA", "Marca :"), E("FI_MODELO", "Modelo :"),
            E("FI_UNIDAD", "Unidad :", w=120), E("FI_MONEDA", "Moneda :", lookup=CURRENCY, w=200),
            D("FI_CREACION", "Creación :"), L("FI_IMPRESORA", "Impresora :", ["<Ninguna>"], w=250),
            P("FI_IMAGEN", "Imagen"),
        ]), ("Detalle", [
            L("FI_CLASIFICACION", "Clasificación :", ["Normal", "Compuesto", "Servicio"]),
            L("FI_MANEJOINVENTARIO", "Inventario :", ["Costo promedio", "Lotes", "Tallas y colores"]),
            E("FI_PUESTO", "Ubicación :"), E("FI_UNDEXISTENCIA2", "Unidad alterna :", w=120),
            N("FI_FACTORCONVERSION", "Factor :"), N("FI_PESOPRODUCTO", "Peso :"),
            N("FI_CAPACIDAD", "Capacidad :"), I("FI_GARANTIA", "Garantía (días) :"),
            I("FI_DIASDEREPOSICION", "Reposición (días) :"),
            K("FI_DEPOSITOS", "Maneja depósitos"), K("FI_SERIALES", "Maneja seriales"),
            K("FI_VENCIMIENTOS", "Maneja vencimientos"), K("FI_OFERTAS", "Maneja ofertas"),
            K("FI_EXISTDECIMAL", "Existencia con decimales"),
        ]), ("Comisiones", [
            K("FI_SUJETOACOMISION", "Sujeto a comisión"), N("FI_MONTOCOMISION", "Comisión :"),
            E("FI_VENDEDOR", "Vendedor :", lookup=SELLER, w=250),
            M("FI_DESCRIPCIONDETALLADA", "Descripción detallada"),
        ])],
    },
    {
        "number": "02", "table": "Sdepositos", "caption": "Archivo de Depósitos", "size": (620, 400),
        "leaf": ["Productos", "Reportes de Inventario", "Estadísticas", None],
        "pages": [("General", [
            E("FDP_CODIGO", "Código :", code=True), E("FDP_DESCRIPCION", "Descripción :", title=True),
            K("FDP_STATUS", "Activo"), E("FDP_RESPONSABLE", "Responsable :"), E("FDP_SERIE", "Serie :", w=150),
            M("FDP_DESCRIPCIONDETALLADA", "Descripción detallada"),
        ])],
    },
    {
        "number": "03", "table": "Sproveedor", "caption": "Archivo de Proveedores", "size": (760, 560),
        "leaf": ["Reportes", "Descuentos Pronto Pago", "Productos", "Reportes de Compras", "Estadísticas",
                 "Cuentas Contables", "Histórico", "Mensajes de Texto"],
        # The supplier's products are listed while it is being included.
        "usable": {11},
        "pages": [("General", [
            E("FP_CODIGO", "Código :", code=True), E("FP_DESCRIPCION", "Nombre :", title=True),
            E("FP_RIF", "R.I.F. :", w=180), E("FP_NIT", "N.I.T. :", w=180), K("FP_STATUS", "Activo"),
            E("FP_CONTACTO", "Contacto :"), E("FP_TELEFONO", "Teléfonos :"), E("FP_TELEFAX", "Fax :"),
            E("FP_EMAIL", "Correo :"), E("FP_WEBSITE", "Página web :"),
            M("FP_DESCRIPCIONDETALLADA", "Descripción detallada", at=(160, 320, 400, 60), help=21, nodict=True),
        ]), ("Crédito", [
            E("FP_MONEDA", "Moneda :", lookup=CURRENCY, w=200), N("FP_LIMITECREDITO", "Límite crédito :"),
            I("FP_DIASCREDITO", "Días crédito :"), D("FP_FECHAINICIO", "Inicio :"),
            N("FP_PORCRETENCION", "% Retención :"), N("FP_SALDO", "Saldo :", ro=True),
            N("FP_RETENCIONIVA", "% Retención IVA :", help=22, nodict=True),
            L("FP_TIPORETENCION", "Tipo de persona :", ["Persona Natural", "Persona Jurídica"], w=250, count=6, help=23,
              nodict=True),
        ]), ("Mensajes", phones("P"))],
    },
    {
        "number": "04", "table": "Sclientes", "caption": "Archivo de Clientes", "size": (780, 600),
        "leaf": ["Reportes", "Descuentos Pronto Pago", "Cargos Automáticos", "Autorizados",
                 "Convenios de Precios", "Reportes de Ventas", "Estadísticas", None, "Histórico de Precios",
                 "Histórico", "Cheques Devueltos"],
        "pages": [("General", [
            E("FC_CODIGO", "Código :", code=True), E("FC_DESCRIPCION", "Nombre :", title=True, w=300),
            E("FC_RIF", "R.I.F. :", w=150), E("FC_NIT", "N.I.T. :", w=150), K("FC_STATUS", "Activo"),
            E("FC_CONTACTO", "Contacto :"), E("FC_TELEFONO", "Teléfonos :"), E("FC_TELEFAX", "Fax :"),
            E("FC_EMAIL", "Correo :"), E("FC_WEBSITE", "Página web :"), E("FC_CIUDAD", "Ciudad :"),
            M("FC_DIRECCION1", "Dirección"),
        ]), ("Crédito", [
            E("FC_ZONA", "Zona :", lookup=ZONE, w=250), E("FC_VENDEDOR", "Vendedor :", lookup=SELLER, w=250),
            E("FC_COBRADOR", "Cobrador :", lookup=SELLER, w=250),
            E("FC_MONEDA", "Moneda :", lookup=CURRENCY, w=200),
            L("FC_PRECIODEFECTO", "Precio :", ["Precio 1", "Precio 2", "Precio 3", "Precio 4", "Precio 5",
                                               "Precio 6"]),
            N("FC_LIMITECREDITO", "Límite crédito :", low=0), I("FC_DIASCREDITO", "Días crédito :", low=0, high=999),
            N("FC_MAXIMODESCUENTO", "Descuento máximo :", low=0, high=100), D("FC_FECHAINICIO", "Inicio :"),
            K("FC_EXENTO", "Exento de impuestos"), K("FC_ESPECIAL", "Contribuyente especial"),
            N("FC_SALDO", "Saldo :", ro=True, offscreen=True),
        ]), ("Mensajes", phones("C"))],
    },
    {
        "number": "05", "table": "Sautorizados", "caption": "Archivo de Autorizados", "size": (740, 440),
        "leaf": [],
        "pages": [("General", [
            E("FCA_CODIGOAUTORIZADO", "Número :", code=True), E("FCA_DESCRIPCION", "Nombre :", title=True),
            E("FCA_CEDULA", "Cédula :", w=150), K("FCA_STATUS", "Activo"), E("FCA_TELEFONO", "Teléfono :"),
            E("FCA_DIRECCION", "Dirección :", w=300), D("FCA_FECHANACIMIENTO", "Nacimiento :"),
            N("FCA_LIMITECREDITO", "Límite crédito :"), P("FCA_FOTOAUTORIZADOS", "Foto"),
        ])],
    },
    {
        "number": "06", "table": "Starjetas", "caption": "Archivo de Tarjetas", "size": (740, 400),
        "leaf": ["Retención I.S.L.R.", "Reportes de Ventas", "Estadísticas", None],
        "pages": [("General", [
            E("FTJ_CODIGO", "Código :", code=True), E("FTJ_DESCRIPCION", "Descripción :", title=True),
            L("FTJ_TIPO", "Tipo :", ["Crédito", "Débito"]), K("FTJ_STATUS", "Activa"),
            I("FTJ_DIFERIMIENTO", "Diferimiento (días) :"), N("FTJ_RETENCION", "% Retención :"),
            P("FTJ_IMAGEN", "Imagen"),
        ])],
    },
    {
        "number": "07", "table": "Szonas", "caption": "Archivo de Zonas", "size": (620, 400),
        "leaf": ["Clientes", "Reportes de Ventas", "Estadísticas", None],
        "pages": [("General", [
            E("FZ_CODIGO", "Código :", code=True), E("FZ_DESCRIPCION", "Descripción :", title=True),
            K("FZ_STATUS", "Activa"), I("FZ_NROCLIENTES", "Clientes :", ro=True),
            M("FZ_DESCRIPCIONDETALLADA", "Descripción detallada"),
        ])],
    },
    {
        "number": "08", "table": "Svendedores", "caption": "Archivo de Vendedores", "size": (700, 520),
        "leaf": ["Clientes", "Ventas", "Cobranzas", "Por Volumen", "Utilidad", "Reportes de Ventas",
                 "Estadísticas", None, "Mensajes de Texto"],
        "pages": [("General", [
            E("FV_CODIGO", "Código :", code=True), E("FV_DESCRIPCION", "Nombre :", title=True),
            K("FV_STATUS", "Activo"), L("FV_TIPO", "Tipo :", ["Vendedor", "Cobrador", "Ambos"]),
            E("FV_TELEFONOS", "Teléfonos :"), E("FV_EMAIL", "Correo :"), E("FV_ZONAVENTA", "Zona de venta :"),
            E("FV_GRUPO", "Grupo :"), K("FV_SUPERVISOR", "Supervisor"),
            N("FV_COMISIONVTAMIN", "Comisión ventas mín. :", offscreen=True),
            N("FV_COMISIONCOBMIN", "Comisión cobros mín. :", offscreen=True),
        ]), ("Mensajes", phones("V"))],
    },
    {
        "number": "09", "table": "Sbancos", "caption": "Archivo de Bancos", "size": (700, 520),
        "leaf": ["Saldos", "Formatos de Impresión", "Operaciones", "Estadísticas", "Cuentas Contables"],
        "pages": [("General", [
            E("FB_NOCUENTA", "Cuenta No. :", code=True), E("FB_DESCRIPCION", "Banco :", title=True),
            L("FB_TIPOCUENTA", "Tipo de cuenta :", ["Corriente", "Ahorros", "Caja"]),
            E("FB_MONEDA", "Moneda :", lookup=CURRENCY, w=200), K("FB_STATUS", "Activa"),
            E("FB_CODIGO", "Código banco :", w=150), E("FB_SUCURSAL", "Agencia :"), E("FB_CONTACTO", "Contacto :"),
            E("FB_TELEFONOS", "Teléfonos :"), E("FB_EMAIL", "Correo :"), E("FB_WEBSITE", "Página web :"),
            E("FB_DIRECCION", "Dirección :"),
        ])],
    },
    {
        "number": "10", "table": "Sconceptos", "caption": "Archivo de Conceptos", "size": (620, 420),
        "leaf": ["Operaciones", "Reportes", "Estadísticas", "Cuentas Contables"],
        "pages": [("General", [
            E("FBC_CODIGO", "Código :", code=True), E("FBC_DESCRIPCION", "Descripción :", title=True),
            L("FBC_TIPO", "Tipo :", ["Débito", "Crédito"]), K("FBC_STATUS", "Activo"),
            E("FBC_CATEGORIA", "Categoría :"), M("FBC_DESCRIPCIONDETALLADA", "Descripción detallada"),
        ])],
    },
    {
        "number": "11", "table": "Sbeneficiario", "caption": "Archivo de Beneficiarios", "size": (620, 440),
        "leaf": ["Reportes", "Estadísticas", "Cuentas Contables"],
        "pages": [("General", [
            E("FBB_CODIGO", "Código :", code=True), E("FBB_DESCRIPCION", "Nombre :", title=True),
            L("FBB_TIPO", "Tipo :", ["Persona natural", "Persona jurídica"]), K("FBB_STATUS", "Activo"),
            N("FBB_MONTO", "Monto habitual :"), E("FBB_CONCEPTO", "Concepto :", w=300),
            E("FBB_TELEFONO", "Teléfono :"), E("FBB_EMAIL", "Correo :"), M("FBB_DIRECCION", "Dirección"),
        ])],
    },
    {
        "number": "80", "table": "SSistema", "caption": "Configuración de la Empresa", "size": (780, 600),
        "leaf": ["Descuentos Pronto Pago", "Series de Factura", "Períodos Estadísticos"],
        # One row, edited in place: nothing to browse, search, add or delete.
        "hidden": {0, 1, 4, 5, 7},
        "pages": [("General", [
            E("RIF", "R.I.F. :", w=150), E("IDENTIDADFISCAL1", "Identidad fiscal 1 :", w=150),
            E("IDENTIDADFISCAL2", "Identidad fiscal 2 :", w=150),
            L("TIPO_PERSONAJURIDICA", "Persona jurídica :", ["Persona Jurídica", "Persona Natural"]),
            E("MONEDA_DEFECTO", "Moneda :", lookup=CURRENCY, w=200),
            K("CONTRIBUYENTE_ESPECIAL", "Contribuyente especial"),
            I("DECIMALESXDEFECTO", "Decimales montos :"), I("DECIMALES_CANTIDAD", "Decimales cantidades :"),
            L("TIPOCOSTO", "Costo :", ["Promedio", "Lotes", "Último"]),
            K("UTILIDADENPORCENTAJE", "Utilidad en porcentaje"), K("SERIALESUNICOS", "Seriales únicos"),
            K("BUSQUEDA_ASTERISCO", "Búsqueda con asterisco"),
        ]), ("Impuestos", [
            K("ACTIVAR_IMPUESTO1", "Activar impuesto 1"), E("IMPUESTO1", "Impuesto 1 :", w=150),
            N("MTO_IMPUESTO1", "Monto impuesto 1 :"), K("ACTIVAR_IMPUESTO2", "Activar impuesto 2"),
            E("IMPUESTO2", "Impuesto 2 :", w=150), N("MTO_IMPUESTO2", "Monto impuesto 2 :"),
            N("UNIDAD_TRIBUTARIA", "Unidad tributaria :"), N("PORCENT_ESPECIAL", "% Especial :"),
        ]), ("Códigos", [
            K("AUTOCODECATEGORIA", "Departamentos automáticos"), K("FILLCODECATEGORIA", "Departamentos con ceros"),
            K("AUTOCODEINVENTARIO", "Productos automáticos"), K("FILLCODEINVENTARIO", "Productos con ceros"),
            K("AUTOCODECLIENTE", "Clientes automáticos"), K("FILLCODECLIENTE", "Clientes con ceros"),
            K("AUTOCODEPROVEEDOR", "Proveedores automáticos"), K("FILLCODEPROVEEDOR", "Proveedores con ceros"),
            K("AUTOCODEZONA", "Zonas automáticas"), K("FILLCODEZONA", "Zonas con ceros"),
            K("AUTOCODEVENDEDOR", "Vendedores automáticos"), K("FILLCODEVENDEDOR", "Vendedores con ceros"),
        ]), ("Nombres", [
            E("NAMEPERIODO", "Período :", w=250), D("FECHA_INICIOPERIODO", "Inicio período :"),
            D("FECHA_FINALPERIODO", "Fin período :"), E("NameComision", "Comisiones :", w=200),
            E("NameExistencia", "Existencia :", w=200), E("NameClasificacion", "Clasificación :", w=200),
            E("NameAutorizados", "Autorizados :", w=200), E("NameMatrices", "Matrices :", w=200),
            E("NameGiros", "Giros :", w=200), E("NameFleteVenta", "Flete ventas :", w=200),
            E("NameFleteCompra", "Flete compras :", w=200),
        ]), ("Notas", [
            E("NameNDCliente", "N/D clientes :", w=200), E("AbreNDCliente", "Abrev. N/D clientes :", w=100),
            E("NameNCCliente", "N/C clientes :", w=200), E("AbreNCCliente", "Abrev. N/C clientes :", w=100),
            E("NameNDProveedor", "N/D proveedores :", w=200),
            E("AbreNDProveedor", "Abrev. N/D proveedores :", w=100),
            E("NameNCProveedor", "N/C proveedores :", w=200),
            E("AbreNCProveedor", "Abrev. N/C proveedores :", w=100),
        ]), ("Precios y años", [
            *[E(f"NOMBRE_PRECIO{level}", f"Nombre precio {level} :", w=200) for level in range(1, 7)],
            E("ESTADANO2000", "Año actual :", w=120), E("ESTADANO1999", "Año anterior :", w=120),
            E("ESTADANO1998", "Año previo :", w=120),
        ])],
    },
    {
        "number": "81", "table": "Smoneda", "caption": "Archivo de Monedas", "size": (620, 400),
        "leaf": ["Estadísticas", "Reportes de Ventas", "Reportes de Compras"],
        "pages": [("General", [
            E("FM_CODE", "Código :", code=True), E("FM_DESCRIPCION", "Descripción :", title=True),
            E("FM_SIMBOLO", "Símbolo :", w=100), L("FM_TIPO", "Tipo :", ["Nacional", "Extranjera"]),
            K("FM_STATUS", "Activa"), N("FM_FACTOR", "Tasa de cambio :"), N("FM_LASTFACTOR", "Tasa anterior :", ro=True),
            D("FM_LASTUPDATE", "Actualizada :", ro=True),
        ])],
    },
]



def schema_fields():
    """(table, field) -> (type, size) as the schema registry declares them."""
    import glob
    import re
    fields = {}
    for path in glob.glob(os.path.join(ROOT, "core", "schema", "schema_*.cpp")):
        text = open(path, encoding="utf-8").read()
        for table in re.finditer(r'TSchemaTable t\{\.Name = "(\w+)"', text):
            body = text[table.end():text.find("return t;", table.end())]
            for field in re.finditer(r'\{"(\w+)", ft(\w+)(?:, (\d+))?', body):
                fields[(table.group(1), field.group(1))] = (field.group(2), int(field.group(3) or 0))
            for numbered in re.finditer(r'Numbered\("(\w+)", (\d+), (\d+), "", ft(\w+), (\d+)\)', body):
                for n in range(int(numbered.group(2)), int(numbered.group(3)) + 1):
                    fields[(table.group(1), numbered.group(1) + str(n))] = (numbered.group(4),
                                                                            int(numbered.group(5)))
    return fields


FIELDS = schema_fields()
# An auto-increment code shows the ten digits of its number.
AUTO_DIGITS = 10


LABEL_LEFT = -150
ROW = 30


def component(field):
    # The table's field prefix (FC_, FDP_ …) says nothing on its screen.
    parts = field.split("_")
    if len(parts) > 1 and parts[0].startswith("F") and len(parts[0]) <= 4:
        parts = parts[1:]
    return "Edit" + "".join(part.capitalize() for part in parts)


def layout(screen):
    lines = ["[Sombra]", "#Sombra=1", "[Forma]", "DCaption=" + screen["caption"],
             f"1Width={screen['size'][0]}", f"1Height={screen['size'][1]}", "[Objetos]"]
    pages = screen["pages"]
    paged = len(pages) > 1
    if paged:
        lines += ["object Paginas: TPageControl"]
    else:
        lines += ["object Plantilla: TScrollBox"]
    help_context = 0
    names = set()
    for page_number, (page_caption, controls) in enumerate(pages):
        parent = "Plantilla"
        if paged:
            parent = f"Hoja{page_number + 1}"
            lines += [f"object {parent}: TTabSheet", "DCaption=" + page_caption]
        top, left = 20, 160
        for kind, field, caption, o in controls:
            if o.get("offscreen"):
                continue
            name = o.get("name") or component(field)
            assert name not in names, name
            names.add(name)
            width = o.get("w", 250)
            height = {"M": 60, "P": 120}.get(kind, 21)
            if kind == "K":
                left_edge, width = 10, 240
            else:
                left_edge = left
            if kind == "M" and o.get("at"):
                at_left, at_top, at_width, at_height = o["at"]
                # Without its group box the memo has a caption of its own,
                # where the edits' labels stand.
                label = "Etiqueta" + name[4:]
                lines += [f"object {label}: TOvcRotatedLabel, {at_left + LABEL_LEFT}, {at_top + 3}, "
                          f"{-LABEL_LEFT - 5}, 21, 0, 0, {parent}, {label}, None,",
                          "DCaption=" + caption + " :"]
                lines += [f"object {name}: TMemo, {at_left}, {at_top}, {at_width}, {at_height}, 0, 0, {parent}, "
                          f"{name}, {field},"]
            elif kind == "M":
                box = "Grupo" + name[4:]
                lines += [f"object {box}: TGroupBox, 10, {top}, 520, {height + 30}, 0, 0, {parent}, {box}, None,",
                          "DCaption=" + caption]
                if not o.get("ro"):
                    lines.append("PTag=1")  # its memo is edited inside it
                lines += [f"object {name}: TMemo, 10, 20, 500, {height}, 0, 0, {box}, {name}, {field},"]
                top += height + 40
            elif kind == "P":
                lines += [f"object {name}: TPanel, 560, 20, 150, {height}, 0, 0, {parent}, {name}, {field},",
                          "DHint=" + caption]
            else:
                cls = {"E": "TKelvoEdit", "L": "TKelvoEdit", "N": "TKelvoNumberEdit", "I": "TKelvoNumberEdit",
                       "D": "TKelvoDateEdit", "K": "TCheckBox"}[kind]
                if kind == "N" or kind == "I":
                    width = 120
                elif kind == "D":
                    width = 100
                elif kind == "L":
                    width = max(width if "w" in o else 0, 180)
                list_flag = 1 if kind == "L" else 0
                items = o.get("count", len(o.get("items", [])))
                lines.append(f"object {name}: {cls}, {left_edge}, {top}, {width}, {height}, {list_flag}, {items}, "
                             f"{parent}, {name}, {field},")
                top += ROW
            if "help" in o:
                lines.append(f"1HelpContext={o['help']}")
            else:
                lines.append(f"1HelpContext={help_context}")
                help_context += 1
            field_type, size = FIELDS[(screen["table"], field)]
            if kind == "E" and not o.get("lookup"):
                lines.append(f"2MaxLength={AUTO_DIGITS if field_type == 'AutoInc' else size}")
            editable = not o.get("ro") and field_type != "AutoInc"
            if editable:
                lines.append("PTag=1")
            if kind in "ELNID":
                lines += [f"A={LABEL_LEFT}", "B=15", "C=1", "9LabelInfo=" + caption]
            if kind == "K":
                lines.append("DCaption=" + caption)
            if kind in "NI":
                lines.append("E1=1" if kind == "N" else "E1=0")
                if "low" in o:
                    lines.append(f"E2={o['low']}")
                if "high" in o:
                    lines.append(f"E3={o['high']}")
                lines.append("E4=0")
            if kind == "L":
                lines.append("HItems=(")
                lines += ["   " + item for item in o["items"]]
                lines.append(")")
                lines.append("MItemIndex=0")  # the default: the first item
            if o.get("lookup") == CURRENCY:
                lines.append("6Text=")  # the default: the local currency
            lines.append(f"QInfo={caption.rstrip(' :')}")
    lines += ["[Controles]", "[Teclas]"]
    captions = STANDARD + screen["leaf"]
    for number, caption in enumerate(captions):
        shown = "0" if caption is None or number in screen.get("hidden", set()) else "1"
        usable = "1" if number in USABLE_WHILE_EDITING | screen.get("usable", set()) else "0"
        lines.append(f"{number:>4}={shown},{usable}{caption or 'Reservado'}")
    return ("\r\n".join(lines) + "\r\n").encode("cp1252")


def dictionary(screen):
    columns = ["FS_CAMPO", "FS_TITULO", "FS_EDIT", "FS_INFOTITLE", "FS_ITEMS", "FS_LOOKUPFILE", "FS_LOOKUPFIELD",
               "FS_LOOKUPORDER", "FS_LOOKUPFILTER", "FS_LOOKUPINDEX"]
    rows = ["\t".join(columns)]
    for _, controls in screen["pages"]:
        for kind, field, caption, o in controls:
            if o.get("nodict"):
                continue
            title = caption.rstrip(" :")
            code = bool(o.get("code"))
            lookup = o.get("lookup") or ("", "", "", "")
            items = ";".join(o.get("items", []))
            row = [field, title, "0" if code else "", "1" if code or o.get("title") else "", items, lookup[0],
                   lookup[1], lookup[2], "", lookup[3]]
            rows.append("\t".join(row))
    return ("\n".join(rows) + "\n").encode("utf-8")


def main():
    import sys
    # --check writes nothing: it names every shipped file that differs from
    # what the screens above give (a file edited by hand would otherwise be
    # undone by the next run) and fails.
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] and not check:
        sys.exit("usage: python3 tools/master_layouts.py [--check]")
    differ = []
    for screen in SCREENS:
        for path, contents in ((os.path.join(ROOT, "masters", "layouts", f"FMASTER{screen['number']}.SYS"),
                                layout(screen)),
                               (os.path.join(ROOT, "masters", "dictionaries", f"{screen['table']}config.tsv"),
                                dictionary(screen))):
            if check:
                with open(path, "rb") as shipped:
                    if shipped.read() != contents:
                        differ.append(os.path.relpath(path, ROOT))
            else:
                with open(path, "wb") as out:
                    out.write(contents)
    if differ:
        sys.exit("differ from tools/master_layouts.py: " + ", ".join(differ))


if __name__ == "__main__":
    main()
