/* The Cbridge package: a C extension on the Togl 1.6 calls of the bridge,
 * to show that C links them. Every Togl widget counts its creation, and
 * "pathName hello name" answers from C. "pathName lists new" makes a
 * display list in the widget's context and returns its number;
 * "pathName lists has n" tells whether list n exists there. */
#include "togl_v1_bridge.h"

#include <string.h>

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

static int Lists(Togl* togl, int argc, const char** argv)
{
    Tcl_Interp* interp = Togl_Interp(togl);
    int number = 0;
    if (argc == 3 && strcmp(argv[2], "new") == 0) {
        Togl_MakeCurrent(togl);
        GLuint list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        glEndList();
        Tcl_SetObjResult(interp, Tcl_NewIntObj((int)list));
        return TCL_OK;
    }
    if (argc == 4 && strcmp(argv[2], "has") == 0 &&
        Tcl_GetInt(interp, argv[3], &number) == TCL_OK) {
        Togl_MakeCurrent(togl);
        Tcl_SetObjResult(interp, Tcl_NewBooleanObj(glIsList((GLuint)number)));
        return TCL_OK;
    }
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " lists new|has n\"",
                     (char*)NULL);
    return TCL_ERROR;
}

int Cbridge_Init(Tcl_Interp* interp)
{
    if (!Tcl_InitStubs(interp, "8.6-", 0) || !Tk_InitStubs(interp, "8.6-", 0) ||
        !Panelhub_InitStubs(interp, PANELHUB_VERSION, 0))
        return TCL_ERROR;
    Togl_CreateFunc(Created);
    Togl_CreateCommand("hello", Hello);
    Togl_CreateCommand("lists", Lists);
    return Tcl_PkgProvide(interp, "Cbridge", "1.0");
}
