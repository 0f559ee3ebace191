#pragma once
// Runs a dialog's handler so that a database error it does not handle itself is reported in an
// error box with the store's text and the dialog stays open, the normal cursor back.
#include "platform/db/dberror.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messagebox.h"

#include <exception>

template <typename Handler> void RunHandler(Handler handler) {
    try {
        handler();
    } catch (const qv::db::DbError& e) {
        qv::ui::setNormalCursor();
        qv::ui::showError(e.text());
    } catch (const std::exception& e) {
        qv::ui::setNormalCursor();
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
}

// Connects a button's click (or any signal without arguments) to a handler run that way.
template <typename Sender, typename Signal, typename Form>
void ConnectHandler(Sender* sender, Signal signal, Form* form, void (Form::*handler)()) {
    QObject::connect(sender, signal, form,
                     [form, handler] { RunHandler([&] { (form->*handler)(); }); });
}
