// The product selection dialog's logic over a view that keeps control
// states and rectangles.
#include "setup/controller/product_selection.h"

#include <gtest/gtest.h>

#include <map>

#include "setup/controller/fake_products.h"

namespace olvex::setup {
namespace {

struct Control {
    std::u16string text;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    int32_t top = 0;
    int32_t bottom = 0;
};

// Rows of 14 units from 30 downwards, note and buttons below them.
class FakeView : public SelectionView {
  public:
    // Each product box gets a row 14 units below the previous one, 10 units tall: the third box
    // spans 58 to 68. The heading sits above the first row, and the note and buttons sit below the
    // last.
    FakeView() {
        for (int32_t id = kFirstProductBox; id <= kLastProductBox; ++id) {
            const int32_t top = 30 + (id - kFirstProductBox) * 14;
            controls[id] = Control{u"", true, true, false, top, top + 10};
        }
        controls[kSelectionHeading] = Control{u"Select", true, true, false, 5, 20};
        controls[kSelectionNote] = Control{u"note", true, true, false, 150, 160};
        controls[kSelectionOk] = Control{u"OK", true, true, false, 170, 184};
        controls[kSelectionCancel] = Control{u"Cancel", true, true, false, 170, 184};
    }
    void SetText(int32_t id, std::u16string_view text) override { controls[id].text = text; }
    void Show(int32_t id, bool visible) override { controls[id].visible = visible; }
    void Enable(int32_t id, bool enabled) override { controls[id].enabled = enabled; }
    void SetCheck(int32_t id, bool checked) override { controls[id].checked = checked; }
    bool IsEnabled(int32_t id) override { return controls[id].enabled; }
    bool IsChecked(int32_t id) override { return controls[id].checked; }
    int32_t Top(int32_t id) override { return controls[id].top; }
    int32_t Bottom(int32_t id) override { return controls[id].bottom; }
    // Both edges move together, so a control keeps its height, and the tests can check where it
    // landed from its top alone.
    void MoveUp(int32_t id, int32_t distance) override {
        controls[id].top -= distance;
        controls[id].bottom -= distance;
    }
    // Adds up every call, so the tests see the total height the dialog removed.
    void Shorten(int32_t distance) override { shortened += distance; }

    std::map<int32_t, Control> controls;
    int32_t shortened = 0;
};

// Owns the fake products so that they outlive the selection, which is handed only the raw pointers
// in list.
struct Products {
    // count products; the first `installable` of them passed their checks.
    Products(int count, int installable) {
        for (int i = 0; i < count; ++i) {
            fakes::ProductSpec spec;
            spec.name = "Product " + std::to_string(i + 1);
            owned.push_back(std::make_unique<fakes::FakeProduct>(spec, nullptr));
            owned.back()->SetAvailable(true);
            owned.back()->SetInstallable(i < installable);
            // Products that passed their checks start out selected; the others start unselected.
            owned.back()->SetSelected(i < installable);
            list.push_back(owned.back().get());
        }
    }
    std::vector<std::unique_ptr<fakes::FakeProduct>> owned;
    std::vector<Product*> list;
};

TEST(ProductSelection, FiveProductsThreeInstallable) {
    Products products(5, 3);
    FakeView view;
    // Install mode with empty heading and button texts, so the heading keeps the text the view
    // already had.
    ProductSelection selection(products.list, false, u"", u"");
    selection.Initialize(view);
    for (int32_t i = 0; i < 8; ++i) {
        const Control& box = view.controls[kFirstProductBox + i];
        EXPECT_EQ(box.visible, i < 5) << i;
        if (i < 5) {
            EXPECT_EQ(box.text, u"Product " + std::u16string(1, u'1' + i));
            EXPECT_EQ(box.enabled, i < 3) << i;
            EXPECT_EQ(box.checked, i < 3) << i;
            EXPECT_EQ(products.list[i]->control_id(), kFirstProductBox + i);
        }
    }
    // Three unused rows of 14 go.
    EXPECT_EQ(view.shortened, 3 * 14);
    EXPECT_EQ(view.controls[kSelectionOk].top, 170 - 42);
    EXPECT_EQ(view.controls[kSelectionNote].top, 150 - 42);
    EXPECT_TRUE(view.controls[kSelectionOk].enabled);
    // The note stays hidden because at least one product can be chosen.
    EXPECT_FALSE(view.controls[kSelectionNote].visible);
    EXPECT_EQ(view.controls[kSelectionHeading].text, u"Select");

    // Nothing ticked: OK is off.
    for (int32_t id = kFirstProductBox; id < kFirstProductBox + 3; ++id) {
        view.controls[id].checked = false;
    }
    selection.Update(view);
    EXPECT_FALSE(view.controls[kSelectionOk].enabled);
    view.controls[kFirstProductBox + 1].checked = true;
    // A disabled box never selects, even when ticked behind the dialog's back.
    view.controls[kFirstProductBox + 4].checked = true;
    selection.Update(view);
    EXPECT_TRUE(view.controls[kSelectionOk].enabled);
    // Only the second box is both ticked and enabled, so it is the only product left selected.
    selection.Accept(view);
    std::vector<bool> selected;
    for (Product* product : products.list) {
        selected.push_back(product->selected());
    }
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false, false, false}));
}

TEST(ProductSelection, UninstallTextsAndTheNoteWhenNothingCanBeChosen) {
    Products products(2, 0);
    // A product that is not offered gets no row at all and keeps control id 0.
    products.owned[1]->SetOffered(false);
    FakeView view;
    // Uninstall mode with its own heading and button texts, which the dialog writes over the
    // view's defaults.
    ProductSelection selection(products.list, true, u"Remove these", u"Uninstall");
    selection.Initialize(view);
    EXPECT_EQ(view.controls[kSelectionHeading].text, u"Remove these");
    EXPECT_EQ(view.controls[kSelectionOk].text, u"Uninstall");
    EXPECT_TRUE(view.controls[kFirstProductBox].visible);
    EXPECT_FALSE(view.controls[kFirstProductBox + 1].visible) << "not offered";
    EXPECT_EQ(products.list[1]->control_id(), 0);
    // Only one of the eight rows is used, so 7 × 14 = 98 units are removed.
    EXPECT_EQ(view.shortened, 7 * 14);
    // With no installable product, nothing can be chosen, so the note is shown and OK stays off.
    EXPECT_TRUE(view.controls[kSelectionNote].visible);
    EXPECT_FALSE(view.controls[kSelectionOk].enabled);
}

}  // namespace
}  // namespace olvex::setup
