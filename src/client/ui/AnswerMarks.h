#pragma once
// The marks a pupil answers with (round ones for one choice, tick boxes for several) drawn large
// and outlined in a dark colour, so that they are seen at once and easy to hit; a round mark
// without a text of its own keeps its mark in the middle of its room and is hit anywhere in it.
class QStyle;

namespace arm::client {

// One style for the controls that carry answer marks; it draws everything else as the
// program's style does.
QStyle* answerMarksStyle();

}  // namespace arm::client
