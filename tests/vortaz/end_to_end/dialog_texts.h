#ifndef VORTAZ_DIALOG_TEXTS_H
#define VORTAZ_DIALOG_TEXTS_H

// The program's fixed texts that the end-to-end tests wait for and compare:
// the window's title and the set-up dialogs' rule, prompts and first menu.

#include <string>

inline const std::string title = "---===VORTAZ: Live music visualiation===---";
inline const std::string rule = "---------------------------------------------------------\n";
inline const std::string prompt = "Press a corresponding number or ESC to quit\n";
inline const std::string more_prompt =
    "===============================================================\n"
    "Press d to get another input device, any other key to continue\n"
    "===============================================================\n";
inline const std::string output_type_menu = rule + "Output Type\n" + rule + "1 - Direct Sound\n" +
                                            "2 - Windows Multimedia Waveout\n3 - NoSound\n" + rule + prompt;

#endif
