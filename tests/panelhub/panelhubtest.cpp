// The Panelhubtest package: widget classes whose callbacks and commands
// write what happens to the Tcl list ::phtest::log, so that Tcl tests can
// drive real Togl widgets and read back the order of events.
//
// Registered at the first load in the process: classes Viewer and View
// (factory A), the announced names "late" and "lateerror". Every entry also
// goes to a process-wide log, which outlives the interpreters. Tcl commands:
//   phtest::register name A|B|nest|null   RegisterWidgetFunc, returns 0/1
//   phtest::nest script              the next nest factory call runs script
//                                    (for instance, creates a widget) first
//   phtest::announce ?name? ?name?   RegisterCmdStrings, returns 0/1
//   phtest::key pathName             the widget's client data, "" if none
//   phtest::processlog               the process-wide log since last asked
//   phtest::destroyctx ident         1 if the widget's own context was
//                                    current while its Destroy ran
//   phtest::inthread script          evaluates script in a new interpreter
//                                    of a new thread, which has the command
//                                    "bridge" (Togl_BridgeInit); returns the
//                                    code and the result
//   phtest::hook callback script     the next init, reshape, display, timer
//                                    or destroy callback of any widget runs
//                                    script first (for instance, destroys
//                                    its own widget), then draws, swaps and
//                                    asks for a redisplay, as callbacks end
// A widget whose ident contains "throws" throws std::runtime_error from
// Reshape, one whose ident contains "destroythrows" from Destroy too, one
// whose ident contains "failingtimer" from Timer.
#include "panelhub.h"

#include <GL/glx.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> processLog;
std::map<std::string, bool> destroyContext;

void Log(Tcl_Interp* interp, const std::string& entry)
{
    processLog.push_back(entry);
    if (interp && !Tcl_InterpDeleted(interp))
        Tcl_SetVar2(interp, "::phtest::log", nullptr, entry.c_str(),
                    TCL_GLOBAL_ONLY | TCL_APPEND_VALUE | TCL_LIST_ELEMENT);
}

// Scripts for the next callback of each kind, run once.
std::map<std::string, std::string> hooks;

// Whether a hook ran.
bool RunHook(Tcl_Interp* interp, const std::string& callback)
{
    auto it = hooks.find(callback);
    if (it == hooks.end() || !interp)
        return false;
    std::string script = it->second;
    hooks.erase(it);
    if (Tcl_Eval(interp, script.c_str()) != TCL_OK)
        Log(interp, "hook error " + std::string(Tcl_GetStringResult(interp)));
    return true;
}

class TestWidget;

// A command that logs "name:tag", then acts as told.
class TestCmd : public ToglCmd {
public:
    enum Action {
        Accept, Decline, Throw, WriteThenThrow, EchoArgs, ContextDrawable, InitDrawable,
        Timers, Counts, Font, Advance, Foreign, DestroyWidget
    };

    TestCmd(const std::string& name, const std::string& tag, Action action,
            TestWidget& widget);
    bool Cmd(int argc, const char** argv) override;

private:
    std::string tag;
    Action action;
    TestWidget& widget;
};

class TestWidget : public ToglWidget {
public:
    explicit TestWidget(const char* factory)
        : factory(factory),
          declineNo(std::string("decline"), "1", TestCmd::Decline, *this),
          declineYes(std::string("decline"), "2", TestCmd::Accept, *this),
          firstYes(std::string("first"), "1", TestCmd::Accept, *this),
          firstNever(std::string("first"), "2", TestCmd::Accept, *this),
          throwing(std::string("throw"), "1", TestCmd::Throw, *this),
          throwNever(std::string("throw"), "2", TestCmd::Accept, *this),
          writeThrow(std::string("append"), "1", TestCmd::WriteThenThrow, *this),
          allOk1(std::string("allok"), "1", TestCmd::Accept, *this),
          allOk2(std::string("allok"), "2", TestCmd::Accept, *this),
          args(std::string("args"), "1", TestCmd::EchoArgs, *this),
          ctx(std::string("ctx"), "1", TestCmd::ContextDrawable, *this),
          initCtx(std::string("initctx"), "1", TestCmd::InitDrawable, *this),
          timers(std::string("timers"), "1", TestCmd::Timers, *this),
          counts(std::string("counts"), "1", TestCmd::Counts, *this),
          font(std::string("font"), "1", TestCmd::Font, *this),
          advance(std::string("advance"), "1", TestCmd::Advance, *this),
          foreign(std::string("foreign"), "1", TestCmd::Foreign, *this),
          selfDestroy(std::string("selfdestroy"), "1", TestCmd::DestroyWidget, *this),
          afterDestroy(std::string("selfdestroy"), "2", TestCmd::Throw, *this)
    {
    }

    ~TestWidget() override
    {
        Log(interp, "dtor " + ident);
        delete late;
        delete lateError;
    }

    void Init() override
    {
        interp = GetInterp();
        ident = GetIdent();
        initDrawable = glXGetCurrentDrawable();
        Log(interp, std::string("init ") + factory + " " + ident);
        RunHook(interp, "init");
        // Built after registration: reachable only because the extension
        // announced "late" itself.
        late = new TestCmd("late", "1", TestCmd::Accept, *this);
        lateError = new TestCmd("lateerror", "1", TestCmd::Throw, *this);
    }
    // What a callback does after its hook, which may have destroyed the
    // widget: the drawing calls of an object whose widget is gone do
    // nothing, and its interpreter stays reachable.
    void DrawAfterHook()
    {
        glClear(GL_COLOR_BUFFER_BIT);
        SwapBuffers();
        PostRedisplay();
        if (GetInterp() != interp)
            Log(interp, "interpreter lost");
    }
    void Reshape() override
    {
        ++reshapeCalls;
        Log(interp, "reshape");
        if (RunHook(interp, "reshape"))
            DrawAfterHook();
        if (ident.find("throws") != std::string::npos)
            throw std::runtime_error("reshape of " + ident + " failed");
    }
    void Display() override
    {
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ++displayCalls;
        Log(interp, "display");
        RunHook(interp, "display");
        SwapBuffers();
    }
    void Destroy() override
    {
        destroyContext[ident] = glXGetCurrentDrawable() == initDrawable;
        Log(interp, "destroy " + ident);
        if (RunHook(interp, "destroy"))
            DrawAfterHook();
        if (ident.find("destroythrows") != std::string::npos)
            throw std::runtime_error("destroy of " + ident + " failed");
    }
    void Timer() override
    {
        ++timerCalls;
        if (RunHook(interp, "timer"))
            DrawAfterHook();
        if (ident.find("failingtimer") != std::string::npos)
            throw std::runtime_error("timer of " + ident + " failed");
    }
    void Overlay() override { Log(interp, "overlay"); }

    Tcl_Interp* interp = nullptr;
    std::string ident;
    int timerCalls = 0;
    int reshapeCalls = 0;
    int displayCalls = 0;
    GLXDrawable initDrawable = 0;  // current while Init ran

private:
    const char* factory;
    TestCmd declineNo, declineYes, firstYes, firstNever, throwing, throwNever, writeThrow,
        allOk1, allOk2, args, ctx, initCtx, timers, counts, font, advance, foreign, selfDestroy,
        afterDestroy;
    TestCmd* late = nullptr;
    TestCmd* lateError = nullptr;
};

TestCmd::TestCmd(const std::string& name, const std::string& tag, Action action,
                 TestWidget& widget)
    : ToglCmd(name, widget), tag(tag), action(action), widget(widget)
{
}

bool TestCmd::Cmd(int argc, const char** argv)
{
    Tcl_Interp* interp = widget.GetInterp();
    Log(interp, std::string(GetName()) + ":" + tag);
    switch (action) {
    case Accept:
        return true;
    case Decline:
        return false;
    case Foreign:
        throw std::runtime_error("not a WrongArgs");
    case DestroyWidget:
        // "selfdestroy pathName": destroys the widget, then declines, so
        // that the next command of the name runs on the widget's object.
        if (argc == 3 && Tcl_VarEval(interp, "destroy ", argv[2], (char*)nullptr) != TCL_OK)
            return true;
        widget.DrawAfterHook();
        return false;
    case Throw:
        throw WrongArgs("wrong # args: should be \"" + std::string(argv[0]) + " " +
                        GetName() + "\"");
    case WriteThenThrow:
        Tcl_AppendResult(interp, "partial;", (char*)nullptr);
        throw WrongArgs("bad value");
    case EchoArgs: {
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        for (int i = 0; i < argc; ++i)
            Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(argv[i], -1));
        Tcl_SetObjResult(interp, list);
        return true;
    }
    case ContextDrawable:
        // The X window whose context is current, to compare with winfo id.
        Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt)glXGetCurrentDrawable()));
        return true;
    case InitDrawable:
        Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt)widget.initDrawable));
        return true;
    case Timers:
        Tcl_SetObjResult(interp, Tcl_NewIntObj(widget.timerCalls));
        return true;
    case Counts: {
        // How many reshape, display and timer callbacks reached the object.
        Tcl_Obj* counts[] = {Tcl_NewIntObj(widget.reshapeCalls), Tcl_NewIntObj(widget.displayCalls),
                             Tcl_NewIntObj(widget.timerCalls)};
        Tcl_SetObjResult(interp, Tcl_NewListObj(3, counts));
        return true;
    }
    case Font: {
        // "font name": whether the lists for 'A' exist after loading and
        // after unloading.
        if (argc != 3)
            throw WrongArgs("wrong # args: should be \"" + std::string(argv[0]) + " font name\"");
        GLuint base = widget.LoadBitmapFont(argv[2]);
        int loaded = base != 0 && glIsList(base + 'A');
        widget.UnloadBitmapFont(base);
        int unloaded = base != 0 && glIsList(base + 'A');
        Tcl_Obj* result[] = {Tcl_NewIntObj(loaded), Tcl_NewIntObj(unloaded)};
        Tcl_SetObjResult(interp, Tcl_NewListObj(2, result));
        return true;
    }
    case Advance: {
        // "advance name text": how far drawing text with the font's lists
        // moves the raster position, in pixels.
        if (argc != 4)
            throw WrongArgs("wrong # args: should be \"" + std::string(argv[0]) +
                            " advance name text\"");
        GLuint base = widget.LoadBitmapFont(argv[2]);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Selection mode moves the raster position without rasterising:
        // the driver's bitmap drawing keeps state until exit.
        GLuint hits[64];
        glSelectBuffer(64, hits);
        glRenderMode(GL_SELECT);
        glRasterPos2f(-0.5f, 0.0f);
        GLfloat before[4], after[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
        glListBase(base);
        glCallLists(static_cast<GLsizei>(std::strlen(argv[3])), GL_UNSIGNED_BYTE, argv[3]);
        glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
        glRenderMode(GL_RENDER);
        widget.UnloadBitmapFont(base);
        Tcl_SetObjResult(interp, Tcl_NewIntObj(static_cast<int>(after[0] - before[0])));
        return true;
    }
    }
    return false;
}

// Two factories, told apart by the log, to show which one a class keeps.
ToglWidget* MakeA() { return new TestWidget("A"); }
ToglWidget* MakeB() { return new TestWidget("B"); }

// A factory that may create a widget of its own class while it runs.
Tcl_Interp* nestInterp = nullptr;
std::string nestScript;
ToglWidget* MakeNest()
{
    if (!nestScript.empty()) {
        std::string script;
        script.swap(nestScript);
        if (Tcl_Eval(nestInterp, script.c_str()) != TCL_OK)
            Log(nestInterp, std::string("nest error ") + Tcl_GetStringResult(nestInterp));
    }
    return new TestWidget("nest");
}

int NestCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "script");
        return TCL_ERROR;
    }
    nestInterp = interp;
    nestScript = Tcl_GetString(objv[1]);
    return TCL_OK;
}

struct ThreadJob {
    std::string script;
    int code = TCL_ERROR;
    std::string result;
};

int BridgeCommand(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    return Togl_BridgeInit(interp);
}

Tcl_ThreadCreateType RunThreadJob(ClientData data)
{
    ThreadJob* job = static_cast<ThreadJob*>(data);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) == TCL_OK) {
        Tcl_CreateObjCommand(interp, "bridge", BridgeCommand, nullptr, nullptr);
        job->code = Tcl_Eval(interp, job->script.c_str());
    }
    job->result = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    Tcl_ExitThread(0);
    TCL_THREAD_CREATE_RETURN;
}

int InThreadCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "script");
        return TCL_ERROR;
    }
    ThreadJob job;
    job.script = Tcl_GetString(objv[1]);
    Tcl_ThreadId thread;
    if (Tcl_CreateThread(&thread, RunThreadJob, &job, TCL_THREAD_STACK_DEFAULT,
                         TCL_THREAD_JOINABLE) != TCL_OK) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("cannot start a thread", -1));
        return TCL_ERROR;
    }
    int status = 0;
    Tcl_JoinThread(thread, &status);
    Tcl_Obj* result[] = {Tcl_NewIntObj(job.code), Tcl_NewStringObj(job.result.c_str(), -1)};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, result));
    return TCL_OK;
}

int HookCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "callback script");
        return TCL_ERROR;
    }
    hooks[Tcl_GetString(objv[1])] = Tcl_GetString(objv[2]);
    return TCL_OK;
}

int ProcessLogCommand(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const std::string& entry : processLog)
        Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(entry.c_str(), -1));
    processLog.clear();
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

int DestroyContextCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "ident");
        return TCL_ERROR;
    }
    auto it = destroyContext.find(Tcl_GetString(objv[1]));
    if (it == destroyContext.end()) {
        Tcl_AppendResult(interp, "no Destroy of \"", Tcl_GetString(objv[1]), "\"", (char*)nullptr);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(it->second));
    return TCL_OK;
}

int RegisterCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "name A|B|nest|null");
        return TCL_ERROR;
    }
    std::string which = Tcl_GetString(objv[2]);
    CreateWidget func = which == "A" ? MakeA : which == "B" ? MakeB
                      : which == "nest" ? MakeNest : nullptr;
    bool ok = PanelHub::RegisterWidgetFunc(Tcl_GetString(objv[1]), func);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(ok));
    return TCL_OK;
}

int AnnounceCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // Up to two names; no name passes a null first name.
    const char* first = objc > 1 ? Tcl_GetString(objv[1]) : nullptr;
    const char* second = objc > 2 ? Tcl_GetString(objv[2]) : nullptr;
    bool ok = PanelHub::RegisterCmdStrings(first, second, (char*)nullptr);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(ok));
    return TCL_OK;
}

int KeyCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "pathName");
        return TCL_ERROR;
    }
    Togl* togl = nullptr;
    if (Togl_GetBridgedTogl(interp, Tcl_GetString(objv[1]), &togl) != TCL_OK)
        return TCL_ERROR;
    const char* key = static_cast<const char*>(Togl_GetClientData(togl));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(key ? key : "", -1));
    return TCL_OK;
}

}  // namespace

extern "C" int Panelhubtest_Init(Tcl_Interp* interp)
{
    if (!Tcl_InitStubs(interp, "8.6-", 0) || !Tk_InitStubs(interp, "8.6-", 0) ||
        !Panelhub_InitStubs(interp, PANELHUB_VERSION, 0))
        return TCL_ERROR;
    if (Tcl_Eval(interp, "namespace eval ::phtest {variable log {}}") != TCL_OK)
        return TCL_ERROR;
    // The registry is the process's: a second interpreter only bridges.
    static bool registered = false;
    if (!registered) {
        registered = true;
        PanelHub::RegisterWidgetFunc("Viewer", MakeA);
        PanelHub::RegisterWidgetFunc("View", MakeA);
        PanelHub::RegisterCmdStrings("late", "lateerror", (char*)nullptr);
    }
    if (PanelHub::InitTogl(interp) != TCL_OK)
        return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "::phtest::register", RegisterCommand, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::phtest::nest", NestCommand, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::phtest::hook", HookCommand, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::phtest::inthread", InThreadCommand, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::phtest::processlog", ProcessLogCommand, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::phtest::destroyctx", DestroyContextCommand, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::phtest::announce", AnnounceCommand, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::phtest::key", KeyCommand, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "Panelhubtest", "1.0");
}
