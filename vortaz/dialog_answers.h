#ifndef VORTAZ_DIALOG_ANSWERS_H
#define VORTAZ_DIALOG_ANSWERS_H

// Answers to the set-up dialogs given before they run (the command line,
// the configuration file). A dialog with an answer is not shown; one
// without is asked on the console as always. Empty, nothing changes.

#include <vector>

struct dialog_answers {
  int output_type = -1;    // FSOUND output type, or -1: ask
  int output_driver = -1;  // index in the output-driver list, or -1: ask
  // Recording device of each channel in list order, by index.
  std::vector<int> record_drivers;
  // How many channels, none asked for another with "d"; 0: ask.
  int channels = 0;
  // Run once the output type is set, asked or answered: the lists depend
  // on it, so names given for a type that was asked are matched here.
  void (*type_chosen)() = nullptr;
  // Run once each channel's recording device is chosen, asked or
  // answered; channel from 0.
  void (*record_chosen)(int channel, int record_driver) = nullptr;
  // Channels that have chosen so far.
  int records_chosen = 0;
};

extern dialog_answers preset_answers;

#endif
