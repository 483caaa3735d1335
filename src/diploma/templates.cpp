#include "templates.h"

namespace arm::diploma {
namespace {

bool isMaxwell(int eventId) {
    return eventId > 34 && eventId < 38;
}
bool isEuler(int eventId) {
    return eventId == 49 || eventId == 50;
}

}  // namespace

Standing standingOf(int status) {
    switch (status) {
        case 4:
            return {"СЕРТИФИКАТ", "УЧАСТНИКА"};
        case 7:
            return {"ДИПЛОМ", "ПОБЕДИТЕЛЯ"};
        case 10:
            return {"ДИПЛОМ", "ПРИЗЁРА"};
        default:
            return {};
    }
}

QString templatePath(int eventId, bool primarySchool, int status) {
    if (primarySchool) {
        // Any status but 4 and 10 falls to "d": event 12 with status 10 gives "/Images/p12.jpg",
        // with status 7 "/Images/d12.jpg".
        const char* kind = status == 4 ? "c" : status == 10 ? "p" : "d";
        return QString("/Images/%1%2.jpg").arg(kind).arg(eventId);
    }
    if (isMaxwell(eventId)) return "/Images/maxwell.jpg";
    if (isEuler(eventId)) return "/Images/ailer.jpg";
    return "/Images/2024vo.jpg";
}

Layout layoutFor(int eventId, bool primarySchool) {
    // Tested before the number, as in templatePath, so that template and layout agree.
    if (primarySchool) return Layout::Olympic;
    if (isMaxwell(eventId)) return Layout::Max;
    if (isEuler(eventId)) return Layout::Ail;
    return Layout::General;
}

}  // namespace arm::diploma
