#pragma once
#include <QDialog>

namespace arm::client {

class TFormCodeCheck : public QDialog {
    Q_OBJECT
public:
    explicit TFormCodeCheck(QWidget* parent = nullptr);
};

extern TFormCodeCheck* FormCodeCheck;

}  // namespace arm::client
