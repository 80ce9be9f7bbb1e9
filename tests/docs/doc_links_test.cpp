#include "tests/docs/doc_links.h"

#include <gtest/gtest.h>

using kelvo_docs::BrokenDocLinks;

TEST(DocLinks, ProjectPagesPointAtFilesThatExist) {
  const std::vector<std::string> broken = BrokenDocLinks(KELVO_SOURCE_DIR);
  std::string listed;
  for (const std::string& line : broken) listed += line + "\n";
  EXPECT_TRUE(broken.empty()) << listed;
}

// The fixture's good links (a page, a heading of it, a picture, code, other
// sites) pass; its broken link, missing picture and missing heading are
// each named with their line.
TEST(DocLinks, FixtureNamesEachBrokenTarget) {
  const std::vector<std::string> expected = {
      "README.md:6: broken link docs/gone.md",
      "README.md:7: missing image docs/images/missing.png",
      "docs/page.md:5: missing heading #gone-heading",
  };
  EXPECT_EQ(BrokenDocLinks(KELVO_DOCS_FIXTURE), expected);
}

TEST(DocLinks, HeadingAnchors) {
  const std::pair<const char*, const char*> cases[] = {
      {"What it does not do", "what-it-does-not-do"},
      {"Ventas: facturas, devoluciones", "ventas-facturas-devoluciones"},
      {"`nxtool` and `nxserver`", "nxtool-and-nxserver"},
      {"Compras (órdenes)", "compras-órdenes"},
  };
  for (const auto& [heading, anchor] : cases) EXPECT_EQ(kelvo_docs::HeadingAnchor(heading), anchor) << heading;
}
