// A list a view shows, kept row by row: each row has a key that identifies it across updates and
// one value per role. Replacing the rows tells the view what changed as removals, moves, insertions
// and changes of single rows, never as a reset, so a view keeps its scroll position and selection.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <vector>

namespace murmelvane::app {

// Threading: main thread, like every model a view binds to.
class KeyedListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  struct Row {
    QString key;
    QVariantList values;  // one per role, in the order of the role names
    bool operator==(const Row&) const = default;
  };

  // Roles are numbered from Qt::UserRole + 1 in this order; the display role gives the first.
  explicit KeyedListModel(QList<QByteArray> roleNames, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return static_cast<int>(rows_.size()); }
  const std::vector<Row>& rows() const { return rows_; }
  // The row's index, or -1.
  Q_INVOKABLE int indexOf(const QString& key) const;
  // The row's values by role name (empty for a row that is not there).
  Q_INVOKABLE QVariantMap get(int row) const;
  // The value of the role in the row with that key; an invalid value when either is missing.
  QVariant value(const QString& key, const QByteArray& role) const;

  // Makes the list these rows (keys unique), in this order, changing only what differs.
  void setRows(std::vector<Row> rows);

 signals:
  void countChanged();

 private:
  QList<QByteArray> roleNames_;
  std::vector<Row> rows_;
};

}  // namespace murmelvane::app
