// panelhub.cpp -- widget command dispatch, the class registry and Togl's
// callbacks.
#include "panelhub.h"

#include <cstdarg>
#include <iostream>
#include <sstream>

// --- ToglCmd ----------------------------------------------------------------

ToglCmd::ToglCmd(std::string name, ToglWidget& widget) : name(name)
{
    // Constructing a command with its widget is all the registration it needs: from here on
    // ToglWidget::Cmd can find it by name.
    widget.RegisterCommand(name, this);
}

// --- ToglWidget -------------------------------------------------------------

void ToglWidget::RegisterCommand(std::string name, ToglCmd* cmd)
{
    // Fills this object's table only. Togl learns the name later, when RegisterWidget walks the
    // table, so a command added after that call is not announced by that loop.
    commands.insert(CommandTable::value_type(name, cmd));
}

// Runs the handlers registered under argv[1] in turn until one returns true. An unknown name gives
// an empty range and so false, the same result as handlers that all decline.
bool ToglWidget::Cmd(int argc, const char** argv)
{
    std::string name(argv[1]);
    auto range = commands.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        try {
            if (it->second->Cmd(argc, argv))
                return true;
        } catch (ToglCmd::WrongArgs error) {
            // Wrong arguments end the search at once, even if further handlers share the name. The
            // message goes into the interpreter's result, where the script sees it beside the
            // TCL_ERROR that Togl_command returns.
            if (Tcl_Interp* interp = GetInterp())
                Tcl_AppendResult(interp, error.GetMsg(), (char*)nullptr);
            return false;
        }
    }
    return false;
}

// Ties the object to its Togl widget. The id has to be set before the table entry is made from it,
// and it must stay unchanged while the widget lives, because PanelHub::Init stores a pointer to
// its characters as Togl's client data.
void ToglWidget::RegisterWidget(Togl* togl, std::string& key)
{
    this->togl = togl;
    id = key;
    PanelHub::RegisterToglWidget(id.c_str(), *this);
    for (const auto& entry : commands)
        PanelHub::RegisterCmdStr(entry.first.c_str());
}

// This and the wrappers below accept a null togl: actions then do nothing, and queries return 0 or
// null.
void ToglWidget::PostRedisplay()
{
    if (togl)
        Togl_PostRedisplay(togl);
}

void ToglWidget::SwapBuffers()
{
    if (togl)
        Togl_SwapBuffers(togl);
}

void ToglWidget::MakeCurrent()
{
    if (togl)
        Togl_MakeCurrent(togl);
}

int ToglWidget::GetWidth()
{
    return togl ? Togl_Width(togl) : 0;
}

int ToglWidget::GetHeight()
{
    return togl ? Togl_Height(togl) : 0;
}

char* ToglWidget::GetIdent()
{
    // Togl 2.0 returns it const; 1.6 callers expect char*.
    return togl ? const_cast<char*>(Togl_Ident(togl)) : nullptr;
}

Tcl_Interp* ToglWidget::GetInterp()
{
    return togl ? Togl_Interp(togl) : nullptr;
}

unsigned long ToglWidget::AllocColor(float red, float green, float blue)
{
    return togl ? Togl_AllocColor(togl, red, green, blue) : 0;
}

void ToglWidget::FreeColor(unsigned long index)
{
    if (togl)
        Togl_FreeColor(togl, index);
}

void ToglWidget::SetColor(int index, float red, float green, float blue)
{
    if (togl)
        Togl_SetColor(togl, index, red, green, blue);
}

GLuint ToglWidget::LoadBitmapFont(const char* fontname)
{
    return togl ? Togl_LoadBitmapFontLists(togl, fontname) : 0;
}

void ToglWidget::UnloadBitmapFont(GLuint base)
{
    if (togl)
        Togl_UnloadBitmapFontLists(togl, base);
}

void ToglWidget::UseLayer(int layer)
{
    if (togl)
        Togl_UseLayer(togl, layer);
}

void ToglWidget::ShowOverlay()
{
    if (togl)
        Togl_ShowOverlay(togl);
}

void ToglWidget::HideOverlay()
{
    if (togl)
        Togl_HideOverlay(togl);
}

void ToglWidget::PostOverlayRedisplay()
{
    if (togl)
        Togl_PostOverlayRedisplay(togl);
}

int ToglWidget::ExistsOverlay()
{
    return togl ? Togl_ExistsOverlay(togl) : 0;
}

int ToglWidget::GetOverlayTransparentValue()
{
    return togl ? Togl_GetOverlayTransparentValue(togl) : 0;
}

int ToglWidget::IsMappedOverlay()
{
    return togl ? Togl_IsMappedOverlay(togl) : 0;
}

unsigned long ToglWidget::AllocColorOverlay(float red, float green, float blue)
{
    return togl ? Togl_AllocColorOverlay(togl, red, green, blue) : 0;
}

void ToglWidget::FreeColorOverlay(unsigned long index)
{
    if (togl)
        Togl_FreeColorOverlay(togl, index);
}

// --- PanelHub ---------------------------------------------------------------

// Defined in this order so that the class table is built first and
// destroyed last.
ClassTable PanelHub::toglClasses;
WidgetTable PanelHub::toglWidgets;

namespace {

// className "::instance" n, n one more than the live keys of that class.
std::string makeNewKey(std::string className, WidgetTable& toglWidgets)
{
    // The separator is part of the prefix so that class "Foo" does not count a key such as
    // "FooBar::instance1".
    const std::string prefix = className + "::";
    int counter = 1;
    // With "Foo::instance1" as the one live key of its class, counter goes from 1 to 2 and the new
    // key is "Foo::instance2".
    for (const auto& entry : toglWidgets)
        if (entry.first.compare(0, prefix.size(), prefix) == 0)
            ++counter;
    std::ostringstream key;
    key << className << "::instance" << counter;
    return key.str();
}

}  // namespace

bool PanelHub::RegisterWidgetFunc(const char* name, CreateWidget func)
{
    // A class name can never be null: a string cannot be made from it.
    if (!name)
        return false;
    // The first registration of a name wins; a second one is reported and leaves the table as it
    // was. A null func is accepted here, and Init later creates nothing for that class.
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
    // Every command name shares this one callback; which object and handler run is decided at call
    // time.
    Togl_CreateCommand(name, Togl_command);
    return true;
}

bool PanelHub::RegisterCmdStrings(const char* name, ...)
{
    if (!name)
        return false;
    va_list names;
    va_start(names, name);
    // Starts with the named argument, then reads on until a null pointer, so the caller must end
    // the list with one. A plain 0 is an int and may be narrower than the pointer read here.
    for (const char* next = name; next; next = va_arg(names, const char*))
        Togl_CreateCommand(next, Togl_command);
    va_end(names);
    return true;
}

void PanelHub::InitTogl()
{
    Togl_CreateFunc(Init);
    Togl_DisplayFunc(Display);
    Togl_ReshapeFunc(Reshape);
    Togl_DestroyFunc(Destroy);
    Togl_TimerFunc(Timer);
    Togl_OverlayDisplayFunc(Overlay);
}

namespace {

// The live object behind a Togl widget, or null.
ToglWidget* findWidget(Togl* togl, WidgetTable& toglWidgets)
{
    const char* key = static_cast<const char*>(Togl_GetClientData(togl));
    if (!key)
        return nullptr;
    auto it = toglWidgets.find(key);
    return it == toglWidgets.end() ? nullptr : it->second;
}

}  // namespace

void PanelHub::Init(Togl* togl)
{
    const char* ident = Togl_Ident(togl);
    if (!ident)
        return;
    // Only the part of the ident before "::" selects the class: "Foo::left" and "Foo" both look up
    // "Foo".
    std::string className(ident);
    std::string::size_type separator = className.find("::");
    if (separator != std::string::npos)
        className.erase(separator);
    auto found = toglClasses.find(className);
    if (found == toglClasses.end() || !found->second)
        return;
    std::string key = makeNewKey(className, toglWidgets);
    // Tested before the factory runs, so that no object is created for a key the table would
    // refuse.
    if (toglWidgets.count(key))
        return;
    ToglWidget* widget = found->second();
    if (!widget)
        return;
    widget->RegisterWidget(togl, key);
    // Points into the object's own id, not the local key, which ends with this function. The
    // widget's Init comes last so that it can already use the togl wrappers and be found by the
    // other callbacks.
    Togl_SetClientData(togl, const_cast<char*>(widget->id.c_str()));
    widget->Init();
}

void PanelHub::Reshape(Togl* togl)
{
    if (ToglWidget* widget = findWidget(togl, toglWidgets))
        widget->Reshape();
}

void PanelHub::Display(Togl* togl)
{
    if (ToglWidget* widget = findWidget(togl, toglWidgets))
        widget->Display();
}

void PanelHub::Timer(Togl* togl)
{
    if (ToglWidget* widget = findWidget(togl, toglWidgets))
        widget->Timer();
}

void PanelHub::Overlay(Togl* togl)
{
    if (ToglWidget* widget = findWidget(togl, toglWidgets))
        widget->Overlay();
}

void PanelHub::Destroy(Togl* togl)
{
    const char* key = static_cast<const char*>(Togl_GetClientData(togl));
    if (!key)
        return;
    auto it = toglWidgets.find(key);
    if (it == toglWidgets.end() || !it->second)
        return;
    // The hook runs while togl and the table entry are still in place, so it can still call the
    // wrappers.
    it->second->Destroy();
    // The key's characters belong to the object: the table entry is found
    // before and erased after the delete, never looked up again by key.
    delete it->second;
    it->second = nullptr;
    toglWidgets.erase(it);
    // The client data pointed into the deleted key.
    Togl_SetClientData(togl, nullptr);
}

int PanelHub::Togl_command(Togl* togl, int argc, const char** argv)
{
    ToglWidget* widget = findWidget(togl, toglWidgets);
    if (!widget)
        return TCL_OK;
    // Made current before dispatch so that GL calls in a handler reach this widget's context.
    widget->MakeCurrent();
    return widget->Cmd(argc, argv) ? TCL_OK : TCL_ERROR;
}
