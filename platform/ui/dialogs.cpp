#include "platform/ui/dialogs.h"

#include "platform/ui/messagebox.h"
#include "platform/ui/printsetup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace qv::ui {

namespace {

FileDialogResponder fileResponder;
DirectoryDialogResponder directoryResponder;
FontDialogResponder fontResponder;
PrinterDialogResponder printerResponder;
DialogPaths dialogPaths;
QString lastFolder;

QString nativeOf(const QString& drivePath) {
    return dialogPaths.toNative ? dialogPaths.toNative(drivePath) : drivePath;
}
QString driveOf(const QString& nativePath) {
    return dialogPaths.toDrive ? dialogPaths.toDrive(nativePath) : nativePath;
}

bool looksLikeDrivePath(const QString& text) {
    return text.size() >= 3 && text.at(0).isLetter() && text.at(1) == QLatin1Char(':') &&
           text.at(2) == QLatin1Char('\\');
}

// Qt reads a filter's patterns from the parentheses at its end. A text that already ends with
// its own patterns ("All files (*.*)") is taken as it is, not given them a second time.
QString qtFilterOf(const FileFilter& filter) {
    QString patterns = filter.pattern;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString named = QStringLiteral(" (") + patterns + QLatin1Char(')');
    for (const QString& own : {patterns, filter.pattern}) {
        const QString tail = QStringLiteral(" (") + own + QLatin1Char(')');
        if (filter.text.endsWith(tail))
            return filter.text.chopped(tail.size()) + named;
    }
    return filter.text + named;
}

// The patterns of a filter as Qt reads them: those in the parentheses at its end.
QStringList patternsOf(const QString& qtFilter) {
    const qsizetype open = qtFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = qtFilter.lastIndexOf(QLatin1Char(')'));
    const QString inner =
        open >= 0 && close > open ? qtFilter.mid(open + 1, close - open - 1) : qtFilter;
    return inner.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Where a dialog opens: the folder asked for when it exists, else the last folder used, else
// drive C, the user's own (the home directory when no drive C is mapped); never the process's
// working directory, which means nothing to the user.
QString startFolder(const QString& initialDir) {
    for (const QString& drivePath : {initialDir, lastFolder, QStringLiteral("C:\\")}) {
        if (drivePath.isEmpty())
            continue;
        const QString native = nativeOf(drivePath);
        if (!native.isEmpty() && QFileInfo(native).isDir())
            return native;
    }
    return QDir::homePath();
}

// Shows a host path as the drive path that names it.
class DrivePathDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        const QString text = value.toString();
        if (text.startsWith(QLatin1Char('/'))) {
            const QString drive = driveOf(text);
            if (!drive.isEmpty())
                return drive;
        }
        return QStyledItemDelegate::displayText(value, locale);
    }
};

// The dialog's places are the drive roots: each is named by its drive path ("D:\\"), in the list
// and in its hint, never by the host folder it stands for.
class PlaceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The drive path of a place; empty for a place that lies on no drive.
    static QString driveName(const QModelIndex& index) {
        // The sidebar keeps each place's URL in the role after Qt::UserRole.
        const QUrl url = index.data(Qt::UserRole + 1).toUrl();
        return url.isLocalFile() ? driveOf(url.toLocalFile()) : QString();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString drive = driveName(index);
        if (!drive.isEmpty())
            option->text = drive;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const QString drive = driveName(index);
        if (event->type() == QEvent::ToolTip && !drive.isEmpty()) {
            QToolTip::showText(event->globalPos(), drive, view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

// Qt's own file dialog, speaking drive paths: it offers the drive roots as places, names the
// folder it shows by its drive path, takes a drive path typed into its name box, and refuses a
// host file that lies on no drive, since the catalogue could not name it.
class DriveFileDialog : public QFileDialog {
public:
    DriveFileDialog(const QString& title, const QString& initialDir)
        : QFileDialog(QApplication::activeWindow(), title) {
        setOption(QFileDialog::DontUseNativeDialog);
        QList<QUrl> places;
        if (dialogPaths.driveRoots)
            for (const QString& root : dialogPaths.driveRoots()) {
                const QString native = nativeOf(root);
                if (!native.isEmpty())
                    places << QUrl::fromLocalFile(native);
            }
        if (!places.isEmpty())
            setSidebarUrls(places);
        if (auto* sidebar = findChild<QAbstractItemView*>(QStringLiteral("sidebar")))
            sidebar->setItemDelegate(new PlaceDelegate(sidebar));
        keepNamesOnPatternFilters();
        connect(this, &QFileDialog::directoryEntered, this, &DriveFileDialog::showFolder);
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->installEventFilter(this);
        // The folder box and its list name folders by their drive paths too.
        lookIn_ = findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        if (lookIn_) {
            lookIn_->installEventFilter(this);
            lookIn_->view()->setItemDelegate(new DrivePathDelegate(lookIn_));
        }
        setDirectory(startFolder(initialDir));
        showFolder(directory().absolutePath());
    }

    // The folder shown, as a drive path; empty when it lies on no drive.
    QString driveFolder() const { return driveOf(directory().absolutePath()); }

    // The name box shows only the name of a drive path given as the file name; the dialog
    // opens in that file's folder when no folder was asked for.
    void offerName(const QString& fileName, const QString& initialDir) {
        QString name = fileName;
        if (looksLikeDrivePath(fileName)) {
            const qsizetype cut = fileName.lastIndexOf(QLatin1Char('\\'));
            name = fileName.mid(cut + 1);
            const QString folder = nativeOf(fileName.left(cut + 1));
            if (initialDir.isEmpty() && !folder.isEmpty() && QFileInfo(folder).isDir()) {
                setDirectory(folder);
                showFolder(directory().absolutePath());
            }
        }
        if (!name.isEmpty())
            selectFile(name);
    }

    void accept() override {
        // What the name box holds is what the user asked for: clicking files writes their
        // names there, and a name typed after a click replaces them. A selection left in the
        // view from an earlier folder (the view's model fills in the background) must not
        // take the place of the names typed.
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (name && view && view->selectionModel() && !name->text().trimmed().isEmpty())
            view->selectionModel()->clearSelection();
        for (const QString& file : selectedFiles()) {
            if (driveOf(file).isEmpty()) {
                showError(file + QStringLiteral(" is on no drive."));
                return;
            }
        }
        QFileDialog::accept();
    }

protected:
    // Enter in the name box: a drive path typed there becomes the host path it stands for
    // before the dialog reads the box, so the dialog finds the file or folder it names.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == lookIn_ && event->type() == QEvent::Paint) {
            paintFolderBox();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* name = qobject_cast<QLineEdit*>(watched);
            if (name && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                !translateTypedDrivePaths(name))
                return true;
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // Choosing a filter in a save dialog makes Qt put the filter's extension on the name; a
    // filter for every file ("*.*") has no extension to give, so the name keeps its own
    // rather than turning into "name.*".
    void keepNamesOnPatternFilters() {
        auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!types || !name)
            return;
        connect(types, &QComboBox::currentIndexChanged, this,
                [this, name] { nameBeforeFilter_ = name->text(); });
        connect(types, &QComboBox::activated, this, [this, name](int index) {
            const QStringList patterns = patternsOf(nameFilters().value(index));
            const QString suffix =
                patterns.isEmpty() ? QString() : QFileInfo(patterns.first()).suffix();
            if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')))
                name->setText(nameBeforeFilter_);
        });
    }

    QString nameBeforeFilter_;

    void paintFolderBox() {
        QStylePainter painter(lookIn_);
        QStyleOptionComboBox option;
        option.initFrom(lookIn_);
        option.editable = false;
        option.frame = true;
        const QString native = directory().absolutePath();
        const QString drive = driveOf(native);
        option.currentText = drive.isEmpty() ? native : drive;
        option.currentIcon = lookIn_->itemIcon(lookIn_->currentIndex());
        option.iconSize = lookIn_->iconSize();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

    QComboBox* lookIn_ = nullptr;

    // The name box holds one name or several in double quotes; each that is a drive path is
    // replaced by its host path. False when the key has been dealt with here: a drive that is
    // not ready (the user is told) or a folder that has been opened.
    bool translateTypedDrivePaths(QLineEdit* name) {
        const QString typed = name->text().trimmed();
        const bool quoted = typed.startsWith(QLatin1Char('"'));
        // Between quotes the odd parts are the names, the even ones their separators.
        QStringList parts = quoted ? typed.split(QLatin1Char('"')) : QStringList{typed};
        bool changed = false;
        for (qsizetype i = quoted ? 1 : 0; i < parts.size(); i += quoted ? 2 : 1) {
            if (!looksLikeDrivePath(parts[i]))
                continue;
            const QString native = nativeOf(parts[i]);
            if (native.isEmpty()) {
                showError(QStringLiteral("The drive of ") + parts[i] +
                          QStringLiteral(" is not ready."));
                return false;
            }
            parts[i] = native;
            changed = true;
        }
        if (!changed)
            return true;
        // A folder typed alone is opened, as a folder name typed in the box is, and the box
        // is emptied rather than left holding the host path; a directory dialog takes it.
        if (!quoted && fileMode() != QFileDialog::Directory && QFileInfo(parts[0]).isDir()) {
            setDirectory(parts[0]);
            showFolder(directory().absolutePath());
            name->clear();
            return false;
        }
        name->setText(parts.join(QLatin1Char('"')));
        return true;
    }

    // The folder box paints the folder's drive path and gives it as its hint.
    void showFolder(const QString& native) {
        const QString drive = driveOf(native);
        if (lookIn_) {
            lookIn_->setToolTip(drive.isEmpty() ? native : drive);
            lookIn_->update();
        }
    }
};

void rememberFolder(const DriveFileDialog& dialog) {
    const QString folder = dialog.driveFolder();
    if (!folder.isEmpty())
        setLastDialogFolder(folder);
}

FileDialogResult fileDialogOnScreen(const FileDialogRequest& request) {
    DriveFileDialog dialog(request.title, request.initialDir);
    const bool save = request.mode == FileDialogMode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mode == FileDialogMode::OpenMultiple ? QFileDialog::ExistingFiles
                       : save                                       ? QFileDialog::AnyFile
                                                                    : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    QStringList filters;
    for (const FileFilter& filter : request.filters)
        filters << qtFilterOf(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(
            filters.value(qBound(1, request.filterIndex, int(filters.size())) - 1));
    }
    // After the filter, which would otherwise put its own extension on the name.
    dialog.offerName(request.fileName, request.initialDir);
    FileDialogResult result;
    result.filterIndex = request.filterIndex;
    if (dialog.exec() != QDialog::Accepted)
        return result;
    rememberFolder(dialog);
    for (const QString& file : dialog.selectedFiles()) {
        const QString drivePath = driveOf(file);
        if (!drivePath.isEmpty())
            result.files << drivePath;
    }
    result.accepted = !result.files.isEmpty();
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        result.filterIndex = int(chosen) + 1;
    return result;
}

DirectoryDialogResult directoryDialogOnScreen(const DirectoryDialogRequest& request) {
    DriveFileDialog dialog(request.title, request.initialDir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = driveOf(dialog.selectedFiles().first());
    if (chosen.isEmpty())
        return {};
    setLastDialogFolder(chosen);
    return {true, chosen};
}

// The font dialog: family, size within the caller's range, style, and the effects
// underline, strike-out and colour.
class FontDialog : public QDialog {
public:
    explicit FontDialog(const FontDialogRequest& request)
        : QDialog(QApplication::activeWindow()), request_(request) {
        setWindowTitle(request.title.isEmpty() ? QStringLiteral("Font") : request.title);
        auto* layout = new QVBoxLayout(this);
        auto* grid = new QGridLayout;
        layout->addLayout(grid);
        family_ = new QFontComboBox(this);
        if (request.scalableOnly)
            family_->setFontFilters(QFontComboBox::ScalableFonts);
        family_->setCurrentFont(request.initial.font);
        size_ = new QComboBox(this);
        const int low = request.minSize > 0 ? request.minSize : 6;
        const int high = request.maxSize > 0 ? request.maxSize : 72;
        for (int s = low; s <= high; ++s)
            size_->addItem(QString::number(s), s);
        const int initialSize = request.initial.font.pointSize();
        size_->setCurrentIndex(qBound(0, initialSize - low, int(size_->count()) - 1));
        bold_ = new QCheckBox(QStringLiteral("&Bold"), this);
        bold_->setChecked(request.initial.font.bold());
        italic_ = new QCheckBox(QStringLiteral("&Italic"), this);
        italic_->setChecked(request.initial.font.italic());
        grid->addWidget(new QLabel(QStringLiteral("&Font:"), this), 0, 0);
        grid->addWidget(family_, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("&Size:"), this), 1, 0);
        grid->addWidget(size_, 1, 1);
        grid->addWidget(bold_, 2, 0);
        grid->addWidget(italic_, 2, 1);

        auto* effects = new QGroupBox(QStringLiteral("Effects"), this);
        auto* effectsLayout = new QGridLayout(effects);
        underline_ = new QCheckBox(QStringLiteral("&Underline"), effects);
        underline_->setChecked(request.initial.font.underline());
        strikeOut_ = new QCheckBox(QStringLiteral("Stri&keout"), effects);
        strikeOut_->setChecked(request.initial.font.strikeOut());
        colour_ = new QComboBox(effects);
        for (const QString& name : QColor::colorNames())
            colour_->addItem(name, QColor(name));
        colour_->insertItem(0, request.initial.colour.name(), request.initial.colour);
        colour_->setCurrentIndex(0);
        effectsLayout->addWidget(underline_, 0, 0);
        effectsLayout->addWidget(strikeOut_, 0, 1);
        effectsLayout->addWidget(new QLabel(QStringLiteral("&Color:"), effects), 1, 0);
        effectsLayout->addWidget(colour_, 1, 1);
        effects->setVisible(request.effects);
        layout->addWidget(effects);

        preview_ = new QLabel(QStringLiteral("AaBbYyZz"), this);
        preview_->setMinimumHeight(48);
        layout->addWidget(preview_);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        if (request.apply) {
            QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
            connect(apply, &QPushButton::clicked, this, [this] { request_.apply(choice()); });
        }
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);

        for (QCheckBox* box : {bold_, italic_, underline_, strikeOut_})
            connect(box, &QCheckBox::toggled, this, &FontDialog::showPreview);
        connect(family_, &QFontComboBox::currentFontChanged, this, &FontDialog::showPreview);
        connect(size_, &QComboBox::currentIndexChanged, this, &FontDialog::showPreview);
        connect(colour_, &QComboBox::currentIndexChanged, this, &FontDialog::showPreview);
        showPreview();
    }

    FontChoice choice() const {
        FontChoice c;
        c.font = family_->currentFont();
        c.font.setPointSize(size_->currentData().toInt());
        c.font.setBold(bold_->isChecked());
        c.font.setItalic(italic_->isChecked());
        c.font.setUnderline(underline_->isChecked());
        c.font.setStrikeOut(strikeOut_->isChecked());
        c.colour = colour_->currentData().value<QColor>();
        return c;
    }

private:
    void showPreview() {
        const FontChoice c = choice();
        preview_->setFont(c.font);
        QPalette palette = preview_->palette();
        palette.setColor(QPalette::WindowText, c.colour);
        preview_->setPalette(palette);
    }

    FontDialogRequest request_;
    QFontComboBox* family_;
    QComboBox* size_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QCheckBox* underline_;
    QCheckBox* strikeOut_;
    QComboBox* colour_;
    QLabel* preview_;
};

} // namespace

QList<FileFilter> parseFileFilters(const QString& joined) {
    QList<FileFilter> filters;
    const QStringList parts = joined.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append({parts[i], parts[i + 1]});
    return filters;
}

FileDialogResult fileDialog(const FileDialogRequest& request) {
    return fileResponder ? fileResponder(request) : fileDialogOnScreen(request);
}

DirectoryDialogResult directoryDialog(const DirectoryDialogRequest& request) {
    return directoryResponder ? directoryResponder(request) : directoryDialogOnScreen(request);
}

FontDialogResult fontDialog(const FontDialogRequest& request) {
    if (fontResponder)
        return fontResponder(request);
    FontDialog dialog(request);
    if (dialog.exec() != QDialog::Accepted)
        return {false, request.initial};
    return {true, dialog.choice()};
}

bool printerSetupDialog(QPrinter* printer) {
    if (printerResponder)
        return printerResponder(printer);
    PrintSetupDialog dialog(printer, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

FileDialogResponder setFileDialogResponder(FileDialogResponder responder) {
    return std::exchange(fileResponder, std::move(responder));
}
DirectoryDialogResponder setDirectoryDialogResponder(DirectoryDialogResponder responder) {
    return std::exchange(directoryResponder, std::move(responder));
}
FontDialogResponder setFontDialogResponder(FontDialogResponder responder) {
    return std::exchange(fontResponder, std::move(responder));
}
PrinterDialogResponder setPrinterDialogResponder(PrinterDialogResponder responder) {
    return std::exchange(printerResponder, std::move(responder));
}

void setDialogPathMapping(DialogPaths paths) {
    dialogPaths = std::move(paths);
}

QString hostPathOfDrivePath(const QString& drivePath) {
    return looksLikeDrivePath(drivePath) ? nativeOf(drivePath) : QString();
}

QString drivePathOfHostPath(const QString& hostPath) {
    return driveOf(hostPath);
}

QString lastDialogFolder() {
    return lastFolder;
}

void setLastDialogFolder(const QString& drivePath) {
    if (drivePath.isEmpty())
        lastFolder.clear();
    else
        lastFolder =
            drivePath.endsWith(QLatin1Char('\\')) ? drivePath : drivePath + QLatin1Char('\\');
}

void showTextWindow(const QString& title, const QString& text) {
    // A modal dialog that is open takes the window as its own, so that the window answers
    // while the dialog does.
    QWidget* owner = QApplication::activeModalWidget();
    auto* window = new QDialog(owner ? owner : QApplication::activeWindow());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("TextWindow"));
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    auto* view = new QPlainTextEdit(window);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    window->resize(640, 420);
    window->show();
}

} // namespace qv::ui
