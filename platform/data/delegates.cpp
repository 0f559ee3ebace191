/*
 * Builds the cell delegates for the dataset grid: createDelegate picks one by the column's kind
 * and hands it the dataset and field when it needs them. Editing delegates load a cell's stored
 * value (ValueRole) into their editor and write it back through the model's setData with EditRole.
 * Check boxes skip the editor and toggle CheckStateRole from a click or Space. The path, check box
 * and thumbnail delegates paint through the widget's style, or the application's when the option
 * has no widget. Field definitions and the dataset's text conversion shape the text, number and
 * lookup editors.
 */
#include "platform/data/delegates.h"

#include "platform/data/dataset.h"
#include "platform/data/lookupcombo.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

namespace qv::data {

// The blob holds an 8-byte header ahead of BMP data, so a blob of 8 bytes or fewer gives a null
// image, which the thumbnail painter and size hint treat as "no picture".
QImage thumbnailImage(const QByteArray& blob) {
    constexpr int headerSize = 8;
    if (blob.size() <= headerSize)
        return {};
    return QImage::fromData(blob.mid(headerSize), "BMP");
}

QStyledItemDelegate* createDelegate(const Column& column, Dataset* dataset, QObject* parent) {
    // Text leaves the switch and gets the TextDelegate below, as does any value the switch does
    // not name.
    switch (column.kind) {
    case ColumnKind::Check:
        return new CheckBoxDelegate(parent);
    case ColumnKind::Number:
        return new NumberDelegate(dataset, column.field, parent);
    case ColumnKind::Date:
        return new DateDelegate(parent);
    case ColumnKind::Memo:
        return new MemoDelegate(parent);
    case ColumnKind::Thumbnail:
        return new ThumbnailDelegate(parent);
    case ColumnKind::Lookup:
        return new LookupDelegate(dataset, column, parent);
    case ColumnKind::Path:
        return new PathDelegate(dataset, column.field, parent);
    case ColumnKind::Text:
        break;
    }
    return new TextDelegate(dataset, column.field, parent);
}

// --- text ------------------------------------------------------------------------------------

TextDelegate::TextDelegate(Dataset* dataset, QString field, QObject* parent)
    : QStyledItemDelegate(parent), dataset_(dataset), field_(std::move(field)) {}

QWidget* TextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The base editor is kept; only when it is a line edit on an Alpha field with a positive size
    // is its length capped. A size of 20 allows 20 characters. Without a dataset there is no cap.
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        const db::FieldDef* def = dataset_ ? dataset_->fieldDef(field_) : nullptr;
        if (def && def->type == db::FieldType::Alpha && def->size > 0)
            line->setMaxLength(def->size);
    }
    return editor;
}

// --- path ----------------------------------------------------------------------------------

QString elidedPath(const QString& path, const QFontMetrics& metrics, int width) {
    // A path that already fits is returned whole.
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // "D:\" and the names after it; the drive stays, and of the names as many of the last as
    // fit, the file's name at least.
    const QChar separator = QLatin1Char('\\');
    // root must be past the start and before the end, so "D:\img.bmp" qualifies but "\img.bmp" and
    // "D:\" do not.
    const qsizetype root = path.indexOf(separator);
    if (root > 0 && root < path.size() - 1) {
        const QString drive = path.left(root + 1);
        const QStringList names = path.mid(root + 1).split(separator);
        const QString ellipsis = QString(QChar(0x2026)) + separator;
        // keep starts one below the count of names, since the whole path is known to be too wide.
        // For "D:\Work\Photos\Trip\img.bmp" it tries "D:\…\Photos\Trip\img.bmp", then
        // "D:\…\Trip\img.bmp", then "D:\…\img.bmp".
        for (qsizetype keep = names.size() - 1; keep >= 1; --keep) {
            const QString shown = drive + ellipsis + names.mid(names.size() - keep).join(separator);
            if (metrics.horizontalAdvance(shown) <= width)
                return shown;
        }
    }
    // Paths with no drive part, or where even the file name alone is too wide, fall back to plain
    // middle elision.
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

void PathDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Wrapping is turned off so the path stays on one line and the elision below decides what is
    // seen.
    cell.features &= ~QStyleOptionViewItem::WrapText;
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The room the style gives the text: its rectangle less a margin on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    // The text rectangle is taken after initStyleOption, so any icon or decoration the cell has
    // already narrows it.
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, option.widget);
    cell.text = elidedPath(cell.text, cell.fontMetrics, text.width() - 2 * margin);
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
}

// --- check box -------------------------------------------------------------------------------

namespace {
// Only the indicator's size is asked of the style; it is then centred in the whole cell, and
// editorEvent accepts clicks anywhere in the cell rather than just on this box.
QRect checkRect(const QStyleOptionViewItem& option) {
    QStyleOptionButton button;
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_CheckBoxIndicator, &button, option.widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, box.size(), option.rect);
}
} // namespace

void CheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The view's own check indicator is removed so the background, selection and focus still draw
    // but the box appears only once, centred.
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
    QStyleOptionButton button;
    button.rect = checkRect(option);
    // The box shows On only for Qt::Checked; any other check state draws it off.
    button.state = QStyle::State_Enabled |
                   (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                          : QStyle::State_Off);
    style->drawControl(QStyle::CE_CheckBox, &button, painter, option.widget);
}

bool CheckBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Cells whose flags lack ItemIsUserCheckable ignore every event and leave it to the view.
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    const bool click = event->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                       option.rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    const bool space =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    // A double click is swallowed; any other event returns false so the view handles it.
    if (!click && !space)
        return event->type() == QEvent::MouseButtonDblClick; // no second toggle
    // The new state is the opposite of the stored one: Checked becomes Unchecked, anything else
    // becomes Checked.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return true;
}

// --- number ----------------------------------------------------------------------------------

QWidget* NumberDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const {
    auto* line = new QLineEdit(parent);
    line->setAlignment(Qt::AlignRight);
    // Accepts an optional minus, digits and commas, then an optional fraction: "-1,234.5" and an
    // empty text pass, "1e3" and "+5" do not.
    line->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9,]*(\\.[0-9]*)?")), line));
    return line;
}

void NumberDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant v = index.data(DatasetModel::ValueRole);
    // Up to 15 significant digits, so 0.1 shows as "0.1" and 1234567 as "1234567"; a blank value
    // shows as empty text.
    static_cast<QLineEdit*>(editor)->setText(v.isValid() ? QString::number(v.toDouble(), 'g', 15)
                                                         : QString());
}

void NumberDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    bool ok = false;
    // The dataset turns the text into the field's value; when it reports failure, or there is no
    // dataset, nothing is written and the cell keeps its old value.
    const QVariant v =
        dataset_ ? dataset_->valueFromText(field_, static_cast<QLineEdit*>(editor)->text(), &ok)
                 : QVariant();
    if (ok)
        model->setData(index, v, Qt::EditRole);
}

// --- date ------------------------------------------------------------------------------------

QWidget* DateDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex&) const {
    // A plain line edit, so a blank date can be typed as empty text.
    return new QLineEdit(parent);
}

void DateDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QDate d = index.data(DatasetModel::ValueRole).toDate();
    // An invalid date, including a blank one, shows as empty text; others show through dateText.
    static_cast<QLineEdit*>(editor)->setText(d.isValid() ? dateText(d) : QString());
}

void DateDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    const QString text = static_cast<QLineEdit*>(editor)->text().trimmed();
    // Empty or all-blank text clears the field to a null value.
    if (text.isEmpty()) {
        model->setData(index, QVariant(), Qt::EditRole);
        return;
    }
    const QDate d = readDate(text);
    // Text readDate cannot read leaves the cell unchanged instead of clearing it.
    if (d.isValid())
        model->setData(index, d, Qt::EditRole);
}

// --- memo ------------------------------------------------------------------------------------

QWidget* MemoDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex&) const {
    // A multi-line editor, so a memo's line breaks survive editing.
    return new QPlainTextEdit(parent);
}

void MemoDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    static_cast<QPlainTextEdit*>(editor)->setPlainText(
        index.data(DatasetModel::ValueRole).toString());
}

void MemoDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    model->setData(index, static_cast<QPlainTextEdit*>(editor)->toPlainText(), Qt::EditRole);
}

// --- thumbnail -------------------------------------------------------------------------------

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The panel is drawn first so selection and background show around and behind the picture; a
    // cell with no picture gets only this.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, option.widget);
    const QImage image = thumbnailImage(index.data(DatasetModel::ValueRole).toByteArray());
    if (image.isNull())
        return;
    painter->save();
    // Clipping keeps a picture larger than the cell from spilling into its neighbours.
    painter->setClipRect(option.rect);
    painter->drawImage(option.rect.topLeft() + QPoint(1, 1), image);
    painter->restore();
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QImage image = thumbnailImage(index.data(DatasetModel::ValueRole).toByteArray());
    if (image.isNull())
        return QStyledItemDelegate::sizeHint(option, index);
    // One pixel of border on each side: a 96×72 thumbnail asks for 98×74.
    return image.size() + QSize(2, 2);
}

// --- lookup ----------------------------------------------------------------------------------

LookupDelegate::LookupDelegate(Dataset* dataset, const Column& column, QObject* parent)
    : TextDelegate(dataset, column.field, parent), list_(column.lookup),
      listField_(column.lookupField.isEmpty() ? column.field : column.lookupField),
      rows_(column.lookupRows) {}

QWidget* LookupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const {
    auto* combo = new LookupComboBox(parent);
    // The list and its field come from the column; with no lookupField the cell's own field name
    // is used.
    combo->setLookup(list_, listField_, rows_);
    const db::FieldDef* def = dataset_ ? dataset_->fieldDef(field_) : nullptr;
    // Alpha fields cap the typed text at the field's size.
    if (def && def->type == db::FieldType::Alpha)
        combo->setMaxLength(def->size);
    // The keys that move between rows are the grid's; Return, Tab and Escape end the edit
    // through the delegate, as in any other cell editor.
    combo->setRowKeysToParent(true);
    return combo;
}

void LookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<LookupComboBox*>(editor);
    // The stored value is shown as text, whether or not it appears in the lookup list.
    combo->setText(index.data(DatasetModel::ValueRole).toString());
    // What is typed replaces the cell's text, as in a plain cell editor.
    combo->lineEdit()->selectAll();
}

void LookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    // The combo's text is written whatever it is, including text not found in the lookup list.
    model->setData(index, static_cast<LookupComboBox*>(editor)->text(), Qt::EditRole);
}

} // namespace qv::data
