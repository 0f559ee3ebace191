#pragma once
// Data-aware controls: each shows one field of a dataset's current record and, when the user
// changes it, stores the value through the dataset (starting an edit only where auto-edit
// allows; a value the field's validator refuses is taken back). Text the field cannot hold
// is refused where it is typed: an edit or memo over a text field takes no more characters
// than the field's size, and text that is no date, time or number for such a field gives an
// error box when the control is left or a post runs, the text and the focus staying. Escape in
// an edit gives up what was typed there: the field's value shows again.

#include "platform/data/dataset.h"
#include "platform/data/lookupcombo.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

class QButtonGroup;

namespace qv::data {

// The tie between one control and one field.
class FieldLink : public QObject {
    Q_OBJECT
public:
    // show is called whenever the control must show the field afresh.
    FieldLink(QWidget* control, std::function<void()> show);

    void setField(Dataset* dataset, const QString& field);
    Dataset* dataset() const { return dataset_; }
    QString field() const { return field_; }
    QVariant value() const;
    QString displayText() const;
    const db::FieldDef* fieldDef() const;
    // Whether the control may change the field now; starts the edit where auto-edit allows.
    bool beginEdit();
    // Stores a value; an unchanged one is not stored. On refusal the control shows the
    // field again and the result is false.
    bool store(const QVariant& value);
    // Calls the control's flush function when a post is about to run; a flush that gives
    // false (the user was told why) stops the post.
    void setFlush(std::function<bool()> flush) { flush_ = std::move(flush); }
    // The number of characters the field holds; 0 when it is not a text field with a size.
    int maxLength() const;

private:
    QPointer<Dataset> dataset_;
    QString field_;
    std::function<void()> show_;
    std::function<bool()> flush_;
    // Set while the control itself starts an edit: what it holds is newer than the field.
    bool starting_ = false;
};

class DbLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbLineEdit(QWidget* parent = nullptr);
    void setField(Dataset* dataset, const QString& field);
    FieldLink* link() { return &link_; }
    // Hands the typed text to the field (as leaving the control does). Text the field cannot
    // take gives the error box, stays as typed with the focus here, and the result is false.
    bool commit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showField();
    // Stores the typed text; false when it is no value of the field's type.
    bool handOver(bool tellUser);
    FieldLink link_;
    // Set while the error box is up: the focus it takes away is no leaving of the control.
    bool refusing_ = false;
};

class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DbMemo(QWidget* parent = nullptr);
    void setField(Dataset* dataset, const QString& field);
    bool commit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showField();
    // Cuts what a change put beyond the field's size, wherever it came from (keys, paste,
    // drop, input method).
    void keepWithinField(int position, int added);
    FieldLink link_;
    bool typed_ = false;
    bool trimming_ = false;
};

// A check box over a field whose checked and unchecked values are given (true and false by
// default, "Y" and "N" for a one-letter field, for instance).
class DbCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DbCheckBox(const QString& caption = {}, QWidget* parent = nullptr);
    void setField(Dataset* dataset, const QString& field);
    void setValues(const QVariant& checked, const QVariant& unchecked);

private:
    void showField();
    void onClicked(bool checked);
    FieldLink link_;
    QVariant checkedValue_ = true;
    QVariant uncheckedValue_ = false;
};

// A group of radio buttons, one for each value of the field.
class DbRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DbRadioGroup(const QString& caption = {}, QWidget* parent = nullptr);
    void setField(Dataset* dataset, const QString& field);
    // The items' captions and the values they store, in order.
    void setItems(const QStringList& captions, const QVariantList& values);
    // Puts a widget of the caller's beside an item's button, inside the group and level with
    // it: a label that stands for the item's caption (it also names the button for screen
    // readers).
    void placeBesideItem(int item, QWidget* widget);
    // Selects item i exactly as clicking it does (a label beside the group calls this).
    bool selectItem(int item);
    // The item whose value the field holds; -1 for none.
    int itemIndex() const;

private:
    void showField();
    FieldLink link_;
    QButtonGroup* buttons_;
    QVariantList values_;
};

// The field's display text, read-only.
class DbLabel : public QLabel {
    Q_OBJECT
public:
    explicit DbLabel(QWidget* parent = nullptr);
    void setField(Dataset* dataset, const QString& field);

private:
    void showField();
    FieldLink link_;
};

// A stored thumbnail shown at its own size, read-only.
class DbImage : public QLabel {
    Q_OBJECT
public:
    explicit DbImage(QWidget* parent = nullptr);
    void setField(Dataset* dataset, const QString& field);

private:
    void showField();
    FieldLink link_;
};

// A lookup combo box over a field: the text chosen or typed is stored in the field.
class DbLookupCombo : public LookupComboBox {
    Q_OBJECT
public:
    explicit DbLookupCombo(QWidget* parent = nullptr);
    void setField(Dataset* dataset, const QString& field);
    bool commit();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    FieldLink link_;
};

} // namespace qv::data
