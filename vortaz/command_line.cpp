#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char vortaz_usage[] =
    "Usage: vortaz [--help | --version] [GLUT window options]\n"
    "Plays what the recording devices hear back through the sound output and\n"
    "draws its spectrum live in a window. The console asks for the output type,\n"
    "the output driver and one recording device per channel: press the number\n"
    "of an entry, or ESC to quit.\n"
    "\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit\n"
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
    "No device listed in a menu: start the desktop's sound server (PulseAudio or\n"
    "PipeWire on Linux) or connect a sound device, or choose 3 - NoSound.\n";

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

command_line_result error(const char* problem, const char* argument)
{
    command_line_result result;
    result.action = command_line_action::usage_error;
    result.problem = problem;
    result.argument = argument;
    return result;
}

// "--name VALUE" or "--name=VALUE": the value, or null when `word` is not
// this option; `i` moves past a value in the next word. `missing` is set
// when the value is not there.
const char* option_value(int argc, char** argv, int& i, const char* name, bool& missing)
{
    const char* word = argv[i];
    const std::size_t length = std::strlen(name);
    if (std::strncmp(word, name, length) != 0) return nullptr;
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
    if (end == text || *end != '\0' || value < 1 || value > 1000) return false;
    fps = static_cast<int>(value);
    return true;
}

// The program's own options with a value; false when `argv[i]` is none.
bool read_value_option(int argc, char** argv, int& i, command_line_result& result)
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
    if (missing) result = error("missing value after", word);
    return missing;
}

}  // namespace

command_line_result read_command_line(int argc, char** argv)
{
    command_line_result result;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (is(word, "--help") || is(word, "-h")) return {command_line_action::help};
        if (is(word, "--version")) return {command_line_action::version};
        if (read_value_option(argc, argv, i, result)) {
            if (result.action == command_line_action::usage_error) return result;
            continue;
        }
        const glut_option* option = find_glut_option(word);
        if (!option) return error("unknown argument", word);
        if (option->takes_value && ++i >= argc) return error("missing value after", word);
    }
    return result;
}

int answer_command_line(const command_line_result& result)
{
    switch (result.action) {
    case command_line_action::run:
        return -1;
    case command_line_action::help:
    case command_line_action::version:
        std::fputs(result.action == command_line_action::help ? vortaz_usage : vortaz_version, stdout);
        // The answer is the program's whole work: one that was not written
        // is a failure.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case command_line_action::usage_error:
        std::fprintf(stderr, "vortaz: %s '%s'\n", result.problem, result.argument);
        std::fputs(vortaz_usage, stderr);
        return 2;
    }
    return -1;
}
