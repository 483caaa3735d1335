#pragma once
// A progress bar that follows a transfer: its maximum the total announced, its position the
// bytes moved so far. The caller returns it to 0 when the transfer ends, however it ends.
#include <QProgressBar>

#include <algorithm>
#include <climits>

#include "data/HttpTransfer.h"

namespace arm::client {

inline HttpTransfer::Progress progressOf(QProgressBar* bar) {
    return [bar](qint64 done, qint64 total) {
        if (total > 0 && bar->maximum() != total)
            bar->setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
        bar->setValue(static_cast<int>(std::min<qint64>(done, bar->maximum())));
    };
}

}  // namespace arm::client
