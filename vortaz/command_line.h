#ifndef VORTAZ_COMMAND_LINE_H
#define VORTAZ_COMMAND_LINE_H

// The program's own arguments, read before GLUT or the sound system starts,
// so that --help and --version answer without a display or a sound server.
// GLUT's window options (-display NAME, -geometry WxH+X+Y, -iconic,
// -direct, -indirect, -gldebug, -sync) are let through for glutInit.

#include <string>
#include <vector>

enum class command_line_action { run, help, version, usage_error, settings_error };

// The set-up dialogs' answers, by name (start_choices.h matches them).
struct start_choices {
    int output_type = -1;  // FSOUND output type; -1 asks
    std::string output;    // output driver; empty asks
    std::vector<std::string> records;  // one recording device per channel
    bool list = false;     // --list: print the choices instead of running
};

struct command_line_result {
    command_line_action action = command_line_action::run;
    // For usage_error: what is wrong ("unknown argument '-x'").
    const char* problem = "";
    const char* argument = "";
    // For settings_error: the whole line, with the file and line.
    std::string message;
    start_choices start;
    // --fps N: at most N frames a second (0: no cap, as designed).
    int fps_cap = 0;
    // --meters all: every channel's meter on one line.
    bool all_meters = false;
};

// Reads argv[1] to argv[argc - 1] from left to right; the first of --help
// (-h), --version or a word that is none of the options decides. --fps
// and --meters take their value as the next word or after '=' (--fps=30).
command_line_result read_command_line(int argc, char** argv);

// The configuration file's settings (config_file.h), then the command
// line's, which override them; --help, --version and a wrong argument are
// answered without reading the file.
command_line_result read_settings(int argc, char** argv);

extern const char vortaz_usage[];
// "vortaz (quartet) X.Y.Z\n".
extern const char vortaz_version[];

// Prints what the action asks for: the usage or the version on standard
// output (status 0), or the problem and the usage on standard error
// (status 2), or a settings error's line (status 2). Returns -1 for run,
// which prints nothing.
int answer_command_line(const command_line_result& result);

#endif
