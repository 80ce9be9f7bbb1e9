// The program's icon set: the pictures every window takes its button glyphs
// and its small pictures from. They come from the freedesktop icon theme the
// setup installs (Breeze), chosen by meaning, so they stay sharp at every
// scale and look like the rest of the desktop.
//
// Button image list (`ButtonGlyph`): a button whose name ends in three
// digits "…nnn" shows glyph n, which is image n − 1 of this list. The
// buttons of the windows share these numbers by meaning:
//   image  glyph  picture             buttons
//     0     001   green tick          B_Aceptar001, B_Guardar001, B_Confirm001 …
//     1     002   red cross           B_Cancelar002, B_Cancel002 …
//     2     003   screen              B_Pantalla003, B_Preliminar003
//     3     004   printer             B_Imprimir004, B_Impresora004, B_ConfigPrinter004
//     4     005   door (leave)        B_Salir005, B_Salida005, B_Cancelar005
//     5     006   information         B_Info006, B_Incluir006, B_Preliminar006, Detalle…006
//     6     007   funnel (filters)    B_Filtros007, B_ConfigManual007, B_Salir007
//     7     008   list (detail)       B_Detalle008
//     8     009   plus (include)      B_Incluir009, B_Grabar009, B_Importar009, B_Insertar009
//     9     010   minus (remove)      B_Borrar010, B_Delete010, Desmarcar010
//    10     011   folder (load)       B_Cargar011, B_Grabar011, B_Respaldo011
//    11     012   disk (save)         B_Grabar012, B_Guardar012
//    12     013   sigma (totals)      B_Totalizar013
//    13     014   coin                B_InfoGiros014
//    14     015   play (start)        B_Iniciar015, B_Inicio015, B_Next015, B_Aju015
//    15     016   arrow left (back)   B_Back016, B_Salir016, B_Atrar016
//    16     017   bar code (serials)  B_Seriales017
//    17     018   bin (delete)        B_Eliminar018, B_Vencidos018
//    18     019   arrows (exchange)   B_Exportar019, B_Importacion019, B_Referencia019
//    19     020   (none)
//    20     021   sheet (forms)       B_Formas021, B_Recalculo021, BotonConvert021
//    21     022   circle (reload)     B_Load022, B_Recalcular022, B_Adelantos022, B_Test022
//    22     023   funnel (filters)    B_Filtros023
//    23     024   scales (adjust)     B_Ajustar024, B_Recalcular024
//    24     025   gear (advanced)     B_Avanzado025, B_Generar025, B_Filtro025, B_Cheque025
//    25     026   arrow back (reset)  B_Restablecer026, B_Incrementos026, Marcar026
//    26     027   (none)
//    27     028   book (accounts)     B_Cuentas028, B_General028
//    28     029   (none)
//    29     030   list (summary)      B_Detalle030, B_Resumen030
//    30     031   padlock (inactive)  B_Inactivar031
//    31     032   arrow right (next)  B_TSiguiente032, B_Atras032
//    32     033   play (start)        B_Iniciar033
//    33-34        (none)
//    35     036   person (parties)    B_Proveedores036
// An image the list has no picture for is an empty icon: the button shows
// its caption alone.
//
// Pictures (`KelvoPicture`): the small pictures windows show by themselves,
// such as the login's closed and open padlock.
#pragma once

#include <QIcon>
#include <QPixmap>

// Images of the shared button image list (image = glyph − 1).
inline constexpr int kButtonImageCount = 36;

// The pictures windows show outside buttons.
enum class TKelvoPicture {
  Locked,    // closed padlock: the login waits for a key
  Unlocked,  // open padlock: the login was granted
};

// The theme's icon `name`, or its `fallback` when the theme lacks the name.
QIcon ThemeIcon(const char* name, const char* fallback = nullptr);

// Image `image_index` of the button image list; a null icon outside the
// list or for an image it has no picture for.
QIcon ButtonGlyph(int image_index);

// The picture at `side` × `side` device-independent pixels.
QPixmap KelvoPicture(TKelvoPicture picture, int side);

// The shared 16 × 16 tool-bar list (`Image16x16Normal`): the master-file
// windows take their tool buttons from it by position. Positions 0 to 8 are
// the standard record operations (previous, next, cancel, print, search,
// include, modify, delete, save) and 9 the exit (every window's last
// picture); of the windows' own buttons, 15 and 25 are reports, 16
// statistics, 18 and 50 history and 27 the authorised persons. Any other
// position is an empty icon. The hot and disabled lists are the same icons
// in Qt's active and disabled modes.
inline constexpr int kImage16x16Count = 51;
QIcon Image16x16(int position);

// Makes ButtonGlyph the source of every TEForm's button glyphs (run once at
// start-up, after the application object exists).
void InstallButtonGlyphs();
