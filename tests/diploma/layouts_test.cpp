// The layouts drawn on plain templates, read back pixel by pixel.
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

#include "diploma/layouts.h"

using namespace arm::diploma;

namespace {

constexpr QRgb paper = 0xFF80C080;  // a green template shows where white was painted
const QString kNumber = "35-1204-2024";

QImage blank(int width, int height, QRgb colour = 0xFFFFFFFF) {
    QImage picture(width, height, QImage::Format_BGR888);
    picture.fill(QColor::fromRgb(colour));
    return picture;
}

QRgb at(const QImage& picture, int x, int y) {
    return picture.pixel(x, y) | 0xFF000000;
}

// The bounding box of whatever differs from the background.
QRect ink(const QImage& picture, QRgb background) {
    QImage plain(picture.width(), 1, picture.format());
    plain.fill(QColor::fromRgb(background));
    const auto rowBytes = std::size_t(picture.width()) * 3;
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
        if (std::memcmp(picture.constScanLine(y), plain.constScanLine(0), rowBytes) == 0) continue;
        for (int x = 0; x < picture.width(); ++x)
            if (at(picture, x, y) != (background | 0xFF000000)) box |= QRect(x, y, 1, 1);
    }
    return box;
}

// Large letters have solid strokes of exactly the step's colour.
bool hasColour(const QImage& picture, const QRect& area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (at(picture, x, y) == (colour | 0xFF000000)) return true;
    return false;
}

// Only one item's text is set: what is drawn belongs to it.
Texts only(Item item, const QString& text) {
    Texts t;
    switch (item) {
        case Item::TitleDoc:
            t.titleDoc = text;
            break;
        case Item::Who:
            t.who = text;
            break;
        case Item::EventName:
            t.eventName = text;
            break;
        case Item::Class:
            t.className = text;
            break;
        case Item::Surname:
            t.surname = text;
            break;
        case Item::Namepatr:
            t.namepatr = text;
            break;
        case Item::Fullname:
            t.fullname = text;
            break;
        case Item::Number:
            t.number = text;
            break;
        case Item::Place:
            t.place = text;
            break;
        case Item::WhitePatch:
            break;
    }
    return t;
}

const Step& stepOf(Layout layout, Item item) {
    for (const Step& s : steps(layout))
        if (s.item == item) return s;
    throw std::logic_error("no such step");
}

}  // namespace

TEST(DiplomaLayouts, PointSizesBecomeCharacterHeightsAt96Dpi) {
    const std::pair<int, int> cases[] = {{100, 133}, {128, 171}, {78, 104}, {56, 75},
                                         {48, 64},   {38, 51},   {36, 48},  {30, 40},
                                         {28, 37},   {20, 27},   {16, 21},  {15, 20}};
    for (auto [points, pixels] : cases) EXPECT_EQ(pixelHeight(points), pixels) << points;
}

// Each text lands where the layout's table puts it: its ink starts inside its cell.
TEST(DiplomaLayouts, TextsLandAtTheirPlaces) {
    struct Case {
        Layout layout;
        Item item;
        int y;
        int x;  // -1: centred on the picture
    };
    const Case cases[] = {
        {Layout::General, Item::TitleDoc, 2100, -1},  {Layout::General, Item::Who, 2400, -1},
        {Layout::General, Item::EventName, 3185, -1}, {Layout::General, Item::Class, 3340, -1},
        {Layout::General, Item::Surname, 3710, -1},   {Layout::General, Item::Namepatr, 3890, -1},
        {Layout::General, Item::Fullname, 4100, -1},  {Layout::General, Item::Number, 4940, 1920},
        {Layout::General, Item::Place, 6666, -1},     {Layout::Max, Item::TitleDoc, 1130, -1},
        {Layout::Max, Item::Who, 1290, -1},           {Layout::Max, Item::Class, 1562, -1},
        {Layout::Max, Item::Surname, 1750, -1},       {Layout::Max, Item::Namepatr, 1850, -1},
        {Layout::Max, Item::Fullname, 1950, -1},      {Layout::Max, Item::Number, 2252, 884},
        {Layout::Max, Item::Place, 3260, -1},         {Layout::Ail, Item::TitleDoc, 1200, -1},
        {Layout::Ail, Item::Who, 1400, -1},           {Layout::Ail, Item::Class, 1710, -1},
        {Layout::Ail, Item::Surname, 1900, -1},       {Layout::Ail, Item::Namepatr, 2000, -1},
        {Layout::Ail, Item::Fullname, 2120, -1},      {Layout::Ail, Item::Number, 2390, 884},
        {Layout::Ail, Item::Place, 3260, -1},         {Layout::Olympic, Item::Class, 980, -1},
        {Layout::Olympic, Item::Surname, 1060, -1},   {Layout::Olympic, Item::Namepatr, 1100, -1},
        {Layout::Olympic, Item::Fullname, 1150, -1},  {Layout::Olympic, Item::Number, 1248, 685},
        {Layout::Olympic, Item::Place, 1622, -1},
    };
    const QSize sizes[] = {{4961, 7016}, {2480, 3508}, {2480, 3508}, {1240, 1754}};
    for (const Case& c : cases) {
        const QSize size = sizes[int(c.layout)];
        QImage picture = blank(size.width(), size.height());
        const QString text = c.item == Item::Number ? kNumber : "Мир";
        draw(picture, c.layout, only(c.item, text));
        // The primary-school layout always paints its white patch; on white it leaves no mark.
        const QRect drawn = ink(picture, 0xFFFFFFFF);
        const Step& step = stepOf(c.layout, c.item);
        const QFontMetrics metrics(fontOf(step));
        SCOPED_TRACE(
            QString("layout %1 item %2").arg(int(c.layout)).arg(int(c.item)).toStdString());
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_GE(drawn.top(), c.y);
        // Within the line, give or take the pixel of smoothing Windows' renderer adds below it.
        EXPECT_LE(drawn.bottom(), c.y + metrics.height());
        if (c.x >= 0) {
            EXPECT_GE(drawn.left(), c.x);
            EXPECT_LT(drawn.left(), c.x + metrics.height() / 4);
        } else {
            // Centred: as much room left of the ink as right of it, give or take the bearings.
            EXPECT_NEAR(drawn.left(), size.width() - 1 - drawn.right(), metrics.height() / 4);
        }
        EXPECT_TRUE(hasColour(picture, drawn, step.colour));
    }
}

// The faces switch from Tahoma to Times New Roman (or its metric twin) at the tables' step.
TEST(DiplomaLayouts, FacesSwitchToTimesPartWay) {
    const std::pair<Layout, int> firstTimesStep[] = {
        {Layout::General, 4}, {Layout::Max, 3}, {Layout::Ail, 3}, {Layout::Olympic, 1}};
    for (auto [layout, first] : firstTimesStep) {
        const auto& table = steps(layout);
        for (int i = 0; i < int(table.size()); ++i) {
            if (table[i].item == Item::WhitePatch) continue;
            const QString family = QFontInfo(fontOf(table[i])).family();
            if (i < first) {
                EXPECT_EQ(family, "Tahoma") << int(layout) << " step " << i + 1;
            } else {
                EXPECT_TRUE(family == "Times New Roman" || family == "Liberation Serif")
                    << int(layout) << " step " << i + 1 << ": " << family.toStdString();
            }
        }
    }
}

// Opaque steps fill their whole text cell with white, clear ones leave the template showing;
// the cell is centred with integer halves of the picture's (odd) width and the text's width.
TEST(DiplomaLayouts, OpaqueCellsAreWhiteAndCentredOnTheWidth) {
    QImage picture = blank(4961, 7016, paper);
    Texts texts;
    texts.titleDoc = "ДИПЛОМ";   // opaque
    texts.eventName = "Физика";  // clear
    draw(picture, Layout::General, texts);
    const QFontMetrics title(fontOf(steps(Layout::General)[0]));
    const int w = title.horizontalAdvance(texts.titleDoc);
    const int left = 4961 / 2 - w / 2;
    EXPECT_EQ(left, centredLeft(4961, w));
    // The cell's top row holds no ink: it shows the fill alone, exactly from left to left + w.
    EXPECT_EQ(at(picture, left - 1, 2100), paper);
    EXPECT_EQ(at(picture, left, 2100), 0xFFFFFFFF);
    EXPECT_EQ(at(picture, left + w - 1, 2100), 0xFFFFFFFF);
    EXPECT_EQ(at(picture, left + w, 2100), paper);
    EXPECT_EQ(at(picture, left, 2100 + title.height() - 1), 0xFFFFFFFF);
    EXPECT_EQ(at(picture, left, 2100 + title.height()), paper);
    // The clear step leaves the green between its letters.
    const QFontMetrics event(fontOf(steps(Layout::General)[2]));
    const int eventLeft = centredLeft(4961, event.horizontalAdvance(texts.eventName));
    EXPECT_EQ(at(picture, eventLeft, 3185), paper);
    // An empty standing draws and fills nothing.
    EXPECT_EQ(ink(picture.copy(0, 2400, 4961, 140), paper), QRect());
}

// A school name too long for the box wraps onto centred lines one cell apart, and what would
// pass the box's bottom is cut off there.
TEST(DiplomaLayouts, LongSchoolNameWrapsAndIsCutAtTheBoxBottom) {
    QImage picture = blank(1240, 1754);
    QString name;
    for (int i = 1; i <= 40; ++i) name += QString("Школа%1 ").arg(i);
    draw(picture, Layout::Olympic, only(Item::Fullname, name));
    const QRect box(200, 1150, 840, 100);
    const QRect drawn = ink(picture, 0xFFFFFFFF);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(box.contains(drawn))
        << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
    // The box's last pixel row is inked (a line runs through it) and the one below is not.
    EXPECT_GE(drawn.bottom(), box.bottom() - 3);
    // Full lines one cell apart: at least three bands of ink with gaps between them.
    int bands = 0;
    bool inBand = false;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        bool any = false;
        for (int x = box.left(); x <= box.right() && !any; ++x)
            any = at(picture, x, y) != 0xFFFFFFFF;
        if (any && !inBand) ++bands;
        inBand = any;
    }
    EXPECT_GE(bands, 3);
    // Each line is centred in the box.
    EXPECT_NEAR(drawn.left() - box.left(), box.right() - drawn.right(), 12);
}

// The primary-school place line is written on a white patch over the template's own.
TEST(DiplomaLayouts, PrimarySchoolPlaceLineCoversTheTemplates) {
    QImage picture = blank(1241, 1754, paper);
    draw(picture, Layout::Olympic, only(Item::Place, "Город, 2027 г."));
    const QRect patch(1241 / 2 - 100, 1622, 202, 28);
    EXPECT_EQ(at(picture, patch.left(), patch.top()), 0xFFFFFFFF);
    EXPECT_EQ(at(picture, patch.right(), patch.bottom()), 0xFFFFFFFF);
    EXPECT_EQ(at(picture, patch.left() - 1, patch.top()), paper);
    EXPECT_EQ(at(picture, patch.right() + 1, patch.top()), paper);
    EXPECT_EQ(at(picture, patch.left(), patch.bottom() + 1), paper);
    EXPECT_NE(ink(picture.copy(patch), 0xFFFFFFFF), QRect());  // the text is on it
}
