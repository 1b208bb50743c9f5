// The program as a user starts it: its own arguments are answered before
// GLUT opens a display (these runs have none), and a menu with no device
// says on standard error what to do, on the real sound layer with no
// sound server to reach.

#include "command_line.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct run_result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal
};

// Runs the program with these arguments and environment changes
// ("NAME=value" sets, "NAME" removes), these bytes on standard input, and
// both output streams collected apart.
run_result run_vortaz(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const std::string& keys = "")
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool changed = false;
        for (const std::string& change : env) {
            const std::string name = change.substr(0, change.find('='));
            changed |= entry.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!changed) environment.push_back(entry);
    }
    for (const std::string& change : env)
        if (change.find('=') != std::string::npos) environment.push_back(change);

    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> words{VORTAZ_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, VORTAZ_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    run_result result;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << VORTAZ_PROGRAM;
        return result;
    }
    // The keys fit a pipe's buffer; end of input after them.
    if (write(in[1], keys.data(), keys.size()) != ssize_t(keys.size())) ADD_FAILURE() << "keys";
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    for (int open_streams = 2; open_streams > 0;) {
        // A bound that only catches a program that hangs.
        if (poll(fds, 2, 60000) <= 0) {
            ADD_FAILURE() << "no end of output within 60 s";
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, n);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

struct argument_case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const argument_case& c, std::ostream* os) { *os << c.name; }

const std::string usage = vortaz_usage;
const std::string version = std::string("vortaz (quartet) ") + QUARTET_VERSION + "\n";

const std::vector<argument_case> argument_cases = {
    {"Help", {"--help"}, usage, "", 0},
    {"ShortHelp", {"-h"}, usage, "", 0},
    {"Version", {"--version"}, version, "", 0},
    {"HelpAfterGlutOptions", {"-display", ":none", "-iconic", "-geometry", "+10+10", "-h"}, usage, "", 0},
    {"FirstOfHelpAndVersion", {"--version", "--help"}, version, "", 0},
    {"UnknownOption", {"--bogus"}, "", "vortaz: unknown argument '--bogus'\n" + usage, 2},
    {"UnknownBeforeHelp", {"-x", "--help"}, "", "vortaz: unknown argument '-x'\n" + usage, 2},
    {"Operand", {"song.wav"}, "", "vortaz: unknown argument 'song.wav'\n" + usage, 2},
    {"HelpWithAValue", {"--help=all"}, "", "vortaz: unknown argument '--help=all'\n" + usage, 2},
    {"DisplayWithoutName", {"-display"}, "", "vortaz: missing value after '-display'\n" + usage, 2},
    {"HelpAfterNewOptions", {"--fps", "30", "--meters=all", "--fps=5", "-h"}, usage, "", 0},
    {"FpsWithoutValue", {"--fps"}, "", "vortaz: missing value after '--fps'\n" + usage, 2},
    {"FpsNotANumber", {"--fps", "fast"}, "", "vortaz: bad frame rate (1 to 1000) 'fast'\n" + usage, 2},
    {"FpsZero", {"--fps=0"}, "", "vortaz: bad frame rate (1 to 1000) '0'\n" + usage, 2},
    {"FpsPartlyANumber", {"--fps", "30x"}, "", "vortaz: bad frame rate (1 to 1000) '30x'\n" + usage, 2},
    {"MetersOther", {"--meters", "some"}, "", "vortaz: unknown meter choice (all) 'some'\n" + usage, 2},
    {"MetersWithoutValue", {"--meters"}, "", "vortaz: missing value after '--meters'\n" + usage, 2},
    {"FpsGluedWithoutEquals", {"--fps30"}, "", "vortaz: unknown argument '--fps30'\n" + usage, 2},
};

class VortazArguments : public ::testing::TestWithParam<argument_case> {};

// No display: GLUT would end the program with its own error before any of
// these answers.
TEST_P(VortazArguments, AnsweredBeforeGlutStarts)
{
    const argument_case& c = GetParam();
    const run_result r = run_vortaz(c.args, {"DISPLAY"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, VortazArguments, ::testing::ValuesIn(argument_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The desktop sound server's output with no server to reach: an empty
// driver list, the menu as always on standard output, the hint on standard
// error; ESC still quits.
TEST(VortazNoServer, EmptyOutputListSaysWhatToDo)
{
    xvfb_display display;
    ASSERT_TRUE(display.ok());
    char dir_template[] = "/tmp/vortaz-no-server-XXXXXX";
    const std::string dir = mkdtemp(dir_template) ? dir_template : "";
    ASSERT_FALSE(dir.empty());
    const char* asan = std::getenv("ASAN_OPTIONS");
    const run_result r = run_vortaz(
        {}, {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "PULSE_SERVER=unix:" + dir + "/no-socket",
             "DBUS_SESSION_BUS_ADDRESS", "GALLIUM_DRIVER=llvmpipe",
             // The GL and GLUT libraries leave their memory to the exit.
             std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"},
        "1\x1b");
    rmdir(dir.c_str());
    const std::string rule = "---------------------------------------------------------\n";
    const std::string prompt = "Press a corresponding number or ESC to quit\n";
    EXPECT_EQ(r.out, rule + "Output Type\n" + rule + "1 - Direct Sound\n" +
                         "2 - Windows Multimedia Waveout\n3 - NoSound\n" + rule + prompt + rule +
                         "Direct Sound Driver list\n" + rule + rule + prompt);
    // The sound layer's reason first (each look for the server), then the hint.
    EXPECT_EQ(r.err,
              "fsound: sound server unix:" + dir + "/no-socket failed: Connection refused "
              "(connection failed)\n"
              "vortaz: no sound output device found; press ESC, then start the desktop sound "
              "server (PulseAudio or PipeWire) and run vortaz again, or choose 3 - NoSound\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
