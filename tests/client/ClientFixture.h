#pragma once
// The workstation's windows, created in their start-up order against an in-process arm-server
// over a fresh database, in a working directory of their own. Message boxes, file dialogs and
// the desktop shell record instead of showing.
#include <QColor>
#include <QDialog>
#include <QTableView>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "data/ClientSettings.h"
#include "test_server.h"
#include "ui/MessageBox.h"

namespace arm::test {

class ClientFixture {
  public:
    // adjust may change the client's settings before the windows are made. The first-entry
    // notice and the announcement are switched off unless a test switches them on.
    explicit ClientFixture(const std::function<void(client::ClientSettings&)>& adjust = {},
                           const std::function<void(server::Settings&)>& adjustServer = {});
    ~ClientFixture();

    TestServer server;
    QTemporaryDir workDir;
    client::ClientSettings settings;

    // Shows the main window (its first showing applies the rights).
    void showMainWindow();
    // The login flow through the real login dialog.
    void login(const QString& login, const QString& password);
    QList<client::ShownMessage> messages() { return client::MessageBox::takeShown(); }
    // The first value of a query on the test database as text ("NULL" for SQL NULL).
    std::string scalar(const std::string& sql);
};

// Opens the public list of areas through the data module: the refusal's words, "" when the
// rows came.
QString openAreas();

// The colour a grid has painted near the left edge of a cell, as the pupil sees it.
QColor paintedColour(QTableView* grid, int row, int column);

// Runs `act` on the next modal dialog as soon as it is shown (for exec() calls); with `wanted`,
// on the next one it accepts.
void onNextDialog(const std::function<void(QDialog*)>& act,
                  const std::function<bool(QDialog*)>& wanted = {});

}  // namespace arm::test
