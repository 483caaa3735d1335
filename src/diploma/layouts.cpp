#include "layouts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <cmath>

namespace arm::diploma {
namespace {

// These values carry no alpha; QColor built from a QRgb ignores that part and makes the colour
// fully opaque.
constexpr QRgb teal = 0x029E9D;
constexpr QRgb violet = 0x3C3187;
constexpr QRgb skyBlue = 0x0097CD;
constexpr QRgb nearBlack = 0x151616;
constexpr QRgb grey = 0x808080;
constexpr QRgb navy = 0x000080;
constexpr QRgb black = 0x000000;

constexpr Face tahoma = Face::Tahoma;
constexpr Face times = Face::TimesNewRoman;
constexpr bool bold = true, regular = false;
constexpr bool opaque = true, clear = false;

Placement centred(int y) {
    return {Placement::Centred, y};
}
// The initialiser follows Placement's field order, where y stands before x, so the arguments are
// swapped here.
Placement at(int x, int y) {
    return {Placement::At, y, x};
}
// The margin is stored in x, and boxRect applies it on both sides.
Placement box(int margin, int y, int height) {
    return {Placement::Box, y, margin, height};
}
// x stays 0 because boxRect works out the left edge of this kind from the picture's width alone.
Placement middle(int y, int height) {
    return {Placement::Middle, y, 0, height};
}

// Coordinates are pixels of the template, while sizes are points that pixelHeight converts: 128
// points become 171 pixels. A template of another size needs its own table.
const std::vector<Step> general = {
    {Item::TitleDoc, tahoma, 128, teal, regular, opaque, centred(2100)},
    {Item::Who, tahoma, 100, violet, regular, opaque, centred(2400)},
    {Item::EventName, tahoma, 100, black, regular, clear, centred(3185)},
    {Item::Class, tahoma, 100, black, regular, clear, centred(3340)},
    {Item::Surname, times, 100, violet, bold, clear, centred(3710)},
    {Item::Namepatr, times, 100, violet, bold, clear, centred(3890)},
    {Item::Fullname, times, 100, black, regular, clear, box(730, 4100, 1000)},
    {Item::Number, times, 78, black, regular, clear, at(1920, 4940)},
    {Item::Place, times, 100, teal, regular, clear, centred(6666)},
};

// The two olympiads with templates of their own draw the same items at their own heights.
std::vector<Step> namedOlympiad(int title, int who, int cls, int surname, int namepatr,
                                int fullname, int number) {
    // Only the heights passed in differ. The place line at 3260, the number's x of 884 and the
    // school box's margin and height are shared, so changing one of them moves both layouts.
    return {
        {Item::TitleDoc, tahoma, 78, skyBlue, regular, opaque, centred(title)},
        {Item::Who, tahoma, 56, skyBlue, regular, opaque, centred(who)},
        {Item::Class, tahoma, 36, nearBlack, regular, opaque, centred(cls)},
        {Item::Surname, times, 56, black, bold, clear, centred(surname)},
        {Item::Namepatr, times, 56, black, bold, clear, centred(namepatr)},
        {Item::Fullname, times, 48, nearBlack, regular, clear, box(320, fullname, 500)},
        {Item::Number, times, 28, skyBlue, regular, clear, at(884, number)},
        {Item::Place, times, 38, black, regular, clear, centred(3260)},
    };
}

// The arguments are heights in parameter order, from title down to number; all are plain ints, so
// a swapped pair would still compile.
const std::vector<Step> maxwell = namedOlympiad(1130, 1290, 1562, 1750, 1850, 1950, 2252);
const std::vector<Step> euler = namedOlympiad(1200, 1400, 1710, 1900, 2000, 2120, 2390);

// The primary-school templates carry the title and the standing themselves; their own place
// and year are covered by a white patch before the current place line is written over it.
const std::vector<Step> primarySchool = {
    {Item::Class, tahoma, 20, black, regular, clear, centred(980)},
    {Item::Surname, times, 30, black, bold, clear, centred(1060)},
    {Item::Namepatr, times, 30, black, bold, clear, centred(1100)},
    {Item::Fullname, times, 20, grey, regular, clear, box(200, 1150, 100)},
    {Item::Number, times, 15, black, regular, clear, at(685, 1248)},
    {Item::WhitePatch, times, 15, black, regular, clear, middle(1622, 28)},
    {Item::Place, times, 16, navy, regular, opaque, middle(1622, 28)},
};

const QString& textOf(Item item, const Texts& texts) {
    static const QString none;
    switch (item) {
        case Item::TitleDoc:
            return texts.titleDoc;
        case Item::Who:
            return texts.who;
        case Item::EventName:
            return texts.eventName;
        case Item::Class:
            return texts.className;
        case Item::Surname:
            return texts.surname;
        case Item::Namepatr:
            return texts.namepatr;
        case Item::Fullname:
            return texts.fullname;
        case Item::Number:
            return texts.number;
        case Item::Place:
            return texts.place;
        case Item::WhitePatch:
            return none;
    }
    return none;
}

// A line's cell: its top-left corner, the text's width and the font's cell height.
void drawLine(QPainter& painter, const Step& step, const QString& text, QPoint topLeft) {
    // An empty text also leaves no white cell, even for an opaque step.
    if (text.isEmpty()) return;
    // Measured with the painter's current font, so the step's font must already be set.
    const QFontMetrics metrics = painter.fontMetrics();
    if (step.opaque)
        painter.fillRect(QRect(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height())),
                         Qt::white);
    // drawText takes the baseline, not the top, hence the added ascent.
    painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

// Breaks at blanks so that each line fits the width; a word wider than the box stays whole.
QStringList wrap(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    // Runs of blanks count as one, and a text of blanks only gives no lines.
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        // The test for an empty line keeps an overlong first word from putting an empty line
        // before itself.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

// Lines centred in the box from its top down, cut at its edges.
void drawBox(QPainter& painter, const Step& step, const QString& text, const QRect& area) {
    const QFontMetrics metrics = painter.fontMetrics();
    // Saved so that the clip ends with this box; without the restore, later steps would be cut to
    // it as well.
    painter.save();
    painter.setClipRect(area);
    int top = area.top();
    for (const QString& line : wrap(text, metrics, area.width())) {
        // bottom() is the last row inside the box: top 4100 and height 1000 give 5099. A line that
        // starts inside but runs past it is drawn and clipped.
        if (top > area.bottom()) break;
        // For a line wider than the box the offset is negative, so it overhangs both sides about
        // equally and the clip trims it.
        const int left = area.left() + (area.width() - metrics.horizontalAdvance(line)) / 2;
        drawLine(painter, step, line, QPoint(left, top));
        top += metrics.height();
    }
    painter.restore();
}

}  // namespace

const std::vector<Step>& steps(Layout layout) {
    switch (layout) {
        case Layout::General:
            return general;
        case Layout::Max:
            return maxwell;
        case Layout::Ail:
            return euler;
        case Layout::Olympic:
            return primarySchool;
    }
    return general;
}

int pixelHeight(int points) {
    // 15 points give exactly 20 pixels; 20 points give 26.67, rounded to 27.
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

int centredLeft(int pictureWidth, int textWidth) {
    // Each half is rounded separately, so the result can be one pixel to the right of halving the
    // difference: 1000 and 301 give 500 - 150 = 350, not 349. A text wider than the picture gets a
    // negative left edge.
    return pictureWidth / 2 - textWidth / 2;  // both never negative: division rounds down
}

QRect boxRect(const Placement& place, int pictureWidth) {
    // On a picture 1000 pixels wide this box covers x from 400 to 601.
    if (place.kind == Placement::Middle)
        return QRect(pictureWidth / 2 - 100, place.y, 202, place.height);
    // The margin comes off twice: a width of 2000 with a margin of 320 leaves 1360.
    return QRect(place.x, place.y, pictureWidth - 2 * place.x, place.height);
}

QFont fontOf(const Step& step) {
    QFont font(step.face == Face::Tahoma ? "Tahoma" : "Times New Roman");
    // A pixel size keeps the text at the same height whatever resolution the picture declares; a
    // point size would scale with it.
    font.setPixelSize(pixelHeight(step.points));
    font.setBold(step.bold);
    return font;
}

void draw(QImage& picture, Layout layout, const Texts& texts) {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int width = picture.width();
    for (const Step& step : steps(layout)) {
        if (step.item == Item::WhitePatch) {
            painter.fillRect(boxRect(step.place, width), Qt::white);
            continue;
        }
        const QString& text = textOf(step.item, texts);
        painter.setFont(fontOf(step));
        painter.setPen(QColor(step.colour));
        switch (step.place.kind) {
            case Placement::Centred:
                drawLine(painter, step, text,
                         QPoint(centredLeft(width, painter.fontMetrics().horizontalAdvance(text)),
                                step.place.y));
                break;
            case Placement::At:
                drawLine(painter, step, text, QPoint(step.place.x, step.place.y));
                break;
            case Placement::Box:
            case Placement::Middle:
                drawBox(painter, step, text, boxRect(step.place, width));
                break;
        }
    }
}

}  // namespace arm::diploma
