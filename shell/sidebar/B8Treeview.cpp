#include "shell/sidebar/B8Treeview.h"
#include "platform/gui/QtConvert.h"

#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"

namespace {

const char* const kNodeMime = "application/x-brakon-tree-node";

using platform::ToQ;

using platform::ToQColor;

} // namespace

// Paints a row as the sidebar wants it: check boxes, radio marks or the
// owner's swatch in the check area, then the caption and the info text
// after it in the info colour.
class TB8TreeDelegate : public QStyledItemDelegate {
public:
    explicit TB8TreeDelegate(TB8Treeview* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TB8TreeNode* node = tree_->model_->NodeOf(index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        if (!node)
            return;
        QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
        bool custom = false;
        if (tree_->OnPaintCheckImage) {
            TB8PaintCheckInfo info;
            info.Painter = painter;
            info.Node = node;
            info.CheckRect = opt.features & QStyleOptionViewItem::HasCheckIndicator
                                 ? TRect{check.left(), check.top(), check.right() + 1, check.bottom() + 1}
                                 : TRect{opt.rect.left(), opt.rect.top(), opt.rect.left(), opt.rect.top()};
            // The owner paints over the ordinary check image's cell.
            if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
                painter->save();
                painter->fillRect(check, opt.palette.base());
                painter->restore();
            }
            custom = tree_->OnPaintCheckImage(info, node->Data);
            if (!custom && (opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
                QStyleOptionViewItem box = opt;
                box.rect = check;
                box.state = box.state & ~QStyle::State_HasFocus;
                box.state |= node->Checked ? QStyle::State_On : QStyle::State_Off;
                style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, opt.widget);
            }
        }
        if (!custom && node->CheckType == ctButton) {
            // A small push button in place of the check box, with an arrow
            // that says it goes somewhere: a bare bevel that size reads as
            // an empty check box.
            painter->fillRect(check, opt.palette.base());
            QStyleOptionButton push;
            push.rect = check;
            push.state = QStyle::State_Enabled | QStyle::State_Raised;
            push.palette = opt.palette;
            style->drawPrimitive(QStyle::PE_PanelButtonCommand, &push, painter, opt.widget);
            QStyleOption arrow;
            arrow.rect = check.adjusted(3, 3, -3, -3);
            arrow.state = QStyle::State_Enabled;
            arrow.palette = opt.palette;
            arrow.palette.setColor(QPalette::ButtonText, opt.palette.color(QPalette::Text));
            style->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, painter, opt.widget);
        }
        if (!custom && node->CheckType == ctRadioButton) {
            painter->fillRect(check, opt.palette.base());
            QStyleOptionButton radio;
            radio.rect = check;
            radio.state = QStyle::State_Enabled | (node->Checked ? QStyle::State_On : QStyle::State_Off);
            radio.palette = opt.palette;
            style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, opt.widget);
        }
        std::string info;
        if (tree_->OnGetText)
            tree_->OnGetText(node, true, info);
        if (!info.empty()) {
            QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
            int left = text.left() + opt.fontMetrics.horizontalAdvance(opt.text) + 2 * 3 + 4;
            if (left < text.right()) {
                painter->save();
                painter->setFont(opt.font);
                painter->setPen(ToQColor(tree_->InfoTextColor));
                painter->drawText(QRect(left, text.top(), text.right() - left + 1, text.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter, ToQ(info));
                painter->restore();
            }
        }
    }

    // The option the row is painted with (check box, picture, text).
    void InitOption(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(tree_->nodeHeight_);
        return size;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // The new text goes to the owner; the tree changes nothing itself.
        TB8TreeNode* node = tree_->model_->NodeOf(index);
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (node && edit && tree_->OnNewText)
            tree_->OnNewText(node, platform::Utf8ToCp1252(edit->text().toStdString()));
    }

private:
    TB8Treeview* tree_;
};

// ---------------------------------------------------------------- model

TB8TreeModel::TB8TreeModel(TB8Treeview* tree) : tree_(tree), root_(std::make_unique<TB8TreeNode>())
{
    root_->Initialized = true;
    root_->ChildrenInitialized = true;
}

TB8TreeModel::~TB8TreeModel() = default;

TB8TreeNode* TB8TreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TB8TreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TB8TreeModel::IndexOf(const TB8TreeNode* node) const
{
    if (!node || node == root_.get())
        return QModelIndex();
    return createIndex(node->Index, 0, const_cast<TB8TreeNode*>(node));
}

TB8TreeNode* TB8TreeModel::Init(TB8TreeNode* node) const
{
    if (!node->Initialized) {
        node->Initialized = true;
        node->Data = TB8VTVNodeData();
        node->CheckType = ctNone;
        node->Checked = false;
        node->HasChildren = false;
        if (tree_->OnInitNode)
            tree_->OnInitNode(node);
    }
    return node;
}

void TB8TreeModel::InitChildren(TB8TreeNode* node) const
{
    if (node->ChildrenInitialized)
        return;
    node->ChildrenInitialized = true;
    int count = node->HasChildren && tree_->OnInitChildren ? std::max(0, tree_->OnInitChildren(node)) : 0;
    const_cast<TB8TreeModel*>(this)->SetChildCount(node, count, false);
}

void TB8TreeModel::SetChildCount(TB8TreeNode* node, int count, bool notify)
{
    int old = static_cast<int>(node->Children.size());
    if (count < old) {
        if (notify)
            beginRemoveRows(IndexOf(node), count, old - 1);
        node->Children.resize(count);
        if (notify)
            endRemoveRows();
    } else if (count > old) {
        if (notify)
            beginInsertRows(IndexOf(node), old, count - 1);
        node->Children.reserve(count);
        for (int i = old; i < count; ++i) {
            auto child = std::make_unique<TB8TreeNode>();
            child->Parent = node;
            child->Index = i;
            node->Children.push_back(std::move(child));
        }
        if (notify)
            endInsertRows();
    }
}

void TB8TreeModel::SetRootNodeCount(int count)
{
    beginResetModel();
    root_->Children.clear();
    SetChildCount(root_.get(), std::max(0, count), false);
    endResetModel();
}

void TB8TreeModel::ResetChildren(TB8TreeNode* node)
{
    if (!node->ChildrenInitialized)
        return;
    SetChildCount(node, 0, true);
    node->HasChildren = false;
}

void TB8TreeModel::Reinit(TB8TreeNode* node, bool recursive)
{
    ReinitQuiet(node, recursive);
    Changed(node);
}

void TB8TreeModel::ReinitQuiet(TB8TreeNode* node, bool recursive)
{
    if (node != root_.get()) {
        if (!node->Initialized)
            return;
        node->Initialized = false;
        Init(node);
    }
    if (!node->ChildrenInitialized)
        return;
    int count = node == root_.get()
                    ? static_cast<int>(node->Children.size())
                    : (node->HasChildren && tree_->OnInitChildren ? std::max(0, tree_->OnInitChildren(node)) : 0);
    SetChildCount(node, count, true);
    for (auto& child : node->Children) {
        if (recursive)
            ReinitQuiet(child.get(), true);
        else
            Invalidate(child.get()); // read again on next use
    }
    // One notice for the whole level.
    if (!node->Children.empty())
        emit dataChanged(IndexOf(node->Children.front().get()), IndexOf(node->Children.back().get()));
}

void TB8TreeModel::Scrub(TB8TreeNode* node)
{
    if (node->Initialized) {
        node->Data = TB8VTVNodeData();
        node->CheckType = ctNone;
        node->Checked = false;
    }
    if (node->ChildrenInitialized)
        for (auto& child : node->Children)
            Scrub(child.get());
}

void TB8TreeModel::Invalidate(TB8TreeNode* node)
{
    // A node read again must not keep descendants bound to the items of
    // its old place.
    node->Initialized = false;
    if (node->ChildrenInitialized)
        for (auto& child : node->Children)
            Invalidate(child.get());
}

void TB8TreeModel::Changed(TB8TreeNode* node)
{
    if (!node || node == root_.get()) {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
        return;
    }
    QModelIndex i = IndexOf(node);
    emit dataChanged(i, i);
}

QModelIndex TB8TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    TB8TreeNode* p = parent.isValid() ? NodeOf(parent) : root_.get();
    if (column != 0 || row < 0 || !p)
        return QModelIndex();
    InitChildren(p);
    if (row >= static_cast<int>(p->Children.size()))
        return QModelIndex();
    return createIndex(row, 0, p->Children[row].get());
}

QModelIndex TB8TreeModel::parent(const QModelIndex& child) const
{
    TB8TreeNode* node = NodeOf(child);
    if (!node || !node->Parent || node->Parent == root_.get())
        return QModelIndex();
    return IndexOf(node->Parent);
}

int TB8TreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    TB8TreeNode* p = parent.isValid() ? NodeOf(parent) : root_.get();
    Init(p);
    InitChildren(p);
    return static_cast<int>(p->Children.size());
}

int TB8TreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TB8TreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    TB8TreeNode* p = parent.isValid() ? NodeOf(parent) : root_.get();
    if (p == root_.get())
        return !p->Children.empty();
    Init(p);
    return p->ChildrenInitialized ? !p->Children.empty() : p->HasChildren;
}

QVariant TB8TreeModel::data(const QModelIndex& index, int role) const
{
    TB8TreeNode* node = NodeOf(index);
    if (!node)
        return QVariant();
    Init(node);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        std::string text;
        if (tree_->OnGetText)
            tree_->OnGetText(node, false, text);
        return ToQ(text);
    }
    case Qt::ToolTipRole: {
        std::string text;
        if (tree_->OnGetHint)
            tree_->OnGetHint(node, text);
        // A row cut off at the tree's width shows its whole text here.
        if (text.empty())
            text = tree_->CutOffText(node);
        if (text.empty())
            return QVariant();
        return ToQ(text);
    }
    case Qt::DecorationRole: {
        int image = tree_->OnGetImageIndex ? tree_->OnGetImageIndex(node) : -1;
        if (image < 0 || !tree_->Images)
            return QVariant();
        const platform::TBitmap32* cell = tree_->Images->Image(image);
        if (!cell)
            return QVariant();
        return QPixmap::fromImage(cell->Image());
    }
    case Qt::CheckStateRole:
        if (node->CheckType == ctCheckBox)
            return node->Checked ? Qt::Checked : Qt::Unchecked;
        if (node->CheckType == ctRadioButton || node->CheckType == ctButton)
            return node->Checked ? Qt::Checked : Qt::Unchecked; // the delegate draws the mark
        return QVariant();
    default:
        return QVariant();
    }
}

bool TB8TreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TB8TreeNode* node = NodeOf(index);
    if (!node)
        return false;
    if (role == Qt::CheckStateRole) {
        bool checked = value.toInt() == Qt::Checked;
        if (node->CheckType == ctButton || checked != node->Checked)
            tree_->ToggleCheck(node);
        return true;
    }
    return false; // renames go to the owner through the delegate
}

Qt::ItemFlags TB8TreeModel::flags(const QModelIndex& index) const
{
    TB8TreeNode* node = NodeOf(index);
    if (!node)
        return Qt::ItemIsDropEnabled;
    Init(node);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                      Qt::ItemIsDropEnabled;
    if (node->CheckType != ctNone)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QStringList TB8TreeModel::mimeTypes() const { return {QString::fromLatin1(kNodeMime)}; }

QMimeData* TB8TreeModel::mimeData(const QModelIndexList&) const
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kNodeMime), QByteArray("node"));
    return mime;
}

bool TB8TreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    return data && data->hasFormat(QString::fromLatin1(kNodeMime));
}

bool TB8TreeModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&)
{
    return false; // the owner moves items; the tree never moves nodes
}

// ---------------------------------------------------------------- view

TB8Treeview::TB8Treeview(QWidget* parent) : QTreeView(parent), model_(std::make_unique<TB8TreeModel>(this))
{
    setModel(model_.get());
    setItemDelegate(new TB8TreeDelegate(this));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setExpandsOnDoubleClick(true);
    nodeHeight_ = fontMetrics().height() + 2;
}

std::string TB8Treeview::CutOffText(TB8TreeNode* node) const
{
    const QModelIndex index = model_->IndexOf(node);
    if (!node || !index.isValid())
        return {};
    std::string caption, info;
    if (OnGetText) {
        OnGetText(node, false, caption);
        OnGetText(node, true, info);
    }
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    if (auto* delegate = dynamic_cast<TB8TreeDelegate*>(itemDelegateForIndex(index)))
        delegate->InitOption(&opt, index);
    if (opt.rect.isEmpty())
        return {};
    QStyle* style = this->style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, this);
    // The text's margins on either side, and the gap the delegate leaves
    // before the info text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    int needed = 2 * margin + opt.fontMetrics.horizontalAdvance(ToQ(caption));
    if (!info.empty())
        needed += 2 * 3 + 4 + opt.fontMetrics.horizontalAdvance(ToQ(info));
    const int right = std::min(text.right() + 1, viewport()->width());
    if (text.left() + needed <= right)
        return {};
    return info.empty() ? caption : caption + "  " + info;
}

TB8Treeview::~TB8Treeview()
{
    // The view goes before the model it shows; dropping the model clears
    // the selection, which no owner must hear about while this goes.
    OnChange = nullptr;
    setModel(nullptr);
}

void TB8Treeview::SetFontSize(int size)
{
    QFont f = font();
    f.setPointSize(size);
    setFont(f);
}

int TB8Treeview::FontSize() const { return font().pointSize(); }

void TB8Treeview::SetDefaultNodeHeight(int height)
{
    if (height == nodeHeight_)
        return;
    nodeHeight_ = height;
    doItemsLayout();
}

int TB8Treeview::RootNodeCount() const { return static_cast<int>(model_->Root()->Children.size()); }

TB8TreeNode* TB8Treeview::RootNode(int index) const
{
    auto& roots = model_->Root()->Children;
    if (index < 0 || index >= static_cast<int>(roots.size()))
        return nullptr;
    return model_->Init(roots[index].get());
}

int TB8Treeview::ChildCount(TB8TreeNode* node) const
{
    if (!node)
        return RootNodeCount();
    model_->Init(node);
    model_->InitChildren(node);
    return static_cast<int>(node->Children.size());
}

TB8TreeNode* TB8Treeview::Child(TB8TreeNode* node, int index) const
{
    if (!node)
        return RootNode(index);
    if (index < 0 || index >= ChildCount(node))
        return nullptr;
    return model_->Init(node->Children[index].get());
}

TB8VTVNodeData* TB8Treeview::GetNodeData(TB8TreeNode* node) const
{
    return node ? &model_->Init(node)->Data : nullptr;
}

void TB8Treeview::ReinitNode(TB8TreeNode* node, bool recursive)
{
    model_->Reinit(node ? node : model_->Root(), recursive);
}

void TB8Treeview::ReinitChildren(TB8TreeNode* node)
{
    if (!node)
        node = model_->Root();
    model_->Init(node);
    if (!node->ChildrenInitialized) {
        model_->InitChildren(node);
        if (!node->Children.empty()) {
            // Made silently; tell the view they are there.
            int n = static_cast<int>(node->Children.size());
            node->Children.clear();
            node->ChildrenInitialized = false;
            model_->beginInsertRows(model_->IndexOf(node), 0, n - 1);
            model_->InitChildren(node);
            model_->endInsertRows();
        }
        return;
    }
    int count = node == model_->Root()
                    ? static_cast<int>(node->Children.size())
                    : (node->HasChildren && OnInitChildren ? std::max(0, OnInitChildren(node)) : 0);
    model_->SetChildCount(node, count, true);
    for (auto& child : node->Children)
        model_->Invalidate(child.get());
    if (!node->Children.empty())
        emit model_->dataChanged(model_->IndexOf(node->Children.front().get()),
                                 model_->IndexOf(node->Children.back().get()));
}

void TB8Treeview::RepaintNode(TB8TreeNode* node)
{
    if (!updateCount_)
        model_->Changed(node);
}

void TB8Treeview::BeginUpdate()
{
    if (updateCount_++ == 0)
        setUpdatesEnabled(false);
}

void TB8Treeview::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

TB8TreeNode* TB8Treeview::GetFirstSelected() const
{
    if (!selectionModel())
        return nullptr;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return model_->Init(model_->NodeOf(rows.front()));
}

TB8TreeNode* TB8Treeview::FocusedNode() const { return model_->NodeOf(currentIndex()); }

void TB8Treeview::SelectNode(TB8TreeNode* node)
{
    QModelIndex i = model_->IndexOf(node);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TB8Treeview::ClearSelection2() { selectionModel()->clear(); }

bool TB8Treeview::IsExpanded(TB8TreeNode* node) const { return node && isExpanded(model_->IndexOf(node)); }

void TB8Treeview::SetExpanded(TB8TreeNode* node, bool value)
{
    if (!node)
        return;
    if (value)
        ChildCount(node);
    setExpanded(model_->IndexOf(node), value);
}

void TB8Treeview::ScrollIntoView(TB8TreeNode* node)
{
    if (node)
        scrollTo(model_->IndexOf(node), QAbstractItemView::EnsureVisible);
}

TB8TreeNode* TB8Treeview::GetNodeAt(TPoint p) const
{
    TB8TreeNode* node = model_->NodeOf(indexAt(QPoint(p.X, p.Y)));
    return node ? model_->Init(node) : nullptr;
}

void TB8Treeview::SetCheckState(TB8TreeNode* node, bool checked)
{
    if (!node || node->Checked == checked)
        return;
    node->Checked = checked;
    RepaintNode(node);
}

void TB8Treeview::ToggleCheck(TB8TreeNode* node)
{
    if (!node || node->CheckType == ctNone)
        return;
    bool willBe = node->CheckType == ctButton ? true : (node->CheckType == ctRadioButton ? true : !node->Checked);
    if (node->CheckType == ctRadioButton && node->Checked)
        return; // a checked radio button stays checked
    bool allowed = true;
    if (OnChecking)
        OnChecking(node, willBe, allowed);
    if (!allowed)
        return;
    if (node->CheckType == ctRadioButton && node->Parent) {
        for (auto& sibling : node->Parent->Children)
            if (sibling.get() != node && sibling->CheckType == ctRadioButton)
                SetCheckState(sibling.get(), false);
    }
    if (node->CheckType != ctButton)
        SetCheckState(node, willBe);
    if (OnChecked)
        OnChecked(node);
}

bool TB8Treeview::EditNode(TB8TreeNode* node)
{
    if (!node || editing_)
        return false;
    QModelIndex i = model_->IndexOf(node);
    setCurrentIndex(i);
    return edit(i, QAbstractItemView::EditKeyPressed, nullptr);
}

void TB8Treeview::EndEditNode()
{
    if (!editing_)
        return;
    QWidget* editor = indexWidget(model_->IndexOf(editing_));
    if (editor) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TB8Treeview::CancelEditNode()
{
    if (!editing_)
        return;
    QWidget* editor = indexWidget(model_->IndexOf(editing_));
    if (editor)
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

TB8TreeNode* TB8Treeview::NextMade(TB8TreeNode* node) const
{
    if (!node)
        return model_->Root()->Children.empty() ? nullptr : model_->Root()->Children.front().get();
    if (node->ChildrenInitialized && !node->Children.empty())
        return node->Children.front().get();
    while (node && node != model_->Root()) {
        TB8TreeNode* parent = node->Parent;
        if (node->Index + 1 < static_cast<int>(parent->Children.size()))
            return parent->Children[node->Index + 1].get();
        node = parent;
    }
    return nullptr;
}

// ---- events

void TB8Treeview::mousePressEvent(QMouseEvent* event)
{
    QPoint pos = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(GetNodeAt({pos.x(), pos.y()}));
    QModelIndex i = indexAt(pos);
    TB8TreeNode* node = model_->NodeOf(i);
    if (node && node->CheckType != ctNone && event->button() == Qt::LeftButton) {
        QStyleOptionViewItem opt;
        initViewItemOption(&opt);
        opt.rect = visualRect(i);
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        QRect check = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
        if (check.contains(pos)) {
            SelectNode(node);
            ToggleCheck(node);
            event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void TB8Treeview::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && OnClick)
        OnClick();
}

void TB8Treeview::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick();
}

void TB8Treeview::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      event->key() == Qt::Key_Delete)) {
        OnKeyDown(event->key());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        if (TB8TreeNode* node = FocusedNode()) {
            ToggleCheck(node);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TB8Treeview::contextMenuEvent(QContextMenuEvent* event)
{
    bool handled = false;
    if (OnContextPopup)
        OnContextPopup({event->pos().x(), event->pos().y()}, handled);
    event->accept();
}

void TB8Treeview::NotifyChange()
{
    if (OnChange)
        OnChange(GetFirstSelected());
}

void TB8Treeview::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // A click moves the focus before it selects: the change is told when
    // the selection follows (selectionChanged), not here.
    QTreeView::currentChanged(current, previous);
}

void TB8Treeview::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    NotifyChange();
}

bool TB8Treeview::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == QAbstractItemView::SelectedClicked || trigger == QAbstractItemView::DoubleClicked ||
        trigger == QAbstractItemView::CurrentChanged)
        return false;
    TB8TreeNode* node = model_->NodeOf(index);
    if (!node || editing_ || (trigger != QAbstractItemView::EditKeyPressed &&
                              trigger != QAbstractItemView::AllEditTriggers))
        return false;
    bool allowed = false;
    if (OnEditing)
        OnEditing(node, allowed);
    if (!allowed)
        return false;
    editing_ = node;
    committed_ = false;
    if (!QTreeView::edit(index, trigger, event)) {
        editing_ = nullptr;
        if (OnEditCancelled)
            OnEditCancelled(node);
        return false;
    }
    return true;
}

void TB8Treeview::commitData(QWidget* editor)
{
    if (!editing_ || committed_)
        return;
    committed_ = true;
    QTreeView::commitData(editor);
}

void TB8Treeview::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    TB8TreeNode* node = editing_;
    bool committed = committed_;
    editing_ = nullptr;
    committed_ = false;
    QTreeView::closeEditor(editor, hint);
    if (!node)
        return;
    if (committed && hint != QAbstractItemDelegate::RevertModelCache) {
        if (OnEdited)
            OnEdited(node);
    } else if (OnEditCancelled) {
        OnEditCancelled(node);
    }
}

void TB8Treeview::startDrag(Qt::DropActions supportedActions)
{
    TB8TreeNode* node = GetFirstSelected();
    bool allowed = false;
    if (node && OnDragAllowed)
        OnDragAllowed(node, allowed);
    if (!allowed)
        return;
    dragSource_ = node;
    QTreeView::startDrag(supportedActions);
    dragSource_ = nullptr;
}

TB8DropMode TB8Treeview::DropModeAt(QPoint pos, TB8TreeNode* target) const
{
    if (!target)
        return dmNowhere;
    QRect r = visualRect(model_->IndexOf(target));
    int third = std::max(1, r.height() / 4);
    if (pos.y() < r.top() + third)
        return dmAbove;
    if (pos.y() > r.bottom() - third)
        return dmBelow;
    return dmOnNode;
}

void TB8Treeview::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeView::dragMoveEvent(event);
    QPoint pos = event->position().toPoint();
    TB8TreeNode* target = GetNodeAt({pos.x(), pos.y()});
    bool accept = event->source() == this && dragSource_ && OnDragOver &&
                  OnDragOver(dragSource_, target, DropModeAt(pos, target));
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TB8Treeview::dropEvent(QDropEvent* event)
{
    QPoint pos = event->position().toPoint();
    TB8TreeNode* target = GetNodeAt({pos.x(), pos.y()});
    if (event->source() == this && dragSource_ && OnDragDrop)
        OnDragDrop(dragSource_, target, DropModeAt(pos, target));
    // No drop action: the tree moves no nodes itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
}
