#pragma once
// Every modal dialog of the workstation runs through execModal, so that an event which ends the
// pupil's work (the session ended on the server) can close them all and act only once their
// event loops have returned: no window is deleted while a dialog's loop still runs inside it.
#include <QDialog>

#include <functional>

namespace arm::client {

// dialog.exec(), known while it runs.
int execModal(QDialog& dialog);

// Rejects every dialog running in execModal, the innermost first, and runs `then` from the
// main event loop once all of them have returned; with none running, runs it at once. A later
// call replaces a `then` still waiting; cancelAfterModalDialogs() drops it.
void afterModalDialogs(std::function<void()> then);
void cancelAfterModalDialogs();

}  // namespace arm::client
