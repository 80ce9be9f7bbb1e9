#include "core/widgets/kelvo_icons.h"

#include <QStandardPaths>
#include <QStringList>

#include "core/widgets/eform.h"

namespace {

struct TThemeName {
  const char* name;
  const char* fallback;
};

// The pictures of the button image list, by image index; a null name is an
// image with no picture.
constexpr TThemeName kButtonNames[kButtonImageCount] = {
    {"dialog-ok-apply", "dialog-ok"},              // tick
    {"dialog-cancel", "window-close"},             // cross
    {"document-preview", "video-display"},         // screen
    {"document-print", nullptr},                   // printer
    {"application-exit", "window-close"},          // leave
    {"dialog-information", "help-about"},          // information
    {"view-filter", nullptr},                      // filters
    {"view-list-details", "view-list-text"},       // detail
    {"list-add", nullptr},                         // include
    {"list-remove", nullptr},                      // remove
    {"document-open", "folder-open"},              // load
    {"document-save", nullptr},                    // save
    {"accessories-calculator", nullptr},           // totals
    {"wallet-open", "format-currency"},            // money
    {"media-playback-start", "go-next"},           // start
    {"go-previous", nullptr},                      // back
    {"view-barcode", nullptr},                     // serials
    {"edit-delete", nullptr},                      // delete
    {"exchange-positions", "view-refresh"},        // exchange
    {nullptr, nullptr},
    {"document-properties", "document-new"},       // forms
    {"view-refresh", nullptr},                     // reload
    {"view-filter", nullptr},                      // filters
    {"view-statistics", "office-chart-bar"},       // adjust
    {"configure", nullptr},                        // advanced
    {"edit-undo", nullptr},                        // reset
    {nullptr, nullptr},
    {"view-financial-list", "view-list-text"},     // accounts
    {nullptr, nullptr},
    {"view-list-text", "view-list-details"},       // summary
    {"object-locked", "lock"},                     // inactive
    {"go-next", nullptr},                          // next
    {"media-playback-start", "go-next"},           // start
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"system-users", "user-identity"},             // parties
};

// Breeze is the theme the setup installs; it is asked for by name so the
// pictures are the same on every desktop and on the offscreen test screen.
void UseTheme() {
  static const bool done = [] {
    // Without a desktop (the offscreen screen) Qt knows no system folders
    // of icon themes: the data folders' "icons" are added.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory)) {
      if (!paths.contains(folder)) paths << folder;
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    return true;
  }();
  (void)done;
}

}  // namespace

QIcon ThemeIcon(const char* name, const char* fallback) {
  if (name == nullptr) return {};
  UseTheme();
  const QString first = QString::fromLatin1(name);
  if (fallback == nullptr || QIcon::hasThemeIcon(first)) return QIcon::fromTheme(first);
  return QIcon::fromTheme(QString::fromLatin1(fallback));
}

QIcon ButtonGlyph(int image_index) {
  if (image_index < 0 || image_index >= kButtonImageCount) return {};
  const TThemeName& picture = kButtonNames[image_index];
  return ThemeIcon(picture.name, picture.fallback);
}

QIcon Image16x16(int position) {
  switch (position) {
    case 0: return ThemeIcon("go-previous");
    case 1: return ThemeIcon("go-next");
    case 2: return ThemeIcon("dialog-cancel", "window-close");
    case 3: return ThemeIcon("document-print");
    case 4: return ThemeIcon("edit-find");
    case 5: return ThemeIcon("list-add");
    case 6: return ThemeIcon("document-edit");
    case 7: return ThemeIcon("edit-delete");
    case 8: return ThemeIcon("document-save");
    case 9: return ThemeIcon("application-exit", "window-close");
    case 15:
    case 25: return ThemeIcon("office-report", "document-print-preview");
    case 16: return ThemeIcon("view-statistics");
    case 18:
    case 50: return ThemeIcon("view-history", "view-calendar-list");
    case 27: return ThemeIcon("system-users", "user-identity");
    default: return {};
  }
}

QPixmap KelvoPicture(TKelvoPicture picture, int side) {
  const QIcon icon = picture == TKelvoPicture::Locked ? ThemeIcon("object-locked", "lock")
                                                      : ThemeIcon("object-unlocked", "unlock");
  return icon.pixmap(side, side);
}

void InstallButtonGlyphs() {
  UseTheme();
  SetButtonGlyphSource(ButtonGlyph);
}
