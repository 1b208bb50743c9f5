// A test double of the Togl calls panelhub makes (Togl 2.0 functions and the
// Togl 1.6 bridge calls): widgets are plain records, every call is logged,
// and the installed callbacks and commands can be fired by hand.
#ifndef FAKE_TOGL_H
#define FAKE_TOGL_H

#include "togl_v1_bridge.h"

#include <map>
#include <string>
#include <vector>

struct Togl {
    const char* ident = nullptr;
    ClientData clientData = nullptr;
    Tcl_Interp* interp = nullptr;
};

namespace fake {

// Every call as one line, e.g. "MakeCurrent" or "SetColor 3 0.5 0.25 1".
extern std::vector<std::string> calls;

struct Installed {
    Togl_Callback* create = nullptr;
    Togl_Callback* display = nullptr;
    Togl_Callback* reshape = nullptr;
    Togl_Callback* destroy = nullptr;
    Togl_Callback* timer = nullptr;
    Togl_Callback* overlay = nullptr;
};
extern Installed callbacks;
extern std::map<std::string, Togl_CmdProc*> commands;
// What Togl_BridgedInterps reports (1 after Reset) and what Togl_BridgeInit
// returns (TCL_OK after Reset); Togl_BridgeInit adds one interpreter when it
// succeeds.
extern int bridgedInterps;
extern int bridgeResult;

// Results the forwarding calls hand back.
constexpr int width = 640, height = 512;
constexpr unsigned long colourIndex = 42;
constexpr GLuint fontBase = 1000;

void Reset();

}  // namespace fake

#endif
