#include "TAboutBox.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

#include "core/file_version.h"
#include "ui/DialogParts.h"

namespace arm::client {

TAboutBox::TAboutBox(const QString& region, const QString& place, QWidget* parent)
    : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("О программе");
    setFixedSize(587, 304);
    setStyleSheet("QDialog, QLabel { font-family: 'MS Sans Serif'; font-size: 16px; }");
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setPixmap(windowIcon().pixmap(89, 89));
    ProgramIcon->setFixedSize(89, 89);
    ProgramIcon->setScaledContents(true);
    const ProgramVersion v = programVersion();
    Version = new QLabel(QString("Версия %1.%2").arg(v.major).arg(v.minor), panel);
    Version->setObjectName("Version");
    const QString title = "color: blue; font-weight: bold; font-family: Tahoma; font-size: 13px;";
    Label1 = new QLabel("Рабочее место участника (школьника)", panel);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(title);
    Label2 =
        new QLabel("Экспертная оценка результатов образовательных мероприятий " + region, panel);
    Label2->setObjectName("Label2");
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setStyleSheet(title);
    Comments = new QLabel(place + ", 2023", panel);
    Comments->setObjectName("Comments");
    auto* grid = new QGridLayout(panel);
    grid->addWidget(ProgramIcon, 0, 0, 2, 1);
    grid->addWidget(Label1, 0, 1);
    grid->addWidget(Label2, 1, 1);
    grid->addWidget(Version, 2, 0);
    grid->addWidget(Comments, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    OKButton = closingButton(this, "OKButton", "Закрыть", "Закрыть окно \"O программе\"", true);
    OKButton->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttonPanel({OKButton}));
}

}  // namespace arm::client
