/*
 * Connects the document's node tree to Qt's model/view panes and to drag-and-drop. FolderModel
 * shows only folder nodes. setRoot builds three pointer-keyed maps (children, parent, row), and
 * index, parent and rowCount answer from those maps. ItemListModel keeps a row vector and a
 * parallel cache of each row's display text and image; refresh compares against the cache so it
 * signals only real changes. Both drag sources encode node ids with EncodeNodes, and the folder
 * model's drop decodes them and passes the move to onDrop on the event loop. Both models hold raw
 * node pointers, so a change to the tree's shape needs setRoot or fill again before the views read
 * them.
 */
#include "console/ui/models.h"

#include "console/ui/pictures.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaObject>
#include <QMimeData>

#include <numeric>
#include <set>

namespace wdl::console {

// The layout is a qint32 source tag (1 for tree, 2 for list), a quint32 count, then each id as
// qint32. DecodeNodes reads the same fields in the same order. The new QMimeData goes to the
// caller.
QMimeData* EncodeNodes(Pane source, const std::vector<int32_t>& ids) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(source == Pane::Tree ? 1 : 2) << quint32(ids.size());
    for (int32_t id : ids)
        out << qint32(id);
    auto* data = new QMimeData;
    data->setData(kNodesMime, bytes);
    return data;
}

// Rejects any payload whose layout does not match: an unknown source tag, a failed header read, a
// count above one million, or an id list shorter than its count. An empty id list also returns
// false. On failure, out may already be partly filled.
bool DecodeNodes(const QMimeData* data, DropRequest& out) {
    if (!data || !data->hasFormat(kNodesMime)) return false;
    QDataStream in(data->data(kNodesMime));
    qint32 source = 0;
    quint32 count = 0;
    in >> source >> count;
    if (in.status() != QDataStream::Ok || (source != 1 && source != 2) || count > 1000000)
        return false;
    out.source = source == 1 ? Pane::Tree : Pane::List;
    out.ids.clear();
    for (quint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        in >> id;
        if (in.status() != QDataStream::Ok) return false;
        out.ids.push_back(id);
    }
    return !out.ids.empty();
}

// ---- folders ----

FolderModel::FolderModel(QObject* parent) : QAbstractItemModel(parent) {
    rootIcon_ = Picture(1);
    folderIcon_.addPixmap(PicturePixmap(2), QIcon::Normal);
    folderIcon_.addPixmap(PicturePixmap(3), QIcon::Selected);
}

// Walks the tree with an explicit stack instead of recursion. Only folder children are recorded,
// and a folder's row is its position among its folder siblings. For example, children [item, A,
// item, B] give A row 0 and B row 1. children_[f] is created even for a folder with no subfolders,
// so rowCount finds an empty vector.
void FolderModel::collect(ConfigNode* folder) {
    std::vector<ConfigNode*> stack{folder};
    while (!stack.empty()) {
        ConfigNode* f = stack.back();
        stack.pop_back();
        auto& kids = children_[f];
        for (ConfigNode* c = f->child.get(); c; c = c->next.get()) {
            if (!c->isFolder()) continue;
            parent_[c] = f;
            rowOf_[c] = int(kids.size());
            kids.push_back(c);
            stack.push_back(c);
        }
    }
}

// The reset brackets the clearing so views let go of every index first. The root is the single
// top-level row, row 0. It has no parent_ entry, so parent() of the root is invalid.
void FolderModel::setRoot(ConfigNode* root) {
    beginResetModel();
    root_ = root;
    children_.clear();
    parent_.clear();
    rowOf_.clear();
    if (root_) {
        rowOf_[root_] = 0;
        collect(root_);
    }
    endResetModel();
}

ConfigNode* FolderModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<ConfigNode*>(index.internalPointer()) : nullptr;
}

QModelIndex FolderModel::indexOf(const ConfigNode* n) const {
    auto it = rowOf_.find(n);
    // A null node or a node with no row gives an invalid index; a non-folder node never has a row.
    if (!n || it == rowOf_.end()) return {};
    return createIndex(it->second, 0, const_cast<ConfigNode*>(n));
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0 || !root_) return {};
    // Only the root exists at the top level, and only at row 0.
    if (!parent.isValid()) return row == 0 ? createIndex(0, 0, root_) : QModelIndex();
    auto it = children_.find(node(parent));
    if (it == children_.end() || row >= int(it->second.size())) return {};
    return createIndex(row, 0, it->second[size_t(row)]);
}

QModelIndex FolderModel::parent(const QModelIndex& child) const {
    auto it = parent_.find(node(child));
    return it == parent_.end() ? QModelIndex() : indexOf(it->second);
}

int FolderModel::rowCount(const QModelIndex& parent) const {
    if (!root_) return 0;
    // The invisible top level has exactly one child, the root.
    if (!parent.isValid()) return 1;
    if (parent.column() != 0) return 0;
    auto it = children_.find(node(parent));
    return it == children_.end() ? 0 : int(it->second.size());
}

int FolderModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    const ConfigNode* n = node(index);
    if (!n) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromStdString(n->DisplayName);
    if (role == Qt::DecorationRole) return n == root_ ? rootIcon_ : folderIcon_;
    return {};
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList FolderModel::mimeTypes() const {
    return {kNodesMime};
}

QMimeData* FolderModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<int32_t> ids;
    for (const QModelIndex& i : indexes)
        if (const ConfigNode* n = node(i)) ids.push_back(n->id);
    // Only the first dragged folder is encoded, even when several indexes arrive.
    return ids.empty() ? nullptr : EncodeNodes(Pane::Tree, {ids.front()});
}

bool FolderModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                  const QModelIndex& parent) const {
    // A drop must land on a folder, never between top-level rows. Only the format is checked here;
    // decoding happens in dropMimeData.
    return parent.isValid() && data && data->hasFormat(kNodesMime);
}

bool FolderModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                               const QModelIndex& parent) {
    DropRequest req;
    if (!canDropMimeData(data, action, row, column, parent) || !DecodeNodes(data, req))
        return false;
    // canDropMimeData has already guaranteed a valid parent, so node(parent) is not null.
    req.targetId = node(parent)->id;
    // The move rebuilds this model: not inside the view's drop handler.
    QMetaObject::invokeMethod(
        this,
        [this, req] {
            // req was copied into the lambda, so it outlives this call. If onDrop is unset, the
            // drop is accepted but nothing happens.
            if (onDrop) onDrop(req);
        },
        Qt::QueuedConnection);
    return true;
}

Qt::DropActions FolderModel::supportedDropActions() const {
    return Qt::MoveAction;
}

Qt::DropActions FolderModel::supportedDragActions() const {
    return Qt::MoveAction;
}

// ---- items ----

ItemListModel::ItemListModel(QObject* parent) : QAbstractTableModel(parent) {
    // Loads one icon per state image index, 0 through 14; data() picks one by Shown::image.
    for (int i = 0; i < int(icons_.size()); ++i)
        icons_[size_t(i)] = Picture(i);
}

ItemListModel::Shown ItemListModel::ShownOf(const ListRow& row) {
    Shown s;
    for (int c = 0; c < kColumnCount; ++c)
        s.text[size_t(c)] = QString::fromStdString(ColumnText(row, c));
    // A row without a node gets image 7.
    s.image = row.node ? StateImage(*row.node) : 7;
    return s;
}

void ItemListModel::fill(ConfigNode* folder) {
    beginResetModel();
    // shown_ is rebuilt after the sort, so both vectors line up index by index.
    rows_ = FillList(folder);
    SortRows(rows_, sort_);
    shown_.clear();
    for (const ListRow& r : rows_)
        shown_.push_back(ShownOf(r));
    endResetModel();
}

// A new row is appended unsorted at the end; the next refresh's applySort moves it into place.
void ItemListModel::add(ConfigNode* node) {
    if (!node) return;
    const int at = int(rows_.size());
    beginInsertRows({}, at, at);
    rows_.push_back({node, "."});
    shown_.push_back(ShownOf(rows_.back()));
    endInsertRows();
}

void ItemListModel::clear() {
    beginResetModel();
    rows_.clear();
    shown_.clear();
    endResetModel();
}

void ItemListModel::refresh() {
    for (size_t r = 0; r < rows_.size(); ++r) {
        Shown now = ShownOf(rows_[r]);
        // Only rows whose text or image differ raise dataChanged, spanning all columns. The sort
        // runs afterwards because a changed value can move a row.
        if (now.text == shown_[r].text && now.image == shown_[r].image) continue;
        shown_[r] = std::move(now);
        emit dataChanged(index(int(r), 0), index(int(r), kColumnCount - 1));
    }
    applySort();
}

void ItemListModel::sortBy(int column) {
    // The flip happens even when a different column is clicked. So if column 1 is ascending,
    // clicking column 2 sorts it descending.
    sort_.reverse = !sort_.reverse;
    sort_.column = column;
    applySort();
}

void ItemListModel::applySort() {
    // Sorts a permutation of indexes rather than the rows themselves. stable_sort keeps equal rows
    // in their current order, and an identity permutation returns without layout signals.
    std::vector<size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return CompareRows(rows_[a], rows_[b], sort_) < 0;
    });
    bool moved = false;
    for (size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != i;
    if (!moved) return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // newRowOf inverts order. For order [2,0,1], new row 0 is old row 2, so newRowOf is [1,2,0],
    // and a selection on old row 0 follows it to row 1.
    std::vector<int> newRowOf(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        newRowOf[order[i]] = int(i);
    std::vector<ListRow> rows(order.size());
    std::vector<Shown> shown(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        rows[i] = std::move(rows_[order[i]]);
        shown[i] = std::move(shown_[order[i]]);
    }
    rows_ = std::move(rows);
    shown_ = std::move(shown);
    // The persistent indexes still hold the old row numbers here, which is why newRowOf maps them.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.append(index(newRowOf[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

ConfigNode* ItemListModel::node(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].node : nullptr;
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    // Guards against a row past the cache.
    if (!index.isValid() || index.row() >= int(shown_.size())) return {};
    const Shown& s = shown_[size_t(index.row())];
    if (role == Qt::DisplayRole) return s.text[size_t(index.column())];
    // Only the name column carries the state icon.
    if (role == Qt::DecorationRole && index.column() == ColName) return icons_[size_t(s.image)];
    return {};
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QString::fromLatin1(ColumnHeading(section));
    return {};
}

Qt::ItemFlags ItemListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList ItemListModel::mimeTypes() const {
    return {kNodesMime};
}

QMimeData* ItemListModel::mimeData(const QModelIndexList& indexes) const {
    // A selection hands over one index per column, so the set removes duplicate rows. Ids are
    // encoded in ascending row order.
    std::set<int> rows;
    for (const QModelIndex& i : indexes)
        rows.insert(i.row());
    std::vector<int32_t> ids;
    for (int r : rows)
        if (const ConfigNode* n = node(r)) ids.push_back(n->id);
    return ids.empty() ? nullptr : EncodeNodes(Pane::List, ids);
}

Qt::DropActions ItemListModel::supportedDragActions() const {
    return Qt::MoveAction;
}

} // namespace wdl::console
