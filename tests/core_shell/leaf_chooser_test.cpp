// A leaf reached by class name as a chooser: what it is given, what it
// answers, and the message of a class that is not registered yet.
#include <QDialog>
#include <QPointer>

#include "core/shell/leaf_chooser.h"
#include "tests/core_shell/shell_fixture.h"

namespace {

// Stands for a leaf: exec() answers the code it was told to choose, without
// a modal loop.
class TFakeLeaf : public QDialog {
 public:
  using QDialog::QDialog;
  int exec() override {
    seen_no_detail = property("NoDetail").toBool();
    seen_filter = property("_Filtered").toString();
    setProperty("RecFile", property("Pick"));
    setProperty("StringExit", QStringLiteral("Producto tres"));
    setProperty("NameIndex", QStringLiteral("FI_KEYDESCRIPCION"));
    return QDialog::Accepted;
  }
  static inline bool seen_no_detail = false;
  static inline QString seen_filter;
};

class LeafChooserTest : public ShellTest {
 protected:
  void RegisterFake(QPointer<QDialog>* made = nullptr) {
    TWindowClass leaf;
    leaf.Subsystem = 16;
    leaf.Create = [made](const TWindowRequest& request) -> QDialog* {
      auto* window = new TFakeLeaf(request.Owner);
      if (made != nullptr) *made = window;
      return window;
    };
    RegisterWindowClass("TFakeLeaf", std::move(leaf));
  }
};

TEST_F(LeafChooserTest, AnswersTheChoiceAndFreesTheLeaf) {
  QPointer<QDialog> made;
  RegisterFake(&made);
  QWidget owner;
  const TLeafChoice choice = ChooseFromLeaf(
      &owner, "TFakeLeaf",
      {{"Title", "Inventario"}, {"_Filtered", "FI_DEPOSITOS  = True"}, {"Pick", "P0003"}});
  EXPECT_TRUE(choice.Shown);
  EXPECT_TRUE(choice.Chosen());
  EXPECT_EQ(choice.RecFile, "P0003");
  EXPECT_EQ(choice.StringExit, "Producto tres");
  EXPECT_EQ(choice.NameIndex, "FI_KEYDESCRIPCION");
  EXPECT_TRUE(choice.RectText.isEmpty());
  EXPECT_TRUE(TFakeLeaf::seen_no_detail);
  EXPECT_EQ(TFakeLeaf::seen_filter, "FI_DEPOSITOS  = True");
  EXPECT_TRUE(made.isNull()) << "the leaf is freed";
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TFakeLeaf");
  EXPECT_EQ(requests[0].Owner, &owner);
  EXPECT_TRUE(requests[0].Properties.value("NoDetail").toBool());
  EXPECT_TRUE(shown.empty());
}

TEST_F(LeafChooserTest, LeavingWithoutChoosingAnswersAnEmptyCode) {
  RegisterFake();
  const TLeafChoice choice = ChooseFromLeaf(nullptr, "TFakeLeaf");
  EXPECT_TRUE(choice.Shown);
  EXPECT_FALSE(choice.Chosen());
}

TEST_F(LeafChooserTest, UnregisteredClassGivesTheNotAvailableMessage) {
  TLeafChoice choice = ChooseFromLeaf(nullptr, "TKelvoInfoBancosForm", {{"Title", "Bancos"}});
  EXPECT_FALSE(choice.Shown);
  EXPECT_TRUE(choice.RecFile.isEmpty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Opción en construcción: Bancos");
  EXPECT_EQ(requests.size(), 1u) << "the spy sees the request all the same";

  // Without a title the area is named, never the class.
  shown.clear();
  choice = ChooseFromLeaf(nullptr, "TKelvoInfoBancosForm");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.find("TKelvo"), std::string::npos);
  EXPECT_EQ(shown[0].text.rfind("Opción en construcción", 0), 0u);
}

}  // namespace
