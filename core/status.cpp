/*
 * Builds the fixed-size progress box, a centred bold label over a Cancel button, and keeps the one
 * CancelPressed flag that every box shares and that looping code polls.
 */
#include "core/status.h"

#include <QLabel>
#include <QPushButton>

bool CancelPressed = false;

TStatusForm::TStatusForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("StatusForm"));
    setFixedSize(331, 97);

    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setGeometry(7, 21, 319, 42);
    InfoLabel->setAlignment(Qt::AlignCenter);
    InfoLabel->setWordWrap(true);
    QFont font = InfoLabel->font();
    font.setPixelSize(13);
    font.setBold(true);
    InfoLabel->setFont(font);

    CancelButn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButn->setObjectName(QStringLiteral("CancelButn"));
    CancelButn->setGeometry(128, 67, 75, 25);
    connect(CancelButn, &QPushButton::clicked, this, &TStatusForm::CancelButnClick);

    // Clears a Cancel left over from an earlier box, so a new loop does not stop at once.
    FormCreate();
}

void TStatusForm::FormCreate() {
    CancelPressed = false;
}

void TStatusForm::CancelButnClick() {
    // Only sets the flag; the box stays open until its loop sees the flag and closes it.
    CancelPressed = true;
}
