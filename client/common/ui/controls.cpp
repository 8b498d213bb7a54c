/*
 * Thin wrappers over window and common-control messages, each acting on the handle of a Control
 * view. A view made from an id the dialog lacks has a null handle. Each method then does nothing
 * or returns an empty value: 0, -1, null, false or an empty string. Tree check boxes are kept as
 * state images 1 and 2. A subclass can take the space key from a check tree and send it to its
 * owner instead.
 */
#include "client/common/ui/controls.h"

#include <commctrl.h>

#include "client/common/ui/window.h"

namespace olvex::ui {
namespace {

// INDEXTOSTATEIMAGEMASK puts the index in bits 12 to 15: kChecked gives 0x2000, kUnchecked 0x1000.
constexpr UINT kUnchecked = 1;  // state image 1: empty box, 2: ticked
constexpr UINT kChecked = 2;

// LVM_SORTITEMS hands its wparam, a pointer to the caller's Comparison, to this callback as its
// third argument. The pointer stays valid because the sort finishes inside that SendMessage.
int CALLBACK CompareThrough(LPARAM a, LPARAM b, LPARAM compare) {
    return (*reinterpret_cast<const ListView::Comparison*>(compare))(a, b);
}

}  // namespace

void EnsureCommonControls() {
    // A function-local static is set up once per process, even when several threads call at once.
    // The result is kept only to force that one run.
    static const bool done = [] {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof(controls);
        controls.dwICC = ICC_WIN95_CLASSES;
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)done;
}

std::wstring Control::Text() const {
    return WindowText(handle_);
}

// A string_view need not end in a terminator, so it is copied into a wstring before being passed
// on.
void Control::SetText(std::wstring_view text) const {
    if (handle_ != nullptr)
        SetWindowTextW(handle_, std::wstring(text).c_str());
}

void Control::Enable(bool enable) const {
    if (handle_ != nullptr)
        EnableWindow(handle_, enable ? TRUE : FALSE);
}

bool Control::IsEnabled() const {
    return handle_ != nullptr && IsWindowEnabled(handle_);
}

void Control::Show(bool show) const {
    if (handle_ != nullptr)
        ShowWindow(handle_, show ? SW_SHOW : SW_HIDE);
}

bool Control::IsVisible() const {
    return handle_ != nullptr && IsWindowVisible(handle_);
}

void Control::SetFont(HFONT font) const {
    if (handle_ != nullptr)
        SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// An indeterminate state (BST_INDETERMINATE) counts as not checked.
bool Button::IsChecked() const {
    return handle() != nullptr && SendMessageW(handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Button::SetChecked(bool checked) const {
    if (handle() != nullptr)
        SendMessageW(handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Button::SetBitmap(HBITMAP bitmap) const {
    if (handle() != nullptr)
        SendMessageW(handle(), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

void Edit::SetReadOnly(bool read_only) const {
    if (handle() != nullptr)
        SendMessageW(handle(), EM_SETREADONLY, read_only ? TRUE : FALSE, 0);
}

void Edit::SetLimit(int characters) const {
    if (handle() != nullptr)
        SendMessageW(handle(), EM_SETLIMITTEXT, static_cast<WPARAM>(characters), 0);
}

// PBM_SETRANGE32 takes both bounds as full ints, low in wparam and high in lparam. PBM_SETRANGE
// would cut them to 16 bits.
void ProgressBar::SetRange(int low, int high) const {
    if (handle() != nullptr)
        SendMessageW(handle(), PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void ProgressBar::SetPosition(int position) const {
    if (handle() != nullptr)
        SendMessageW(handle(), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int ProgressBar::Position() const {
    return handle() == nullptr ? 0 : static_cast<int>(SendMessageW(handle(), PBM_GETPOS, 0, 0));
}

// The list grows by 1 and cuts the bitmap into image_width-wide images: a 64-pixel-wide strip with
// width 16 gives 4. When the load fails, the list stays empty, and Count gives 0.
ImageList ImageList::FromBitmap(HINSTANCE instance, int bitmap_id, int image_width, COLORREF mask) {
    EnsureCommonControls();
    ImageList images;
    images.list_.reset(ImageList_LoadImageW(instance, MAKEINTRESOURCEW(bitmap_id), image_width, 1,
                                            mask, IMAGE_BITMAP, LR_CREATEDIBSECTION));
    return images;
}

int ImageList::Count() const {
    return list_ ? ImageList_GetImageCount(list_.get()) : 0;
}

HTREEITEM TreeView::Insert(HTREEITEM parent, std::wstring_view text, LPARAM data, bool sorted,
                           bool checked, int image) const {
    if (handle() == nullptr)
        return nullptr;
    // pszText takes a non-const pointer, so the text is copied. With TVI_SORT the control places
    // the item by this text.
    std::wstring item_text(text);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = sorted ? TVI_SORT : TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = item_text.data();
    insert.item.lParam = data;
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    // The check box is set in the same message that inserts the item, through the state mask.
    insert.item.state = INDEXTOSTATEIMAGEMASK(checked ? kChecked : kUnchecked);
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(handle(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Deleting TVI_ROOT removes every item in the tree.
void TreeView::DeleteAll() const {
    if (handle() != nullptr)
        SendMessageW(handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

void TreeView::SetImageList(const ImageList& images) const {
    if (handle() != nullptr)
        SendMessageW(handle(), TVM_SETIMAGELIST, TVSIL_NORMAL,
                     reinterpret_cast<LPARAM>(images.handle()));
}

void TreeView::Expand(HTREEITEM item) const {
    if (handle() != nullptr)
        SendMessageW(handle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

LPARAM TreeView::Data(HTREEITEM item) const {
    TVITEMW tv_item{};
    // TVIF_HANDLE tells the control which item to read. On failure 0 is returned, the same as for
    // an item whose data is 0.
    tv_item.mask = TVIF_PARAM | TVIF_HANDLE;
    tv_item.hItem = item;
    if (handle() == nullptr ||
        !SendMessageW(handle(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv_item)))
        return 0;
    return tv_item.lParam;
}

std::wstring TreeView::ItemText(HTREEITEM item) const {
    // Text longer than 1023 characters comes back cut short.
    wchar_t buffer[1024] = {};
    TVITEMW tv_item{};
    tv_item.mask = TVIF_TEXT | TVIF_HANDLE;
    tv_item.hItem = item;
    tv_item.pszText = buffer;
    tv_item.cchTextMax = static_cast<int>(std::size(buffer));
    if (handle() == nullptr ||
        !SendMessageW(handle(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv_item)))
        return {};
    // The control may point pszText at its own copy of the text rather than filling buffer, so
    // pszText is what is read.
    return tv_item.pszText;
}

bool TreeView::IsChecked(HTREEITEM item) const {
    if (handle() == nullptr || item == nullptr)
        return false;
    const auto state = static_cast<UINT>(SendMessageW(
        handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK));
    // The state image index sits in bits 12 to 15: 0x2000 >> 12 gives 2, ticked. An item without a
    // state image gives 0, so it reads as unchecked.
    return (state >> 12) == kChecked;
}

void TreeView::SetChecked(HTREEITEM item, bool checked) const {
    if (handle() == nullptr || item == nullptr)
        return;
    TVITEMW tv_item{};
    tv_item.mask = TVIF_STATE | TVIF_HANDLE;
    tv_item.hItem = item;
    tv_item.stateMask = TVIS_STATEIMAGEMASK;
    tv_item.state = INDEXTOSTATEIMAGEMASK(checked ? kChecked : kUnchecked);
    SendMessageW(handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv_item));
}

// Only direct children are listed, first child and then each next sibling. TVI_ROOT or null lists
// the top level. An item without children gives an empty vector.
std::vector<HTREEITEM> TreeView::Children(HTREEITEM parent) const {
    std::vector<HTREEITEM> children;
    if (handle() == nullptr)
        return children;
    auto item =
        reinterpret_cast<HTREEITEM>(parent == TVI_ROOT || parent == nullptr
                                        ? SendMessageW(handle(), TVM_GETNEXTITEM, TVGN_ROOT, 0)
                                        : SendMessageW(handle(), TVM_GETNEXTITEM, TVGN_CHILD,
                                                       reinterpret_cast<LPARAM>(parent)));
    while (item != nullptr) {
        children.push_back(item);
        item = reinterpret_cast<HTREEITEM>(
            SendMessageW(handle(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    }
    return children;
}

int TreeView::Count() const {
    return handle() == nullptr ? 0 : static_cast<int>(SendMessageW(handle(), TVM_GETCOUNT, 0, 0));
}

HTREEITEM TreeView::Selected() const {
    return handle() == nullptr ? nullptr
                               : reinterpret_cast<HTREEITEM>(
                                     SendMessageW(handle(), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

void TreeView::Select(HTREEITEM item) const {
    if (handle() != nullptr)
        SendMessageW(handle(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

TreeView::Hit TreeView::HitTest(POINT client) const {
    TVHITTESTINFO info{};
    info.pt = client;
    Hit hit;
    if (handle() == nullptr)
        return hit;
    // When no item is under the point, the item is null and flags tells where the point lies.
    hit.item = reinterpret_cast<HTREEITEM>(
        SendMessageW(handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    hit.flags = info.flags;
    return hit;
}

TreeView::Hit TreeView::HitTestScreen(POINT screen) const {
    if (handle() == nullptr)
        return {};
    // Converts to the tree's client coordinates, then tests as HitTest does.
    ScreenToClient(handle(), &screen);
    return HitTest(screen);
}

void ListView::SetFullRowSelect() const {
    if (handle() != nullptr)
        SendMessageW(handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                     LVS_EX_FULLROWSELECT);
}

void ListView::AddColumn(int index, std::wstring_view title, int width) const {
    if (handle() == nullptr)
        return;
    std::wstring text(title);
    LVCOLUMNW column{};
    // LVCF_SUBITEM ties the column to subitem index, the same number as its position.
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = text.data();
    column.iSubItem = index;
    SendMessageW(handle(), LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&column));
}

int ListView::Insert(int index, std::wstring_view text, LPARAM data) const {
    if (handle() == nullptr)
        return -1;
    std::wstring item_text(text);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = item_text.data();
    item.lParam = data;
    // The index returned may differ from the one asked for, for example when the list keeps its
    // items sorted.
    return static_cast<int>(
        SendMessageW(handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void ListView::SetSubItem(int index, int column, std::wstring_view text) const {
    if (handle() == nullptr)
        return;
    std::wstring item_text(text);
    LVITEMW item{};
    // LVM_SETITEMTEXTW reads only iSubItem and pszText, so no mask is set. Column 0 is the item's
    // own text.
    item.iSubItem = column;
    item.pszText = item_text.data();
    SendMessageW(handle(), LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
}

std::wstring ListView::ItemText(int index, int column) const {
    wchar_t buffer[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = static_cast<int>(std::size(buffer));
    if (handle() == nullptr)
        return {};
    // The result is the count of characters copied into buffer, at most 1023.
    const auto length = SendMessageW(handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(&item));
    return std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

LPARAM ListView::Data(int index) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    // As with the tree, failure and item data of 0 both give 0.
    if (handle() == nullptr ||
        !SendMessageW(handle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return 0;
    return item.lParam;
}

int ListView::Count() const {
    return handle() == nullptr ? 0
                               : static_cast<int>(SendMessageW(handle(), LVM_GETITEMCOUNT, 0, 0));
}

void ListView::DeleteAll() const {
    if (handle() != nullptr)
        SendMessageW(handle(), LVM_DELETEALLITEMS, 0, 0);
}

int ListView::Selected() const {
    // A start of -1 searches from the first item, so this is the lowest selected index.
    return handle() == nullptr
               ? -1
               : static_cast<int>(SendMessageW(handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                               LVNI_SELECTED));
}

void ListView::Select(int index) const {
    if (handle() == nullptr)
        return;
    LVITEMW item{};
    // Only this item's state changes: it becomes selected and focused, but the list is not
    // scrolled to it.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
}

// compare is called with two items' lParam values. The reference stays valid because the sort ends
// before SendMessageW returns.
void ListView::Sort(const Comparison& compare) const {
    if (handle() != nullptr)
        SendMessageW(handle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&compare),
                     reinterpret_cast<LPARAM>(&CompareThrough));
}

HTREEITEM InsertSortedRootItem(const TreeView& tree, std::wstring_view text) {
    return tree.Insert(TVI_ROOT, text, 0, true, false, 0);
}

// Two levels only: items deeper than the children of top-level items keep their state.
void SetTreeChecks(const TreeView& tree, bool checked) {
    for (const HTREEITEM root : tree.Roots()) {
        tree.SetChecked(root, checked);
        for (const HTREEITEM child : tree.Children(root))
            tree.SetChecked(child, checked);
    }
}

namespace {

// Together with SpaceToOwnerProcedure, this id names the subclass. Installing it again on the same
// tree replaces the message instead of adding a second subclass.
constexpr UINT_PTR kSpaceToOwnerSubclass = 0x5350;

LRESULT CALLBACK SpaceToOwnerProcedure(HWND tree, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR, DWORD_PTR owner_message) {
    switch (message) {
        case WM_KEYDOWN:
            // Every space press returns 0, repeats included, so the tree's own check-box toggle
            // never sees it.
            if (wparam != VK_SPACE)
                break;
            // A held key's repeats (bit 30: it was down already) tick nothing more.
            if ((lparam & (1 << 30)) == 0)
                if (const HTREEITEM item = TreeView_GetSelection(tree))
                    SendMessageW(GetParent(tree), static_cast<UINT>(owner_message),
                                 static_cast<WPARAM>(GetDlgCtrlID(tree)),
                                 reinterpret_cast<LPARAM>(item));
            return 0;
        case WM_KEYUP:
            // The space's release is kept from the tree as its press is.
            if (wparam == VK_SPACE)
                return 0;
            break;
        case WM_CHAR:
            // Nor does the space take part in the tree's incremental search.
            if (wparam == L' ')
                return 0;
            break;
        // The subclass is removed as the tree goes, then the message still passes on below.
        case WM_NCDESTROY:
            RemoveWindowSubclass(tree, SpaceToOwnerProcedure, kSpaceToOwnerSubclass);
            break;
        default:
            break;
    }
    return DefSubclassProc(tree, message, wparam, lparam);
}

}  // namespace

// owner_message is stored as the subclass's reference data and read back in the procedure on each
// key. A null tree is ignored.
void SendSpaceToOwner(HWND tree, UINT message) {
    if (tree != nullptr)
        SetWindowSubclass(tree, SpaceToOwnerProcedure, kSpaceToOwnerSubclass, message);
}

}  // namespace olvex::ui
