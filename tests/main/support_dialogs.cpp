#include "support_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv::test {

void clickButton(QDialog* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
    dialog->reject();
}

DialogAnswers::DialogAnswers(std::map<QString, Answer> answers) : answers_(std::move(answers)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || answered_.contains(dialog))
            return;
        answered_.append(dialog);
        seen << dialog->windowTitle();
        QPointer<QDialog> target(dialog);
        QTimer::singleShot(0, dialog, [this, target] {
            if (!target)
                return;
            const auto answer = answers_.find(target->windowTitle());
            if (answer == answers_.end())
                target->reject();
            else
                answer->second(target);
        });
    });
    poll_.start(10);
}

} // namespace qv::test
