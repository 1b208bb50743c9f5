// Runs the optdemo binary with a table of command lines and compares its
// standard output (or standard output and error on one pipe) and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

// POSIX leaves the declaration of environ to the program. run_optdemo copies the list to build the
// child's environment and does not change it.
extern char** environ;

namespace {

// output holds what came through the capture pipe; the Streams value decides which stream that is.
// status stays -1 when the program did not start or did not exit normally, which no real exit
// status can equal, since WEXITSTATUS gives 0 to 255.
struct Result {
    std::string output;
    int status = -1;
};

// Where the program's standard output goes. StdoutOnly and Merged capture it
// (Merged with standard error on the same pipe); the others are standard
// outputs that take no byte, and standard error is captured instead.
enum class Streams { StdoutOnly, Merged, DevFull, Closed, BrokenPipe };

// argv[0] is always "optdemo" so getopt's diagnostics read the same for both builds.
Result run_optdemo(const std::vector<std::string>& args, Streams streams,
                   const std::vector<std::string>& extra_env = {})
{
    // The child writes to pipe_fds[1] and this process reads from pipe_fds[0].
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe failed";
    // A reader that is already gone: its writer gets EPIPE, or SIGPIPE
    // where that is not ignored.
    int gone_fds[2] = {-1, -1};
    // The read end is closed before the spawn, so the child's first write already finds no reader.
    // The write end must stay open here until the child has its copy.
    if (streams == Streams::BrokenPipe) {
        if (pipe(gone_fds) != 0) ADD_FAILURE() << "pipe failed";
        close(gone_fds[0]);
    }

    // File actions run in the child in the order they are added, before the program starts. Each
    // dup2 must therefore come before the close of the descriptor it copies.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (streams) {
    case Streams::StdoutOnly:
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        break;
    case Streams::Merged:
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
        break;
    case Streams::DevFull:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
        break;
    // Descriptor 1 does not exist in the child, so a write to it fails with EBADF.
    case Streams::Closed:
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
        break;
    // After the dup2 the original number is closed, which leaves standard output as the child's
    // one descriptor for the readerless pipe.
    case Streams::BrokenPipe:
        posix_spawn_file_actions_adddup2(&actions, gone_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, gone_fds[1]);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
        break;
    }
    // The child keeps just the copies made above. An inherited read end would make the child a
    // reader of its own output.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);

    // words owns the bytes and argv points into them, so the pointers are taken after the last
    // insert: growing the vector could move the strings. The list ends with a null pointer, as
    // posix_spawn requires.
    std::vector<std::string> words{"optdemo"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_strings;
    // A POSIXLY_CORRECT set in the caller's environment would stop getopt at the first plain word,
    // and PermutedAfterWord, which expects -v after "word" to count, would fail. rfind with
    // position 0 tests for a prefix.
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("POSIXLY_CORRECT=", 0) != 0) env_strings.push_back(entry);
    }
    // Added after the filter, so a case can still set POSIXLY_CORRECT itself.
    env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // An ignored SIGPIPE stays ignored across exec: the broken pipe then
    // shows as a failed write, not as death by the signal. Every other case
    // starts with the default action.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    struct sigaction previous {};
    // The signal's disposition belongs to the whole test process, so it is changed just around the
    // spawn and put back right after it.
    if (streams == Streams::BrokenPipe) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
    } else {
        // The set of signals has no effect without the POSIX_SPAWN_SETSIGDEF flag.
        posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid;
    // posix_spawn returns an error number, 0 for success; pid is meaningful only in that case.
    int rc = posix_spawn(&pid, OPTDEMO_PATH, &actions, &attributes, argv.data(), envp.data());
    if (streams == Streams::BrokenPipe) {
        sigaction(SIGPIPE, &previous, nullptr);
        close(gone_fds[1]);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // read reports the end of the output once no write end is left open. With this one still open,
    // the loop below would wait forever after the child had exited.
    close(pipe_fds[1]);

    Result result;
    // No child exists here, so there is nothing to wait for, and the result keeps status -1.
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << OPTDEMO_PATH;
        close(pipe_fds[0]);
        return result;
    }
    // The pipe is emptied before waitpid. VeryLongArgument expects more than 200000 bytes, more
    // than a pipe normally holds, so a child that nobody reads from would block in write and not
    // exit.
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
    close(pipe_fds[0]);
    int wstatus;
    waitpid(pid, &wstatus, 0);
    // Death by a signal gives -1, so it cannot pass for an exit status.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

// Builds the closing report. An empty argument still leaves the line "Argument passed is " with
// its trailing space.
std::string report(int debug, int verbose, int help, const std::string& argument)
{
    return "Argument parsed current modes are as follows\n"
           "Debug = " + std::to_string(debug) + "\n"
           "Verbose = " + std::to_string(verbose) + "\n"
           "Help = " + std::to_string(help) + "\n"
           "Argument passed is " + argument + "\n";
}

// The number of an unknown option is followed directly by this text, without a newline: -x gives
// "Unknown argument 120Valid arguments are ...".
const std::string kValid = "Valid arguments are -v -d -h -f [name]\n";
const std::string kExit = "Will now exit\n";

// name becomes part of the gtest test name, so it must be unique in its table and consist of
// letters, digits and underscores. env entries have the form NAME=value and are added to the
// inherited environment.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string expected;
    int status;
};

// What gtest prints for a case (a failure, --gtest_list_tests): its name,
// not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Defined before the tables that use it, as are kValid and kExit: objects at namespace scope in
// one source file are initialized in the order of their definitions.
const std::string kLong(100000, 'L');

// The number after "Unknown argument" is the option's character code: 120 for x, 63 for ?, 58 for
// a colon. For a missing argument it is the code of the option that lacks it, 102 for f.
const std::vector<Case> kCases = {
    {"NoOptions", {}, {}, report(0, 0, 0, ""), 0},
    {"AllOptions", {"-v", "-d", "-h", "-f", "file"}, {},
     "Setting Verbose Mode\nSetting Debug Mode\nHelp Mode\n"
     "passing an argument The argument is file\n" + report(1, 1, 1, "file"), 0},
    {"Combined", {"-vd"}, {},
     "Setting Verbose Mode\nSetting Debug Mode\n" + report(1, 1, 0, ""), 0},
    {"Repeated", {"-vv", "-h"}, {},
     "Setting Verbose Mode\nSetting Verbose Mode\nHelp Mode\n" + report(0, 1, 1, ""), 0},
    {"LaterFReplaces", {"-f", "one", "-f", "two"}, {},
     "passing an argument The argument is one\npassing an argument The argument is two\n" +
         report(0, 0, 0, "two"), 0},
    {"AttachedArgument", {"-ffile"}, {},
     "passing an argument The argument is file\n" + report(0, 0, 0, "file"), 0},
    {"CombinedWithAttached", {"-dffile"}, {},
     "Setting Debug Mode\npassing an argument The argument is file\n" + report(1, 0, 0, "file"), 0},
    {"UnknownOption", {"-x"}, {}, "Unknown argument 120" + kValid + kExit, 1},
    {"AnnouncedBeforeUnknown", {"-v", "-x", "-d"}, {},
     "Setting Verbose Mode\nUnknown argument 120" + kValid + kExit, 1},
    {"QuestionMarkOption", {"-?"}, {}, "Unknown argument 63" + kValid + kExit, 1},
    {"ColonOption", {"-:"}, {}, "Unknown argument 58" + kValid + kExit, 1},
    // glibc stores the option byte through a signed char.
    {"NonAsciiOption", {"-\xe9"}, {}, "Unknown argument -23" + kValid + kExit, 1},
    {"MissingArgument", {"-f"}, {}, "Unknown argument 102" + kValid + kExit, 1},
    {"MissingArgumentAfterFlags", {"-v", "-f"}, {},
     "Setting Verbose Mode\nUnknown argument 102" + kValid + kExit, 1},
    {"PermutedAfterWord", {"word", "-v"}, {}, "Setting Verbose Mode\n" + report(0, 1, 0, ""), 0},
    {"PosixlyCorrectStopsAtWord", {"word", "-v"}, {"POSIXLY_CORRECT=1"}, report(0, 0, 0, ""), 0},
    {"DoubleDashEndsOptions", {"-d", "--", "-v"}, {},
     "Setting Debug Mode\n" + report(1, 0, 0, ""), 0},
    {"LoneDashIsAWord", {"-", "-h"}, {}, "Help Mode\n" + report(0, 0, 1, ""), 0},
    {"EmptyArgument", {"-f", ""}, {},
     "passing an argument The argument is \n" + report(0, 0, 0, ""), 0},
    {"OptionLikeArgument", {"-f", "-v"}, {},
     "passing an argument The argument is -v\n" + report(0, 0, 0, "-v"), 0},
    {"FormatCharactersLiteral", {"-f", "%s%n%d%%\\n"}, {},
     "passing an argument The argument is %s%n%d%%\\n\n" + report(0, 0, 0, "%s%n%d%%\\n"), 0},
    {"VeryLongArgument", {"-f", kLong}, {},
     "passing an argument The argument is " + kLong + "\n" + report(0, 0, 0, kLong), 0},
};

class OptdemoTable : public ::testing::TestWithParam<Case> {};

// Standard error goes to /dev/null here, so getopt's diagnostics do not count in the comparison.
TEST_P(OptdemoTable, StdoutAndStatus)
{
    const Case& c = GetParam();
    Result r = run_optdemo(c.args, Streams::StdoutOnly, c.env);
    EXPECT_EQ(r.output, c.expected);
    EXPECT_EQ(r.status, c.status);
}

// The lambda replaces gtest's index with the case name, which gives names such as
// Cases/OptdemoTable.StdoutAndStatus/NoOptions.
INSTANTIATE_TEST_SUITE_P(Cases, OptdemoTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With one pipe for both streams, every announcement must already be out
// before getopt's own diagnostic, and the program's message follows it.
struct MergedCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
};

void PrintTo(const MergedCase& c, std::ostream* os) { *os << c.name; }

// Standard output on a pipe is normally buffered in blocks while standard error is not, so this
// order appears only when the announcements are flushed before getopt reports.
const std::vector<MergedCase> kMergedCases = {
    {"Unknown", {"-v", "-d", "-x"},
     "Setting Verbose Mode\nSetting Debug Mode\noptdemo: invalid option -- 'x'\n"
     "Unknown argument 120" + kValid + kExit},
    {"MissingArgument", {"-h", "-f"},
     "Help Mode\noptdemo: option requires an argument -- 'f'\n"
     "Unknown argument 102" + kValid + kExit},
};

class OptdemoMerged : public ::testing::TestWithParam<MergedCase> {};

TEST_P(OptdemoMerged, DiagnosticInterleaving)
{
    const MergedCase& c = GetParam();
    Result r = run_optdemo(c.args, Streams::Merged);
    EXPECT_EQ(r.output, c.expected);
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptdemoMerged, ::testing::ValuesIn(kMergedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A report that could not be written is a failure: one line on standard
// error that names the cause, and status 1, also where the status is 1
// already. getopt's diagnostic comes first on standard error for -x.
struct BrokenCase {
    const char* name;
    Streams streams;
    std::vector<std::string> args;
    std::string expected_stderr;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// The endings are the system's texts for ENOSPC, EBADF and EPIPE, one for each kind of standard
// output that takes no byte.
const std::string kFull = "optdemo: cannot write to standard output: No space left on device\n";
const std::string kClosed = "optdemo: cannot write to standard output: Bad file descriptor\n";
const std::string kBroken = "optdemo: cannot write to standard output: Broken pipe\n";
const std::string kInvalidX = "optdemo: invalid option -- 'x'\n";

// Several failed lines still make a single message: DevFullAnnouncements has three announcements
// and a report, but expects kFull once.
const std::vector<BrokenCase> kBrokenCases = {
    {"DevFullReport", Streams::DevFull, {}, kFull},
    {"DevFullAnnouncements", Streams::DevFull, {"-v", "-d", "-f", "name"}, kFull},
    {"DevFullUnknown", Streams::DevFull, {"-x"}, kInvalidX + kFull},
    {"ClosedReport", Streams::Closed, {}, kClosed},
    {"ClosedUnknown", Streams::Closed, {"-h", "-x"}, kInvalidX + kClosed},
    {"BrokenPipeReport", Streams::BrokenPipe, {}, kBroken},
    {"BrokenPipeLongArgument", Streams::BrokenPipe, {"-f", kLong}, kBroken},
    {"BrokenPipeUnknown", Streams::BrokenPipe, {"-x"}, kInvalidX + kBroken},
};

class OptdemoBrokenStdout : public ::testing::TestWithParam<BrokenCase> {};

// Here output is the standard error text. Without arguments the status would be 0, as in
// NoOptions; the failed write turns it into 1.
TEST_P(OptdemoBrokenStdout, MessageAndStatus1)
{
    const BrokenCase& c = GetParam();
    Result r = run_optdemo(c.args, c.streams);
    EXPECT_EQ(r.output, c.expected_stderr);
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptdemoBrokenStdout, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
