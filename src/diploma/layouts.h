#pragma once
// The four layouts of the diploma and certificate documents. Each is a table of steps drawn in
// order on the template picture, at the template's own pixel coordinates; the window that
// shows the document and the benchmark both draw through here.
#include <QFont>
#include <QImage>
#include <QRgb>
#include <QString>

#include <vector>

namespace arm::diploma {

// createTitle, createTitleMax, createTitleAil, createTitleOlympic.
enum class Layout { General, Max, Ail, Olympic };

// The texts a layout draws.
struct Texts {
    QString titleDoc;   // "ДИПЛОМ" or "СЕРТИФИКАТ"
    QString who;        // the standing in the genitive: "ПОБЕДИТЕЛЯ", ...
    QString eventName;  // as shown in the window's list
    QString className;  // "учащегося 10 класса"
    QString surname;
    QString namepatr;  // first name and patronymic
    QString fullname;  // the school's full name
    QString number;    // the document number: event-user-year
    QString place;     // the place line: "<city>, <year> г."
};

enum class Item {
    TitleDoc,
    Who,
    EventName,
    Class,
    Surname,
    Namepatr,
    Fullname,
    Number,
    Place,
    WhitePatch
};

enum class Face { Tahoma, TimesNewRoman };

struct Placement {
    enum Kind {
        Centred,  // a line centred on the picture's width, its cell's top at y
        At,       // a line with its cell's top-left corner at (x, y)
        Box,      // a text box from x to W - x, from y down `height` pixels
        Middle,   // a text box 202 pixels wide from W div 2 - 100, from y down `height` pixels
    } kind;
    int y;
    int x = 0;
    int height = 0;
};

struct Step {
    Item item;
    Face face;
    int points;
    QRgb colour;
    bool bold;
    bool opaque;  // each text cell filled white first
    Placement place;
};

const std::vector<Step>& steps(Layout layout);

// Draws every step of the layout on the picture (any format QPainter draws on).
void draw(QImage& picture, Layout layout, const Texts& texts);

// The font of a step: the face at the character height of its point size on a 96-dpi surface.
QFont fontOf(const Step& step);
// round(points * 96 / 72).
int pixelHeight(int points);
// The left edge of a line `textWidth` wide centred on a picture `pictureWidth` wide.
int centredLeft(int pictureWidth, int textWidth);
// The rectangle of a text box on a picture `pictureWidth` wide.
QRect boxRect(const Placement& place, int pictureWidth);

}  // namespace arm::diploma
