// package_togl_v1_bridge.cpp -- Togl 1.6 default callbacks and C sub-commands on
// top of Togl 2.0; see the header for the design.
#include "togl_v1_bridge.h"
#include "shared_internal.h"

#include <GL/glx.h>

#include <atomic>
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

// The callbacks Togl calls through a Tcl command of the widget's own.
enum CallbackKind { DisplayKind, ReshapeKind, TimerKind, OverlayKind, CallbackKinds };

struct BridgedWidget;

// One of a widget's own callback commands; its client data.
struct CallbackCommand {
    BridgedWidget* widget;
    CallbackKind kind;
    Tcl_Command token;  // null once deleted
};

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
    bool ended;     // the destroy callback has run
    bool reshaped;  // the first reshape callback has run
    CallbackCommand commands[CallbackKinds];
};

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

// The wrapped widget a command name resolves to, or null. Togl names a
// widget to the shared callback commands by its command's name without the
// namespace, which after a rename may be another command or none; the
// widget's own callback commands need no name.
BridgedWidget* FindBridged(Tcl_Interp* interp, const char* name)
{
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfo(interp, name, &info) && info.objProc == WidgetCommand)
        return static_cast<BridgedWidget*>(info.objClientData);
    return nullptr;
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

// Runs proc for the widget; false if proc destroyed it.
bool Forward(BridgedWidget* widget, Togl_Callback* proc, bool makeCurrent)
{
    if (widget->ended || !proc)
        return true;
    return WithWidgetHeld(widget, [&](Togl* togl) {
        if (makeCurrent)
            Togl_MakeCurrent(togl);
        proc(togl);
        return !widget->ended;
    });
}

// The timer callback running now (innermost, as one may run another's
// event loop), and whether it reported a failure (Togl_TimerFailed).
struct TimerCall {
    Togl* togl;
    bool failed;
};
TimerCall* runningTimer = nullptr;

int ErrorResult(Tcl_Interp* interp, const char* message)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
    return TCL_ERROR;
}

// One callback of a widget. Togl sets a widget's timer again after a timer
// callback that succeeded; an error keeps it from doing so for a widget
// that its callback destroyed or whose callback failed. Togl 2.0 reports
// neither: a failure is reported here, once. A widget destroyed by the
// reshape callback that Togl runs while making it is an error too: Togl
// then gives the widget up cleanly instead of going on with it.
int RunCallback(BridgedWidget* widget, CallbackKind kind, Tcl_Interp* interp)
{
    switch (kind) {
    case DisplayKind:
        Forward(widget, callbacks.display, true);
        return TCL_OK;
    case ReshapeKind: {
        const bool first = !widget->reshaped;
        widget->reshaped = true;
        if (!Forward(widget, callbacks.reshape, true) && first)
            return ErrorResult(interp, "widget destroyed by its reshape callback");
        return TCL_OK;
    }
    case TimerKind: {
        TimerCall call{widget->togl, false};
        TimerCall* outer = runningTimer;
        runningTimer = &call;
        const bool alive = Forward(widget, callbacks.timer, true);
        runningTimer = outer;
        if (call.failed) {
            Tcl_BackgroundException(interp, TCL_ERROR);
            return TCL_ERROR;
        }
        return alive ? TCL_OK : ErrorResult(interp, "widget destroyed by its timer callback");
    }
    case OverlayKind:
        // Togl selects the overlay context itself before calling this one.
        Forward(widget, callbacks.overlay, false);
        return TCL_OK;
    case CallbackKinds:
        break;
    }
    return TCL_OK;
}

// A widget's own callback command: its client data names the widget.
int OwnCallbackCommand(ClientData data, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    CallbackCommand* command = static_cast<CallbackCommand*>(data);
    return RunCallback(command->widget, command->kind, interp);
}

void OwnCallbackDeleted(ClientData data)
{
    static_cast<CallbackCommand*>(data)->token = nullptr;
}

// The shared callback commands, the option database's defaults, find the
// widget by the name Togl passes: they serve a widget until it has
// commands of its own, and direct calls with a path name.
template <CallbackKind kind>
int SharedCallbackCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    BridgedWidget* widget = objc == 2 ? FindBridged(interp, Tcl_GetString(objv[1])) : nullptr;
    return widget ? RunCallback(widget, kind, interp) : TCL_OK;
}

struct CallbackOption {
    const char* option;  // the widget's option
    const char* shared;  // the option database's default
    const char* name;    // stem of the widget's own command
};
const CallbackOption callbackOptions[CallbackKinds] = {
    {"-displaycommand", "::togl_bridge::display", "display"},
    {"-reshapecommand", "::togl_bridge::reshape", "reshape"},
    {"-timercommand", "::togl_bridge::timer", "timer"},
    {"-overlaydisplaycommand", "::togl_bridge::overlaydisplay", "overlaydisplay"},
};

// The value of one of Togl's options of the widget, with a reference held;
// null, with the message in the result, on an error.
Tcl_Obj* ToglOption(BridgedWidget* widget, Tcl_Obj* path, const char* option)
{
    Tcl_Obj* cget[] = {path, Tcl_NewStringObj("cget", -1), Tcl_NewStringObj(option, -1)};
    for (Tcl_Obj* word : cget)
        Tcl_IncrRefCount(word);
    Tcl_Obj* value = nullptr;
    if (widget->toglProc(widget->toglData, widget->interp, 3, cget) == TCL_OK) {
        value = Tcl_GetObjResult(widget->interp);
        Tcl_IncrRefCount(value);
    }
    for (Tcl_Obj* word : cget)
        Tcl_DecrRefCount(word);
    return value;
}

// Gives the widget callback commands of its own, in place of the shared
// defaults it still has; a callback option the script set stays. Togl 2.0
// takes them through configure; setting -time, to its value, starts the
// timer (Togl starts none for a -timercommand from the option database).
// No timer is started when no timer callback is installed.
int UseOwnCallbacks(BridgedWidget* widget, Tcl_Obj* path)
{
    static unsigned long serial = 0;
    ++serial;
    Tcl_Interp* interp = widget->interp;
    // Each word with a reference held.
    std::vector<Tcl_Obj*> configure;
    auto add = [&](Tcl_Obj* word) {
        Tcl_IncrRefCount(word);
        configure.push_back(word);
    };
    add(path);
    add(Tcl_NewStringObj("configure", -1));
    int code = TCL_OK;
    for (int kind = 0; kind < CallbackKinds && code == TCL_OK; ++kind) {
        CallbackCommand& command = widget->commands[kind];
        command = {widget, static_cast<CallbackKind>(kind), nullptr};
        if (kind == TimerKind && !callbacks.timer)
            continue;
        const CallbackOption& option = callbackOptions[kind];
        Tcl_Obj* value = ToglOption(widget, path, option.option);
        if (!value) {
            code = TCL_ERROR;
            break;
        }
        const bool shared = std::strcmp(Tcl_GetString(value), option.shared) == 0;
        Tcl_DecrRefCount(value);
        if (!shared)
            continue;
        std::string name = std::string("::togl_bridge::") + option.name + std::to_string(serial);
        command.token = Tcl_CreateObjCommand(interp, name.c_str(), OwnCallbackCommand, &command,
                                             OwnCallbackDeleted);
        add(Tcl_NewStringObj(option.option, -1));
        add(Tcl_NewStringObj(name.c_str(), -1));
        if (kind == TimerKind) {
            Tcl_Obj* time = ToglOption(widget, path, "-time");
            if (!time) {
                code = TCL_ERROR;
                break;
            }
            add(Tcl_NewStringObj("-time", -1));
            configure.push_back(time);  // its reference moves in
        }
    }
    if (code == TCL_OK && configure.size() > 2)
        code = widget->toglProc(widget->toglData, interp, static_cast<int>(configure.size()),
                                configure.data());
    for (Tcl_Obj* word : configure)
        Tcl_DecrRefCount(word);
    return code;
}

void DeleteOwnCallbacks(BridgedWidget* widget)
{
    for (CallbackCommand& command : widget->commands)
        if (command.token)
            Tcl_DeleteCommandFromToken(widget->interp, command.token);
}

// The destroy callback, once per widget, with the widget's own context
// current so that GL clean-up reaches the right context.
void EndWidget(BridgedWidget* widget)
{
    if (widget->ended)
        return;
    widget->ended = true;
    if (callbacks.destroy)
        WithWidgetHeld(widget, [](Togl* togl) {
            Togl_MakeCurrent(togl);
            callbacks.destroy(togl);
            return 0;
        });
}

void FreeBridged(void* data)
{
    delete static_cast<BridgedWidget*>(data);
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
    DeleteOwnCallbacks(widget);
    if (widget->toglDeleteProc)
        widget->toglDeleteProc(widget->toglDeleteData);
    Tcl_EventuallyFree(widget, FreeProc<FreeBridged>);
}

void DropReference(ClientData object)
{
    Tcl_DecrRefCount(static_cast<Tcl_Obj*>(object));
}

int CreateCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "pathName");
        return TCL_ERROR;
    }
    if (FindBridged(interp, Tcl_GetString(objv[1])))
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
                                              info.deleteData, false, false, {}};
    info.objProc = WidgetCommand;
    info.objClientData = widget;
    info.deleteProc = WidgetDeleted;
    info.deleteData = widget;
    Tcl_SetCommandInfoFromToken(token, &info);
    // Togl's error path deletes the widget command by its token even when
    // the widget is gone already: a reference to the command keeps that
    // token valid until Togl has done making the widget.
    Tcl_Obj* held = Tcl_DuplicateObj(objv[1]);
    Tcl_IncrRefCount(held);
    Tcl_GetCommandFromObj(interp, held);
    Tcl_DoWhenIdle(DropReference, held);
    if (UseOwnCallbacks(widget, objv[1]) != TCL_OK)
        return TCL_ERROR;
    Tcl_ResetResult(interp);
    if (!Forward(widget, callbacks.create, true))
        // Togl would go on making a widget that no longer exists.
        return ErrorResult(interp, "widget destroyed by its create callback");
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
    {"*Togl.displayCommand", "::togl_bridge::display", SharedCallbackCommand<DisplayKind>},
    {"*Togl.reshapeCommand", "::togl_bridge::reshape", SharedCallbackCommand<ReshapeKind>},
    {"*Togl.timerCommand", "::togl_bridge::timer", SharedCallbackCommand<TimerKind>},
    {"*Togl.overlaydisplayCommand", "::togl_bridge::overlaydisplay",
     SharedCallbackCommand<OverlayKind>},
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

void ForgetInterp(ClientData interp, Tcl_Interp*)
{
    bridgedInterps.erase(static_cast<Tcl_Interp*>(interp));
}

// The thread whose interpreters panelhub serves: its tables are the
// process's and unlocked, and Togl 2.0 itself fails with Tk in several
// threads.
std::atomic<Tcl_ThreadId> ownerThread{nullptr};

}  // namespace

int Panelhub_ClaimThread(Tcl_Interp* interp)
{
    Tcl_ThreadId self = Tcl_GetCurrentThread();
    Tcl_ThreadId owner = nullptr;
    if (ownerThread.compare_exchange_strong(owner, self) || owner == self)
        return TCL_OK;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(
        "panelhub serves the Togl widgets of one thread, and another thread uses it", -1));
    return TCL_ERROR;
}

int Togl_BridgeInit(Tcl_Interp* interp)
{
    if (Panelhub_ClaimThread(interp) != TCL_OK)
        return TCL_ERROR;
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
