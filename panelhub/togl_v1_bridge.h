/*
 * togl_v1_bridge.h -- the Togl 1.6 C calls for default callbacks and C
 * sub-commands, offered on top of Togl 2.0.
 *
 * Togl 2.0 takes its callbacks as Tcl commands given per widget and has a
 * fixed set of widget sub-commands. Code written for the 1.6 interface sets
 * process-wide callbacks once and adds sub-commands from C; this layer keeps
 * that interface working:
 *
 *   - Togl_BridgeInit(interp) creates one Tcl command per callback kind but
 *     destroy in the namespace ::togl_bridge and enters them as widget
 *     defaults in the Tk option database (*Togl.createCommand and the
 *     others), so every Togl widget created afterwards reports to them. An
 *     explicit -create, -display, ... option on a widget still wins over the
 *     default. The destroy callback runs when the widget's command is
 *     deleted.
 *   - The Togl_*Func calls store the C function each of those commands calls.
 *   - When a widget is created, its Tcl command is wrapped: Togl's own
 *     sub-command names keep going to Togl, names entered with
 *     Togl_CreateCommand go to their C function with the whole word list,
 *     anything else goes to Togl (which reports it as a bad option).
 *   - It also gets display, reshape, timer and overlay commands of its own
 *     (::togl_bridge::display1 and so on), set with configure in place of
 *     the defaults it still has, and deleted with it: Togl names a widget to
 *     a callback only by its command's name without the namespace, and
 *     these reach their widget whatever it is renamed to (a TclOO
 *     megawidget's [self namespace]::hull, say).
 *
 * The layer and panelhub's class registry live in the Tcl package panelhub
 * (libpanelhub.so and its pkgIndex.tcl), one copy per process, so that
 * several extensions share them in one interpreter. An extension links the
 * stub library (libpanelhubstub.a, CMake target panelhub::panelhub) and
 * calls Panelhub_InitStubs first in its package init, after the Tcl and Tk
 * stubs are initialised: that loads the package ("package require
 * panelhub"), which loads Togl 2.0 and bridges the interpreter
 * (Togl_BridgeInit), and makes the calls below reach it. They have C
 * linkage, as Togl's own have, so C extensions use them too; the procedures
 * handed to them are called from Tcl and must not throw.
 *
 * Threads: panelhub serves the interpreters of one thread per process, the
 * first one to load it; in any other thread Togl_BridgeInit, and so
 * "package require panelhub", fails with a Tcl error. Its tables are not
 * locked, and Togl 2.0 itself does not work with Tk in several threads.
 *
 * The destroy callback runs exactly once for every bridged widget, however
 * it goes away: destroyed, its command renamed and then destroyed or
 * deleted, its interpreter deleted, or given its own -destroycommand.
 *
 * A widget destroyed while Togl makes it, by its create callback or by the
 * reshape callback that follows, makes the togl command fail with "widget
 * destroyed by its create callback" (or reshape): Togl 2.0 would go on with
 * the freed widget. To give a widget up from there, destroy it later, for
 * instance with "after idle".
 *
 * -sharelist and -sharecontext work on bridged widgets as on any other:
 * Togl 2.0 finds the widget to share with by its -ident, not by its path
 * name (a path name shares nothing, silently).
 *
 * Known limits: a wrapped widget command is not recognised by Togl's own
 * command lookup (Togl_GetToglFromObj, Togl_GetToglFromName; use
 * Togl_GetBridgedTogl); the create callback runs once per widget even if
 * Togl later re-creates the widget's context. Three of Togl 2.0's own,
 * which plain Togl widgets show the same: deleting a widget's interpreter
 * from its display or timer callback ends the process in Tcl_Panic
 * ("active evals"), so delete it later (after idle); "togl -width 0
 * -height 0" ends the process with an X BadValue error from
 * X_CreateWindow; and Togl runs a widget's first display callback before
 * its window is mapped, where, under Mesa's software renderer (Xvfb), a
 * single-buffered widget that draws ends the process with an X BadMatch
 * from X_GetImage (and one destroyed after drawing can crash the next
 * widget made): give widgets there -double true.
 */
#ifndef TOGL_V1_BRIDGE_H
#define TOGL_V1_BRIDGE_H

#include <togl.h>

/* PANELHUB_VERSION, the panelhub package's version, for Panelhub_InitStubs. */
#include "panelhub_version.h"

#ifdef __cplusplus
extern "C" {
#endif


/* Loads the panelhub package into interp and binds this extension's calls
 * to it; needs the Tcl and Tk stubs initialised. Returns the version
 * loaded, or NULL with the reason in the interpreter result. */
const char* Panelhub_InitStubs(Tcl_Interp* interp, const char* version, int exact);

typedef void(Togl_Callback)(Togl* togl);
typedef int(Togl_CmdProc)(Togl* togl, int argc, const char** argv);

/* Loads Togl 2.0 into interp and installs the default callback commands;
 * the panelhub package does so for each interpreter it is loaded into, and
 * a second call changes nothing. Returns TCL_OK, or TCL_ERROR with the
 * reason in the interpreter result. */
int Togl_BridgeInit(Tcl_Interp* interp);

/* How many interpreters Togl_BridgeInit has prepared that still exist. */
int Togl_BridgedInterps(void);

/* Default callbacks for widgets created afterwards; a null proc disables
 * that callback. The widget's OpenGL context is current when the create,
 * reshape, display, timer and destroy callbacks run. */
void Togl_CreateFunc(Togl_Callback* proc);
void Togl_DisplayFunc(Togl_Callback* proc);
void Togl_ReshapeFunc(Togl_Callback* proc);
void Togl_DestroyFunc(Togl_Callback* proc);
void Togl_TimerFunc(Togl_Callback* proc);
void Togl_OverlayDisplayFunc(Togl_Callback* proc);

/* Called from a timer callback that failed, with its message in the
 * interpreter result: the failure becomes one background error, and the
 * widget's timer stops (Togl's rule for a failing timer command). Anywhere
 * else it does nothing. */
void Togl_TimerFailed(const Togl* togl);

/* Routes "pathName cmdName args..." of every bridged widget to cmdProc, with
 * argv[0] the widget command and argv[1] cmdName. Entering a name again
 * replaces its procedure. Togl's built-in sub-command names cannot be
 * taken over. */
void Togl_CreateCommand(const char* cmdName, Togl_CmdProc* cmdProc);

/* The Togl widget behind a bridged widget command, for use where
 * Togl_GetToglFromName would refuse the wrapped command. TCL_ERROR, with a
 * message in the interpreter result, if pathName is no bridged widget. */
int Togl_GetBridgedTogl(Tcl_Interp* interp, const char* pathName, Togl** toglPtr);

/* Bitmap fonts as 1.6 had them: 256 display lists, one per character code,
 * built from a core X font in the current OpenGL context. fontname is an X
 * font name or one of the TOGL_BITMAP_* names; an unknown font falls back
 * to "fixed". Returns the list base, 0 when no font could be loaded. */
GLuint Togl_LoadBitmapFontLists(const Togl* togl, const char* fontname);
void Togl_UnloadBitmapFontLists(const Togl* togl, GLuint base);

#ifdef __cplusplus
}
#endif

#endif
