/*
 * Stands in for Togl by recording calls as text lines and keeping the installed procedures for
 * tests to fire. The create, display and other callbacks go into one record and the commands into
 * a map by name, while widget data stays in the plain Togl struct. Queries such as Togl_Width and
 * Togl_Interp answer without a log line, so they do not show up when a test compares the log. All
 * state is global, so a test calls Reset before it relies on any of it.
 */
#include "fake_togl.h"

#include <sstream>

namespace fake {

std::vector<std::string> calls;
Installed callbacks;
std::map<std::string, Togl_CmdProc*> commands;
int bridgedInterps = 1;
int bridgeResult = TCL_OK;

// After this the callback pointers are null and no command is known, so panelhub must install its
// callbacks again before a test fires one.
void Reset()
{
    calls.clear();
    callbacks = Installed();
    commands.clear();
    bridgedInterps = 1;
    bridgeResult = TCL_OK;
}

namespace {

// Joins the name and the arguments with single spaces. The comma fold runs from left to right, so
// Log("SetColor", 3, 0.5f, 0.25f, 1.0f) records "SetColor 3 0.5 0.25 1".
template <typename... Args>
void Log(const char* name, Args... args)
{
    std::ostringstream line;
    line << name;
    ((line << ' ' << args), ...);
    calls.push_back(line.str());
}

}  // namespace
}  // namespace fake

using fake::Log;

int Togl_BridgeInit(Tcl_Interp*)
{
    Log("BridgeInit");
    // A failed bridge leaves the count as it was.
    if (fake::bridgeResult == TCL_OK)
        ++fake::bridgedInterps;
    return fake::bridgeResult;
}
int Togl_BridgedInterps(void) { return fake::bridgedInterps; }

void Togl_CreateFunc(Togl_Callback* proc) { Log("CreateFunc"); fake::callbacks.create = proc; }
void Togl_DisplayFunc(Togl_Callback* proc) { Log("DisplayFunc"); fake::callbacks.display = proc; }
void Togl_ReshapeFunc(Togl_Callback* proc) { Log("ReshapeFunc"); fake::callbacks.reshape = proc; }
void Togl_DestroyFunc(Togl_Callback* proc) { Log("DestroyFunc"); fake::callbacks.destroy = proc; }
void Togl_TimerFunc(Togl_Callback* proc) { Log("TimerFunc"); fake::callbacks.timer = proc; }
void Togl_OverlayDisplayFunc(Togl_Callback* proc)
{
    Log("OverlayDisplayFunc");
    fake::callbacks.overlay = proc;
}

void Togl_TimerFailed(const Togl*) { Log("TimerFailed"); }

// A repeated name is logged again, and the later procedure replaces the earlier one.
void Togl_CreateCommand(const char* cmdName, Togl_CmdProc* cmdProc)
{
    Log("CreateCommand", cmdName);
    fake::commands[cmdName] = cmdProc;
}

GLuint Togl_LoadBitmapFontLists(const Togl*, const char* fontname)
{
    Log("LoadBitmapFont", fontname);
    return fake::fontBase;
}

void Togl_UnloadBitmapFontLists(const Togl*, GLuint base) { Log("UnloadBitmapFont", base); }

extern "C" {

const char* Togl_Ident(const Togl* togl) { return togl->ident; }
ClientData Togl_GetClientData(const Togl* togl) { return togl->clientData; }
void Togl_SetClientData(Togl* togl, ClientData data)
{
    // The data is logged as text, so it must be null or point to a terminated string. Null gets a
    // text of its own because a null char pointer must not be streamed.
    Log("SetClientData", data ? static_cast<const char*>(data) : "(null)");
    togl->clientData = data;
}
Tcl_Interp* Togl_Interp(const Togl* togl) { return togl->interp; }
void Togl_MakeCurrent(const Togl*) { Log("MakeCurrent"); }
void Togl_PostRedisplay(Togl*) { Log("PostRedisplay"); }
void Togl_SwapBuffers(const Togl*) { Log("SwapBuffers"); }
int Togl_Width(const Togl*) { return fake::width; }
int Togl_Height(const Togl*) { return fake::height; }
unsigned long Togl_AllocColor(const Togl*, float r, float g, float b)
{
    Log("AllocColor", r, g, b);
    return fake::colourIndex;
}
void Togl_FreeColor(const Togl*, unsigned long index) { Log("FreeColor", index); }
void Togl_SetColor(const Togl*, unsigned long index, float r, float g, float b)
{
    Log("SetColor", index, r, g, b);
}
void Togl_UseLayer(Togl*, int layer) { Log("UseLayer", layer); }
void Togl_ShowOverlay(Togl*) { Log("ShowOverlay"); }
void Togl_HideOverlay(Togl*) { Log("HideOverlay"); }
void Togl_PostOverlayRedisplay(Togl*) { Log("PostOverlayRedisplay"); }
int Togl_ExistsOverlay(const Togl*) { return 1; }
int Togl_GetOverlayTransparentValue(const Togl*) { return 7; }
int Togl_IsMappedOverlay(const Togl*) { return 1; }
unsigned long Togl_AllocColorOverlay(const Togl*, float r, float g, float b)
{
    Log("AllocColorOverlay", r, g, b);
    // One more than Togl_AllocColor returns, so a test can tell the two results apart.
    return fake::colourIndex + 1;
}
void Togl_FreeColorOverlay(const Togl*, unsigned long index) { Log("FreeColorOverlay", index); }

}  // extern "C"
