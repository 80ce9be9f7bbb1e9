/*
 * Keeps three replaceable openers, for stored, purchase and sales documents, through which callers
 * reach a browser. Stored and purchase requests go to their opener or, with none set, to the
 * not-available message; the sales opener is only handed out, and its caller must test it for
 * empty.
 */
#include "core/shell/document_browser.h"

#include "core/under_construction.h"

namespace {

// Subsystem of the inquiry windows.
constexpr int kInquirySubsystem = 16;

TDocumentBrowserOpener& Installed() {
  // Built on first use, so an opener can be installed even during another file's static
  // initialisation.
  static TDocumentBrowserOpener opener;
  return opener;
}

}  // namespace

void SetDocumentBrowser(TDocumentBrowserOpener opener) { Installed() = std::move(opener); }

TDocumentBrowserResult ChooseStoredDocument(QWidget* owner, const TDocumentBrowserRequest& request) {
  if (!Installed()) {
    OpcionEnConstruccion(kInquirySubsystem);
    // Chosen is empty here, so callers need no separate case for a missing browser.
    return {};
  }
  return Installed()(owner, request);
}

namespace {
TPurchaseBrowserOpener& PurchaseInstalled() {
  static TPurchaseBrowserOpener opener;
  return opener;
}
}  // namespace

void SetPurchaseDocumentBrowser(TPurchaseBrowserOpener opener) { PurchaseInstalled() = std::move(opener); }

TDocumentBrowserResult ChoosePurchaseDocument(QWidget* owner, const TPurchaseBrowserRequest& request) {
  if (!PurchaseInstalled()) {
    OpcionEnConstruccion(kInquirySubsystem);
    return {};
  }
  return PurchaseInstalled()(owner, request);
}

namespace {
TDocumentBrowserOpener& SalesInstalled() {
  static TDocumentBrowserOpener opener;
  return opener;
}
}  // namespace

void SetSalesDocumentBrowser(TDocumentBrowserOpener opener) { SalesInstalled() = std::move(opener); }

const TDocumentBrowserOpener& SalesDocumentBrowser() { return SalesInstalled(); }
