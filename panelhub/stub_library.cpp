// stub_library.cpp -- the stub library's calls: each reaches the panelhub
// package through the table Panelhub_InitStubs took from it.
#include "shared_internal.h"

#include <cstdarg>
#include <iostream>

namespace {

// Private to the extension that links this library, so each extension must call Panelhub_InitStubs
// itself. The table belongs to the package and is never freed here.
const PanelhubStubs* stubs = nullptr;

// The table, or null after saying on stderr that there is none.
const PanelhubStubs* Stubs(const char* call)
{
    if (!stubs)
        std::cerr << "Error in panelhub: " << call
                  << "(); # Panelhub_InitStubs(interp, PANELHUB_VERSION, 0) has not been "
                     "called!"
                  << std::endl;
    return stubs;
}

// The package's entry, or nothing (and the message) without the table.
template <typename... Params, typename... Args>
void Call(const char* call, void (*PanelhubStubs::*entry)(Params...), Args... args)
{
    // Params come from the entry and Args from the call, deduced separately, so an argument need
    // only convert to the entry's parameter type.
    if (const PanelhubStubs* table = Stubs(call))
        (table->*entry)(args...);
}

// The package's entry's result, or failed (and the message) without the table.
template <typename Result, typename... Params, typename... Args>
Result Call(const char* call, Result failed, Result (*PanelhubStubs::*entry)(Params...),
            Args... args)
{
    const PanelhubStubs* table = Stubs(call);
    // Result is deduced from both failed and the entry, so the two types must match exactly.
    return table ? (table->*entry)(args...) : failed;
}

}  // namespace

extern "C" {

const char* Panelhub_InitStubs(Tcl_Interp* interp, const char* version, int exact)
{
    // Starts null so that a package provided without client data is caught by the check below.
    ClientData data = nullptr;
    const char* actual = Tcl_PkgRequireEx(interp, "panelhub", version, exact, &data);
    // Tcl has already left the reason in the interpreter result.
    if (!actual)
        return nullptr;
    const PanelhubStubs* table = static_cast<const PanelhubStubs*>(data);
    // The magic value is compared before any entry is called, because a table with another layout
    // would send calls through the wrong pointers.
    if (!table || table->magic != panelhubStubsMagic) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf(
            "panelhub %s has no entry points this extension was built for", actual));
        return nullptr;
    }
    // Set only after every check, so a failed call leaves a table from an earlier success in use.
    stubs = table;
    return actual;
}

int Togl_BridgeInit(Tcl_Interp* interp)
{
    // Written out instead of using Call, because a caller that gets TCL_ERROR also expects a
    // reason in the interpreter result, not just on stderr.
    if (const PanelhubStubs* table = Stubs("Togl_BridgeInit"))
        return table->bridgeInit(interp);
    Tcl_SetObjResult(interp, Tcl_NewStringObj("panelhub: Panelhub_InitStubs was not called", -1));
    return TCL_ERROR;
}

int Togl_BridgedInterps(void)
{
    return Call("Togl_BridgedInterps", 0, &PanelhubStubs::bridgedInterps);
}

void Togl_CreateFunc(Togl_Callback* proc)
{
    // A null proc is passed on like any other, since it is how a callback is disabled.
    Call("Togl_CreateFunc", &PanelhubStubs::createFunc, proc);
}

void Togl_DisplayFunc(Togl_Callback* proc)
{
    Call("Togl_DisplayFunc", &PanelhubStubs::displayFunc, proc);
}

void Togl_ReshapeFunc(Togl_Callback* proc)
{
    Call("Togl_ReshapeFunc", &PanelhubStubs::reshapeFunc, proc);
}

void Togl_DestroyFunc(Togl_Callback* proc)
{
    Call("Togl_DestroyFunc", &PanelhubStubs::destroyFunc, proc);
}

void Togl_TimerFunc(Togl_Callback* proc)
{
    Call("Togl_TimerFunc", &PanelhubStubs::timerFunc, proc);
}

void Togl_OverlayDisplayFunc(Togl_Callback* proc)
{
    Call("Togl_OverlayDisplayFunc", &PanelhubStubs::overlayDisplayFunc, proc);
}

void Togl_TimerFailed(const Togl* togl)
{
    Call("Togl_TimerFailed", &PanelhubStubs::timerFailed, togl);
}

void Togl_CreateCommand(const char* cmdName, Togl_CmdProc* cmdProc)
{
    Call("Togl_CreateCommand", &PanelhubStubs::createCommand, cmdName, cmdProc);
}

int Togl_GetBridgedTogl(Tcl_Interp* interp, const char* pathName, Togl** toglPtr)
{
    // Without the table, *toglPtr is left unwritten, so read it only after TCL_OK.
    return Call("Togl_GetBridgedTogl", TCL_ERROR, &PanelhubStubs::getBridgedTogl, interp,
                pathName, toglPtr);
}

GLuint Togl_LoadBitmapFontLists(const Togl* togl, const char* fontname)
{
    // The cast is needed: a plain 0 would deduce int for Result and clash with the entry's GLuint.
    return Call("Togl_LoadBitmapFontLists", GLuint(0), &PanelhubStubs::loadBitmapFontLists,
                togl, fontname);
}

void Togl_UnloadBitmapFontLists(const Togl* togl, GLuint base)
{
    Call("Togl_UnloadBitmapFontLists", &PanelhubStubs::unloadBitmapFontLists, togl, base);
}

}  // extern "C"

bool PanelHub::RegisterWidgetFunc(const char* name, CreateWidget func)
{
    return Call("PanelHub::RegisterWidgetFunc", false, &PanelhubStubs::registerWidgetFunc, name,
                func);
}

bool PanelHub::RegisterCmdStrings(const char* name, ...)
{
    // Fetched once for the whole list, so a missing table is reported once and not for each name.
    const PanelhubStubs* table = Stubs("PanelHub::RegisterCmdStrings");
    if (!table || !name)
        return false;
    va_list names;
    va_start(names, name);
    // Begins with the named parameter, as va_arg yields only what follows it. For ("zoom", "spin",
    // (char*)0) it enters zoom, then spin, then stops at the null; without that null it would read
    // past the arguments.
    for (const char* next = name; next; next = va_arg(names, const char*))
        table->registerCmdString(next);
    va_end(names);
    return true;
}

void PanelHub::InitTogl()
{
    Call("PanelHub::InitTogl", &PanelhubStubs::initTogl);
}

int PanelHub::InitTogl(Tcl_Interp* interp)
{
    // Bridging comes first because installing callbacks needs a bridged interpreter. If it fails,
    // the callbacks stay as they were, and a missing table is reported only once.
    if (Togl_BridgeInit(interp) != TCL_OK)
        return TCL_ERROR;
    InitTogl();
    return TCL_OK;
}
