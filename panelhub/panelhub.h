// panelhub.h -- classes behind Togl widgets.
//
// An extension derives one class from ToglWidget per kind of widget and one
// from ToglCmd per widget sub-command, links the stub library (CMake target
// panelhub::panelhub), then, in its package init:
//
//   if (!Tcl_InitStubs(interp, "8.6-", 0) || !Tk_InitStubs(interp, "8.6-", 0) ||
//       !Panelhub_InitStubs(interp, PANELHUB_VERSION, 0))  // package require panelhub
//       return TCL_ERROR;
//   static bool registered = false;   // the registry is the process's
//   if (!registered) {
//       registered = true;
//       PanelHub::RegisterWidgetFunc("Viewer", MakeViewer);
//       PanelHub::RegisterCmdStrings("zoom", "spin", (char*)0);
//   }
//   if (PanelHub::InitTogl(interp) != TCL_OK)
//       return TCL_ERROR;
//
// The registry and the Togl bridge live in the panelhub package, one copy
// per process, which every panelhub-based extension shares.
//
// Every Togl widget created afterwards whose -ident is "Viewer" or
// "Viewer::anything" gets its own object, made by MakeViewer, which receives
// the widget's callbacks and its sub-commands ("pathName zoom 2") until the
// widget is destroyed, however it goes away (destroy, a renamed or deleted
// command, interpreter deletion). No exception passes into Togl or Tcl: one
// from a sub-command becomes its Tcl error, one from a callback a background
// error. Everything runs on the interpreter's thread.
#ifndef PANELHUB_H
#define PANELHUB_H

// PANELHUB_VERSION ("0.1.0") and PANELHUB_VERSION_MAJOR, _MINOR, _PATCH.
#include "panelhub_version.h"

#include "togl_v1_bridge.h"

#include <map>
#include <string>

class ToglCmd;
class ToglWidget;
class PanelHub;

// Sub-commands by name; equal names keep their insertion order. Holds
// pointers only: the widget owns none of its commands.
typedef std::multimap<std::string, ToglCmd*> CommandTable;

// One widget sub-command ("pathName name args..."). A command registers
// itself with its widget when built, and must live as long as that widget,
// typically as a member of the derived widget class.
class ToglCmd {
public:
    // The argument error of a command; its message becomes the Tcl result.
    class WrongArgs {
    public:
        WrongArgs(const std::string& message) : message(message) {}
        WrongArgs(const char* message) : message(message ? message : "") {}
        const char* GetMsg() const { return message.c_str(); }

    private:
        std::string message;
    };

    ToglCmd() = default;
    ToglCmd(std::string name, ToglWidget& widget);
    virtual ~ToglCmd() = default;

    const char* GetName() const { return name.c_str(); }

    // argv[0] is the widget command, argv[1] this command's name, the
    // arguments follow. Returns true when handled, false to let the next
    // command of the same name try; throws WrongArgs on wrong arguments and
    // nothing else.
    virtual bool Cmd(int argc, const char** argv) = 0;

private:
    std::string name;
};

// The object behind one Togl widget. PanelHub makes it in Togl's create
// callback (then calls Init) and deletes it right after Destroy.
class ToglWidget {
public:
    ToglWidget() = default;
    virtual ~ToglWidget() = default;

    // Runs the commands registered under argv[1] in registration order until
    // one returns true; a WrongArgs is appended to the Tcl result and ends
    // the dispatch with false. False, result untouched, if no command takes
    // it.
    virtual bool Cmd(int argc, const char** argv);

    virtual void Init() = 0;
    virtual void Reshape() = 0;
    virtual void Display() = 0;
    virtual void Destroy() = 0;
    virtual void Timer() = 0;
    virtual void Overlay() = 0;

    // Forwards to the Togl call of the same role. On a widget that is not
    // registered yet they do nothing and return 0 or a null pointer.
    void PostRedisplay();
    void SwapBuffers();
    void MakeCurrent();
    int GetWidth();
    int GetHeight();
    char* GetIdent();
    Tcl_Interp* GetInterp();
    unsigned long AllocColor(float red, float green, float blue);
    void FreeColor(unsigned long index);
    void SetColor(int index, float red, float green, float blue);
    GLuint LoadBitmapFont(const char* fontname);
    void UnloadBitmapFont(GLuint base);
    void UseLayer(int layer);
    void ShowOverlay();
    void HideOverlay();
    void PostOverlayRedisplay();
    int ExistsOverlay();
    int GetOverlayTransparentValue();
    int IsMappedOverlay();
    unsigned long AllocColorOverlay(float red, float green, float blue);
    void FreeColorOverlay(unsigned long index);

private:
    friend class PanelHub;
    friend class ToglCmd;

    void RegisterWidget(Togl* togl, std::string& key);
    void RegisterCommand(std::string name, ToglCmd* cmd);

    Togl* togl = nullptr;
    std::string id;  // the key; its characters are the widget's client data
    CommandTable commands;
};

// Makes a new widget object with new; PanelHub deletes it.
typedef ToglWidget* (*CreateWidget)();
typedef std::map<std::string, CreateWidget> ClassTable;
typedef std::map<std::string, ToglWidget*> WidgetTable;

// The class registry and Togl's callbacks; static members only.
class PanelHub {
public:
    PanelHub() = delete;

    // In an extension that has not called Panelhub_InitStubs, each of these
    // says so on stderr and does nothing (false, TCL_ERROR).

    // Enters a widget class; false, with a message on stderr, if the name is
    // taken (the first factory stays).
    static bool RegisterWidgetFunc(const char* name, CreateWidget func);
    // Announces sub-command names to Togl; the list ends with a null
    // pointer. False, announcing nothing, if the first name is null.
    static bool RegisterCmdStrings(const char* name, ...);
    // Installs the callbacks for Togl widgets created afterwards; says so on
    // stderr when no interpreter has been bridged yet (Togl_BridgeInit).
    static void InitTogl();
    // Bridges interp (Togl_BridgeInit), then installs the callbacks.
    // TCL_ERROR, with the reason in the interpreter result, if Togl 2.0
    // cannot be loaded there.
    static int InitTogl(Tcl_Interp* interp);

private:
    friend class ToglWidget;
    friend struct PanelHubTestAccess;  // the unit tests

    static bool RegisterToglWidget(const char* wname, ToglWidget& widget);
    static bool RegisterCmdStr(const char* name);

    static void Init(Togl* togl);
    static void Reshape(Togl* togl);
    static void Display(Togl* togl);
    static void Destroy(Togl* togl);
    static void Timer(Togl* togl);
    static void Overlay(Togl* togl);
    static int Togl_command(Togl* togl, int argc, const char** argv);

    static ClassTable toglClasses;
    static WidgetTable toglWidgets;
};

#endif
