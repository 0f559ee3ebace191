/*
 * Builds three modal dialogs from word-wrapped labels and small painted pictures: an about box on
 * a black background, a technical-support box that the about box opens, and a tree listing the
 * version 2.0 features, read from a constant three-level table. The helpers textLabel and picture
 * create their widgets with the dialog as parent, so each dialog's layout and lifetime hold them.
 * The about box owns the support box only while that box runs modally inside Button2Click. Each
 * constructor lays out its widgets first and only then sizes the dialog and calls CentreOnScreen,
 * so the centring uses the final size.
 */
#include "maintain/about.h"

#include "maintain/maintwidgets.h"
#include "platform/ui/messagebox.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// Word wrap lets long sentences fold to the layout's width instead of widening the dialog. Bold
// changes a copy of the label's own font, so the size and family it already has are kept.
QLabel* textLabel(QWidget* parent, const QString& t, bool bold = false) {
    auto* label = new QLabel(t, parent);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// A small drawn picture: a stack of mounted photographs.
QLabel* picture(QWidget* parent, QColor tint) {
    // Each of the three frames sits 8 pixels right of and below the last. For i = 2 the frame
    // starts at (22, 20) and, at 36 by 30, ends at (58, 50), inside the 64 by 64 pixmap.
    QPixmap pixmap(64, 64);
    // The transparent fill lets the dialog's background show around the frames, which is black in
    // the about box.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const QRect frame(6 + i * 8, 4 + i * 8, 36, 30);
        painter.setPen(QPen(Qt::white, 2));
        // darker(100 + i * 30) keeps the first frame in the tint itself and darkens the next two
        // by factors of 130 and 160, so the stack reads as going back.
        painter.setBrush(tint.darker(100 + i * 30));
        painter.drawRect(frame);
    }
    // The painter is ended before the pixmap is handed to the label, so the label gets the
    // finished picture.
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

// A second-level line of the feature tree, with optional third-level lines under it. The empty
// default lets most entries give only their text.
struct Feature {
    const char* text;
    std::initializer_list<const char*> children = {};
};

// A top-level line of the feature tree and the features listed under it.
struct FeatureGroup {
    const char* text;
    std::initializer_list<Feature> children;
};

// Three levels (group, feature, detail), turned into tree items in order by TV2InfoForm. The texts
// are read with fromLatin1, so they must stay Latin-1.
const FeatureGroup Version2Features[] = {
    {"Simplified Operation",
     {{"Autoedit"},
      {"Drag and drop",
       {"Drag images directly to thumbnail area from Explorer etc",
        "Drag and drop images from one album to another"}},
      {"Smart copy of previous caption, category list etc"}}},
    {"Multimedia", {{"Support for .WAV, .AVI, .MMM and .MOV files"}}},
    {"Slide Show", {{"Customisable timing"}, {"Mouse over-ride for next, previous and pause"}}},
    {"In-built E-mail",
     {{"Message text composed from captions, comments etc"},
      {"JPG images created and automatically attached"},
      {"Recipients database"},
      {"Customisable text inclusion options (captions, comments, dates, categories etc) "},
      {"Customisable JPG image size (width, height, quality)"}}},
    {"User Defined Fields",
     {{"Use for serial numbers, prices, availability dates etc"},
      {"Separate data entry region"},
      {"Mixture of integer, number, data and alphanumeric"},
      {"Customisable field labels"},
      {"Search operation on user-defined fields supported"},
      {"New report for these fields  "}}},
    {"Contact Information",
     {{"Store personnel details"},
      {"Record supplier name, address, phone etc"},
      {"Search by name, suburb, country etc"}}},
    {"Sub-categories",
     {{"Used to break large category lists into several smaller lists "},
      {"Need not be used unless required"}}},
    {"Improved Searching",
     {{"An \"AND\" search can be performed on up to 4 category/sub-category lists (\"OR\" "
       "searches)"},
      {"Text to be found in the comments field can be specified"}}},
    {"Rich Text Format Support",
     {{"Comments text can be enhance by the use of different font styles, colours, sizes etc."},
      {"Word processing style editing/review of comments"}}},
    {"Internet Ready Export",
     {{"Export images as JPG images suitable for Web pages"},
      {"Customisable JPG size (width, height, quality)"}}},
    {"Batch Conversion", {{"Export images to one of the supported file types"}}},
    {"Extra Reports",
     {{"Reports to suit new fields"},
      {"CD-R media labels with wrapped text, background image or colour gradation"},
      {"New thumbnail reports"}}},
};

} // namespace

// The style sheet is set before any child exists, and its selectors are limited to this class and
// its direct QLabel children.
TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Quorvella"));
    setAutoFillBackground(true);
    // Only the box's own labels are white: a style sheet reaches every child, the support
    // box it opens among them.
    setStyleSheet(
        QStringLiteral("TAboutBox { background: black; } TAboutBox > QLabel { color: white; }"));

    // As the default button, OK is the one Return triggers.
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Tech Support..."), this);
    // Return closes the box wherever the focus is; the support box opens by click or Space.
    Button2->setAutoDefault(false);

    // The layout is a top row of picture, title lines and a second picture, then the text labels,
    // then the button row with the support button at the left and OK at the right.
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(picture(this, QColor(70, 110, 160)));
    auto* titles = new QVBoxLayout;
    titles->addWidget(textLabel(this, QStringLiteral("Quorvella"), true));
    titles->addWidget(textLabel(this, QStringLiteral("Version 1.01")));
    titles->addWidget(textLabel(this, QStringLiteral("Copyright \u00a9 The Quorvella developers")));
    top->addLayout(titles);
    top->addWidget(picture(this, QColor(160, 110, 70)));
    layout->addLayout(top);
    layout->addWidget(
        textLabel(this, QStringLiteral("The photographs in this box were drawn for Quorvella.")));
    layout->addWidget(
        textLabel(this, QStringLiteral("Quorvella is made by a small team that catalogues its own "
                                       "pictures, scans and disks with it.")));
    layout->addWidget(textLabel(
        this, QStringLiteral("The name Quorvella was made up for a product that keeps many "
                             "pictures in good order.")));
    layout->addWidget(textLabel(
        this, QStringLiteral("Some TIFF images and all GIF images use LZW compression; the "
                             "patents that once covered LZW compression have expired.")));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &TAboutBox::Button2Click);
    // adjustSize runs before CentreOnScreen, so the box is centred at its final size and not at a
    // default one.
    adjustSize();
    CentreOnScreen(this);
}

// If the support box cannot be created, a beep takes the place of a message and the about box
// stays open. The unique_ptr deletes the box when the method returns, which also takes it out of
// the about box's children.
void TAboutBox::Button2Click() {
    std::unique_ptr<TTechForm> tech;
    try {
        tech = std::make_unique<TTechForm>(this);
    } catch (...) {
        qv::ui::beep();
        return;
    }
    // Runs modally on top of the about box. Closing it returns control here, and the box is then
    // destroyed.
    tech->exec();
}

// Same pattern as the about box: labels and a picture in a layout, a default OK button that
// accepts, then sizing and centring.
TTechForm::TTechForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TechForm"));
    setWindowTitle(QStringLiteral("Technical Support"));
    OKButn = new QPushButton(QStringLiteral("&OK"), this);
    OKButn->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        textLabel(this, QStringLiteral("For Technical Support please contact:"), true));
    auto* body = new QHBoxLayout;
    body->addWidget(picture(this, QColor(70, 140, 90)));
    // All the contact lines are one label, split by newlines, placed to the right of the picture.
    body->addWidget(textLabel(this, QStringLiteral("Quorvella Support\n"
                                                   "PO Box 101\n"
                                                   "Quorvella Bay QV 0101\n"
                                                   "Telephone: +00 0 0000 0101\n"
                                                   "Fax: +00 0 0000 0102\n"
                                                   "E-mail: support@quorvella.invalid")));
    layout->addLayout(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButn);
    layout->addLayout(buttons);
    connect(OKButn, &QPushButton::clicked, this, &QDialog::accept);
    adjustSize();
    CentreOnScreen(this);
}

// Fills the tree straight from Version2Features. Groups and features appear in the order the table
// gives them, with every item collapsed until the user expands it.
TV2InfoForm::TV2InfoForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("V2InfoForm"));
    setWindowTitle(QStringLiteral("Version 2.0 Feature Additions"));
    TreeView1 = new QTreeWidget(this);
    TreeView1->setHeaderHidden(true);
    // 19 pixels of indentation per level sets the gap between group, feature and detail lines.
    TreeView1->setIndentation(19);
    TreeView1->setToolTip(
        QStringLiteral("Click on + button to expand or - button to contract list"));
    for (const FeatureGroup& group : Version2Features) {
        // An item built with the tree as its parent becomes a top-level item owned by the tree.
        // Child items built with an item as parent are owned by that item.
        auto* top = new QTreeWidgetItem(TreeView1, {QString::fromLatin1(group.text)});
        for (const Feature& feature : group.children) {
            auto* child = new QTreeWidgetItem(top, {QString::fromLatin1(feature.text)});
            // A feature with the default empty list adds no third-level items.
            for (const char* grandchild : feature.children)
                new QTreeWidgetItem(child, {QString::fromLatin1(grandchild)});
        }
    }
    Button1 = new QPushButton(QStringLiteral("&Close"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textLabel(this, QStringLiteral("Version 2.0 changes are summarised below:")));
    layout->addWidget(TreeView1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TV2InfoForm::Button1Click);
    // The dialog gets a fixed starting size rather than adjustSize; the tree scrolls within it
    // when expanded past that size.
    resize(480, 420);
    CentreOnScreen(this);
}

// Close accepts, so a caller that checks exec's result sees Accepted.
void TV2InfoForm::Button1Click() {
    accept();
}
