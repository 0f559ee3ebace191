// TEditForm: the window that shows one image of an album and, in edit mode, changes it:
// zoom, colour depth, flip, mirror, rotation, resize, crop, clipboard, undo, and saving back
// into the album (its picture table or the referenced file) or to another file.
#pragma once

#include "kit/igear.h"
#include "platform/db/cursor.h"
#include "platform/ui/frame.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class TEditForm;

namespace qv::ui {
class WindowSetup;
}

// The paint box the image is drawn on; its paints and mouse events go to the editor.
class TEditPaintBox : public QWidget {
    Q_OBJECT
public:
    TEditPaintBox(TEditForm* form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TEditForm* form_;
};

class TEditForm : public QWidget {
    Q_OBJECT
public:
    explicit TEditForm(QWidget* parent = nullptr);
    ~TEditForm() override;

    // --- state ---
    bool EditMode = false;
    QString PictureTablePath;
    QString AlbumID;
    int PictureNumber = 0;
    bool FromSubSet = false;
    bool LoadOK = true;
    bool SaveInPlace = true;
    bool Altered = false;
    QString SourceFile;
    HIGEAR WorkImage = 0;
    HIGEAR UndoImage = 0;
    int PageCount = 0;
    int SourceFileType = 0;
    int SourceCompression = 0;
    AT_INFO_RECORD ImageInfoHeader{};
    int ImageWidth = 0;
    int ImageHeight = 0;
    int BitsPerPixel = 0;
    AT_RECT DisplayRect{0, 0, 0, 0};
    double Zoom = 1.0;
    // The work directory (drive path, trailing backslash); the main window's by default.
    QString WorkDirectory;

    // Selection (the rectangle is in paint-box pixels; EndPoint (-1, -1): none held).
    bool Selecting = false;
    bool Dragging = false;
    QPoint Anchor{0, 0};
    QPoint EndPoint{-1, -1};
    bool SelectionShown = false; // the held rectangle is drawn over the image

    // Saving.
    QString ImageTypeText;
    qint64 ImageSize = 0;
    int SaveFilterIndex = 1; // the save dialog's entry last chosen in this window

    qv::db::Cursor FotoTable;
    qv::db::Cursor SlidTable;

    // --- components ---
    QWidget* EditPanel = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TEditPaintBox* Image1 = nullptr;
    QWidget* ToolsPanel = nullptr;
    QToolButton* SelectButn = nullptr;
    QToolButton* SpeedButton1 = nullptr; // Cut
    QToolButton* SpeedButton2 = nullptr; // Copy
    QToolButton* SpeedButton3 = nullptr; // Paste as New Image
    QToolButton* UndoBtn = nullptr;
    QPushButton* CloseButn = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;

    QMenu* File1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* View1 = nullptr;
    QMenu* Colours1 = nullptr;
    QMenu* ImageMenu = nullptr;
    QAction* SaveFile1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* NewImage1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* SelectAllKey = nullptr; // Ctrl+A of the hidden "Select All" item
    QAction* Resize1 = nullptr;
    QAction* Crop1 = nullptr;
    QAction* Normal1 = nullptr;
    QAction* FitWidth1 = nullptr;
    QAction* FitHeight1 = nullptr;
    QAction* FullScreen1 = nullptr;

    // --- interfaces ---
    // The menus that merge into the main window's menu bar.
    QList<qv::ui::GroupedMenu> WindowMenus() const;
    void SetZoomRect(double zoom);
    bool SaveEditedImage(bool Ask);
    bool StoreEditedPicture();
    bool RecreateThumbnail();
    // The paint box's rectangle mapped to image pixels; see MapSelection.
    bool SelectionInImage(AT_RECT& rect) const;

    // --- handlers ---
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void Image1Paint(QPainter& painter);
    void CloseButnClick();
    void Exit1Click();
    void Normal1Click() { SetZoomRect(1.0); }
    void N151Click() { SetZoomRect(0.05); }
    void N2101Click() { SetZoomRect(0.1); }
    void N251Click() { SetZoomRect(0.25); }
    void N501Click() { SetZoomRect(0.5); }
    void N2001Click() { SetZoomRect(2.0); }
    void N4001Click() { SetZoomRect(4.0); }
    void FitWidth1Click() { FitPaintBox(true); }
    void FitHeight1Click() { FitPaintBox(false); }
    void FullScreen1Click();

    void N2Coloursbit1Click();
    void N16Colours1Click();
    void N256Colours8bit2Click();
    void N16Colours4bit1Click();
    void N256Colours8bit1Click();
    void N16MillionColours24bit1Click();
    void Flip1Click();
    void Mirror1Click();
    void N901Click();
    void N1801Click();
    void N2701Click();
    void Resize1Click();
    void SaveFile1Click();
    void SaveAs1Click();

    void EditImageMouseDown(Qt::MouseButton button, int X, int Y);
    void EditImageMouseMove(int X, int Y);
    void EditImageMouseUp(int X, int Y);
    void SelectButnClick();
    void SelectOffClick();
    void SelectAll1Click();
    void Crop1Click();
    void Copy1Click();
    void Cut1Click();
    void NewImage1Click();
    void UndoBtnClick();

    // Load failure: reported already; the window closes (at its first show when not shown).
    void FailLoad();
    // Releases a kit image held by the editor and clears the handle.
    static void ReleaseImage(HIGEAR& image);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend void LoadEditImage(TEditForm*, bool, const QString&, const QString&, int, bool);
    void BuildComponents();
    void BuildMenus();
    void ApplyMode();
    void RefreshDimensions();
    void FitPaintBox(bool toWidth);
    void ColourCommand(bool needed, const std::function<AT_ERRCOUNT()>& call,
                       const QString& failure);
    void OrientationCommand(const std::function<AT_ERRCOUNT()>& call, const QString& failure);
    // Runs Save As; true when the image was written.
    bool RunSaveAs(bool reportUnexpected);
    void ShowProgress(const QString& text);
    void HideProgress();
    // The rectangle Copy and Cut take: the held one, else the whole image.
    AT_RECT ClipboardRect();
    void ShowSelection(bool shown);

    qv::ui::WindowSetup* FSetup = nullptr;
    bool FClosed = false;
    bool FKitLoaded = false;
};

// Loads the image of the album picture into a freshly created editor. A failure is reported
// here and closes the window.
void LoadEditImage(TEditForm* form, bool EditMode, const QString& PictureTablePath,
                   const QString& AlbumID, int PictureNumber, bool FromSubSet);
