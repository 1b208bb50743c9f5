// package_init.cpp -- the panelhub Tcl package: the Togl bridge and the
// class registry, one copy per process, handed to extensions as a table of
// entry points (Panelhub_InitStubs).
#include "shared_internal.h"

namespace {

bool RegisterCmdString(const char* name)
{
    return PanelHub::RegisterCmdStrings(name, (char*)nullptr);
}

void InitTogl()
{
    PanelHub::InitTogl();
}

const PanelhubStubs stubs = {
    panelhubStubsMagic,
    Togl_BridgeInit,
    Togl_BridgedInterps,
    Togl_CreateFunc,
    Togl_DisplayFunc,
    Togl_ReshapeFunc,
    Togl_DestroyFunc,
    Togl_TimerFunc,
    Togl_OverlayDisplayFunc,
    Togl_TimerFailed,
    Togl_CreateCommand,
    Togl_GetBridgedTogl,
    Togl_LoadBitmapFontLists,
    Togl_UnloadBitmapFontLists,
    PanelHub::RegisterWidgetFunc,
    RegisterCmdString,
    InitTogl,
};

}  // namespace

// Loaded into each interpreter that requires it: bridges the interpreter
// and provides the package with its table. In a second thread it fails
// before Tk is touched there.
extern "C" DLLEXPORT int Panelhub_Init(Tcl_Interp* interp)
{
    if (!Tcl_InitStubs(interp, "8.6-", 0) || Panelhub_ClaimThread(interp) != TCL_OK ||
        !Tk_InitStubs(interp, "8.6-", 0) || Togl_BridgeInit(interp) != TCL_OK)
        return TCL_ERROR;
    return Tcl_PkgProvideEx(interp, "panelhub", PANELHUB_VERSION,
                            const_cast<PanelhubStubs*>(&stubs));
}
