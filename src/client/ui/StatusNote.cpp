#include "StatusNote.h"

#include <QString>

namespace arm::client {

namespace {
std::function<void(const QString&)>& shower() {
    static std::function<void(const QString&)> show;
    return show;
}
}  // namespace

void setStatusNoteShower(std::function<void(const QString&)> show) {
    shower() = std::move(show);
}

void noteInStatusBar(const QString& text) {
    if (shower()) shower()(text);
}

}  // namespace arm::client
