// The item models of the two upper panes. Both point into the document's
// tree and copy nothing: the folder model holds the folders (node pointers
// as internal pointers), the list model one row per item with its folder
// path. Drags carry node ids and the source pane; only the folder model
// accepts drops, and it hands them to the window instead of moving rows
// itself (there is no removeRows, so a MoveAction never deletes a source row).
#pragma once

#include "console/core/list_rows.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

namespace wdl::console {

inline constexpr const char* kNodesMime = "application/x-wardline-nodes";

enum class Pane { None, Tree, List };

struct DropRequest {
    Pane source = Pane::None;
    std::vector<int32_t> ids;
    int32_t targetId = 0;
};

QMimeData* EncodeNodes(Pane source, const std::vector<int32_t>& ids);
bool DecodeNodes(const QMimeData* data, DropRequest& out);

class FolderModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit FolderModel(QObject* parent = nullptr);
    // Rebuilds from the root (null empties the model).
    void setRoot(ConfigNode* root);
    ConfigNode* node(const QModelIndex& index) const;
    QModelIndex indexOf(const ConfigNode* node) const;

    // Called (queued) with every accepted drop.
    std::function<void(const DropRequest&)> onDrop;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

  private:
    void collect(ConfigNode* folder);

    ConfigNode* root_ = nullptr;
    std::unordered_map<const ConfigNode*, std::vector<ConfigNode*>> children_;
    std::unordered_map<const ConfigNode*, ConfigNode*> parent_;
    std::unordered_map<const ConfigNode*, int> rowOf_;
    QIcon rootIcon_, folderIcon_;
};

class ItemListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ItemListModel(QObject* parent = nullptr);
    // Every item below the folder, sorted.
    void fill(ConfigNode* folder);
    // A row for a new item, folder ".", at the end.
    void add(ConfigNode* node);
    void clear();
    // Every row from its node: dataChanged for rows that changed, then the
    // sort (layoutChanged only when the order changed).
    void refresh();
    // A header click: flips the reverse flag and sorts by the column.
    void sortBy(int column);
    const SortState& sortState() const { return sort_; }
    ConfigNode* node(int row) const;
    const ListRow& row(int r) const { return rows_[size_t(r)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

  private:
    struct Shown {
        std::array<QString, kColumnCount> text;
        int image = 7;
    };
    static Shown ShownOf(const ListRow& row);
    void applySort();

    std::vector<ListRow> rows_;
    std::vector<Shown> shown_; // beside rows_
    SortState sort_;
    std::array<QIcon, 15> icons_;
};

} // namespace wdl::console
