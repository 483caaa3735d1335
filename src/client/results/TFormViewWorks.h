#pragma once
// The pupil's original and checked works, opened in the desktop's browser through a signed,
// short-lived link that the data service gives their owner; and the experts' conclusions.
#include "WorkListWindow.h"

namespace arm::client {

class TFormViewOriginal : public WorkListWindow {
    Q_OBJECT
  public:
    explicit TFormViewOriginal(QWidget* parent = nullptr);
    ~TFormViewOriginal() override;
    void BitBtn2Click() override;
};

class TFormViewTested : public WorkListWindow {
    Q_OBJECT
  public:
    explicit TFormViewTested(QWidget* parent = nullptr);
    ~TFormViewTested() override;
    void BitBtn2Click() override;
};

class TFormViewConclusion : public WorkListWindow {
    Q_OBJECT
  public:
    explicit TFormViewConclusion(QWidget* parent = nullptr);
    ~TFormViewConclusion() override;  // also closes Conclusion
    void BitBtn2Click() override;
};

extern TFormViewOriginal* FormViewOriginal;
extern TFormViewTested* FormViewTested;
extern TFormViewConclusion* FormViewConclusion;

// Opens a work of the document server in the desktop's browser: the data service signs the
// path for its owner, the browser gets the document server's address with that link.
void openWork(const QString& path);

}  // namespace arm::client
