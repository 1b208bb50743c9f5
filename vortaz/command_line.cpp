/*
 * Turns the argument words and the settings file's words into one command_line_result, and prints
 * the answer when that result asks for something other than running. A single parser,
 * read_command_line, walks the words and offers those it does not handle itself to the frame
 * options, the start choices and the GLUT table; the helpers advance the shared index past a value
 * they take. read_settings runs it first on the real arguments alone, then on the file's words
 * followed by those arguments. A usage error points at the offending word, so the words must live
 * as long as the result is used.
 */
#include "command_line.h"

#include "config_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char vortaz_usage[] =
    "Usage: vortaz [OPTION]... [GLUT window options]\n"
    "Plays what the recording devices hear back through the sound output and\n"
    "draws its spectrum live in a window. The console asks for the output type,\n"
    "the output driver and one recording device per channel: press the number\n"
    "of an entry (1 is the first line also in the unnumbered output driver\n"
    "list; : is the tenth), or ESC to quit.\n"
    "\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit\n"
    "      --type TYPE     the output type: dsound, winmm or nosound (or 1, 2, 3)\n"
    "      --output NAME   the output driver\n"
    "      --record NAME   a channel's recording device; once per channel, in order\n"
    "      --list          print the output types, then the output drivers and\n"
    "                      recording devices of --type (default dsound), and exit\n"
    "      --fps N         draw at most N frames a second (default: no cap)\n"
    "      --meters all    meter every channel on one line (default: one line\n"
    "                      that each channel rewrites in turn)\n"
    "  -display NAME       the X display to open (default: $DISPLAY)\n"
    "  -geometry +X+Y      the window's position (its size stays 640x512)\n"
    "  -iconic             start with the window iconified\n"
    "  -direct, -indirect  insist on a direct or an indirect GL context\n"
    "  -gldebug            report OpenGL errors after each frame\n"
    "  -sync               make X calls synchronous\n"
    "\n"
    "Window keys: ESC or q quits at once, f toggles full screen. Closing the\n"
    "window stops each channel after a key on the console.\n"
    "\n"
    "A NAME is a device's description as --list shows it, a part of it that no\n"
    "other device's description has (any case), or the name --list shows after\n"
    "it (the sound server's own). What the options leave out is asked.\n"
    "Settings file: vortaz/vortaz.conf in $XDG_CONFIG_HOME (by default ~/.config;\n"
    "on Windows %APPDATA%), lines \"key = value\" of the options above without\n"
    "their dashes (\"record = Monitor of Tune\"); options override it.\n"
    "\n"
    "Recording the monitor of the sink vortaz plays to feeds its playback back:\n"
    "play to another sink, or choose NoSound.\n"
    "No device listed in a menu: start the desktop's sound server (PulseAudio or\n"
    "PipeWire on Linux) or connect a sound device, or choose 3 - NoSound.\n";

// VORTAZ_VERSION has to be a string literal, since it is joined with its neighbours at compile
// time.
const char vortaz_version[] = "vortaz (quartet) " VORTAZ_VERSION "\n";

namespace {

bool is(const char* word, const char* option) { return std::strcmp(word, option) == 0; }

// glutInit's own options, and whether each takes the next word as its value.
struct glut_option {
    const char* name;
    bool takes_value;
};
const glut_option glut_options[] = {
    {"-display", true}, {"-geometry", true}, {"-iconic", false}, {"-direct", false},
    {"-indirect", false}, {"-gldebug", false}, {"-sync", false},
};

const glut_option* find_glut_option(const char* word)
{
    for (const glut_option& option : glut_options)
        if (is(word, option.name)) return &option;
    return nullptr;
}

command_line_result answer(command_line_action action)
{
    command_line_result result;
    result.action = action;
    return result;
}

// Stores both pointers without copying: the problem is a literal at every call here, while the
// argument is the caller's own word.
command_line_result error(const char* problem, const char* argument)
{
    command_line_result result;
    result.action = command_line_action::usage_error;
    result.problem = problem;
    result.argument = argument;
    return result;
}

bool same_ignoring_case(const char* a, const char* b)
{
    // The casts keep bytes above 127 from reaching tolower as negative values, for which its
    // behaviour is undefined.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop also stops when just one word ends, so both must be at their terminator here: "win"
    // against "winmm" compares '\0' with 'm' and fails.
    return *a == *b;
}

// The output type's FSOUND value by its option name or its menu key, or -1.
int output_type_named(const char* word)
{
    // Menu order and type values run in opposite directions: key "1" gives 2, "2" gives 1 and "3"
    // gives 0.
    const struct {
        const char* name;
        const char* key;
        int type;
    } types[] = {{"dsound", "1", 2}, {"winmm", "2", 1}, {"nosound", "3", 0}};
    for (const auto& t : types)
        if (same_ignoring_case(word, t.name) || is(word, t.key)) return t.type;
    return -1;
}

// An answer to a set-up dialog (--type, --output, --record) at argv[i],
// its value taken; false with `failed` set when it is wrong. Not one:
// false, `failed` untouched.
bool read_start_choice(int argc, char** argv, int& i, start_choices& start, command_line_result& failed)
{
    const char* word = argv[i];
    const bool type = is(word, "--type"), output = is(word, "--output"), record = is(word, "--record");
    if (!type && !output && !record) return false;
    // The next word is the value whatever it looks like: "--output --list" asks for a driver named
    // "--list".
    if (++i >= argc) {
        failed = error("missing value after", word);
        return false;
    }
    const char* value = argv[i];
    if (!*value) {
        failed = error("empty name after", word);
        return false;
    }
    if (type) {
        start.output_type = output_type_named(value);
        if (start.output_type < 0) failed = error("unknown output type (dsound, winmm, nosound)", value);
        return start.output_type >= 0;
    }
    // A repeated --output overwrites the earlier name, while --record appends, which gives the
    // channels their order.
    if (output) start.output = value;
    if (record) start.records.push_back(value);
    return true;
}

// "--name VALUE" or "--name=VALUE": the value, or null when `word` is not
// this option; `i` moves past a value in the next word. `missing` is set
// when the value is not there.
const char* option_value(int argc, char** argv, int& i, const char* name, bool& missing)
{
    const char* word = argv[i];
    const std::size_t length = std::strlen(name);
    if (std::strncmp(word, name, length) != 0) return nullptr;
    // Only the prefix has matched so far; the next character decides. For "--fps=30" the result
    // points at "30", for a bare "--fps" the following word is taken, and "--fpsx" is no match.
    if (word[length] == '=') return word + length + 1;
    if (word[length] != '\0') return nullptr;
    if (i + 1 >= argc) {
        missing = true;
        return nullptr;
    }
    return argv[++i];
}

// A frame rate from 1 to 1000, the whole word a number.
bool read_fps(const char* text, int& fps)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The first test catches an empty word, such as the value of "--fps=", and the second catches
    // "30x". A number too large for long comes back as LONG_MAX and fails the range check.
    if (end == text || *end != '\0' || value < 1 || value > 1000) return false;
    fps = static_cast<int>(value);
    return true;
}

// The frame loop's options (--fps, --meters) at argv[i], their value
// taken; false when `argv[i]` is neither. A wrong value makes `result` the
// usage error.
bool read_frame_option(int argc, char** argv, int& i, command_line_result& result)
{
    const char* word = argv[i];
    bool missing = false;
    if (const char* fps = option_value(argc, argv, i, "--fps", missing)) {
        if (!read_fps(fps, result.fps_cap)) result = error("bad frame rate (1 to 1000)", fps);
        return true;
    }
    if (const char* meters = option_value(argc, argv, i, "--meters", missing)) {
        if (is(meters, "all"))
            result.all_meters = true;
        else
            result = error("unknown meter choice (all)", meters);
        return true;
    }
    // With its value missing, option_value returns null just as for a word that does not match, so
    // only this flag tells the two apart.
    if (missing) result = error("missing value after", word);
    return missing;
}

}  // namespace

command_line_result read_command_line(int argc, char** argv)
{
    command_line_result result;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (is(word, "--help") || is(word, "-h")) return answer(command_line_action::help);
        if (is(word, "--version")) return answer(command_line_action::version);
        if (is(word, "--list")) {
            // The scan goes on after --list, so a --type behind it still counts and a wrong word
            // is still reported.
            result.start.list = true;
            continue;
        }
        if (read_frame_option(argc, argv, i, result)) {
            if (result.action == command_line_action::usage_error) return result;
            continue;
        }
        command_line_result failed;
        if (read_start_choice(argc, argv, i, result.start, failed)) continue;
        // A false return with the action still at its default, run, means that the word was no
        // start choice, and the GLUT table is tried next.
        if (failed.action != command_line_action::run) return failed;
        const glut_option* option = find_glut_option(word);
        if (!option) return error("unknown argument", word);
        // GLUT's words are only checked and stepped over, not stored in the result. The value
        // after -display or -geometry is skipped so that it is not taken for an unknown argument.
        if (option->takes_value && ++i >= argc) return error("missing value after", word);
    }
    return result;
}

command_line_result read_settings(int argc, char** argv)
{
    const command_line_result own = read_command_line(argc, argv);
    if (own.action != command_line_action::run) return own;
    command_line_result result;
    std::vector<std::string> words;
    if (!read_config_words(config_file_path(), words, result.message)) {
        result.action = command_line_action::settings_error;
        return result;
    }
    // Channels given on the command line replace the file's, as a whole.
    if (!own.start.records.empty()) {
        std::vector<std::string> kept;
        // The words alternate between option and value, so stepping by two keeps a value that
        // reads "--record" from being taken for the option. With records A and B in the file and C
        // on the command line, only C remains; otherwise the parser would append and give A, B, C.
        for (std::size_t k = 0; k + 1 < words.size(); k += 2)
            if (words[k] != "--record") kept.insert(kept.end(), {words[k], words[k + 1]});
        words.swap(kept);
    }
    // The file's words, then the command line's: a later value replaces an
    // earlier one. The words outlive the result, which points into them.
    static std::vector<std::string> all;
    // Parsing starts at index 1, so slot 0 must be filled even when argc is 0.
    all.assign(1, argc > 0 ? argv[0] : "vortaz");
    all.insert(all.end(), words.begin(), words.end());
    for (int i = 1; i < argc; ++i) all.push_back(argv[i]);
    std::vector<char*> pointers;
    // Pointers are taken once the vector has its final size, because growing it could move the
    // strings and leave earlier pointers dangling. The next call refills the static vector, after
    // which the argument of an earlier usage error may no longer be valid.
    for (std::string& w : all) pointers.push_back(&w[0]);
    return read_command_line(static_cast<int>(pointers.size()), pointers.data());
}

int answer_command_line(const command_line_result& result)
{
    switch (result.action) {
    case command_line_action::run:
        return -1;
    case command_line_action::help:
    case command_line_action::version:
        // fputs may only fill the stream's buffer; the flush below brings out a write error such
        // as a full disk.
        std::fputs(result.action == command_line_action::help ? vortaz_usage : vortaz_version, stdout);
        // The answer is the program's whole work: one that was not written
        // is a failure.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case command_line_action::usage_error:
        std::fprintf(stderr, "vortaz: %s '%s'\n", result.problem, result.argument);
        std::fputs(vortaz_usage, stderr);
        return 2;
    case command_line_action::settings_error:
        std::fprintf(stderr, "vortaz: %s\n", result.message.c_str());
        return 2;
    }
    return -1;
}
