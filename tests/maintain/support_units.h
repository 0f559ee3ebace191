#pragma once
// Commands of the maintenance dialogs under fault injection: a store failure at each step of a
// command in turn must show one message and leave the catalogue as it was.
#include "platform/ui/scriptedui.h"

#include <QStringList>
#include <functional>
#include <string>

namespace unitstest {

// Runs the command (which drives its dialog and answers its questions through ui) with a
// failure at step 1, 2, ... until a run meets none. After each failed run: the catalogue is
// as before, and one box other than a question was shown, one of ownTexts or the store's own
// "Disk full." Then the whole run showed only questions and changed the catalogue. Returns the
// steps of the whole run.
int ExpectEachFailureChangesNothing(const char* what, qv::ui::ScriptedUi& ui,
                                    const std::function<QStringList()>& catalogue,
                                    const std::function<void()>& command,
                                    const QStringList& ownTexts);

// A test name made of a case's description.
std::string CaseName(const char* what);

} // namespace unitstest
