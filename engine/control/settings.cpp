/*
 * Reads the settings file line by line into the globals defined here, which start at the defaults
 * written beside them. read_settings first puts the tuning values, the learn-file list, the time
 * controls and the depth limit back to their defaults, then hands each line to apply_line until
 * the file or an "end" line ends. apply_line picks the key by prefix in a fixed order and parses
 * the rest with read_number, read_word or a search for a keyword. A number or name that does not
 * parse leaves the global as it was, and several values are clamped or scaled on the way in.
 */
#include "engine/control/settings.h"

#include "engine/eval/values.h"
#include "engine/search/time_control.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

int32_t hash = 2048;
int32_t shash = 256;
char tbpath[tbpath_size] = "C:\\TB";
// The cache line stores kilobytes times 1024; this default is 2048 of them.
int32_t cache = 2097152;
// Stored in 256ths: a file's "tbdepth 4" gives 1024, and iidmindepth and etcmindepth are kept the
// same way.
int32_t tbdepth = 1024;
char bookfile[settings_name_size] = "zorva";
int32_t dbbook = 0;
int32_t learning = 3;
char learnfile[settings_name_size] = "";
char addlrnfile[addlrnfile_count][settings_name_size] = {};
int32_t learn_version_check = 1;
int32_t log_enabled = 1;
int32_t logmode = 0;
int32_t kingsafety = 100;
int32_t pawnshield = 100;
// Kept negative: the file gives its size, which apply_line negates.
int32_t kingattackthreshold = -50;
int32_t weakpawns = 100;
int32_t extensions = 100;
int32_t extensionlimit = 11;
int32_t recaptureext = 100;
int32_t scoutthreshold = 5;
int32_t scoutmargin = 2;
int32_t iidmindepth = 1024;
int32_t etcmindepth = 1024;
int32_t lmrmoves = 3;
int32_t lmrmargin = 5;
int32_t lmrpv = 0;
int32_t resign = -900;
int32_t easymove = 0;
int32_t patzer = 0;
int32_t useotime = 100;
int32_t blitzbase = 48;
int32_t blitzmin = 28;

namespace {

constexpr size_t max_line = 511;

// Next free slot of addlrnfile; only an accepted name moves it on, and lines past the last slot
// are ignored.
int addlrn_next = 0;

int32_t saturate(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Optional white space, then a signed decimal number; a number too large for
// 32 bits is clamped rather than wrapped. False when there is no number.
bool read_number(const char* p, int32_t& value)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Nothing is written to value on this return, so a key without a number keeps its old setting.
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    int64_t n = 0;
    // Digits stop counting once n passes INT32_MAX, so n stays below 22 billion and never
    // overflows; saturate then clamps it, so "-3000000000" gives INT32_MIN.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (n <= INT32_MAX)
            n = n * 10 + (*p - '0');
    value = saturate(negative ? -n : n);
    return true;
}

// The first run of non-blank characters. A word that does not fit is refused
// as a whole: a cut name would name a different file.
bool read_word(const char* p, char* out, size_t size)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    size_t n = 0;
    while (p[n] && !std::isspace(static_cast<unsigned char>(p[n])))
        ++n;
    // The word needs room for its terminator: with size 256 a 255-character word fits, a
    // 256-character one is refused and out keeps its old text.
    if (n == 0 || n >= size)
        return false;
    std::memcpy(out, p, n);
    out[n] = '\0';
    return true;
}

// A line takes the first key in apply_line that begins it, which is why "log " and "patzer " carry
// a blank: without it "logmode" would be read as "log".
bool starts_with(const char* line, const char* key)
{
    return std::strncmp(line, key, std::strlen(key)) == 0;
}

void clamp_below(int32_t& value, int32_t low, int32_t replacement)
{
    if (value < low)
        value = replacement;
}

void read_tbpath(const char* line)
{
    // Skips the six characters of "tbpath" and the blanks after them; a tab there stays part of
    // the path.
    const char* p = line + 6;
    if (*p == ' ')
        while (*p == ' ')
            ++p;
    std::string path = p;
    // A file written with CR LF line ends leaves a blank here; it is never
    // part of a directory name.
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t'))
        path.pop_back();
    // Path and terminator must fit, else tbpath keeps its old value; a line with no path leaves it
    // empty.
    if (path.size() >= sizeof tbpath)
        return;
    std::memcpy(tbpath, path.c_str(), path.size() + 1);
}

// One line; false at "end".
bool apply_line(const char* line)
{
    int32_t value = 0;
    // Keys, like comments, count only from column one, so an indented line matches nothing and is
    // ignored.
    if (line[0] == '#')
        return true;
    // Any line beginning with "end" stops the reading, not only the bare word.
    if (starts_with(line, "end"))
        return false;
    if (starts_with(line, "hash")) {
        read_number(line + 4, hash);
    } else if (starts_with(line, "shash")) {
        read_number(line + 5, shash);
    } else if (starts_with(line, "tbpath")) {
        read_tbpath(line);
    } else if (starts_with(line, "cache")) {
        // Multiplied in 64 bits and then saturated, so a huge kilobyte count stops at INT32_MAX
        // instead of wrapping.
        if (read_number(line + 5, value))
            cache = saturate(int64_t{value} * 1024);
    } else if (starts_with(line, "tbdepth")) {
        if (read_number(line + 7, tbdepth)) {
            clamp_below(tbdepth, 0, 0);
            tbdepth = saturate(int64_t{tbdepth} * 256);
        }
    } else if (starts_with(line, "bookfile")) {
        read_word(line + 8, bookfile, sizeof bookfile);
    } else if (starts_with(line, "dbbook")) {
        // On when "on" appears anywhere in the line, so "off" or no word gives 0; acceptoldlrn,
        // log, lmrpv and patzer use the same test.
        dbbook = std::strstr(line, "on") != nullptr;
    } else if (starts_with(line, "learning")) {
        read_number(line + 8, learning);
    } else if (starts_with(line, "learnfile")) {
        read_word(line + 9, learnfile, sizeof learnfile);
    } else if (starts_with(line, "addlrnfile")) {
        if (addlrn_next < addlrnfile_count && read_word(line + 10, addlrnfile[addlrn_next], settings_name_size))
            ++addlrn_next;
    } else if (starts_with(line, "acceptoldlrn")) {
        // Inverted: "on" accepts old learn files by turning the version check off.
        learn_version_check = std::strstr(line, "on") == nullptr;
    } else if (starts_with(line, "log ")) {
        log_enabled = std::strstr(line, "on") != nullptr;
    } else if (starts_with(line, "logmode")) {
        // 1 for append; any other mode, or none, gives 0.
        logmode = std::strstr(line, "append") != nullptr;
    } else if (starts_with(line, "knightvalue") || starts_with(line, "bishopvalue")) {
        // Both keys are eleven characters long, so one offset serves; the first letter picks index
        // 2 for knight and 3 for bishop.
        if (read_number(line + 11, value))
            scale_piece_value(line[0] == 'k' ? 2 : 3, value);
    } else if (starts_with(line, "rookvalue")) {
        if (read_number(line + 9, value))
            scale_piece_value(4, value);
    } else if (starts_with(line, "queenvalue")) {
        if (read_number(line + 10, value))
            scale_piece_value(5, value);
    } else if (starts_with(line, "kingsafety")) {
        if (read_number(line + 10, kingsafety))
            clamp_below(kingsafety, 0, 0);
    } else if (starts_with(line, "pawnshield")) {
        if (read_number(line + 10, pawnshield))
            clamp_below(pawnshield, 0, 0);
    } else if (starts_with(line, "kingattackthreshold")) {
        if (read_number(line + 19, kingattackthreshold)) {
            // A negative input becomes 0 first, so the stored threshold is never positive: 50
            // gives -50.
            clamp_below(kingattackthreshold, 0, 0);
            kingattackthreshold = -kingattackthreshold;
        }
    } else if (starts_with(line, "weakpawns")) {
        if (read_number(line + 9, weakpawns))
            clamp_below(weakpawns, 0, 0);
    } else if (starts_with(line, "extensions")) {
        if (read_number(line + 10, extensions))
            clamp_below(extensions, 0, 0);
    } else if (starts_with(line, "extensionlimit")) {
        if (read_number(line + 14, extensionlimit))
            clamp_below(extensionlimit, 0, 0);
    } else if (starts_with(line, "recaptureext")) {
        if (read_number(line + 12, recaptureext))
            clamp_below(recaptureext, 0, 0);
    } else if (starts_with(line, "scoutthreshold")) {
        if (read_number(line + 14, scoutthreshold))
            clamp_below(scoutthreshold, 1, 1);
    } else if (starts_with(line, "scoutmargin")) {
        if (read_number(line + 11, scoutmargin))
            clamp_below(scoutmargin, 0, 0);
    } else if (starts_with(line, "iidmindepth")) {
        // Unlike tbdepth these are not clamped, so a negative depth stays negative after scaling;
        // 4 gives 1024.
        if (read_number(line + 11, iidmindepth))
            iidmindepth = saturate(int64_t{iidmindepth} * 256);
    } else if (starts_with(line, "etcmindepth")) {
        if (read_number(line + 11, etcmindepth))
            etcmindepth = saturate(int64_t{etcmindepth} * 256);
    } else if (starts_with(line, "lmrmoves")) {
        if (read_number(line + 8, lmrmoves))
            clamp_below(lmrmoves, 0, 0);
    } else if (starts_with(line, "lmrmargin")) {
        if (read_number(line + 9, lmrmargin))
            clamp_below(lmrmargin, 0, 0);
    } else if (starts_with(line, "lmrpv")) {
        lmrpv = std::strstr(line, "on") != nullptr;
    } else if (starts_with(line, "resign")) {
        // Taken as written, negative or not.
        read_number(line + 6, resign);
    } else if (starts_with(line, "easymove")) {
        if (read_number(line + 8, easymove))
            clamp_below(easymove, 0, 0);
    } else if (starts_with(line, "patzer ")) {
        patzer = std::strstr(line, "on") != nullptr;
    } else if (starts_with(line, "useotime")) {
        // Clamped to 0..200, so 250 becomes 200.
        if (read_number(line + 8, useotime)) {
            clamp_below(useotime, 0, 0);
            if (useotime > 200)
                useotime = 200;
        }
    } else if (starts_with(line, "blitzbase")) {
        if (read_number(line + 9, blitzbase))
            clamp_below(blitzbase, 1, 1);
    } else if (starts_with(line, "blitzmin")) {
        if (read_number(line + 8, blitzmin))
            clamp_below(blitzmin, 1, 1);
    }
    return true;
}

// Reads one line; of a longer line the first max_line characters are the
// line. The rest would come as a line of its own, which a key could take
// although nobody wrote that key: it is dropped.
bool read_line(FILE* file, std::string& line)
{
    line.clear();
    int c;
    // False only when the file ends before any character, so a last line without a line feed is
    // still read and an empty line counts as a line.
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < max_line)
            line += static_cast<char>(c);
    }
    return any;
}

} // namespace

void read_settings(const char* base_name)
{
    // Only the settings set here and below go back to their defaults on each call; hash, shash,
    // tbpath, cache, the file names, log, logmode, patzer and acceptoldlrn keep what they had.
    iidmindepth = 1024;
    etcmindepth = 1024;
    scoutthreshold = 5;
    scoutmargin = 2;
    resign = -900;
    kingsafety = 100;
    pawnshield = 100;
    weakpawns = 100;
    easymove = 0;
    lmrmoves = 3;
    lmrmargin = 5;
    lmrpv = 0;
    useotime = 100;
    extensions = 100;
    extensionlimit = 11;
    recaptureext = 100;
    blitzmin = 28;
    blitzbase = 48;
    tbdepth = 1024;
    kingattackthreshold = -50;
    learning = 3;
    for (auto& name : addlrnfile)
        name[0] = '\0';
    // Reset together with the emptied names so the list fills again from its first slot.
    addlrn_next = 0;
    dbbook = 0;
    // A game starts with the same clock whether or not a file exists.
    for (TimeControl& period : time_controls)
        period = TimeControl{32767, 1, 0};
    current_control = 0;
    control_start_ply = 0;
    depth_limit = 6;

    const std::string name = std::string(base_name ? base_name : "zorva") + ".ini";
    FILE* file = std::fopen(name.c_str(), "r");
    if (!file) {
        // Nothing is logged yet at this point of start-up.
        std::printf("No setup file %s found, using defaults\n", name.c_str());
        return;
    }
    std::string line;
    while (read_line(file, line)) {
        // Only the first carriage return becomes a blank; read_tbpath trims it from the end of a
        // path, and read_number and read_word stop at it.
        const size_t cr = line.find('\r');
        if (cr != std::string::npos)
            line[cr] = ' ';
        if (!apply_line(line.c_str()))
            break;
    }
    std::fclose(file);
    // Runs only after a file was read; with no file the early return skips it.
    part_bishop_from_knight();
}
