#pragma once
// Which template and which layout make an event's document, and the words of the pupil's
// standing printed on it.
#include <QString>

#include "layouts.h"

namespace arm::diploma {

// The document's title and the standing in the genitive, by the participant's status
// (4 participant, 7 winner, 10 prize-winner); both empty for any other status.
struct Standing {
    QString titleDoc;
    QString who;
};
Standing standingOf(int status);

// The template's path on the document server. Primary-school events have one template per
// event and standing; the others one per olympiad with a template of its own, else the common.
QString templatePath(int eventId, bool primarySchool, int status);
Layout layoutFor(int eventId, bool primarySchool);

}  // namespace arm::diploma
