#ifndef VORTAZ_START_CHOICES_H
#define VORTAZ_START_CHOICES_H

// The set-up dialogs' answers given by name (command_line.h), matched
// against the sound layer's lists before the dialogs run, and the warning
// when a channel records the output it plays to.
//
// A NAME matches a device whose description it is, else the device whose
// identity in the sound layer it is (a sink or source name, a DirectSound
// GUID), else the one device whose description holds it, in any case.

#include "command_line.h"

// Prints the list for --list (status 0), or matches the names and answers
// the dialogs with them; a name that matches no device or several is one
// line on standard error and status 2. Names for an output type that is
// asked are matched once it is chosen, and end the program there.
// Returns -1 to go on.
int prepare_start(const start_choices& choices);

#endif
