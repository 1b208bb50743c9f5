// panelhub_stubs.cpp -- the stub library's calls: each reaches the panelhub
// package through the table Panelhub_InitStubs took from it.
#include "panelhub_internal.h"

#include <cstdarg>
#include <iostream>

namespace {

// Null until Panelhub_InitStubs succeeds, which is the one place that sets it. Each entry point
// below fetches it through Stubs(), so a call made too early prints a message and returns instead
// of jumping through a null pointer.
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

}  // namespace

extern "C" {

const char* Panelhub_InitStubs(Tcl_Interp* interp, const char* version, int exact)
{
    ClientData data = nullptr;
    // Tcl_PkgRequireEx returns the version it found and stores the package's client data in data.
    // On failure it returns null with its error message left in interp, so the next return adds
    // none.
    const char* actual = Tcl_PkgRequireEx(interp, "panelhub", version, exact, &data);
    if (!actual)
        return nullptr;
    const PanelhubStubs* table = static_cast<const PanelhubStubs*>(data);
    // A package can be provided without client data, so the null test has to come before magic is
    // read through the pointer.
    if (!table || table->magic != panelhubStubsMagic) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf(
            "panelhub %s has no entry points this extension was built for", actual));
        return nullptr;
    }
    // Stored only after both checks, so a failed call leaves a table from an earlier successful
    // call in use.
    stubs = table;
    return actual;
}

int Togl_BridgeInit(Tcl_Interp* interp)
{
    if (const PanelhubStubs* table = Stubs("Togl_BridgeInit"))
        return table->bridgeInit(interp);
    // Stubs() writes to stderr only; a Tcl caller that gets TCL_ERROR reads its message from the
    // interpreter result.
    Tcl_SetObjResult(interp, Tcl_NewStringObj("panelhub: Panelhub_InitStubs was not called", -1));
    return TCL_ERROR;
}

int Togl_BridgedInterps(void)
{
    const PanelhubStubs* table = Stubs("Togl_BridgedInterps");
    return table ? table->bridgedInterps() : 0;
}

void Togl_CreateFunc(Togl_Callback* proc)
{
    // Without a table the callback is dropped, not kept for later, so Panelhub_InitStubs has to
    // come first. The same holds for the other setters.
    if (const PanelhubStubs* table = Stubs("Togl_CreateFunc"))
        table->createFunc(proc);
}

void Togl_DisplayFunc(Togl_Callback* proc)
{
    if (const PanelhubStubs* table = Stubs("Togl_DisplayFunc"))
        table->displayFunc(proc);
}

void Togl_ReshapeFunc(Togl_Callback* proc)
{
    if (const PanelhubStubs* table = Stubs("Togl_ReshapeFunc"))
        table->reshapeFunc(proc);
}

void Togl_DestroyFunc(Togl_Callback* proc)
{
    if (const PanelhubStubs* table = Stubs("Togl_DestroyFunc"))
        table->destroyFunc(proc);
}

void Togl_TimerFunc(Togl_Callback* proc)
{
    if (const PanelhubStubs* table = Stubs("Togl_TimerFunc"))
        table->timerFunc(proc);
}

void Togl_OverlayDisplayFunc(Togl_Callback* proc)
{
    if (const PanelhubStubs* table = Stubs("Togl_OverlayDisplayFunc"))
        table->overlayDisplayFunc(proc);
}

void Togl_TimerFailed(const Togl* togl)
{
    if (const PanelhubStubs* table = Stubs("Togl_TimerFailed"))
        table->timerFailed(togl);
}

void Togl_CreateCommand(const char* cmdName, Togl_CmdProc* cmdProc)
{
    if (const PanelhubStubs* table = Stubs("Togl_CreateCommand"))
        table->createCommand(cmdName, cmdProc);
}

int Togl_GetBridgedTogl(Tcl_Interp* interp, const char* pathName, Togl** toglPtr)
{
    if (const PanelhubStubs* table = Stubs("Togl_GetBridgedTogl"))
        return table->getBridgedTogl(interp, pathName, toglPtr);
    return TCL_ERROR;
}

GLuint Togl_LoadBitmapFontLists(const Togl* togl, const char* fontname)
{
    const PanelhubStubs* table = Stubs("Togl_LoadBitmapFontLists");
    // 0 is never a valid display list base, so callers can take it as failure.
    return table ? table->loadBitmapFontLists(togl, fontname) : 0;
}

void Togl_UnloadBitmapFontLists(const Togl* togl, GLuint base)
{
    if (const PanelhubStubs* table = Stubs("Togl_UnloadBitmapFontLists"))
        table->unloadBitmapFontLists(togl, base);
}

}  // extern "C"

bool PanelHub::RegisterWidgetFunc(const char* name, CreateWidget func)
{
    const PanelhubStubs* table = Stubs("PanelHub::RegisterWidgetFunc");
    return table && table->registerWidgetFunc(name, func);
}

bool PanelHub::RegisterCmdStrings(const char* name, ...)
{
    const PanelhubStubs* table = Stubs("PanelHub::RegisterCmdStrings");
    // A null name is an empty list and returns before va_start, with nothing registered.
    if (!table || !name)
        return false;
    va_list names;
    va_start(names, name);
    // The caller must end the list with a null const char*, as nothing else stops va_arg. For
    // ("a", "b", null) the loop registers "a", then "b", then ends.
    for (const char* next = name; next; next = va_arg(names, const char*))
        table->registerCmdString(next);
    va_end(names);
    return true;
}

void PanelHub::InitTogl()
{
    if (const PanelhubStubs* table = Stubs("PanelHub::InitTogl"))
        table->initTogl();
}

int PanelHub::InitTogl(Tcl_Interp* interp)
{
    // This also catches a missing table, so InitTogl() below runs only once the bridge is set up
    // in interp.
    if (Togl_BridgeInit(interp) != TCL_OK)
        return TCL_ERROR;
    InitTogl();
    return TCL_OK;
}
