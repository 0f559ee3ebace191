#pragma once
// Cell delegates of the data grids, one for each column kind, and the thumbnail reader.

#include "platform/data/datasetmodel.h"

#include <QFontMetrics>
#include <QImage>
#include <QStyledItemDelegate>

namespace qv::data {

// The bitmap of a stored thumbnail: the 8-byte header skipped, the rest a bitmap file.
// A null image when the blob holds none.
QImage thumbnailImage(const QByteArray& blob);

// The delegate that shows and edits a column of the given kind.
QStyledItemDelegate* createDelegate(const Column& column, Dataset* dataset, QObject* parent);

// Text, with the editor limited to the field's size.
class TextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TextDelegate(Dataset* dataset, QString field, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    QPointer<Dataset> dataset_;
    QString field_;
};

// The drive path as it fits the width on one line: whole when it fits, else the drive, a "…"
// for the folders that do not fit and as many of the last names as do (the file's name at
// least); a name too long for the width alone is cut in its middle. Never broken after the
// drive's colon.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);

// A drive path on one line of its cell, fitted by elidedPath.
class PathDelegate : public TextDelegate {
    Q_OBJECT
public:
    using TextDelegate::TextDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// A check box in the middle of the cell; one click anywhere in the cell toggles it.
class CheckBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// A number, shown with the field's display format, edited as plain digits.
class NumberDelegate : public TextDelegate {
    Q_OBJECT
public:
    using TextDelegate::TextDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

// A date in the short date format; an empty text makes the date blank, text that is no date
// is not stored.
class DateDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

// Memo text over several lines.
class MemoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

// A stored thumbnail drawn at its own size from the cell's top left corner.
class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A lookup combo box over the column's list.
class LookupDelegate : public TextDelegate {
    Q_OBJECT
public:
    LookupDelegate(Dataset* dataset, const Column& column, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    QPointer<Dataset> list_;
    QString listField_;
    int rows_;
};

} // namespace qv::data
