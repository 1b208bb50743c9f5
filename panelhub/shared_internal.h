// shared_internal.h -- what the panelhub package and the stub library in
// each extension share: the table of entry points the package hands out
// with the Tcl package, and a shim between Tcl versions. Not installed.
#ifndef PANELHUB_SHARED_INTERNAL_H
#define PANELHUB_SHARED_INTERNAL_H

#include "panelhub.h"

// The panelhub package's entry points, handed out by Tcl_PkgProvideEx and
// taken by Panelhub_InitStubs. Entries are only ever added at the end, with
// a new magic value.
struct PanelhubStubs {
    int magic;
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
};

constexpr int panelhubStubsMagic = 0x50480101;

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
