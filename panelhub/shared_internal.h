// shared_internal.h -- what the panelhub package and the stub library in
// each extension share: the table of entry points the package hands out
// with the Tcl package, and a shim between Tcl versions. Not installed.
#ifndef PANELHUB_SHARED_INTERNAL_H
#define PANELHUB_SHARED_INTERNAL_H

#include "panelhub.h"

#include <cstddef>

// The panelhub package's entry points, handed out by Tcl_PkgProvideEx and
// taken by Panelhub_InitStubs. Within a major version entries are only ever
// added at the end, and entries counts them: an extension takes any table
// of its major version with at least the entries it was built with.
struct PanelhubStubs {
    int magic;    // panelhubStubsMagic
    int entries;  // how many entry points follow
    int (*bridgeInit)(Tcl_Interp* interp);
    int (*bridgedInterps)();
    void (*createFunc)(Togl_Callback* proc);
    void (*displayFunc)(Togl_Callback* proc);
    void (*reshapeFunc)(Togl_Callback* proc);
    void (*destroyFunc)(Togl_Callback* proc);
    void (*timerFunc)(Togl_Callback* proc);
    void (*overlayDisplayFunc)(Togl_Callback* proc);
    void (*timerFailed)(const Togl* togl);
    void (*createCommand)(const char* cmdName, Togl_CmdProc* cmdProc);
    int (*getBridgedTogl)(Tcl_Interp* interp, const char* pathName, Togl** toglPtr);
    GLuint (*loadBitmapFontLists)(const Togl* togl, const char* fontname);
    void (*unloadBitmapFontLists)(const Togl* togl, GLuint base);
    bool (*registerWidgetFunc)(const char* name, CreateWidget func);
    bool (*registerCmdString)(const char* name);
    void (*initTogl)();
    Tcl_Interp* (*endedWidgetInterp)(const ToglWidget* widget);
};

// One value per major version: what else the table's users share (the
// layout of ToglWidget, which the package reads in the extension's
// objects, and each entry's signature) changes only with the major version.
constexpr int panelhubStubsMagic = 0x50480000 | PANELHUB_VERSION_MAJOR;
constexpr int panelhubStubsEntries =
    (sizeof(PanelhubStubs) - offsetof(PanelhubStubs, bridgeInit)) / sizeof(void (*)());
static_assert(panelhubStubsEntries == 17, "a new entry goes at the end and is counted");

// Togl 2.0's widget sub-commands, in its order, which no other command
// shadows.
inline constexpr const char* toglSubcommands[] = {
    "cget", "configure", "extensions", "postredisplay", "render",
    "swapbuffers", "makecurrent", "takephoto", "loadbitmapfont",
    "unloadbitmapfont", "write", "uselayer", "showoverlay", "hideoverlay",
    "postredisplayoverlay", "renderoverlay", "existsoverlay",
    "ismappedoverlay", "getoverlaytransparentvalue", "drawbuffer", "clear",
    "frustum", "ortho", "numeyes", "contexttag",
};

// The bridge keeps panelhub's callbacks and sub-commands (its Togl_* calls
// inside the package) apart from the C extensions' (the table's entries):
// a widget whose ident names a registered class gets panelhub's, every
// other widget the extensions'.
enum PanelhubCallback {
    CreateCallback, DisplayCallback, ReshapeCallback, DestroyCallback, TimerCallback,
    OverlayCallback, PanelhubCallbackKinds
};
void Panelhub_SetExtensionCallback(PanelhubCallback kind, Togl_Callback* proc);
void Panelhub_ExtensionCommand(const char* cmdName, Togl_CmdProc* cmdProc);
// Whether ident names a registered class ("Viewer" or "Viewer::anything").
bool Panelhub_ClaimsIdent(const char* ident);
// For a name no command of the widget answers: TCL_ERROR with Tk's "bad
// option" message naming Togl's sub-commands, then those of the object
// behind togl if it has one (togl null: none).
int Panelhub_BadOption(Tcl_Interp* interp, Togl* togl, const char* name);

// The interpreter of a widget object whose Togl widget has been destroyed,
// until the object is deleted; null for any other object.
Tcl_Interp* Panelhub_EndedWidgetInterp(const ToglWidget* widget);

// Claims the process's panelhub for the calling thread: TCL_ERROR, with the
// reason in the interpreter result, if another thread has it.
int Panelhub_ClaimThread(Tcl_Interp* interp);

// Tcl 8 hands a free procedure (Tcl_EventuallyFree) a char*, Tcl 9 a void*:
// free procedures take void*, and FreeProc<procedure> is the Tcl_FreeProc.
template <typename>
struct FreeProcArgument;
template <typename Result, typename Argument>
struct FreeProcArgument<Result(Argument)> {
    using type = Argument;
};

template <void (*procedure)(void*)>
void FreeProc(typename FreeProcArgument<Tcl_FreeProc>::type block)
{
    procedure(block);
}

#endif
