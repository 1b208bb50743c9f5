/* The Cbridge package: a C extension on the Togl 1.6 calls of the bridge,
 * to show that C links them. Every Togl widget counts its creation, and
 * "pathName hello name" answers from C. */
#include "togl_v1_bridge.h"

static int created = 0;

static void Created(Togl* togl)
{
    (void)togl;
    ++created;
}

static int Hello(Togl* togl, int argc, const char** argv)
{
    Tcl_Interp* interp = Togl_Interp(togl);
    if (argc != 3) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " hello name\"",
                         (char*)NULL);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("hello %s from C after %d created", argv[2], created));
    return TCL_OK;
}

int Cbridge_Init(Tcl_Interp* interp)
{
    if (!Tcl_InitStubs(interp, "8.6", 0) || !Tk_InitStubs(interp, "8.6", 0) ||
        !Panelhub_InitStubs(interp, PANELHUB_VERSION, 0))
        return TCL_ERROR;
    Togl_CreateFunc(Created);
    Togl_CreateCommand("hello", Hello);
    return Tcl_PkgProvide(interp, "Cbridge", "1.0");
}
