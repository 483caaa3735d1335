#pragma once
// A small RTF reader: what a rich-text box shows of an RTF document, as styled runs of text.
// Paragraph and line breaks are "\n" in the text, tabs "\t".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arm {

struct RtfColor {
    int red = 0, green = 0, blue = 0;
    bool operator==(const RtfColor&) const = default;
};

struct RtfRun {
    std::string text;  // UTF-8
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;                 // font size in half-points (\fsN)
    std::optional<RtfColor> color;       // \cfN
    std::optional<RtfColor> background;  // \cbN or \highlightN
};

// Reads a document given as UTF-8 text. "\'hh" escapes are decoded in the document's code page
// (\ansicpgN or the current font's charset; windows-1251 by default); characters outside ASCII
// that stand in the text as themselves are kept as they are. Text that is not RTF is one plain
// run. Broken input (unbalanced braces, cut escapes) gives what could be read, never an error.
std::vector<RtfRun> readRtf(std::string_view document);

// The runs' text joined.
std::string plainText(const std::vector<RtfRun>& runs);

}  // namespace arm
