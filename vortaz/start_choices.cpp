/*
 * Turns the choices made at the start into the preset_answers that the set-up dialogs read,
 * matching device names to the library's indexes. prepare_start either finishes the run with an
 * exit status or returns -1 to let the program go on. The device lists are those of the output
 * type in force, so names are matched at once when a type was given, and otherwise from a hook
 * that runs after the type menu. A name that fails to match ends the program with status 2.
 */
#include "start_choices.h"

#include "dialog_answers.h"
#include "fsound/api/fsound.h"
#include "fsound/api/fsound_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct listed_device {
    std::string description, identity;
};

// Building a std::string from a null pointer is undefined, and the library's names may be null.
const char* text_or_empty(const char* text) { return text ? text : ""; }

// Position i in the list is the library's driver i, which lets match() return a position as the
// driver's index.
std::vector<listed_device> output_drivers()
{
    std::vector<listed_device> list;
    for (int i = 0; i < FSOUND_GetNumDrivers(); ++i)
        list.push_back({text_or_empty(FSOUND_GetDriverName(i)), text_or_empty(fsound_driver_identity(i))});
    return list;
}

std::vector<listed_device> recording_devices()
{
    std::vector<listed_device> list;
    for (int i = 0; i < FSOUND_Record_GetNumDrivers(); ++i)
        list.push_back(
            {text_or_empty(FSOUND_Record_GetDriverName(i)), text_or_empty(fsound_record_driver_identity(i))});
    return list;
}

const char* type_name()
{
    switch (FSOUND_GetOutput()) {
    case FSOUND_OUTPUT_NOSOUND: return "NoSound";
    case FSOUND_OUTPUT_WINMM: return "Windows Multimedia Waveout";
    default: return "Direct Sound";
    }
}

std::string lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char beyond ASCII may have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string quoted(const listed_device& d)
{
    return "\"" + d.description + "\"" + (d.identity.empty() ? "" : " (" + d.identity + ")");
}

std::string quoted_all(const std::vector<listed_device>& list, const std::vector<int>& which)
{
    std::string text;
    for (int i : which) text += (text.empty() ? "" : ", ") + quoted(list[static_cast<std::size_t>(i)]);
    return text;
}

// The index `name` matches in `list`, or -1 after the line that says why.
int match(const std::string& name, const std::vector<listed_device>& list, const char* what)
{
    // Three grades of match, best first: the whole description, the whole identity, then part of
    // the description in either case.
    std::vector<int> exact, identity, part;
    const std::string wanted = lower(name);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].description == name) exact.push_back(int(i));
        if (!list[i].identity.empty() && list[i].identity == name) identity.push_back(int(i));
        if (lower(list[i].description).find(wanted) != std::string::npos) part.push_back(int(i));
    }
    // The first grade with a hit decides. "USB" picks the device called just "USB" although "USB
    // Headset" contains it too; two devices both called "USB" are ambiguous, and the weaker grades
    // are not tried.
    for (const std::vector<int>* hits : {&exact, &identity, &part}) {
        if (hits->size() == 1) return hits->front();
        if (hits->size() > 1) {
            std::fprintf(stderr, "vortaz: \"%s\" matches several %ss of %s: %s; give more of the name, "
                         "or the server's name in parentheses\n",
                         name.c_str(), what, type_name(), quoted_all(list, *hits).c_str());
            return -1;
        }
    }
    std::vector<int> all;
    for (std::size_t i = 0; i < list.size(); ++i) all.push_back(int(i));
    // The temporary strings behind c_str() live until the whole call ends, so the pointers stay
    // valid while it prints.
    std::fprintf(stderr, "vortaz: no %s of %s matches \"%s\"; %s\n", what, type_name(), name.c_str(),
                 list.empty() ? (std::string("there is no ") + what).c_str()
                              : ("the " + std::string(what) + "s: " + quoted_all(list, all)).c_str());
    return -1;
}

// A copy that outlives prepare_start, because the type_chosen hook takes no arguments and runs
// later.
start_choices named;

// Every name matched against the lists of the output type now set.
bool match_names()
{
    if (!named.output.empty()) {
        const int index = match(named.output, output_drivers(), "output driver");
        if (index < 0) return false;
        preset_answers.output_driver = index;
    }
    if (!named.records.empty()) {
        const std::vector<listed_device> list = recording_devices();
        for (const std::string& name : named.records) {
            const int index = match(name, list, "recording device");
            if (index < 0) return false;
            // Appended in the order given, as choose_record_driver takes entry k for channel k.
            // After a failure the earlier entries stay, but both callers then end the program.
            preset_answers.record_drivers.push_back(index);
        }
    }
    return true;
}

void match_names_after_the_menu()
{
    // Puts the menu's text out before any error line on standard error.
    std::fflush(stdout);
    if (!match_names()) std::exit(2);
}

// A monitor of the output played to records the playback itself: the
// sound goes round every 20 to 40 ms and builds up.
void warn_of_feedback(int channel, int record_driver)
{
    const char* monitored = fsound_record_driver_monitor_of(record_driver);
    const char* output = fsound_driver_identity(FSOUND_GetDriver());
    // Without both identities there is nothing to compare, so no warning is given.
    if (!monitored || !output || !*output || std::strcmp(monitored, output) != 0) return;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "vortaz: channel %d records \"%s\", the monitor of \"%s\" that vortaz plays to: its "
                 "playback feeds back and builds up; to avoid it play to another sink, or choose "
                 "3 - NoSound\n",
                 channel + 1, text_or_empty(FSOUND_Record_GetDriverName(record_driver)),
                 text_or_empty(FSOUND_GetDriverName(FSOUND_GetDriver())));
    std::fflush(stderr);
}

void print_entries(const std::vector<listed_device>& list)
{
    for (const listed_device& d : list)
        std::printf("%s%s%s\n", d.description.c_str(), d.identity.empty() ? "" : "\t", d.identity.c_str());
}

int print_list(int output_type)
{
    // The lists depend on the type, so it is set first; a negative type means none was given and
    // lists Direct Sound.
    FSOUND_SetOutput(output_type < 0 ? FSOUND_OUTPUT_DSOUND : output_type);
    std::printf("Output types (--type):\n"
                "dsound\tDirect Sound\n"
                "winmm\tWindows Multimedia Waveout\n"
                "nosound\tNoSound\n");
    std::printf("Output drivers of %s (--output):\n", type_name());
    print_entries(output_drivers());
    std::printf("Recording devices of %s (--record):\n", type_name());
    print_entries(recording_devices());
    // Output that could not be written, to a full disk for example, gives status 1.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int prepare_start(const start_choices& choices)
{
    if (choices.list) return print_list(choices.output_type);
    // choose_record_driver calls this with the channel's number and device once the device is
    // settled, whether named or picked from the menu.
    preset_answers.record_chosen = warn_of_feedback;
    preset_answers.output_type = choices.output_type;
    // With no recording device named this is 0, and setup() asks after each channel whether to add
    // another.
    preset_answers.channels = static_cast<int>(choices.records.size());
    named = choices;
    if (named.output.empty() && named.records.empty()) return -1;
    if (choices.output_type < 0) {
        // init_sound runs the hook after the type is set and before it reads output_driver, so the
        // matched index is in place in time.
        preset_answers.type_chosen = match_names_after_the_menu;
        return -1;
    }
    // Must come before match_names(), which reads the lists of the type now set.
    FSOUND_SetOutput(choices.output_type);
    return match_names() ? -1 : 2;
}
