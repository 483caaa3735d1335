/*
 * Turns an RTF document into runs of text that share one style. readRtf decodes the bytes to code
 * points and hands them to a Reader, which walks them once: braces save and restore the State,
 * control words change it or produce a character, and the rest is text. Text goes through
 * character(), which drops fallback characters and whatever lies outside the visible destination,
 * and then to emit, which extends the last run or opens a new one. A Reader serves for one
 * document, since read() moves its runs out. Input without the RTF signature comes back whole as a
 * single unstyled run.
 */
#include "rtf.h"

#include <cstdint>
#include <map>

namespace arm {
namespace {

// Windows-1251 and windows-1252, bytes 0x80..0xFF.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
// Covers 0x80..0x9F only; from 0xA0 up a windows-1252 byte equals its code point.
const char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char32_t decodeByte(unsigned char byte, int codePage) {
    if (byte < 0x80) return byte;
    if (codePage == 1252) return byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
    // 1251: 0xC0..0xFF are А..я in order.
    if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
    // Just 0x80..0xBF may reach the table: its first 64 entries are filled and the rest are zero,
    // so the branch above has to stay.
    return kCp1251[byte - 0x80];
}

// 0 as a result means that the font does not decide and codePage falls back to the document's
// setting.
int codePageOfCharset(int charset) {
    switch (charset) {
        case 0:
            return 1252;
        case 204:
            return 1251;
        default:
            return 0;  // keep the document's code page
    }
}

// Each further byte carries six bits: U+041F becomes 0xD0 (0xC0 plus 0x10) and 0x9F (0x80 plus
// 0x1F).
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code points of UTF-8 text; a malformed byte stands for itself.
std::u32string codePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow. A lone continuation byte, 0x80..0xBF, gets 0
        // here and is rejected by the test of ok below.
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        bool ok = b < 0x80 || extra > 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                ok = false;
            } else {
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        if (!ok) {
            // Only the one byte is used up, so the bytes after it are tried afresh: 0xC3 followed
            // by "a" gives U+00C3 and then "a".
            out += b;
            ++i;
        } else {
            out += c;
            i += 1 + extra;
        }
    }
    return out;
}

enum class Destination { Text, Skip, FontTable, ColorTable };

// What a group can change: "{" pushes a copy and "}" brings it back, so bold or a skipped
// destination ends with its group.
struct State {
    bool bold = false, italic = false, underline = false;
    // Sizes are in half points, so the default is 12 points.
    int halfPoints = 24;
    // -1 stands for no colour chosen; color() gives no value for it, nor for 0.
    int fg = -1, bg = -1;
    int font = -1;
    int unicodeSkip = 1;
    Destination destination = Destination::Text;
};

class Reader {
  public:
    explicit Reader(std::u32string text) : text_(std::move(text)) {}

    std::vector<RtfRun> read() {
        while (pos_ < text_.size()) {
            const char32_t c = text_[pos_++];
            if (c == '{') {
                stack_.push_back(state_);
                pendingIgnorable_ = false;
            } else if (c == '}') {
                closeGroup();
            } else if (c == '\\') {
                control();
            } else if (c == '\r' || c == '\n') {
                // line ends of the file are not text
            } else {
                character(c);
            }
        }
        return std::move(runs_);
    }

  private:
    void closeGroup() {
        if (state_.destination == Destination::FontTable) fontNumber_ = -1;  // a font entry ends
        if (stack_.empty()) return;  // an extra "}" is ignored
        state_ = stack_.back();
        stack_.pop_back();
    }

    // Text of the current destination; fallback characters after \uN are skipped.
    void character(char32_t c) {
        if (skipFallback_ > 0) {
            --skipFallback_;
            return;
        }
        switch (state_.destination) {
            case Destination::Text:
                emit(c);
                break;
            case Destination::ColorTable:
                // A semicolon closes an entry, even one with no components, so the leading ";" of
                // a usual table creates entry 0 and the indexes of \cf line up. The colour is
                // reset so that nothing carries over to the next entry.
                if (c == ';') {
                    colors_.push_back(currentColor_);
                    currentColor_ = {};
                }
                break;
            default:
                break;
        }
    }

    void control() {
        // A backslash at the very end has nothing to introduce and is dropped.
        if (pos_ >= text_.size()) return;
        const char32_t c = text_[pos_];
        if (c == '\'') {
            ++pos_;
            int value = 0, digits = 0;
            // The mask keeps the argument of isxdigit within its valid range; the second test then
            // refuses characters beyond ASCII that the mask would make look like digits.
            while (digits < 2 && pos_ < text_.size() &&
                   std::isxdigit(static_cast<int>(text_[pos_] & 0x7F)) && text_[pos_] < 0x80) {
                const char32_t h = text_[pos_++];
                // Setting bit 0x20 lowers a letter, so both cases work: "CF" gives 12 * 16 + 15 =
                // 207, which is U+041F in windows-1251.
                value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                ++digits;
            }
            if (digits == 2) character(decodeByte(static_cast<unsigned char>(value), codePage()));
            return;
        }
        if (!isLetter(c)) {
            ++pos_;
            switch (c) {
                case '*':
                    // Only noted here; the next control word decides whether its group is shown.
                    pendingIgnorable_ = true;
                    break;
                case '~':
                    character(0x00A0);
                    break;
                case '_':
                    character(0x2011);
                    break;
                case '-':
                    break;  // optional hyphen
                case '\r':
                case '\n':
                    character('\n');
                    break;
                default:
                    character(c);  // \\ \{ \} and other symbols stand for themselves
            }
            return;
        }
        std::string word;
        while (pos_ < text_.size() && isLetter(text_[pos_]) && word.size() < 32)
            word += static_cast<char>(text_[pos_++]);
        bool hasParam = false;
        bool negative = false;
        long param = 0;
        if (pos_ < text_.size() && text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            // Stops adding after nine digits, which keeps the value within int, yet still consumes
            // the remaining digits so that they do not turn into text.
            if (param < 100000000) param = param * 10 + (text_[pos_] - '0');
            hasParam = true;
            ++pos_;
        }
        if (negative) param = -param;
        // One space belongs to the control word as its delimiter; a second one is text.
        if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        controlWord(word, hasParam, static_cast<int>(param));
    }

    // The order of the tests matters. Destinations come first, as they set where the group's
    // content goes; the colour and font tables then take their own words, so that \f inside the
    // font table names an entry and does not select a font. Formatting is reached only in visible
    // text.
    void controlWord(const std::string& word, bool hasParam, int param) {
        const bool ignorable = pendingIgnorable_;
        // Cleared before any return, so \* applies to this word alone.
        pendingIgnorable_ = false;
        // A field keeps its visible result as text, while fldinst hides the instruction that
        // produced it.
        static const std::map<std::string, Destination> destinations = {
            {"fonttbl", Destination::FontTable}, {"colortbl", Destination::ColorTable},
            {"stylesheet", Destination::Skip},   {"info", Destination::Skip},
            {"pict", Destination::Skip},         {"header", Destination::Skip},
            {"footer", Destination::Skip},       {"footnote", Destination::Skip},
            {"object", Destination::Skip},       {"field", Destination::Text},
            {"fldinst", Destination::Skip},      {"filetbl", Destination::Skip},
            {"listtable", Destination::Skip},    {"listoverridetable", Destination::Skip},
            {"revtbl", Destination::Skip},       {"rsidtbl", Destination::Skip},
            {"generator", Destination::Skip},    {"themedata", Destination::Skip},
            {"latentstyles", Destination::Skip}, {"xmlnstbl", Destination::Skip}};
        if (const auto d = destinations.find(word); d != destinations.end()) {
            // Only the current state changes, so the closing brace returns to the destination
            // outside.
            state_.destination = d->second;
            return;
        }
        if (ignorable) {  // an unknown destination marked \* is not shown
            state_.destination = Destination::Skip;
            return;
        }
        if (state_.destination == Destination::ColorTable) {
            if (word == "red") currentColor_.red = param;
            if (word == "green") currentColor_.green = param;
            if (word == "blue") currentColor_.blue = param;
            return;
        }
        if (state_.destination == Destination::FontTable) {
            if (word == "f") fontNumber_ = param;
            if (word == "fcharset" && fontNumber_ >= 0) fontCharsets_[fontNumber_] = param;
            return;
        }
        if (state_.destination == Destination::Skip) return;
        // A bare word or a nonzero number switches on, zero switches off: \b and \b1 start bold,
        // \b0 ends it.
        const bool on = !hasParam || param != 0;
        if (word == "par" || word == "line") {
            character('\n');
        } else if (word == "tab") {
            character('\t');
        } else if (word == "b") {
            state_.bold = on;
        } else if (word == "i") {
            state_.italic = on;
        } else if (word == "ul") {
            state_.underline = on;
        } else if (word == "ulnone") {
            state_.underline = false;
        } else if (word == "fs" && hasParam && param > 0) {
            state_.halfPoints = param;
        } else if (word == "cf") {
            state_.fg = param;
        } else if (word == "cb" || word == "highlight") {
            state_.bg = param;
        } else if (word == "f") {
            state_.font = param;
        } else if (word == "plain") {
            const State keep = state_;
            state_ = State{};
            state_.destination = keep.destination;
            state_.unicodeSkip = keep.unicodeSkip;
            state_.font = keep.font;
        } else if (word == "ansicpg" && hasParam) {
            documentCodePage_ = param;
        } else if (word == "uc" && hasParam && param >= 0) {
            state_.unicodeSkip = param;
        } else if (word == "u" && hasParam) {
            // The number is a signed 16-bit value, so those above 32767 are written as negatives:
            // -4096 stands for 61440.
            character(static_cast<char32_t>(param < 0 ? param + 65536 : param));
            // Set after the call above, otherwise the character itself would be taken for its own
            // fallback.
            skipFallback_ = state_.unicodeSkip;
        } else if (word == "emdash") {
            character(0x2014);
        } else if (word == "endash") {
            character(0x2013);
        } else if (word == "bullet") {
            character(0x2022);
        } else if (word == "lquote") {
            character(0x2018);
        } else if (word == "rquote") {
            character(0x2019);
        } else if (word == "ldblquote") {
            character(0x201C);
        } else if (word == "rdblquote") {
            character(0x201D);
        }
    }

    static bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    int codePage() const {
        // The charset of the current font wins over the document's code page, so fonts of
        // different scripts can be mixed in one text.
        if (const auto f = fontCharsets_.find(state_.font); f != fontCharsets_.end())
            if (const int cp = codePageOfCharset(f->second); cp != 0) return cp;
        // Any code page other than 1252 is read as 1251.
        return documentCodePage_ == 1252 ? 1252 : 1251;
    }

    std::optional<RtfColor> color(int index) const {
        // Entry 0 of the colour table is the automatic colour.
        if (index <= 0 || index >= static_cast<int>(colors_.size())) return std::nullopt;
        return colors_[index];
    }

    void emit(char32_t c) {
        RtfRun style;
        style.bold = state_.bold;
        style.italic = state_.italic;
        style.underline = state_.underline;
        style.halfPoints = state_.halfPoints;
        style.color = color(state_.fg);
        style.background = color(state_.bg);
        // A run is opened only when a character arrives in a new style, so "a\b b\b0 c" gives
        // three runs and a change without text leaves none. Colours are looked up at this moment,
        // so the colour table has to come before the text that uses it.
        if (runs_.empty() || !sameStyle(runs_.back(), style)) runs_.push_back(style);
        appendUtf8(runs_.back().text, c);
    }

    static bool sameStyle(const RtfRun& a, const RtfRun& b) {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
               a.halfPoints == b.halfPoints && a.color == b.color && a.background == b.background;
    }

    std::u32string text_;
    std::size_t pos_ = 0;
    State state_;
    std::vector<State> stack_;
    // This flag and the fallback counter are not part of State, so a closing brace does not
    // restore them.
    bool pendingIgnorable_ = false;
    int skipFallback_ = 0;
    int documentCodePage_ = 1251;
    // Maps a font number to its charset, filled from the font table and read by codePage when \'hh
    // bytes are decoded.
    std::map<int, int> fontCharsets_;
    // The font entry being read, or -1 between entries, when \fcharset has nothing to attach to.
    int fontNumber_ = -1;
    std::vector<RtfColor> colors_;
    RtfColor currentColor_;
    std::vector<RtfRun> runs_;
};

}  // namespace

std::vector<RtfRun> readRtf(std::string_view document) {
    std::size_t start = 0;
    while (start < document.size() && (document[start] == ' ' || document[start] == '\r' ||
                                       document[start] == '\n' || document[start] == '\t'))
        ++start;
    if (document.substr(start, 5) != "{\\rtf") {
        if (document.empty()) return {};
        RtfRun plain;
        // Keeps the text as it came, leading blanks included; those were skipped only to look for
        // the signature.
        plain.text = std::string(document);
        return {plain};
    }
    return Reader(codePoints(document)).read();
}

// Joins the runs in order and drops the styles; line breaks and tabs stay, being characters of the
// runs.
std::string plainText(const std::vector<RtfRun>& runs) {
    std::string out;
    for (const auto& run : runs) out += run.text;
    return out;
}

}  // namespace arm
