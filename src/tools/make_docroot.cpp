// Builds the demo document root: the PDF documents, the diploma templates, question pictures
// and the pupils' works. The large pictures are drawn here rather than kept in the repository.
//
//   arm-make-docroot SOURCE_DOCROOT TARGET_DOCROOT
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>

#include <cmath>
#include <cstdio>

namespace {

// The root that the write functions put before their relative paths; main sets it before the first
// of them runs.
QString target;

// Takes the path of a file, not of a folder: absolutePath() drops the last part, so
// "out/help4v3/a.pdf" creates "out/help4v3". A folder that already exists is no error.
void ensureDir(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
}

// A short one- or two-page PDF with a title and paragraphs of text.
void writePdf(const QString& relative, const QString& title, const QStringList& paragraphs) {
    const QString path = target + "/" + relative;
    ensureDir(path);
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(150);
    pdf.setTitle(title);
    // Title and paragraphs are escaped because setHtml would read a "<" or "&" in them as markup.
    QString html = "<h2 align='center'>" + title.toHtmlEscaped() + "</h2>";
    for (const QString& p : paragraphs) html += "<p>" + p.toHtmlEscaped() + "</p>";
    QTextDocument doc;
    doc.setDefaultFont(QFont("Liberation Serif", 12));
    doc.setHtml(html);
    // width() and height() are in the writer's pixels and follow from its page size and
    // resolution, so both must be set before this line.
    doc.setPageSize(QSizeF(pdf.width(), pdf.height()));
    // Declared after pdf and therefore destroyed before it: the painter's destructor finishes the
    // drawing while the writer still exists.
    QPainter painter(&pdf);
    doc.drawContents(&painter);
}

// A diploma template: white paper, an ornamental frame and a heading band, white wherever
// the layouts write their texts.
void writeTemplate(const QString& relative, int width, int height, const QColor& accent,
                   const QString& heading) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int margin = width / 80;  // the frame stays clear of the lowest line, the place
    for (int i = 0; i < 3; ++i) {
        QPen pen(accent.darker(100 + 30 * i), width / (180 + 60 * i));
        p.setPen(pen);
        const int inset = margin + i * width / 90;
        p.drawRect(inset, inset, width - 2 * inset, height - 2 * inset);
    }
    // Corner ornaments: whole stars inside the frame's corners (cut by the page's edge they
    // would look like a picture's selection handles).
    p.setPen(Qt::NoPen);
    p.setBrush(accent.lighter(130));
    const int r = width / 30;
    const int o = margin + 3 * width / 90 + r;
    for (QPoint c : {QPoint(o, o), QPoint(width - o, o), QPoint(o, height - o),
                     QPoint(width - o, height - o)}) {
        QPainterPath star;
        for (int k = 0; k < 10; ++k) {
            const double a = k * 3.14159265 / 5;
            const double rr = (k % 2) ? r * 0.45 : r;
            const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
            k == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
    }
    if (!heading.isEmpty()) {
        QFont font("Liberation Serif");
        font.setPixelSize(height / 45);
        font.setItalic(true);
        p.setFont(font);
        p.setPen(accent.darker(150));
        p.drawText(QRect(0, height / 14, width, height / 20), Qt::AlignCenter, heading);
    }
    p.end();
    const QString path = target + "/" + relative;
    ensureDir(path);
    image.save(path, "JPG", 85);
}

// A question picture drawn as a simple figure.
void writeFigure(const QString& relative, bool triangle) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 160), 4));
    if (triangle) {
        p.setBrush(QColor(200, 220, 255));
        p.drawPolygon(QPolygon({QPoint(160, 20), QPoint(290, 180), QPoint(30, 180)}));
    } else {
        p.setBrush(QColor(230, 230, 240));
        p.drawPolygon(QPolygon({QPoint(120, 30), QPoint(200, 170), QPoint(40, 170)}));
        const QColor colours[] = {Qt::red,  QColor(255, 140, 0), Qt::yellow,         Qt::green,
                                  Qt::blue, QColor(75, 0, 130),  QColor(148, 0, 211)};
        // The rays start at one point just right of the prism's edge, which is at x=160 for y=100,
        // and fan out to x=310, from y=60 for red down to y=144 for violet.
        for (int i = 0; i < 7; ++i) {
            p.setPen(QPen(colours[i], 5));
            p.drawLine(165, 100, 310, 60 + i * 14);
        }
    }
    p.end();
    const QString path = target + "/" + relative;
    ensureDir(path);
    image.save(path, "PNG");
}

// Merges one folder into another: files of the same name are replaced and files found only in the
// target stay. Hidden files are left out, as the filter does not ask for them. The first failure
// ends the whole copy and leaves what was copied so far.
bool copyTree(const QString& from, const QString& to) {
    QDir source(from);
    for (const QFileInfo& info :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dest = to + "/" + info.fileName();
        if (info.isDir()) {
            // Made before the recursion, because QFile::copy does not create folders; empty
            // folders are carried over this way too.
            QDir().mkpath(dest);
            if (!copyTree(info.filePath(), dest)) return false;
        } else {
            // QFile::copy refuses to overwrite, so a second run into the same target would fail
            // without this. The result is ignored because the file may not exist yet.
            QFile::remove(dest);
            if (!QFile::copy(info.filePath(), dest)) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: arm-make-docroot SOURCE_DOCROOT TARGET_DOCROOT\n");
        return 2;
    }
    target = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(target);
    if (!copyTree(QString::fromLocal8Bit(argv[1]), target)) {
        std::fprintf(stderr, "cannot copy the static documents\n");
        return 1;
    }

    writePdf("help4v3/testUser.pdf", "Инструкция по прохождению тестирования",
             {"Тестирование проходится один раз. Выберите тест в окне «Выбор теста» и нажмите "
              "«Начать тестирование».",
              "Каждый вопрос показывается в отдельном окне. Ответ сохраняется кнопкой «Сохранить».",
              "Если прервать тестирование, на оставшиеся вопросы будут записаны нулевые баллы."});
    writePdf(
        "help4v3/help4v3.pdf", "Инструкция пользователю АРМ участника",
        {"АРМ участника позволяет зарегистрироваться, подать заявки на олимпиады, пройти "
         "тестирование, просмотреть результаты и подать апелляцию.",
         "Для входа используйте адрес электронной почты и пароль, указанные при регистрации."});
    writePdf("protection.pdf", "Положение об обработке и защите персональных данных",
             {"Персональные данные участников обрабатываются в целях проведения олимпиад.",
              "Оператор принимает меры для защиты персональных данных от неправомерного доступа."});
    writePdf("young.pdf", "Согласие на обработку персональных данных несовершеннолетнего",
             {"Я, ____________________, являясь законным представителем несовершеннолетнего, даю "
              "согласие на обработку его персональных данных."});
    writePdf("old.pdf", "Согласие на обработку персональных данных совершеннолетнего",
             {"Я, ____________________, даю согласие на обработку моих персональных данных."});
    writePdf("appealorder.pdf", "Порядок проведения апелляции",
             {"Апелляция подаётся в течение одного дня после опубликования результатов.",
              "Апелляция по каждому мероприятию может быть подана только один раз."});
    writePdf("appealform.pdf", "Заявление на апелляцию",
             {"Председателю апелляционной комиссии", "Прошу пересмотреть результаты моей работы.",
              "Дата ____________   Подпись ____________"});
    for (const char* name : {"MAT_30_7_1204_1.PDF", "MAX_35_7_1204_1.PDF", "MAT_30_6_1204_1.PDF",
                             "EUL_49_6_1204_1.PDF"})
        writePdf(QString("untestedwork/") + name, "Конкурсная работа (оригинал)",
                 {QString("Файл: ") + name, "Задача 1. Решение: ...", "Задача 2. Решение: ..."});
    for (const char* name : {"MAT_30_7_1204_checked.PDF", "MAX_35_7_1204_checked.PDF"})
        writePdf(QString("testedwork/") + name, "Проверенная конкурсная работа",
                 {QString("Файл: ") + name, "Задача 1: 10 баллов.", "Задача 2: 8,25 балла."});

    // Template sizes follow the layouts' coordinates: A4 at 600, 300 and 150 dpi.
    writeTemplate("Images/2024vo.jpg", 4961, 7016, QColor(40, 90, 160), "");
    writeTemplate("Images/maxwell.jpg", 2480, 3508, QColor(150, 40, 40),
                  "Олимпиада по физике имени Дж. К. Максвелла");
    writeTemplate("Images/ailer.jpg", 2480, 3508, QColor(30, 120, 60),
                  "Олимпиада по математике имени Леонарда Эйлера");
    for (int event : {42, 51}) {
        writeTemplate(QString("Images/c%1.jpg").arg(event), 1240, 1754, QColor(200, 130, 0),
                      "СЕРТИФИКАТ УЧАСТНИКА");
        writeTemplate(QString("Images/d%1.jpg").arg(event), 1240, 1754, QColor(180, 20, 60),
                      "ДИПЛОМ ПОБЕДИТЕЛЯ");
        writeTemplate(QString("Images/p%1.jpg").arg(event), 1240, 1754, QColor(60, 60, 180),
                      "ДИПЛОМ ПРИЗЁРА");
    }
    writeFigure("images/questions/figure1.png", true);
    writeFigure("images/questions/prism.png", false);
    return 0;
}
