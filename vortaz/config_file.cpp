/*
 * Finds the settings file and turns its "key = value" lines into option words for the command line
 * parser. A setting is tested by running it alone through read_command_line, so the file follows
 * the parser's own rules and reports a bad value in the same terms. Words are appended in pairs,
 * an option and then its value, which read_settings relies on when it drops records.
 */
#include "config_file.h"

#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(blanks) + 1 - first);
}

// What is wrong with the option words of one line, or "".
std::string check_setting(const std::string& key, const std::string& value)
{
    std::string words[] = {"vortaz", "--" + key, value};
    char* argv[] = {&words[0][0], &words[1][0], &words[2][0]};
    const command_line_result r = read_command_line(3, argv);
    // Only options that take a value are settings: not --help, --list or
    // GLUT's options.
    const bool setting = r.action == command_line_action::run && !r.start.list;
    if (setting) return "";
    // The argument tells which half was wrong. "fps = 0" is reported as a bad frame rate '0',
    // whereas "list = x" also complains about x, but as an unknown argument: the key took no
    // value, so the key itself is named as the unknown setting.
    if (r.action == command_line_action::usage_error && std::strcmp(r.argument, value.c_str()) == 0 &&
        std::strcmp(r.problem, "unknown argument") != 0)
        return std::string(r.problem) + " '" + value + "'";
    return "unknown setting '" + key + "'";
}

}  // namespace

std::string config_file_path()
{
    const char* place = nullptr;
#ifdef _WIN32
    place = std::getenv("APPDATA");
    if (place && *place) return std::string(place) + "\\vortaz\\vortaz.conf";
#else
    // A relative XDG_CONFIG_HOME is invalid and ignored, as its
    // definition asks.
    place = std::getenv("XDG_CONFIG_HOME");
    if (place && place[0] == '/') return std::string(place) + "/vortaz/vortaz.conf";
    place = std::getenv("HOME");
    if (place && *place) return std::string(place) + "/.config/vortaz/vortaz.conf";
#endif
    return "";
}

bool read_config_words(const std::string& path, std::vector<std::string>& words, std::string& problem)
{
    if (path.empty()) return true;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    int number = 0;
    bool ok = true;
    // The last character read outlives the line: a final line without a newline is still handled,
    // and its EOF then ends the loop.
    for (int c = 0; ok && c != EOF;) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
        if (c == EOF && line.empty()) break;
        ++number;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        // Only the first '=' splits, so a device name may contain more of them.
        const std::size_t equals = text.find('=');
        const std::string key = equals == std::string::npos ? "" : trimmed(text.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : trimmed(text.substr(equals + 1));
        std::string wrong;
        if (key.empty() || value.empty())
            wrong = "not a \"key = value\" line";
        else
            wrong = check_setting(key, value);
        if (!wrong.empty()) {
            problem = path + ":" + std::to_string(number) + ": " + wrong;
            ok = false;
            break;
        }
        words.push_back("--" + key);
        words.push_back(value);
    }
    // fgetc gives EOF for a read error as well as for the end of the file, so this tells them
    // apart.
    if (ok && std::ferror(file)) {
        problem = path + ": " + std::strerror(errno);
        ok = false;
    }
    std::fclose(file);
    return ok;
}
