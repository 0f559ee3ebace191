// The editor's selection rectangle, crop, clipboard and undo.
#include "main/editform.h"

#include "core/modgear.h"
#include "main/editform_geometry.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messagebox.h"

#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

// The rectangle is drawn over the image by the paint box's paint; showing or hiding it is a
// repaint.
void TEditForm::ShowSelection(bool shown) {
    // The paint box's paint reads SelectionShown. update() only schedules that repaint; it does
    // not paint at once.
    SelectionShown = shown;
    Image1->update();
}

bool TEditForm::SelectionInImage(AT_RECT& rect) const {
    // Anchor and EndPoint are paint-box coordinates. MapSelection relates them to pixels through
    // the paint box's size and the image's size. With no area, rect is left as it was and the
    // result is false.
    const std::optional<ImageArea> area =
        MapSelection(Anchor, EndPoint, Image1->size(), QSize(ImageWidth, ImageHeight));
    if (!area)
        return false;
    rect = {area->left, area->top, area->right, area->bottom};
    return true;
}

void TEditForm::SelectButnClick() {
    Selecting = SelectButn->isChecked();
}

void TEditForm::EditImageMouseDown(Qt::MouseButton button, int X, int Y) {
    // EndPoint.x() below zero means there is no rectangle. Any rectangle already shown is hidden
    // before a new press starts another.
    if (EndPoint.x() >= 0)
        ShowSelection(false);
    if (button == Qt::LeftButton && Selecting) {
        Dragging = true;
        // Both corners start at the press point, so a click with no drag leaves a rectangle of no
        // size.
        Anchor = QPoint(X, Y);
        EndPoint = QPoint(X, Y);
    }
}

void TEditForm::EditImageMouseMove(int X, int Y) {
    if (!Selecting || !Dragging)
        return;
    // During the drag only the lower bound is kept; dragging to (-5, 30) gives (0, 30). The upper
    // bound is applied on release.
    EndPoint = QPoint(std::max(X, 0), std::max(Y, 0));
    ShowSelection(true);
}

void TEditForm::EditImageMouseUp(int X, int Y) {
    if (!Selecting || !Dragging)
        return;
    // The release clamps both axes to the paint box. On an 800x600 box, a release at (900, -3)
    // gives (800, 0).
    EndPoint = QPoint(std::clamp(X, 0, Image1->width()), std::clamp(Y, 0, Image1->height()));
    Dragging = false;
    ShowSelection(true);
}

void TEditForm::SelectOffClick() {
    Selecting = false;
    if (EndPoint.x() >= 0)
        ShowSelection(false);
    // The -1 marks "no rectangle". Mouse down, crop and the clipboard commands all test for it.
    EndPoint = QPoint(-1, -1);
}

void TEditForm::SelectAll1Click() {
    Anchor = QPoint(0, 0);
    // This is the whole paint box, in paint-box coordinates. SelectionInImage maps it onto the
    // whole image.
    EndPoint = QPoint(Image1->width(), Image1->height());
    ShowSelection(true);
}

void TEditForm::Crop1Click() {
    // Cropping works only in selecting mode and with an image loaded.
    if (!Selecting || WorkImage == 0)
        return;
    RefreshDimensions();
    // Without a rectangle, or with one that covers no whole pixel, there is nothing to crop
    // to: an image of no pixels is never made.
    AT_RECT rect{};
    if (EndPoint.x() < 0 || !SelectionInImage(rect) || rect.right <= rect.left ||
        rect.bottom <= rect.top)
        return;
    gear::IG_IP_crop(WorkImage, &rect);
    // The rectangle goes before the repaint, so it is not drawn over the cropped picture.
    EndPoint = QPoint(-1, -1);
    SelectionShown = false;
    SetZoomRect(1.0);
    Altered = true;
}

AT_RECT TEditForm::ClipboardRect() {
    RefreshDimensions();
    AT_RECT rect{};
    if (EndPoint.x() >= 0 && SelectionInImage(rect))
        return rect;
    // Without a rectangle the whole image, whatever the zoom.
    return {0, 0, ImageWidth, ImageHeight};
}

void TEditForm::Copy1Click() {
    if (WorkImage == 0)
        return;
    const AT_RECT rect = ClipboardRect();
    if (gear::IG_clipboard_copy(WorkImage, &rect) != 0)
        qv::ui::showError(QStringLiteral("Did not copy."), true);
}

void TEditForm::Cut1Click() {
    if (WorkImage == 0)
        return;
    const AT_RECT rect = ClipboardRect();
    const AT_RGB white{255, 255, 255};
    if (gear::IG_clipboard_cut(WorkImage, &rect, &white) != 0)
        qv::ui::showError(QStringLiteral("Did not cut."), true);
    // The rectangle is cleared even when the cut failed.
    EndPoint = QPoint(-1, -1);
    SelectionShown = false;
    Altered = true;
    // repaint() paints at once, unlike the update() used by ShowSelection.
    Image1->repaint();
}

void TEditForm::NewImage1Click() {
    AT_BOOL available = 0;
    // A failed query, or an empty clipboard, returns before the current image is released.
    if (gear::IG_clipboard_paste_available(&available) != 0 || !available)
        return;
    ScrollBox1->ensureWidgetVisible(Image1);
    ReleaseImage(WorkImage);
    Image1->setGeometry(0, 0, 1, 1);
    HIGEAR pasted = 0;
    if (gear::IG_clipboard_paste(&pasted) != 0 || pasted == 0) {
        qv::ui::showInformation(QStringLiteral("Image not pasted."));
        return;
    }
    WorkImage = pasted;
    EndPoint = QPoint(-1, -1);
    SelectionShown = false;
    Altered = true;
    SetZoomRect(1.0);
}

void TEditForm::UndoBtnClick() {
    // Leaves selecting mode and clears the rectangle, and unchecks the button so Selecting and the
    // button agree.
    SelectOffClick();
    SelectButn->setChecked(false);
    qv::ui::HourglassCursor hourglass;
    ReleaseImage(WorkImage);
    HIGEAR copy = 0;
    // The work image becomes a duplicate of UndoImage, so UndoImage stays in place for a later
    // undo. Without it, or when duplication fails, FailLoad runs after the message.
    if (UndoImage == 0 || gear::IG_image_duplicate(UndoImage, &copy) != 0 || copy == 0) {
        qv::ui::showError(QStringLiteral("Cannot undo changes."), true);
        FailLoad();
        return;
    }
    WorkImage = copy;
    SetZoomRect(1.0);
    // The work image now equals the undo image, so it counts as unaltered.
    Altered = false;
}
