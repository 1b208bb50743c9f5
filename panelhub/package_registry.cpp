// package_registry.cpp -- the class registry and Togl's callbacks, in the panelhub
// package (one copy per process).
#include "panelhub.h"
#include "shared_internal.h"

#include <cstdarg>
#include <exception>
#include <iostream>
#include <sstream>

// --- ToglWidget, registration ---------------------------------------------

void ToglWidget::RegisterWidget(Togl* togl, std::string& key)
{
    this->togl = togl;
    id = key;
    PanelHub::RegisterToglWidget(id.c_str(), *this);
    for (const auto& entry : commands)
        PanelHub::RegisterCmdStr(entry.first.c_str());
}

// --- PanelHub ---------------------------------------------------------------

// Defined in this order so that the class table is built first and
// destroyed last.
ClassTable PanelHub::toglClasses;
WidgetTable PanelHub::toglWidgets;

namespace {

std::string instanceKey(const std::string& className, int number)
{
    std::ostringstream key;
    key << className << "::instance" << number;
    return key.str();
}

// className "::instance" n, n one more than the live keys of that class, or,
// when a widget made after another was destroyed holds that key already,
// the first free number above it.
std::string makeNewKey(std::string className, WidgetTable& toglWidgets)
{
    const std::string prefix = className + "::";
    int counter = 1;
    for (const auto& entry : toglWidgets)
        if (entry.first.compare(0, prefix.size(), prefix) == 0)
            ++counter;
    while (toglWidgets.count(instanceKey(className, counter)))
        ++counter;
    return instanceKey(className, counter);
}

}  // namespace

bool PanelHub::RegisterWidgetFunc(const char* name, CreateWidget func)
{
    // A class name can never be null: a string cannot be made from it.
    if (!name)
        return false;
    if (toglClasses.insert(ClassTable::value_type(name, func)).second)
        return true;
    std::cerr << "Error in PanelHub:RegisterWidgetFunc(char *, CreateWidget); # "
              << "the widget class : \"" << name << "\" already exists!" << std::endl;
    return false;
}

bool PanelHub::RegisterToglWidget(const char* wname, ToglWidget& widget)
{
    if (toglWidgets.insert(WidgetTable::value_type(wname, &widget)).second)
        return true;
    std::cerr << "Error in PanelHub:RegisterToglWidget(char *, ToglWidget&); # "
              << "the widget : \"" << wname << "\" already exists!" << std::endl;
    return false;
}

bool PanelHub::RegisterCmdStr(const char* name)
{
    if (!name)
        return false;
    Togl_CreateCommand(name, Togl_command);
    return true;
}

bool PanelHub::RegisterCmdStrings(const char* name, ...)
{
    if (!name)
        return false;
    va_list names;
    va_start(names, name);
    for (const char* next = name; next; next = va_arg(names, const char*))
        Togl_CreateCommand(next, Togl_command);
    va_end(names);
    return true;
}

void PanelHub::InitTogl()
{
    // Without the bridge, Togl 2.0 never calls these: say so rather than
    // leave every widget silently without its object.
    if (Togl_BridgedInterps() == 0)
        std::cerr << "Error in PanelHub:InitTogl(); # "
                  << "Togl_BridgeInit(interp) has not been called: no Togl widget reaches "
                     "PanelHub until it is!"
                  << std::endl;
    Togl_CreateFunc(Init);
    Togl_DisplayFunc(Display);
    Togl_ReshapeFunc(Reshape);
    Togl_DestroyFunc(Destroy);
    Togl_TimerFunc(Timer);
    Togl_OverlayDisplayFunc(Overlay);
}

int PanelHub::InitTogl(Tcl_Interp* interp)
{
    if (Togl_BridgeInit(interp) != TCL_OK)
        return TCL_ERROR;
    InitTogl();
    return TCL_OK;
}

namespace {

// The object each Togl widget made in its create callback: an object lives
// from its own widget's create to its own widget's destroy, whatever the
// client data its widget carries by then.
std::map<Togl*, ToglWidget*> ownedWidgets;

// The live object behind a Togl widget's key, or null.
ToglWidget* findWidget(Togl* togl, WidgetTable& toglWidgets)
{
    const char* key = static_cast<const char*>(Togl_GetClientData(togl));
    if (!key)
        return nullptr;
    auto it = toglWidgets.find(key);
    return it == toglWidgets.end() ? nullptr : it->second;
}

// The message of the exception being handled.
std::string currentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (const ToglCmd::WrongArgs& error) {
        return error.GetMsg();
    } catch (...) {
        return "unknown exception";
    }
}

// Nothing may be thrown through Togl and Tcl, which are C: an exception
// from a callback becomes a background error of the widget's interpreter.
template <typename Call>
void callGuarded(Togl* togl, const char* callback, Call call)
{
    try {
        call();
    } catch (...) {
        std::string message = std::string(callback) + " callback: " + currentExceptionText();
        Tcl_Interp* interp = Togl_Interp(togl);
        if (!interp)
            return;
        Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
        Tcl_BackgroundException(interp, TCL_ERROR);
        Tcl_RestoreInterpState(interp, saved);
    }
}

// Calls one of the object's callbacks with the object held: the callback
// may destroy its own widget, and the object is then deleted only after it
// has returned.
template <typename Call>
void forward(Togl* togl, ToglWidget* widget, const char* callback, Call call)
{
    Tcl_Preserve(widget);
    callGuarded(togl, callback, [&] { call(widget); });
    Tcl_Release(widget);
}

void deleteWidget(void* widget)
{
    delete static_cast<ToglWidget*>(widget);
}

}  // namespace

void PanelHub::Init(Togl* togl)
{
    const char* ident = Togl_Ident(togl);
    if (!ident)
        return;
    std::string className(ident);
    std::string::size_type separator = className.find("::");
    if (separator != std::string::npos)
        className.erase(separator);
    auto found = toglClasses.find(className);
    if (found == toglClasses.end() || !found->second)
        return;
    ToglWidget* widget = nullptr;
    callGuarded(togl, "create", [&] { widget = found->second(); });
    if (!widget)
        return;
    // Keyed once the factory has returned: a widget of the same class that
    // the factory made meanwhile holds the key it would have had before.
    std::string key = makeNewKey(className, toglWidgets);
    ownedWidgets[togl] = widget;
    widget->RegisterWidget(togl, key);
    Togl_SetClientData(togl, const_cast<char*>(widget->id.c_str()));
    // The factory may have made a widget of its own, whose context is then
    // current.
    widget->MakeCurrent();
    forward(togl, widget, "create", [](ToglWidget* w) { w->Init(); });
}

void PanelHub::Reshape(Togl* togl)
{
    if (ToglWidget* widget = findWidget(togl, toglWidgets))
        forward(togl, widget, "reshape", [](ToglWidget* w) { w->Reshape(); });
}

void PanelHub::Display(Togl* togl)
{
    if (ToglWidget* widget = findWidget(togl, toglWidgets))
        forward(togl, widget, "display", [](ToglWidget* w) { w->Display(); });
}

// A failing timer callback stops the timer, as Togl's rule is: the failure
// goes back to Togl, which reports it once and does not set the timer again.
void PanelHub::Timer(Togl* togl)
{
    ToglWidget* widget = findWidget(togl, toglWidgets);
    if (!widget)
        return;
    Tcl_Preserve(widget);
    try {
        widget->Timer();
    } catch (...) {
        std::string message = "timer callback: " + currentExceptionText();
        if (Tcl_Interp* interp = Togl_Interp(togl)) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
            Togl_TimerFailed(togl);
        }
    }
    Tcl_Release(widget);
}

void PanelHub::Overlay(Togl* togl)
{
    if (ToglWidget* widget = findWidget(togl, toglWidgets))
        forward(togl, widget, "overlay", [](ToglWidget* w) { w->Overlay(); });
}

void PanelHub::Destroy(Togl* togl)
{
    // The widget's own object, not the one its key leads to: after a key
    // was entered twice, that belongs to another, living widget.
    auto owned = ownedWidgets.find(togl);
    if (owned == ownedWidgets.end())
        return;
    ToglWidget* widget = owned->second;
    ownedWidgets.erase(owned);
    forward(togl, widget, "destroy", [](ToglWidget* w) { w->Destroy(); });
    auto it = toglWidgets.find(widget->id);
    if (it != toglWidgets.end() && it->second == widget) {
        it->second = nullptr;
        toglWidgets.erase(it);
    }
    // The client data points into the object's key.
    Togl_SetClientData(togl, nullptr);
    // Deleted now, or, when one of its own commands or callbacks is still
    // running (it destroyed its widget), as soon as that returns.
    Tcl_EventuallyFree(widget, FreeProc<deleteWidget>);
}

int PanelHub::Togl_command(Togl* togl, int argc, const char** argv)
{
    ToglWidget* widget = findWidget(togl, toglWidgets);
    if (!widget)
        return TCL_OK;
    Tcl_Preserve(widget);
    int code;
    try {
        widget->MakeCurrent();
        code = widget->Cmd(argc, argv) ? TCL_OK : TCL_ERROR;
    } catch (...) {
        // Appended, as the dispatcher appends a WrongArgs message.
        Tcl_AppendResult(Togl_Interp(togl), currentExceptionText().c_str(), (char*)nullptr);
        code = TCL_ERROR;
    }
    Tcl_Release(widget);
    return code;
}
