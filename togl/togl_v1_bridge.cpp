// togl_v1_bridge.cpp -- Togl 1.6 default callbacks and C sub-commands on
// top of Togl 2.0; see the header for the design.
#include "togl_v1_bridge.h"

#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Togl 1.6 had one set of callbacks and one command table per process.
struct DefaultCallbacks {
    Togl_Callback* create = nullptr;
    Togl_Callback* display = nullptr;
    Togl_Callback* reshape = nullptr;
    Togl_Callback* destroy = nullptr;
    Togl_Callback* timer = nullptr;
    Togl_Callback* overlay = nullptr;
};
DefaultCallbacks callbacks;

std::map<std::string, Togl_CmdProc*> commandProcs;

// One wrapped widget command: Togl's own procedures and data, kept so that
// everything not routed to C still reaches Togl. Freed through
// Tcl_EventuallyFree: a C sub-command may destroy its own widget.
struct BridgedWidget {
    Togl* togl;
    Tcl_Interp* interp;
    Tcl_Command token;
    Tcl_ObjCmdProc* toglProc;
    ClientData toglData;
    Tcl_CmdDeleteProc* toglDeleteProc;
    ClientData toglDeleteData;
    bool timerRestartPending;
    bool ended;  // the destroy callback has run
};

// Every live wrapped command. Togl_GetToglFromObj refuses a wrapped command,
// and Togl names the widget to its callbacks by the command's current short
// name, so a widget is found through its command token, never through the
// path it was created with (a script may rename it).
std::vector<BridgedWidget*> bridged;

// Interpreters that Togl_BridgeInit has prepared and that still exist.
std::set<Tcl_Interp*> bridgedInterps;

// Togl 2.0's widget sub-commands, which C commands may not shadow.
const char* const toglSubcommands[] = {
    "cget", "configure", "extensions", "postredisplay", "render",
    "swapbuffers", "makecurrent", "takephoto", "loadbitmapfont",
    "unloadbitmapfont", "write", "uselayer", "showoverlay", "hideoverlay",
    "postredisplayoverlay", "renderoverlay", "existsoverlay",
    "ismappedoverlay", "getoverlaytransparentvalue", "drawbuffer", "clear",
    "frustum", "ortho", "numeyes", "contexttag",
};

bool IsToglSubcommand(const char* name)
{
    for (const char* builtin : toglSubcommands)
        if (std::strcmp(builtin, name) == 0)
            return true;
    return false;
}

int WidgetCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

// The wrapped widget a command name stands for: the command itself when the
// name resolves to it, else the live widget whose command has that short
// name (what Togl passes after a rename into a namespace).
BridgedWidget* FindBridged(Tcl_Interp* interp, const char* name)
{
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfo(interp, name, &info) && info.objProc == WidgetCommand)
        return static_cast<BridgedWidget*>(info.objClientData);
    for (BridgedWidget* widget : bridged)
        if (widget->interp == interp &&
            std::strcmp(Tcl_GetCommandName(interp, widget->token), name) == 0)
            return widget;
    return nullptr;
}

BridgedWidget* FindBridged(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return objc == 2 ? FindBridged(interp, Tcl_GetString(objv[1])) : nullptr;
}

void ReleaseTogl(ClientData togl)
{
    Tcl_Release(togl);
}

// Calls a C procedure of a widget with the widget's record held: the
// procedure may destroy the widget, and Togl frees its record through
// Tcl_EventuallyFree. When it did, Togl's own code goes on with the record
// after the callback returns, so the record is let go only once idle.
template <typename Call>
auto WithWidgetHeld(BridgedWidget* widget, Call call)
{
    Togl* togl = widget->togl;
    const bool endedBefore = widget->ended;
    Tcl_Preserve(widget);
    Tcl_Preserve(togl);
    auto result = call(togl);
    if (widget->ended && !endedBefore)
        Tcl_DoWhenIdle(ReleaseTogl, togl);
    else
        Tcl_Release(togl);
    Tcl_Release(widget);
    return result;
}

int WidgetCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    BridgedWidget* widget = static_cast<BridgedWidget*>(data);
    if (objc >= 2) {
        const char* name = Tcl_GetString(objv[1]);
        if (!IsToglSubcommand(name)) {
            auto it = commandProcs.find(name);
            if (it != commandProcs.end() && it->second) {
                std::vector<const char*> argv(objc + 1, nullptr);
                for (int i = 0; i < objc; ++i)
                    argv[i] = Tcl_GetString(objv[i]);
                Togl_CmdProc* proc = it->second;
                return WithWidgetHeld(widget, [&](Togl* togl) {
                    return proc(togl, objc, argv.data());
                });
            }
        }
    }
    return widget->toglProc(widget->toglData, interp, objc, objv);
}

// Togl 2.0 starts a widget's timer only for a -timer given at creation, not
// for one that comes from the option database; setting -time again starts
// it. Done when idle, once creation has finished.
void RestartTimer(ClientData data)
{
    BridgedWidget* widget = static_cast<BridgedWidget*>(data);
    widget->timerRestartPending = false;
    Tcl_Interp* interp = widget->interp;
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Obj* path = Tcl_NewStringObj(Tcl_GetCommandName(interp, widget->token), -1);
    Tcl_IncrRefCount(path);
    Tcl_Obj* cget[] = {path, Tcl_NewStringObj("cget", -1), Tcl_NewStringObj("-time", -1)};
    for (Tcl_Obj* word : cget)
        Tcl_IncrRefCount(word);
    int code = widget->toglProc(widget->toglData, interp, 3, cget);
    if (code == TCL_OK) {
        Tcl_Obj* time = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(time);
        Tcl_Obj* configure[] = {path, Tcl_NewStringObj("configure", -1), cget[2], time};
        Tcl_IncrRefCount(configure[1]);
        code = widget->toglProc(widget->toglData, interp, 4, configure);
        Tcl_DecrRefCount(configure[1]);
        Tcl_DecrRefCount(time);
    }
    for (Tcl_Obj* word : cget)
        Tcl_DecrRefCount(word);
    Tcl_DecrRefCount(path);
    if (code != TCL_OK) {
        Tcl_DiscardInterpState(saved);
        Tcl_BackgroundException(interp, code);
        return;
    }
    Tcl_RestoreInterpState(interp, saved);
}

// The destroy callback, once per widget, with the widget's own context
// current so that GL clean-up reaches the right context.
void EndWidget(BridgedWidget* widget)
{
    if (widget->ended)
        return;
    widget->ended = true;
    if (widget->timerRestartPending) {
        Tcl_CancelIdleCall(RestartTimer, widget);
        widget->timerRestartPending = false;
    }
    if (callbacks.destroy)
        WithWidgetHeld(widget, [](Togl* togl) {
            Togl_MakeCurrent(togl);
            callbacks.destroy(togl);
            return 0;
        });
}

void FreeBridged(char* data)
{
    delete reinterpret_cast<BridgedWidget*>(data);
}

// The wrapped command's delete procedure, chained before Togl's. Every way a
// widget goes away deletes its command: destroy (Togl deletes it), a
// deleted command (Togl then destroys the widget), interpreter deletion
// (where Togl runs no destroy callback) and a widget whose own
// -destroycommand replaces the default. So the destroy callback runs here,
// while the window and its context still exist, unless it already ran.
void WidgetDeleted(ClientData data)
{
    BridgedWidget* widget = static_cast<BridgedWidget*>(data);
    EndWidget(widget);
    bridged.erase(std::remove(bridged.begin(), bridged.end(), widget), bridged.end());
    if (widget->toglDeleteProc)
        widget->toglDeleteProc(widget->toglDeleteData);
    Tcl_EventuallyFree(widget, FreeBridged);
}

int CreateCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "pathName");
        return TCL_ERROR;
    }
    if (FindBridged(interp, objc, objv))
        return TCL_OK;
    Togl* togl = nullptr;
    if (Togl_GetToglFromObj(interp, objv[1], &togl) != TCL_OK)
        return TCL_ERROR;
    const char* path = Tcl_GetString(objv[1]);
    Tcl_CmdInfo info;
    Tcl_Command token = Tcl_FindCommand(interp, path, nullptr, 0);
    if (!token || !Tcl_GetCommandInfoFromToken(token, &info)) {
        Tcl_AppendResult(interp, "no widget command \"", path, "\"", (char*)nullptr);
        return TCL_ERROR;
    }
    BridgedWidget* widget = new BridgedWidget{togl, interp, token, info.objProc,
                                              info.objClientData, info.deleteProc,
                                              info.deleteData, false, false};
    info.objProc = WidgetCommand;
    info.objClientData = widget;
    info.deleteProc = WidgetDeleted;
    info.deleteData = widget;
    Tcl_SetCommandInfoFromToken(token, &info);
    bridged.push_back(widget);
    if (callbacks.timer) {
        widget->timerRestartPending = true;
        Tcl_DoWhenIdle(RestartTimer, widget);
    }
    if (callbacks.create)
        WithWidgetHeld(widget, [](Togl* togl) {
            Togl_MakeCurrent(togl);
            callbacks.create(togl);
            return 0;
        });
    return TCL_OK;
}

// Runs proc for the widget; false if proc destroyed it.
bool Forward(Togl_Callback* proc, bool makeCurrent, Tcl_Interp* interp, int objc,
             Tcl_Obj* const objv[])
{
    BridgedWidget* widget = FindBridged(interp, objc, objv);
    if (!widget || widget->ended || !proc)
        return true;
    return WithWidgetHeld(widget, [&](Togl* togl) {
        if (makeCurrent)
            Togl_MakeCurrent(togl);
        proc(togl);
        return !widget->ended;
    });
}

int DisplayCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    Forward(callbacks.display, true, interp, objc, objv);
    return TCL_OK;
}

int ReshapeCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    Forward(callbacks.reshape, true, interp, objc, objv);
    return TCL_OK;
}

// The timer callback running now (innermost, as one may run another's
// event loop), and whether it reported a failure (Togl_TimerFailed).
struct TimerCall {
    Togl* togl;
    bool failed;
};
TimerCall* runningTimer = nullptr;

// Togl sets a widget's timer again after a callback that succeeded; an
// error keeps it from doing so for a widget that its callback destroyed or
// whose callback failed. Togl 2.0 reports neither: a failure is reported
// here, once.
int TimerCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    BridgedWidget* widget = FindBridged(interp, objc, objv);
    // The timer runs already: starting it again would make a second one.
    if (widget && widget->timerRestartPending) {
        Tcl_CancelIdleCall(RestartTimer, widget);
        widget->timerRestartPending = false;
    }
    TimerCall call{widget ? widget->togl : nullptr, false};
    TimerCall* outer = runningTimer;
    runningTimer = &call;
    bool alive = Forward(callbacks.timer, true, interp, objc, objv);
    runningTimer = outer;
    if (call.failed) {
        Tcl_BackgroundException(interp, TCL_ERROR);
        return TCL_ERROR;
    }
    if (alive)
        return TCL_OK;
    Tcl_SetObjResult(interp, Tcl_NewStringObj("widget destroyed by its timer callback", -1));
    return TCL_ERROR;
}

// Togl selects the overlay context itself before calling this one.
int OverlayCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    Forward(callbacks.overlay, false, interp, objc, objv);
    return TCL_OK;
}

struct DefaultCommand {
    const char* option;
    const char* command;
    Tcl_ObjCmdProc* proc;
};
// No default destroy command: the destroy callback runs from the wrapped
// command's delete procedure (WidgetDeleted), which knows its widget. Togl
// would name the widget to a destroy command by its command's short name
// alone, which after renames into namespaces can be another widget's.
const DefaultCommand defaultCommands[] = {
    {"*Togl.createCommand", "::togl_bridge::create", CreateCommand},
    {"*Togl.displayCommand", "::togl_bridge::display", DisplayCommand},
    {"*Togl.reshapeCommand", "::togl_bridge::reshape", ReshapeCommand},
    {"*Togl.timerCommand", "::togl_bridge::timer", TimerCommand},
    {"*Togl.overlaydisplayCommand", "::togl_bridge::overlaydisplay", OverlayCommand},
};

// X names for the predefined bitmap fonts that are not X names themselves.
const char* XFontName(const char* name)
{
    static const std::pair<const char*, const char*> names[] = {
        {TOGL_BITMAP_TIMES_ROMAN_10, "-adobe-times-medium-r-normal--10-*-*-*-p-*-iso8859-1"},
        {TOGL_BITMAP_TIMES_ROMAN_24, "-adobe-times-medium-r-normal--24-*-*-*-p-*-iso8859-1"},
        {TOGL_BITMAP_HELVETICA_10, "-adobe-helvetica-medium-r-normal--10-*-*-*-p-*-iso8859-1"},
        {TOGL_BITMAP_HELVETICA_12, "-adobe-helvetica-medium-r-normal--12-*-*-*-p-*-iso8859-1"},
        {TOGL_BITMAP_HELVETICA_18, "-adobe-helvetica-medium-r-normal--18-*-*-*-p-*-iso8859-1"},
    };
    for (const auto& entry : names)
        if (std::strcmp(entry.first, name) == 0)
            return entry.second;
    return name;
}

const GLsizei fontLists = 256;

}  // namespace

namespace {

void ForgetInterp(ClientData interp, Tcl_Interp*)
{
    bridgedInterps.erase(static_cast<Tcl_Interp*>(interp));
}

}  // namespace

int Togl_BridgeInit(Tcl_Interp* interp)
{
    if (!Tcl_PkgRequire(interp, "Togl", "2.0", 0))
        return TCL_ERROR;
    Tk_Window mainWindow = Tk_MainWindow(interp);
    if (!mainWindow)
        return TCL_ERROR;
    for (const DefaultCommand& entry : defaultCommands) {
        Tcl_CreateObjCommand(interp, entry.command, entry.proc, nullptr, nullptr);
        Tk_AddOption(mainWindow, entry.option, entry.command, TK_WIDGET_DEFAULT_PRIO);
    }
    if (bridgedInterps.insert(interp).second)
        Tcl_CallWhenDeleted(interp, ForgetInterp, interp);
    return TCL_OK;
}

int Togl_BridgedInterps(void)
{
    return static_cast<int>(bridgedInterps.size());
}

void Togl_CreateFunc(Togl_Callback* proc) { callbacks.create = proc; }
void Togl_DisplayFunc(Togl_Callback* proc) { callbacks.display = proc; }
void Togl_ReshapeFunc(Togl_Callback* proc) { callbacks.reshape = proc; }
void Togl_DestroyFunc(Togl_Callback* proc) { callbacks.destroy = proc; }
void Togl_TimerFunc(Togl_Callback* proc) { callbacks.timer = proc; }
void Togl_OverlayDisplayFunc(Togl_Callback* proc) { callbacks.overlay = proc; }

void Togl_TimerFailed(const Togl* togl)
{
    if (runningTimer && runningTimer->togl == togl)
        runningTimer->failed = true;
}

void Togl_CreateCommand(const char* cmdName, Togl_CmdProc* cmdProc)
{
    if (cmdName)
        commandProcs[cmdName] = cmdProc;
}

int Togl_GetBridgedTogl(Tcl_Interp* interp, const char* pathName, Togl** toglPtr)
{
    BridgedWidget* widget = FindBridged(interp, pathName);
    if (!widget) {
        Tcl_AppendResult(interp, "no bridged Togl widget \"", pathName, "\"", (char*)nullptr);
        return TCL_ERROR;
    }
    *toglPtr = widget->togl;
    return TCL_OK;
}

// Togl 2.0's own Togl_LoadBitmapFont goes through Tk fonts, which are Xft
// fonts here and crash it; core X fonts give the same display lists.
GLuint Togl_LoadBitmapFontLists(const Togl* togl, const char* fontname)
{
    if (!togl)
        return 0;
    Display* display = Tk_Display(Togl_TkWin(togl));
    XFontStruct* font = nullptr;
    if (fontname)
        font = XLoadQueryFont(display, XFontName(fontname));
    if (!font)
        font = XLoadQueryFont(display, "fixed");
    if (!font)
        return 0;
    GLuint base = glGenLists(fontLists);
    if (base) {
        glXUseXFont(font->fid, 0, fontLists, base);
        // Mesa leaves the list of a glyph without ink (the space) empty,
        // losing its advance; give such glyphs a blank one-pixel bitmap
        // that moves on by the glyph's width.
        for (unsigned c = font->min_char_or_byte2;
             c <= font->max_char_or_byte2 && c < unsigned(fontLists); ++c) {
            const XCharStruct* glyph = font->per_char
                ? &font->per_char[c - font->min_char_or_byte2] : &font->max_bounds;
            if (glyph->width > 0 && glyph->lbearing == glyph->rbearing) {
                glNewList(base + c, GL_COMPILE);
                static const GLubyte blank[4] = {0, 0, 0, 0};
                glBitmap(1, 1, 0, 0, glyph->width, 0, blank);
                glEndList();
            }
        }
    }
    // The lists hold copies of the glyphs; the font is no longer needed.
    XFreeFont(display, font);
    return base;
}

void Togl_UnloadBitmapFontLists(const Togl*, GLuint base)
{
    if (base)
        glDeleteLists(base, fontLists);
}
