#ifndef VORTAZ_CONFIG_FILE_H
#define VORTAZ_CONFIG_FILE_H

// The settings file: the command line's long options with values, one a
// line as "key = value" ("type = nosound", "record = Monitor of Tune",
// once per channel). Blank lines and lines starting with # are skipped;
// blanks around the key and the value do not count.

#include <string>
#include <vector>

// $XDG_CONFIG_HOME/vortaz/vortaz.conf, or ~/.config/vortaz/vortaz.conf
// when that is not set; on Windows %APPDATA%\vortaz\vortaz.conf. Empty
// when there is no such place.
std::string config_file_path();

// Appends the file's settings to `words` as the options would be written
// ("--type", "nosound"), each checked as the command line checks it. No
// file is no settings. False, with `problem` ("FILE:LINE: what is wrong"),
// for a line that is no setting and for a file that cannot be read.
bool read_config_words(const std::string& path, std::vector<std::string>& words, std::string& problem);

#endif
